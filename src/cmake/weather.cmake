# vz_weather: the weather state and step, storm cells and lightning, live reports, radar tiles.
file(GLOB VZ_WEATHER_SOURCES CONFIGURE_DEPENDS ${VZ_SRC}/weather/*.cpp)
vz_library(vz_weather SOURCES ${VZ_WEATHER_SOURCES} DEPS vz_gui)
