# What every libFuzzer project under tools/fuzz shares: clang 16 or later, C++23 on GCC 12's
# standard library, the sanitizers, and a corpus folder. Included by each project's CMakeLists.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "the fuzz targets need clang (-DCMAKE_CXX_COMPILER=clang++-16)")
endif()
if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  message(FATAL_ERROR "GCC 12's <expected> needs clang 16 or later (Debian: clang-16 libclang-rt-16-dev)")
endif()
set(CMAKE_CXX_STANDARD 23)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()
# libstdc++ 12 offers std::expected only where the compiler claims C++20 concepts in full,
# which clang compiles from version 16 on but announces only from 19.
if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
  add_compile_options(-D__cpp_concepts=202002L -Wno-macro-redefined -Wno-builtin-macro-redefined)
endif()
# The program builds its sources with precompiled standard headers; give them what they lean on.
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include optional>" "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include string_view>"
                    "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include memory>")
get_filename_component(VZ_ROOT ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
set(VZ_SRC ${VZ_ROOT}/src)
set(VZ_FUZZ_FLAGS -g -O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined -ffp-contract=off)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/corpus)

# vz_fuzz_target(name source...): a fuzzer executable over the program's sources, all of them
# instrumented.
function(vz_fuzz_target name)
  add_executable(${name} ${ARGN})
  target_include_directories(${name} PRIVATE ${VZ_SRC})
  target_compile_options(${name} PRIVATE ${VZ_FUZZ_FLAGS} -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
endfunction()
