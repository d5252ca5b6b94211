#include "test_paths.h"

#include <cstdlib>

namespace vz::test {
std::filesystem::path data_dir() { return VZ_TEST_DATA; }
std::filesystem::path shared_data_dir() { return VZ_SHARED_DATA; }
const char* program_path() { return VZ_BINARY; }

namespace {
// Every program a test starts, and the renderers of the tests themselves, keep the generated
// textures and the driver's compiled shaders in folders shared by all the tests, whatever home
// each test gives them, run by ctest or by hand (a folder set beforehand is kept).
const bool shared_generated = setenv("VEROZERAZ_GENERATED_DIR", VZ_TEST_GENERATED, 0) == 0;
const bool shared_shader_cache = setenv("MESA_SHADER_CACHE_DIR", VZ_TEST_SHADER_CACHE, 0) == 0;
}  // namespace
}  // namespace vz::test
