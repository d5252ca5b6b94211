#pragma once
// The start's lookup of the airport asked for on the command line.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

#include "airports/db.h"

namespace vz::airports {

// The index of the airport with that code (ident first, then IATA; blanks and case as
// the code lookup allows), or none after writing "unknown airport CODE" to `err`.
std::optional<std::uint32_t> start_airport(const AirportDb& db, std::string_view code, std::FILE* err);
// Same over the process-wide database, writing to standard error.
std::optional<std::uint32_t> start_airport(std::string_view code);

}  // namespace vz::airports
