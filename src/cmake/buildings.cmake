# vz_buildings: the city builder: outlines, styles, roofs, part reconciliation, the building
# generator, the roads and street cars, the trees and their placement, and the zoom-14 building
# tile made on the scenery workers. The polyline clip lives with the airfields, which share it.
file(GLOB VZ_BUILDINGS_SOURCES CONFIGURE_DEPENDS ${VZ_SRC}/buildings/*.cpp ${VZ_SRC}/roads/*.cpp ${VZ_SRC}/trees/*.cpp)
list(FILTER VZ_BUILDINGS_SOURCES EXCLUDE REGEX "roads/clip\\.cpp$")
vz_library(vz_buildings SOURCES ${VZ_BUILDINGS_SOURCES} DEPS vz_scenery vz_airframe vz_airfield)
