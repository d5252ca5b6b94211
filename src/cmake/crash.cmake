# vz_crash: what a crash leaves behind and what breaks off before it: the cut planes of torn
# parts, the departing parts, the crash site record and its wreck pieces.
file(GLOB VZ_CRASH_SOURCES CONFIGURE_DEPENDS ${VZ_SRC}/crash/*.cpp)
# The fire grid's CPU side works on the crash's box.
list(APPEND VZ_CRASH_SOURCES ${VZ_SRC}/fluid/domain.cpp)
vz_library(vz_crash SOURCES ${VZ_CRASH_SOURCES} DEPS vz_flight)
