#pragma once
// The world list of airports and runways, read once from the embedded table and shared
// read-only by every thread.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vz::airports {

enum class AirportSize : std::uint8_t { Small = 0, Medium = 1, Large = 2 };

struct LatLon {
    double lat = 0;
    double lon = 0;
};

struct Runway {
    std::optional<LatLon> low_end;
    std::optional<LatLon> high_end;
    std::string low_ident;
    std::string high_ident;
    float low_displaced_m = 0;
    float high_displaced_m = 0;
    float length_m = 0;
    float width_m = 0;
    bool paved = false;
    bool concrete = false;
    bool lighted = false;
};

struct Airport {
    std::string ident;
    std::string iata;
    std::string name;
    std::string city;
    std::string country;
    std::vector<Runway> runways;
    double lat = 0;
    double lon = 0;
    float elevation_m = 0;
    bool scheduled = false;
    AirportSize size = AirportSize::Small;
};

// One-degree cell: (floor(lat), floor(lon)), each clamped to the 16-bit range.
struct CellKey {
    std::int16_t lat = 0;
    std::int16_t lon = 0;
    bool operator==(const CellKey&) const = default;
};
struct CellKeyHash {
    std::size_t operator()(CellKey k) const noexcept {
        std::uint32_t v = (static_cast<std::uint32_t>(static_cast<std::uint16_t>(k.lat)) << 16) |
                          static_cast<std::uint16_t>(k.lon);
        return static_cast<std::size_t>(v * 0x9E3779B1u);
    }
};
using CellMap = std::unordered_map<CellKey, std::vector<std::uint32_t>, CellKeyHash>;

CellKey cell_key(double lat, double lon);

struct AirportDb {
    std::vector<Airport> airports;
    CellMap cells;
    // First airport of each ident and of each non-empty IATA code, so that a code
    // lookup costs one hash probe instead of a walk over the list.
    std::unordered_map<std::string, std::uint32_t> by_ident;
    std::unordered_map<std::string, std::uint32_t> by_iata;
};

// The process-wide database; the first caller builds it from the embedded table
// (concurrent first callers wait), later calls return it at once. A table that cannot
// be read gives an empty database and one logged error.
const AirportDb& db();

// The airport of an index, or null when the index is not in the database: indices come
// from saved lessons, routes, tool calls and job keys.
const Airport* get(const AirportDb& db, std::uint32_t index);

// The text of the table: every line in order, bad lines skipped.
AirportDb parse_db(std::string_view text);
// The gzipped table: inflated and checked as UTF-8 before parsing.
std::expected<AirportDb, std::string> load_db(std::span<const unsigned char> gz);

// One table line's pieces, exposed for the navaid table and the tests.
std::vector<std::string_view> split_tabs(std::string_view line);

// Calls f with each line of a table's text, without its line end ("\n" or "\r\n").
template <class F>
void for_each_line(std::string_view text, F&& f) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        f(line);
    }
}
// The gzip stream inflated whole; an error for a damaged or truncated stream.
std::expected<std::string, std::string> inflate_gzip(std::span<const unsigned char> gz);

// Feet to metres the way the table's fields are converted (32-bit arithmetic).
float feet_to_m(std::string_view field);
// Surface code to (paved, concrete); `fallback_paved` decides codes that say nothing.
std::pair<bool, bool> classify_surface(std::string_view code, bool fallback_paved);

// The embedded table's bytes.
std::span<const unsigned char> embedded_table();

}  // namespace vz::airports
