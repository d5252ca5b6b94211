#pragma once
// The repository's catalogue: downloaded at most once a week, else read from the local copy,
// and turned into the hangar's entries.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hangar/state.h"

namespace vz::hangar {

std::expected<std::vector<HangarEntry>, std::string> fetch_catalogue(const net::Agent& agent);
// For the command-line modes: the catalogue fetched and made the hangar's entries, or nothing
// with why printed to standard error.
std::optional<std::vector<HangarEntry>> catalogue_for_cli(const net::Agent& agent);
// The entries of a catalogue text, sorted by name.
std::expected<std::vector<HangarEntry>, std::string> parse_catalogue(std::string_view text, const Services& svc);

}  // namespace vz::hangar
