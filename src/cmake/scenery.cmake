# vz_scenery: the HTTP client and credential store (net/), the vector-tile decoder and the
# polygon fill (mvt/), tile keys, the worker pool, caches, the map-tiles state, imagery and
# vector features (scenery/).
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
file(GLOB VZ_SCENERY_SOURCES CONFIGURE_DEPENDS
  ${VZ_SRC}/net/*.cpp ${VZ_SRC}/mvt/*.cpp ${VZ_SRC}/scenery/*.cpp)
# Only the credential store sees the GLib headers (their -pthread would void the shared PCH).
set_source_files_properties(${VZ_SRC}/net/credentials.cpp PROPERTIES
  INCLUDE_DIRECTORIES "${LIBSECRET_INCLUDE_DIRS}" SKIP_PRECOMPILE_HEADERS ON)
vz_library(vz_scenery SOURCES ${VZ_SCENERY_SOURCES}
  DEPS vz_airports PkgConfig::CURL PkgConfig::ZLIB PkgConfig::SPNG PkgConfig::TURBOJPEG ${LIBSECRET_LINK_LIBRARIES})
vz_embed(vz_scenery vz_night_lights_nlm2 ${PROJECT_SOURCE_DIR}/data/night_lights/night_lights.nlm2)
# The HTTP client's built-in root list: the build machine's CA bundle as it is at configure
# time, with its date, so that the second certificate store really differs from the system's.
set(VZ_CA_BUNDLE "" CACHE FILEPATH "CA bundle to carry as the built-in root list (empty: the system's)")
set(vz_ca_bundle "${VZ_CA_BUNDLE}")
if(NOT vz_ca_bundle)
  foreach(candidate /etc/ssl/certs/ca-certificates.crt /etc/pki/tls/certs/ca-bundle.crt /etc/ssl/cert.pem)
    if(EXISTS "${candidate}")
      set(vz_ca_bundle "${candidate}")
      break()
    endif()
  endforeach()
endif()
if(NOT vz_ca_bundle OR NOT EXISTS "${vz_ca_bundle}")
  message(FATAL_ERROR "no CA bundle to carry as the built-in root list (install ca-certificates)")
endif()
configure_file("${vz_ca_bundle}" "${CMAKE_CURRENT_BINARY_DIR}/builtin-roots.pem" COPYONLY)
file(TIMESTAMP "${vz_ca_bundle}" vz_ca_bundle_date "%Y-%m-%d" UTC)
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/builtin-roots-date.txt.in" "${vz_ca_bundle_date}")
configure_file("${CMAKE_CURRENT_BINARY_DIR}/builtin-roots-date.txt.in" "${CMAKE_CURRENT_BINARY_DIR}/builtin-roots-date.txt" COPYONLY)
vz_embed(vz_scenery vz_builtin_roots_pem "${CMAKE_CURRENT_BINARY_DIR}/builtin-roots.pem")
vz_embed(vz_scenery vz_builtin_roots_date "${CMAKE_CURRENT_BINARY_DIR}/builtin-roots-date.txt")
