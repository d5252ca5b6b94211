# vz_compile_in_units(target UNITS n [HEAD text] SOURCES ...): compiles the sources a few to a
# unit instead of one each, for targets whose files each paid again for the same headers and
# templates. The sources stay in the target for the editors, compiled only through their units.
#
# A file's unit is picked by a hash of its path over a fixed number of units, so adding, removing
# or renaming a file changes one unit and leaves every other one to the compiler cache. The units
# name their files by paths relative to the build folder, so that a clone in another folder hits
# the cache too. HEAD is put at the start of every unit. UNITS 0 compiles each file alone.
function(vz_compile_in_units target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "UNITS;HEAD" "SOURCES")
  if(NOT ARG_UNITS GREATER 0)
    target_sources(${target} PRIVATE ${ARG_SOURCES})
    return()
  endif()
  set(unit_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_units)
  foreach(source ${ARG_SOURCES})
    get_filename_component(source ${source} ABSOLUTE)
    file(RELATIVE_PATH name ${CMAKE_CURRENT_SOURCE_DIR} ${source})
    string(MD5 hash ${name})
    string(SUBSTRING ${hash} 0 7 hash)
    math(EXPR unit "0x${hash} % ${ARG_UNITS}")
    file(RELATIVE_PATH path ${unit_dir} ${source})
    string(APPEND unit_${unit} "#include \"${path}\"\n")
  endforeach()
  set(units "")
  math(EXPR last "${ARG_UNITS} - 1")
  foreach(unit RANGE ${last})
    if(DEFINED unit_${unit})
      # Written only when its list changed, so a new configure leaves the others' timestamps.
      set(text "${ARG_HEAD}${unit_${unit}}")
      file(CONFIGURE OUTPUT ${unit_dir}/unit_${unit}.cpp CONTENT "${text}" @ONLY)
      list(APPEND units ${unit_dir}/unit_${unit}.cpp)
    endif()
  endforeach()
  set_source_files_properties(${ARG_SOURCES} PROPERTIES HEADER_FILE_ONLY ON)
  # A unit includes its files as GCC would a header, so a file's own types in an anonymous
  # namespace, used by its classes outside it (a test's fixture), read to GCC as a header's fault.
  set_source_files_properties(${units} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
  target_sources(${target} PRIVATE ${units} ${ARG_SOURCES})
endfunction()
