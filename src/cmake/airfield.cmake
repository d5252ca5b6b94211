# vz_airfield: airport layouts built from the map and the database (the layout part of the
# airports module, which needs the scenery sources), the polyline clip they share with the
# roads, and the airfield pavement.
file(GLOB VZ_AIRFIELD_SOURCES CONFIGURE_DEPENDS
  ${VZ_SRC}/airports/layout*.cpp ${VZ_SRC}/roads/clip.cpp ${VZ_SRC}/airfield/*.cpp)
vz_library(vz_airfield SOURCES ${VZ_AIRFIELD_SOURCES} DEPS vz_scenery vz_airports vz_airframe)
