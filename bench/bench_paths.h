#pragma once
// Where the benchmarks find the source tree's test data and the shared data sets. Only
// bench_paths.cpp knows the folder, so the other files stay cacheable across clones.
#include <filesystem>

namespace vz::bench {
std::filesystem::path source_dir();       // the root of this source tree
std::filesystem::path shared_data_dir();  // ../shared/data beside it (may be absent)
const char* program_path();               // the built verozeraz executable
}  // namespace vz::bench
