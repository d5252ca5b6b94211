# vz_render: the GPU renderer.
file(GLOB VZ_RENDER_SOURCES CONFIGURE_DEPENDS ${VZ_SRC}/render/*.cpp)
vz_library(vz_render SOURCES ${VZ_RENDER_SOURCES} DEPS vz_gui PkgConfig::EPOXY SDL2::SDL2)
