# vz_scenery: the HTTP client and credential store (net/), the vector-tile decoder and the
# polygon fill (mvt/), tile keys, the worker pool, caches, the map-tiles state, imagery and
# vector features (scenery/).
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
file(GLOB VZ_SCENERY_SOURCES CONFIGURE_DEPENDS
  ${VZ_SRC}/net/*.cpp ${VZ_SRC}/mvt/*.cpp ${VZ_SRC}/scenery/*.cpp)
vz_library(vz_scenery SOURCES ${VZ_SCENERY_SOURCES}
  DEPS vz_airports PkgConfig::CURL PkgConfig::ZLIB PkgConfig::SPNG PkgConfig::TURBOJPEG ${LIBSECRET_LINK_LIBRARIES})
# Only the credential store sees the GLib headers (their -pthread would void the shared PCH).
set_source_files_properties(${VZ_SRC}/net/credentials.cpp PROPERTIES
  INCLUDE_DIRECTORIES "${LIBSECRET_INCLUDE_DIRS}" SKIP_PRECOMPILE_HEADERS ON)
vz_embed(vz_scenery vz_night_lights_nlm2 ${PROJECT_SOURCE_DIR}/data/night_lights/night_lights.nlm2)
