# vz_fgmodel: readers of imported flight models (JSBSim and YASim files), JSBSim function
# evaluation and the YASim solver; FlightGear 3D models (model files, AC3D, textures) built
# into aircraft models.
if(NOT TARGET PkgConfig::PUGIXML)
  pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET GLOBAL pugixml)
endif()
file(GLOB VZ_FGMODEL_SOURCES CONFIGURE_DEPENDS ${VZ_SRC}/fgmodel/*.cpp)
vz_library(vz_fgmodel SOURCES ${VZ_FGMODEL_SOURCES} DEPS PkgConfig::PUGIXML vz_airframe vz_scenery)
