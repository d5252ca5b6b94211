# vz_airports: the embedded airport, runway and navaid tables, their lookups and the
# navigation radios.
find_package(ZLIB REQUIRED)
file(GLOB VZ_AIRPORTS_SOURCES CONFIGURE_DEPENDS ${VZ_SRC}/airports/*.cpp ${VZ_SRC}/nav/*.cpp)
# The layouts read the scenery sources, which read this library: they are built in vz_airfield.
list(FILTER VZ_AIRPORTS_SOURCES EXCLUDE REGEX "airports/layout[^/]*\\.cpp$")
vz_library(vz_airports SOURCES ${VZ_AIRPORTS_SOURCES} DEPS ZLIB::ZLIB)
vz_embed(vz_airports vz_airports_table_gz ${PROJECT_SOURCE_DIR}/data/airports/airports.tsv.gz)
vz_embed(vz_airports vz_navaids_table_gz ${PROJECT_SOURCE_DIR}/data/airports/navaids.tsv.gz)
