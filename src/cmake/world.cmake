# vz_world: the ground the program holds in memory (terrain tiles, building tiles, airfields),
# its streaming over the scenery workers, its height queries, and the ocean's CPU side.
file(GLOB VZ_WORLD_SOURCES CONFIGURE_DEPENDS ${VZ_SRC}/world/*.cpp)
vz_library(vz_world SOURCES ${VZ_WORLD_SOURCES} DEPS vz_scenery vz_tiles3d vz_airports vz_airfield vz_buildings)
