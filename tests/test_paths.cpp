#include "test_paths.h"

#include <cstdlib>
#include <system_error>

namespace vz::test {
std::filesystem::path data_dir() { return VZ_TEST_DATA; }
std::filesystem::path shared_data_dir() { return VZ_SHARED_DATA; }
const char* program_path() { return VZ_BINARY; }

namespace {
// Every program a test starts, and the renderers of the tests themselves, keep the generated
// textures and the driver's compiled shaders in folders shared by all the tests, whatever home
// each test gives them, run by ctest or by hand (a folder set beforehand is kept).
// The driver makes the cache's own folder but not the ones above it: in a home without a
// ~/.cache yet, the first test's program compiled without a cache, and the next ones again.
bool shared_folder(const char* name, const char* folder) {
    if (setenv(name, folder, 0) != 0) return false;
    std::error_code ec;
    std::filesystem::create_directories(std::getenv(name), ec);
    return !ec;
}
const bool shared_generated = shared_folder("VEROZERAZ_GENERATED_DIR", VZ_TEST_GENERATED);
const bool shared_shader_cache = shared_folder("MESA_SHADER_CACHE_DIR", VZ_TEST_SHADER_CACHE);
}  // namespace
}  // namespace vz::test
