# vz_flight: the aircraft type records and their registry (aircraft/), and the flight model
# (plane/): state, step, atmosphere, aerodynamics, engines, contacts, limits, readings.
file(GLOB_RECURSE VZ_FLIGHT_SOURCES CONFIGURE_DEPENDS ${VZ_SRC}/aircraft/*.cpp ${VZ_SRC}/plane/*.cpp)
vz_library(vz_flight SOURCES ${VZ_FLIGHT_SOURCES} DEPS vz_airframe)
# The exterior models of the six types built from embedded model files (tools/embedded_models).
foreach(t f4 f22 fa18 sr71 concorde starship)
  vz_embed(vz_flight vz_model_${t}_gz ${PROJECT_SOURCE_DIR}/data/models/${t}.bin.gz)
endforeach()
foreach(t fa18 f4 f22 concorde sr71)
  vz_embed(vz_flight vz_paint_${t}_jpg ${PROJECT_SOURCE_DIR}/assets/paint/${t}.jpg)
endforeach()
# The pictures of the nine types that the aircraft choice shows (tools/thumbnails).
foreach(t c172 dr400 747 fa18 f4 f22 starship concorde sr71)
  vz_embed(vz_flight vz_thumbnail_${t}_png ${PROJECT_SOURCE_DIR}/assets/thumbnails/${t}.png)
endforeach()
