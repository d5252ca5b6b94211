// The geocoder's side of place search in text: the request addresses and the answers read
// (on their own, so that the fuzz target needs nothing of the network).
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/json_read.h"
#include "core/num.h"
#include "main/screens/places.h"

namespace vz::main {

namespace {
std::optional<double> number_text(const nlohmann::json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_string()) return std::nullopt;
    auto v = num::parse_f64(it->get_ref<const std::string&>());
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}
}  // namespace

std::string encode_query(std::string_view query) {
    std::string out;
    out.reserve(query.size() * 3);
    for (unsigned char c : query) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '~';
        if (keep) out.push_back(static_cast<char>(c));
        else out += fmt::format("%{:02X}", c);
    }
    return out;
}

std::string search_url(std::string_view base, std::string_view query, Language lang) {
    return fmt::format("{}/search?format=json&limit=1&accept-language={}&q={}", base, language_code(lang),
                       encode_query(query));
}

std::string reverse_url(std::string_view base, double lat, double lon, Language lang) {
    return fmt::format("{}/reverse?format=json&zoom=12&accept-language={}&lat={:.5f}&lon={:.5f}", base,
                       language_code(lang), lat, lon);
}

std::optional<FoundPlace> read_search_reply(std::string_view body, std::string_view query) {
    auto parsed = json_read::parse(body);
    if (!parsed || !parsed->is_array() || parsed->empty() || !(*parsed)[0].is_object()) return std::nullopt;
    const auto& first = (*parsed)[0];
    auto lat = number_text(first, "lat"), lon = number_text(first, "lon");
    if (!lat || !lon || std::abs(*lat) > 90 || std::abs(*lon) > 180) return std::nullopt;
    auto name = first.find("display_name");
    return FoundPlace{*lat, *lon,
                      name != first.end() && name->is_string() ? name->get<std::string>() : std::string(query)};
}

std::optional<std::string> read_reverse_reply(std::string_view body) {
    auto j = json_read::parse_object(body);
    if (!j.is_object()) return std::nullopt;
    auto name = j.find("display_name");
    if (name == j.end() || !name->is_string()) return std::nullopt;
    return name->get<std::string>();
}

std::string place_not_found_text(std::string_view query) {
    switch (language()) {
        case Language::French: return fmt::format("Introuvable : « {} »", query);
        case Language::Turkish: return fmt::format("Bulunamadı: \"{}\"", query);
        default: return fmt::format("Could not find \"{}\"", query);
    }
}

}  // namespace vz::main
