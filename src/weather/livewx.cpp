#include "weather/livewx.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/num.h"

namespace vz::livewx {

using nlohmann::json;

namespace {

// A number member; missing, another kind or not finite counts as absent.
std::optional<double> number(const json& obj, const char* key) {
    if (!obj.is_object()) return std::nullopt;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_number()) return std::nullopt;
    double v = it->get<double>();
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

std::string text(const json& obj, const char* key) {
    if (!obj.is_object()) return {};
    auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_space(s[i])) ++i;
        std::size_t j = i;
        while (j < s.size() && !is_space(s[j])) ++j;
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

float clampf(double v, double lo, double hi) { return static_cast<float>(std::clamp(v, lo, hi)); }

// Station elevations and cloud heights beyond the atmosphere are a broken report.
constexpr double lowest_ground_m = -500.0, highest_ground_m = 9000.0, highest_cloud_ft = 100000.0;

std::optional<float> cover_of(std::string_view code) {
    if (code == "FEW") return 0.2f;
    if (code == "SCT") return 0.45f;
    if (code == "BKN") return 0.75f;
    if (code == "OVC" || code == "OVX" || code == "VV") return 1.0f;
    return std::nullopt;
}

// What the weather words of a report say.
struct WordsReading {
    double rain = 0;
    double showers = 0;
    bool thunder = false;
};

WordsReading read_weather_words(std::string_view wx) {
    static constexpr double ra[3] = {0.30, 0.55, 0.85};
    static constexpr double dz[3] = {0.12, 0.18, 0.25};
    static constexpr double sh[3] = {0.25, 0.35, 0.5};
    WordsReading r;
    for (std::string_view tok : words(wx)) {
        int index = 1;
        if (!tok.empty() && tok.front() == '+') { index = 2; tok.remove_prefix(1); }
        else if (!tok.empty() && tok.front() == '-') { index = 0; tok.remove_prefix(1); }
        bool counts = true;
        if (tok.size() >= 2 && (tok.starts_with("VC") || tok.starts_with("RE"))) counts = false;
        bool ts = false, shw = false, has_ra = false, has_dz = false;
        for (std::size_t i = 0; i + 1 < tok.size(); i += 2) {
            std::string_view pair = tok.substr(i, 2);
            ts = ts || pair == "TS";
            shw = shw || pair == "SH";
            has_ra = has_ra || pair == "RA";
            has_dz = has_dz || pair == "DZ";
        }
        if (ts) r.thunder = true;
        double value = has_ra ? ra[index] : has_dz ? dz[index] : 0.0;
        if (!shw) {
            if (value > 0 && counts) r.rain = std::max(r.rain, ts ? value * 0.5 : value);
        } else if (ts) {
            if (value > 0 && counts) r.rain = std::max(r.rain, value * 0.5);
        } else if (!counts) {
            r.showers = std::max(r.showers, 0.2);
        } else {
            r.showers = std::max(r.showers, sh[index]);
            if (value > 0) r.rain = std::max(r.rain, value * 0.5);
        }
    }
    return r;
}

}  // namespace

float haze_from_visibility(double v, bool clear) {
    if (v >= 9.5 && clear) return clampf(((v - 9.5) / -15.0 + 1.0) * 2.5, 0, 2.5) + 1.0f;
    return clampf((3.912 / (std::max(v, 0.1) * 1000.0) - 1.3558e-5) / 8.396e-6, 6, 40);
}

std::optional<double> metar_visibility_km(const json& visib) {
    double miles = 0;
    if (visib.is_number()) {
        miles = visib.get<double>();
    } else if (visib.is_string()) {
        std::string_view s = visib.get_ref<const std::string&>();
        while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
        while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
        if (s.ends_with('+')) return std::nullopt;
        for (std::string_view part : words(s)) {
            if (auto slash = part.find('/'); slash != std::string_view::npos) {
                auto a = num::parse_f64(part.substr(0, slash));
                auto b = num::parse_f64(part.substr(slash + 1));
                if (!a || !b) return std::nullopt;
                miles += *a / *b;
            } else {
                auto a = num::parse_f64(part);
                if (!a) return std::nullopt;
                miles += *a;
            }
        }
    } else {
        return std::nullopt;
    }
    // "0/0", "1/0" or "inf" must not reach the weather as a visibility.
    double km = miles * 1.609;
    return std::isfinite(km) ? std::optional<double>(km) : std::nullopt;
}

double wind_within_range(double ms) { return ms > 0 ? std::min(ms, max_wind_speed_ms) : 0.0; }

std::vector<CloudLayer> parse_metar_clouds(const json& clouds, double elevation_m) {
    std::vector<CloudLayer> out;
    if (!clouds.is_array()) return out;
    for (const auto& e : clouds) {
        if (!e.is_object()) continue;
        auto cover = cover_of(text(e, "cover"));
        auto base = number(e, "base");
        if (!cover || !base) continue;
        out.push_back({*cover, static_cast<float>(std::clamp(*base, 0.0, highest_cloud_ft) / 3.28084 + elevation_m)});
    }
    return out;
}

std::expected<LiveWeather, std::string> decode_metar(const json& st) {
    if (!st.is_object() || !st.contains("icaoId") || !st["icaoId"].is_string())
        return std::unexpected(std::string("unreadable METAR"));
    LiveWeather w;
    w.source = st["icaoId"].get<std::string>();
    w.raw_report = text(st, "rawOb");
    double elev = std::clamp(number(st, "elev").value_or(0.0), lowest_ground_m, highest_ground_m);

    w.wind_speed_ms = wind_within_range(number(st, "wspd").value_or(0.0) / 1.94384);
    if (auto from = number(st, "wdir")) w.wind_from_deg = num::wrap_360(*from);
    auto gust = number(st, "wgst");

    std::optional<double> vis = st.contains("visib") ? metar_visibility_km(st["visib"]) : std::nullopt;

    bool cavok = false, cb = false, tcu = false;
    for (std::string_view t : words(w.raw_report)) {
        cavok = cavok || t == "CAVOK";
        cb = cb || (t.size() >= 2 && t.ends_with("CB"));
        tcu = tcu || (t.size() >= 3 && t.ends_with("TCU"));
    }

    std::vector<CloudLayer> layers = st.contains("clouds") ? parse_metar_clouds(st["clouds"], elev) : std::vector<CloudLayer>{};
    std::stable_sort(layers.begin(), layers.end(), [](const CloudLayer& a, const CloudLayer& b) { return a.base < b.base; });

    std::string wx = text(st, "wxString");
    WordsReading r = read_weather_words(wx);
    double convective = r.thunder ? 0.75 : cb ? 0.45 : tcu ? 0.2 : r.showers > 0 ? 0.2 : 0.0;
    w.storm_amount = static_cast<float>(std::max(convective, r.showers));
    w.showers = w.storm_amount > 0 && !r.thunder && !cb;

    float low = 0.03f, mid = 0;
    if (!layers.empty()) {
        float L = layers.front().base;
        low = 0;
        for (const auto& l : layers) {
            if (l.base < L + 1000.0f) low = std::max(low, l.cover);
            else mid = std::max(mid, l.cover);
        }
        w.cloud_base_m = std::clamp(L, 300.0f, 4000.0f);
    }
    w.low_cover = r.showers > 0 ? std::max(low, 0.45f) : low;
    w.mid_cover = mid;
    w.cloud_depth_m = w.storm_amount > 0.3f ? 6000.0f : w.low_cover >= 0.75f ? 2500.0f : 1800.0f;
    w.rain = static_cast<float>(r.rain);

    if (cavok || !vis) {
        w.haze = 1.0f;
    } else {
        bool clear = true;
        for (const char* obscure : {"FG", "BR", "HZ", "FU", "DU", "SA"})
            if (wx.find(obscure) != std::string::npos) clear = false;
        w.haze = haze_from_visibility(*vis, clear);
    }
    w.gust_factor = gust ? std::clamp((*gust / 1.94384 - w.wind_speed_ms) * 0.125, 0.0, 1.0) : 0.1;
    if (auto q = number(st, "altim"); q && *q >= 850 && *q < 1100) w.qnh_hpa = *q;
    return w;
}

std::expected<LiveWeather, std::string> decode_forecast(const json& answer) {
    static const json empty = json::object();
    const json& cur = answer.is_object() && answer.contains("current") && answer["current"].is_object()
                          ? answer["current"] : empty;
    double elevation = std::clamp(number(answer, "elevation").value_or(0.0), lowest_ground_m, highest_ground_m);
    std::uint32_t code = 0;
    if (auto c = number(cur, "weather_code"))
        code = static_cast<std::uint32_t>(std::trunc(std::clamp(*c, 0.0, 4294967295.0)));
    double low = std::clamp(number(cur, "cloud_cover_low").value_or(0.0) / 100.0, 0.0, 1.0);
    double mid = std::clamp(number(cur, "cloud_cover_mid").value_or(0.0) / 100.0, 0.0, 1.0);

    LiveWeather w;
    auto t = number(cur, "temperature_2m"), d = number(cur, "dew_point_2m");
    if (t && d) w.cloud_base_m = clampf(elevation + std::max(*t - *d, 0.0) * 125.0, 300, 4000);

    double storm = 0, rain = 0;
    if (code >= 50 && code <= 99) {
        switch (code) {
            case 51: case 56: rain = 0.12; break;
            case 53: rain = 0.18; break;
            case 55: case 57: rain = 0.25; break;
            case 61: case 66: rain = 0.3; break;
            case 63: rain = 0.55; break;
            case 65: case 67: rain = 0.85; break;
            case 80: storm = 0.25; rain = 0.15; break;
            case 81: storm = 0.35; rain = 0.275; break;
            case 82: storm = 0.5; rain = 0.425; break;
            case 95: storm = 0.75; rain = 0.15; break;
            case 96: storm = 0.75; rain = 0.275; break;
            case 97: case 98: storm = 0.75; break;
            case 99: storm = 0.75; rain = 0.425; break;
            default: break;
        }
    } else {
        double a = number(cur, "rain").value_or(0.0) + number(cur, "showers").value_or(0.0);
        rain = a < 0.1 ? 0 : a < 2.5 ? 0.3 : a < 7.6 ? 0.55 : 0.85;
    }
    bool showers = code == 80 || code == 81 || code == 82;
    w.mid_cover = static_cast<float>(mid);
    double lc = low > 0.05 ? low : mid * 0.6;
    lc = std::max(lc, 0.03);
    if (showers) lc = std::max(lc, 0.45);
    w.low_cover = static_cast<float>(lc);

    auto wind = number(cur, "wind_speed_10m");
    if (!wind) return std::unexpected(std::string("unreadable Open-Meteo answer"));
    w.wind_speed_ms = wind_within_range(*wind);
    w.storm_amount = static_cast<float>(storm);
    w.rain = static_cast<float>(rain);
    w.cloud_depth_m = storm > 0.3 ? 6000.0f : w.low_cover < 0.75f ? 1800.0f : 2500.0f;
    if (auto vis = number(cur, "visibility"))
        w.haze = haze_from_visibility(*vis / 1000.0, code != 45 && code != 48);
    else
        w.haze = 1.0f;
    if (auto from = number(cur, "wind_direction_10m")) w.wind_from_deg = num::wrap_360(*from);
    auto gust = number(cur, "wind_gusts_10m");
    w.gust_factor = gust ? std::clamp((*gust - w.wind_speed_ms) * 0.125, 0.0, 1.0) : 0.1;
    if (auto q = number(cur, "pressure_msl"); q && *q >= 850 && *q < 1100) w.qnh_hpa = *q;
    w.source = "Open-Meteo";
    w.showers = showers;
    return w;
}

double chord_km(double lat1, double lon1, double lat2, double lon2) {
    constexpr double R = 6371008.8, k = 3.14159265358979323846 / 180.0;
    auto p = [&](double la, double lo) {
        return std::array<double, 3>{R * std::cos(la * k) * std::cos(lo * k), R * std::cos(la * k) * std::sin(lo * k),
                                     R * std::sin(la * k)};
    };
    auto a = p(lat1, lon1), b = p(lat2, lon2);
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2])) / 1000.0;
}

std::expected<json, std::string> nearest_station(const json& answer, double lat, double lon) {
    const std::string none = "no METAR station near";
    if (!answer.is_array()) return std::unexpected(none);
    const json* best = nullptr;
    double best_d = 0;
    for (const auto& e : answer) {
        auto la = number(e, "lat"), lo = number(e, "lon");
        if (!la || !lo) continue;
        double d = chord_km(lat, lon, *la, *lo);
        if (!(d < 60.0)) continue;
        if (!best || d < best_d) { best = &e; best_d = d; }
    }
    if (!best) return std::unexpected(none);
    return *best;
}

}  // namespace vz::livewx
