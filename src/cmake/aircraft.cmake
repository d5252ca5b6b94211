# vz_aircraft: the aircraft type records and their registry.
file(GLOB VZ_AIRCRAFT_SOURCES CONFIGURE_DEPENDS ${VZ_SRC}/aircraft/*.cpp)
vz_library(vz_aircraft SOURCES ${VZ_AIRCRAFT_SOURCES})
