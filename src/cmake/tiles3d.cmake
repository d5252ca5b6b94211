# vz_tiles3d: the photorealistic 3D tiles: tileset documents, GLB tile decoding, the disk
# cache, the fetch threads, the tile set with its selection, update cycle and ground queries.
file(GLOB VZ_TILES3D_SOURCES CONFIGURE_DEPENDS ${VZ_SRC}/tiles3d/*.cpp)
vz_library(vz_tiles3d SOURCES ${VZ_TILES3D_SOURCES} DEPS vz_scenery vz_buildings)
