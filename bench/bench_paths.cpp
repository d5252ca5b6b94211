#include "bench_paths.h"

namespace vz::bench {
std::filesystem::path source_dir() { return VZ_SOURCE_DIR; }
std::filesystem::path shared_data_dir() { return VZ_SHARED_DATA; }
const char* program_path() { return VZ_BINARY; }
}  // namespace vz::bench
