#include "test_paths.h"

namespace vz::test {
std::filesystem::path data_dir() { return VZ_TEST_DATA; }
std::filesystem::path shared_data_dir() { return VZ_SHARED_DATA; }
const char* program_path() { return VZ_BINARY; }
}  // namespace vz::test
