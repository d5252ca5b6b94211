# vz_destruct: buildings broken into wreck pieces, their fall and rest, falling trees, and the
# dust and glass they throw off.
file(GLOB VZ_DESTRUCT_SOURCES CONFIGURE_DEPENDS ${VZ_SRC}/destruct/*.cpp)
vz_library(vz_destruct SOURCES ${VZ_DESTRUCT_SOURCES} DEPS vz_crash vz_buildings vz_airframe)
