# vz_gpu: our thin OpenGL 4.5 layer.
file(GLOB VZ_GPU_SOURCES CONFIGURE_DEPENDS ${VZ_SRC}/gpu/*.cpp)
vz_library(vz_gpu SOURCES ${VZ_GPU_SOURCES} DEPS PkgConfig::EPOXY)

# vz_render: the GPU renderer, with its GLSL modules linked into the binary.
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
file(GLOB VZ_RENDER_SOURCES CONFIGURE_DEPENDS ${VZ_SRC}/render/*.cpp)
# The fire grid's GPU side is the renderer's.
list(APPEND VZ_RENDER_SOURCES ${VZ_SRC}/fluid/grid.cpp)
vz_library(vz_render SOURCES ${VZ_RENDER_SOURCES}
  DEPS vz_gpu vz_gui vz_airframe vz_world vz_airfield PkgConfig::EPOXY PkgConfig::FREETYPE PkgConfig::SPNG PkgConfig::TURBOJPEG SDL2::SDL2)
foreach(l badge school title)
  vz_embed(vz_render vz_logo_${l}_png ${PROJECT_SOURCE_DIR}/assets/paint/${l}.png)
endforeach()
foreach(m hash common lut sky composite post ao taa resolve csmix plane terrain ground detail ocean airfield roads inst buildings trees cloudfield clouds noise3d lights precip photo facade shore psim pdraw vol lettering deck747 pit18 fluid_head fluid_sim fluid_draw)
  vz_embed(vz_render vz_glsl_${m} ${VZ_SRC}/render/shaders/${m}.glsl)
endforeach()
