# vz_airframe: mesh records and primitives, wings, detail parts, model assembly, occlusion
# bake, part poses, the embedded model format and the skin cells.
find_package(ZLIB REQUIRED)
file(GLOB VZ_AIRFRAME_SOURCES CONFIGURE_DEPENDS ${VZ_SRC}/airframe/*.cpp)
vz_library(vz_airframe SOURCES ${VZ_AIRFRAME_SOURCES} DEPS ZLIB::ZLIB)
