/*
 * Turns a code into an airport index; a failed lookup is reported and flushed to the stream at
 * once, and the caller gets an empty optional.
 */
#include "airports/start.h"

#include <fmt/format.h>

#include "airports/lookup.h"

namespace vz::airports {

std::optional<std::uint32_t> start_airport(const AirportDb& db, std::string_view code, std::FILE* err) {
    auto i = find_by_code(db, code);
    if (!i) {
        fmt::print(err, "unknown airport {}\n", code);
        std::fflush(err);
    }
    return i;
}

std::optional<std::uint32_t> start_airport(std::string_view code) { return start_airport(db(), code, stderr); }

}  // namespace vz::airports
