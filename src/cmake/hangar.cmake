# vz_hangar: FlightGear aircraft brought into our flight model: their property lists, engine
# files, the fit and conversion onto a built-in body, and the loading of installed aircraft.
file(GLOB VZ_HANGAR_SOURCES CONFIGURE_DEPENDS ${VZ_SRC}/hangar/*.cpp)
vz_library(vz_hangar SOURCES ${VZ_HANGAR_SOURCES} DEPS vz_fgmodel vz_flight vz_scenery vz_gui ZLIB::ZLIB)
