#pragma once
// Single files read out of a package zip on the mirror with byte-range requests, each kept in
// the hangar cache (or marked missing) so that it is fetched once per revision.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http.h"

namespace vz::hangar {

// GET of the bytes [start, end); nothing unless the server answers 206.
std::optional<std::string> http_range_get(const net::Agent& agent, const std::string& url, std::uint64_t start,
                                          std::uint64_t end);

// A file of the package (path inside its top folder), or nothing when it cannot be had.
std::optional<std::vector<std::uint8_t>> read_remote_zip_file(const net::Agent& agent, std::string_view dir,
                                                              std::string_view revision, std::string_view path);

// Forgets the packages' zip directories read so far: they belong to the entries that named
// their addresses and sizes, and go with them.
void forget_zip_indexes();

}  // namespace vz::hangar
