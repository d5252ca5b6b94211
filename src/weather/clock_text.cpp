#include "weather/clock_text.h"

#include <array>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "core/lang.h"

namespace vz::weather {

namespace {

// The outline of the +3 zone, (latitude, longitude) in degrees.
constexpr std::array<std::pair<double, double>, 39> kZoneOutline = {{
    {41.75, 26.35}, {42.0, 27.5},   {41.95, 28.05}, {41.2, 29.1},  {41.5, 31.4},   {42.05, 34.95}, {41.35, 36.6},
    {41.05, 39.7},  {41.55, 41.55}, {41.2, 42.8},   {41.1, 43.5},  {40.1, 43.7},   {39.65, 44.8},  {39.0, 44.4},
    {37.25, 44.8},  {37.1, 42.35},  {37.05, 40.0},  {36.8, 38.3},  {36.7, 37.0},   {36.2, 36.65},  {35.85, 35.95},
    {36.6, 34.6},   {36.05, 32.8},  {36.5, 31.9},   {36.85, 30.7}, {36.15, 29.6},  {36.6, 29.05},  {36.75, 28.2},
    {37.0, 27.3},   {37.35, 27.2},  {37.85, 27.2},  {38.3, 26.3},  {38.7, 26.45},  {38.9, 26.85},  {39.3, 26.65},
    {39.48, 26.07}, {40.1, 26.2},   {40.72, 26.05}, {41.25, 26.35},
}};

bool inside_outline(double lat, double lon) {
    bool inside = false;
    for (std::size_t i = 0, j = kZoneOutline.size() - 1; i < kZoneOutline.size(); j = i++) {
        auto [lat_a, lon_a] = kZoneOutline[j];
        auto [lat_b, lon_b] = kZoneOutline[i];
        if ((lat_a < lat) != (lat_b < lat) &&
            lon < (lon_b - lon_a) * (lat - lat_a) / (lat_b - lat_a) + lon_a)
            inside = !inside;
    }
    return inside;
}

constexpr std::array<int, 12> kMonthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr std::array<std::string_view, 12> kEnglish = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 12> kFrench = {"janv.", "févr.", "mars", "avr.", "mai", "juin",
                                                      "juil.", "août", "sept.", "oct.", "nov.", "déc."};
constexpr std::array<std::string_view, 12> kTurkish = {"Oca", "Şub", "Mar", "Nis", "May", "Haz",
                                                       "Tem", "Ağu", "Eyl", "Eki", "Kas", "Ara"};

}  // namespace

int zone_offset_hours(double lat, double lon) {
    if (inside_outline(lat, lon)) return 3;
    return static_cast<int>(std::round(lon / 15.0));
}

double zone_clock_hours(double utc_hours, double lat, double lon) {
    double h = std::fmod(utc_hours + zone_offset_hours(lat, lon), 24.0);
    if (h < 0) h += 24.0;
    return h >= 24.0 ? 0.0 : h;
}

int zone_day_shift(double utc_hours, double lat, double lon) {
    double utc = std::isfinite(utc_hours) ? std::fmod(utc_hours, 24.0) : 0.0;
    if (utc < 0) utc += 24.0;
    // The same hair of slack as the clock text, so that the date turns with the shown 00:00.
    return static_cast<int>(std::floor((utc + zone_offset_hours(lat, lon) + 1e-9) / 24.0));
}

double shifted_day(double day, int days) {
    double d = std::fmod((std::isfinite(day) ? day : 0.0) + days, 365.0);
    return d < 0 ? d + 365.0 : d;
}

std::string day_month_text(double day) {
    double d = std::isfinite(day) ? std::max(day, 0.0) : 0.0;
    int n = static_cast<int>(std::fmod(std::trunc(std::min(d, 1e9)), 365.0));
    std::size_t month = 0;
    while (month < 11 && n >= kMonthDays[month]) n -= kMonthDays[month++];
    int dom = n + 1;
    switch (language()) {
        case Language::French: return fmt::format("{} {}", dom, kFrench[month]);
        case Language::Turkish: return fmt::format("{} {}", dom, kTurkish[month]);
        default: return fmt::format("{} {}", kEnglish[month], dom);
    }
}

}  // namespace vz::weather
