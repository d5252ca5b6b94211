#pragma once
// Places by name and the ground under them: the geocoder's search and reverse queries, the
// ground height of a place from the zoom-11 elevation grid, and the short-lived thread that
// fetches the height for a flight start.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/channel.h"
#include "core/lang.h"

namespace vz::sources { struct Sources; }

namespace vz::main {

struct FoundPlace {
    double lat = 0, lon = 0;  // degrees
    std::string name;
};

// Geocoder answers larger than this are refused.
inline constexpr std::size_t max_geocoder_bytes = 1u << 20;

// The query's bytes for a URL: ASCII letters, digits and "-._~" kept, every other byte "%XX".
std::string encode_query(std::string_view query);
std::string search_url(std::string_view base, std::string_view query, Language lang);
std::string reverse_url(std::string_view base, double lat, double lon, Language lang);
// The first result of a search answer, named by its "display_name" or else by the query.
std::optional<FoundPlace> read_search_reply(std::string_view body, std::string_view query);
// The "display_name" of a reverse answer.
std::optional<std::string> read_reverse_reply(std::string_view body);

// Blocks for one request; none when nothing was found or the geocoder could not be asked.
std::optional<FoundPlace> search_place(sources::Sources& s, std::string_view query);
std::optional<std::string> reverse_geocode(sources::Sources& s, double lat, double lon);
// The ground height (m, never negative; 0 when unknown or at sea) from the zoom-11 grid there.
double ground_elevation_at(sources::Sources& s, double lat, double lon);

// The text for a place the geocoder does not know, in the current language.
std::string place_not_found_text(std::string_view query);

// The body of the thread that fetches the ground height at a flight's start point.
void start_elevation_thread(std::shared_ptr<sources::Sources> s, double lat, double lon,
                            Channel<double>::Sender out);

}  // namespace vz::main
