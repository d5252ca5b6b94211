#pragma once
// Where the tests find their data, the program and the shared data sets. Kept out of the
// compile flags so that only one file knows the clone's folder (the rest stay cacheable).
#include <filesystem>

namespace vz::test {
std::filesystem::path data_dir();         // tests/data of this source tree
std::filesystem::path shared_data_dir();  // ../shared/data beside the source tree (may be absent)
const char* program_path();               // the built verozeraz executable
}  // namespace vz::test
