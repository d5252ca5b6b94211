/*
 * Runs the weather's changing state: it sets the starting sky from options, then moves wind, rain,
 * clouds, turbulence and storm cells forward frame by frame. The functions share one Weather
 * object, which start_up fills, frame_step advances for the aircraft and camera_step then reads
 * and finishes for the viewer. Cloud things live in a drifting space: Earth-centred kilometres on
 * a 6371 km sphere, reached by adding w.drift (in metres) to a real position. Random-looking cells
 * come from hashes of lattice positions, so they need no stored state and come back the same.
 * Wanted values arrive as targets from options, live reports or radar, and are eased toward over
 * time.
 */
#include "weather/weather.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <limits>

#include "core/log.h"
#include "core/num.h"
#include "core/sky.h"
#include "weather/storm.h"
#include "core/atmosphere.h"

namespace vz::weather {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double deg = pi / 180.0;

// Keeps the sign, so -1.25 gives -0.25; the caller clamps the negative case away.
double frac_trunc(double x) { return x - std::trunc(x); }

// False for an empty option as well as for NaN and infinity, so a caller may dereference once this
// has passed.
bool finite(const std::optional<float>& v) { return v && std::isfinite(*v); }

}  // namespace

// ---------------------------------------------------------------- presets and placement

void apply_preset(Weather& w, const WeatherPreset& p) {
    // Only these amounts change. Placed cells, the rain deck, the wind's direction and the drift
    // stay as they were, so a preset can be applied in mid-flight.
    w.wind_speed = p.wind_speed;
    w.cloud_cover = p.cloud_cover;
    w.cloud_base = p.cloud_base;
    w.cloud_depth = p.cloud_depth;
    w.storms = p.storms;
    w.alto = p.alto;
    w.haze = p.haze;
    w.gustiness = p.gustiness;
}

// Returns false and leaves w untouched when no preset fits; the first fit in table order wins.
bool preset_by_name(Weather& w, std::string_view name) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    auto strip = [](std::string_view s) {
        while (!s.empty() && s.back() == 's') s.remove_suffix(1);
        return s;
    };
    for (const auto& p : presets) {
        bool match;
        // Names of equal length are compared without regard to case. Otherwise trailing "s"
        // letters are dropped from both, so "Storm" and "storm" both find "Storms", but "STORM"
        // does not, because this path keeps the typed case.
        if (name.size() == p.name.size()) {
            match = std::equal(name.begin(), name.end(), p.name.begin(),
                               [&](char a, char b) { return lower(a) == lower(b); });
        } else {
            // The name keeps its case; the preset's name is tried as written and in lower case.
            std::string low;
            for (char ch : p.name) low += lower(ch);
            match = strip(name) == strip(p.name) || strip(name) == strip(low);
        }
        if (match) {
            apply_preset(w, p);
            return true;
        }
    }
    return false;
}

// Walks along the great circle that leaves position at the bearing (0 north, 90 east) and returns
// a direction, not a place: the caller multiplies by a radius. The distance becomes an angle in
// radians, so 63.71 km is 0.01.
Vec3 point_at(Vec3 position, double distance_km, double bearing_deg) {
    LocalFrame f = local_frame(position);
    double d = distance_km / cloud_radius_km, b = bearing_deg * deg;
    return std::cos(d) * f.up + std::sin(d) * (std::cos(b) * f.north + std::sin(b) * f.east);
}

namespace {

// Turns a real direction into cloud space at the present drift, so the cell appears where it was
// asked for now and drifts from there. The sum leaves the sphere slightly, hence the rescale to
// 6371 km.
std::array<float, 3> cloud_point(const Weather& w, Vec3 unit_dir) {
    Vec3 P = w.drift / 1000.0 + cloud_radius_km * unit_dir;
    P = P * (cloud_radius_km / length(P));
    return {static_cast<float>(P.x), static_cast<float>(P.y), static_cast<float>(P.z)};
}

}  // namespace

// Metres above sea level, with an unknown ground counted as 0. Heavier rain lowers the base: over
// ground at 0 it is 1100 m as rain nears 0 and 450 m at full rain.
double deck_base(const Weather& w) {
    float g = w.ground_offset ? static_cast<float>(*w.ground_offset) : 0.0f;
    return static_cast<double>(1100.0f + g - 650.0f * w.rain);
}

// Storm cells must start below the rain deck where there is one. With full rain over ground at 0
// the deck's base is 450 m, so the result is at most 130 m.
double effective_base(const Weather& w) {
    double hb = w.cloud_base;
    if (w.rain_deck && w.rain > 0) hb = std::min(hb, deck_base(w) - 320.0);
    return hb;
}

// Adds one cell to w.cells. Showers read effective_base, so the rain deck has to be in place
// before this is called.
void place_storm_cells(Weather& w, Vec3 position, double distance_km, double bearing_deg, double radius_km,
                       std::uint8_t kind) {
    StormCell c;
    c.centre = cloud_point(w, point_at(position, distance_km, bearing_deg));
    c.radius = static_cast<float>(radius_km);
    // A negative bearing must not give a negative seed: its whole part would read as a line.
    double seed = 0.271 * radius_km + 0.0619 * bearing_deg + 0.1373 * distance_km + 0.37;
    seed -= std::floor(seed);
    // An infinite distance or bearing turns into NaN in the subtraction above, and NaN would pass
    // through the cap below.
    if (!std::isfinite(seed)) seed = 0;
    // The cap leaves room for the narrowing to float: a value just under 1 could round up to 1.0,
    // and a seed of 1 or more means a squall line.
    seed = std::min(seed, 0.999);
    // Size factor for the overshoot: 0 up to a 2 km radius, 0.5 at 4.5 km, 1 from 7 km.
    double s = sm((radius_km - 2) / 5);
    switch (kind) {
        case Shower: {
            double h = effective_base(w);
            c.maturity = 0.3f;
            c.overshoot = 0;
            // The divisor equals 0.3 + 0.7 x sm(0.3 / 0.55), the maturity factor that
            // pick_storm_cells uses for its showers, at this cell's maturity of 0.3. With a base
            // of 1000 m the wanted height is 6000 m, so the stored top is about 8167 m.
            c.top = static_cast<float>((std::max(h + 2200, 6000.0) - h) / 0.6975957926371149 + h);
            break;
        }
        case Ordinary:
            c.maturity = 0.75f;
            c.top = 11500;
            c.overshoot = static_cast<float>(720 * s);
            break;
        case Supercell:
            c.maturity = 2.0f;
            c.top = 11800;
            c.overshoot = 2300;
            break;
        // Kinds without a case of their own become a mature cell, with an overshoot of 600 to 1800
        // m by size.
        default:
            c.maturity = 1.0f;
            c.top = 12000;
            c.overshoot = static_cast<float>(1200 * s + 600);
            break;
    }
    c.seed = static_cast<float>(seed);
    w.cells.push_back(c);
}

// Adds a whole line as a single cell. Its length, held to 10..400 km, has no field of its own and
// travels in the seed.
void place_squall_line(Weather& w, Vec3 position, double distance_km, double bearing_deg, double length_km) {
    double L = std::min(400.0, std::max(10.0, length_km));
    if (std::isnan(length_km)) L = 10;
    StormCell c;
    c.centre = cloud_point(w, point_at(position, distance_km + 9.1, bearing_deg));
    c.radius = 6.5f;
    c.maturity = 1.0f;
    c.top = 11800;
    c.overshoot = 1440;
    // The fraction only varies the look. A negative sum keeps its sign in frac_trunc and clamps to
    // 0, so it cannot eat into the length.
    double f = std::clamp(0.999 * frac_trunc(0.271 * L + 0.0619 * bearing_deg + 0.1373 * distance_km + 0.37), 0.0, 0.999);
    // std::clamp hands NaN through, so a bad bearing or distance is caught here.
    if (std::isnan(f)) f = 0;
    // Whole part the length in km, fraction the variation. For 120 km at bearing 90 and distance
    // 20 the sum is 41.207, giving a seed near 120.207. The floor of 1 keeps it readable as a
    // line.
    c.seed = static_cast<float>(std::max(1.0, std::round(L)) + f);
    w.cells.push_back(c);
}


// ---------------------------------------------------------------- start-up

void start_up(Weather& w, const StartOptions& o, Vec3 position) {
    // The order of the steps matters: a preset sets amounts that single options then replace, the
    // rain deck comes before the cells whose bases depend on it, and the windscreen needs the rain
    // already worked out at the aircraft.
    auto log = log::get("verozeraz::weather");
    // 1. Defaults, keeping the shell's clock and switches.
    Weather fresh;
    fresh.clock_speed = w.clock_speed;
    fresh.real_time = w.real_time;
    fresh.live_weather = w.live_weather;
    w = std::move(fresh);
    // This cover holds only when no preset is found below, since apply_preset writes its own. NaN
    // or infinity gives half cover.
    w.cloud_cover = std::isfinite(o.clouds) ? std::clamp(o.clouds, 0.0f, 1.0f) : 0.5f;

    // 2. The weather word.
    if (o.weather_word) {
        std::string lw;
        for (char ch : *o.weather_word) lw += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
        // These three words also place five cells around the aircraft, at bearings relative to its
        // heading. Other words, "Storms" in its plural included among the three, go through the
        // lookup that sets amounts alone.
        if (lw == "storm" || lw == "storms" || lw == "thunderstorm") {
            preset_by_name(w, "Storms");
            struct Placed { double d, off, r; };
            for (Placed p : {Placed{8, 0, 6.5}, Placed{24, 55, 5.0}, Placed{30, -45, 8.0}, Placed{42, 150, 4.5},
                             Placed{55, -120, 6.0}})
                place_storm_cells(w, position, p.d, o.heading_deg + p.off, p.r, 255);
        } else if (!preset_by_name(w, *o.weather_word)) {
            log->warn("unknown weather preset {}", *o.weather_word);
        }
    }

    // 3. Amounts and the wanted rain.
    if (finite(o.storms)) w.storms = std::clamp(*o.storms, 0.0f, 1.0f);
    if (finite(o.alto)) w.alto = std::clamp(*o.alto, 0.0f, 1.0f);
    // Only the target is set; the easing call below creates the deck and its rain.
    if (finite(o.rain)) w.rain_target = std::clamp(*o.rain, 0.0f, 1.0f);

    // 4, 5. The rain deck, placed at once with its full rain.
    if (o.rain_at && std::isfinite(o.rain_at->first) && std::isfinite(o.rain_at->second)) w.rain_at = o.rain_at;
    // With dt 0 the eased steps add nothing, but a missing deck is still created, and rain that is
    // at zero jumps to its target. rain_at must be set before this call, which uses it up.
    ease_toward_targets(w, 0, position, false, 0);
    w.rain_here = static_cast<float>(deck_rain_at(w, position));

    // 6. Cells asked for one by one.
    for (const auto& s : o.storm_at) {
        if (!std::isfinite(s.distance_km) || !std::isfinite(s.bearing_deg)) continue;
        // NaN is tested first because std::clamp would return it unchanged.
        double r = std::isnan(s.radius_km) ? 1.0 : std::clamp(s.radius_km, 1.0, 12.0);
        place_storm_cells(w, position, s.distance_km, s.bearing_deg, r, s.kind);
    }

    // 8. Wind.
    if (o.wind && std::isfinite(o.wind->first) && std::isfinite(o.wind->second)) {
        // The option is in knots and the state in metres per second: 19.4384 knots is 10 m/s.
        w.wind_speed = livewx::wind_within_range(o.wind->first / 1.94384);
        w.wind_from = o.wind->second;
    } else if (!o.squall_at.empty() && std::isfinite(o.squall_at.front().bearing_deg)) {
        // With no wind given, the first squall line sets it: the wind blows from the line's
        // bearing at 8 m/s or more, which carries the line toward the aircraft.
        w.wind_speed = std::max(w.wind_speed, 8.0);
        double b = std::fmod(o.squall_at.front().bearing_deg, 360.0);
        // fmod keeps the sign, so a bearing of -30 has to be lifted to 330.
        if (b < 0) b += 360.0;
        w.wind_from = b;
    }

    // 9. Squall lines.
    for (const auto& q : o.squall_at) {
        if (!std::isfinite(q.distance_km) || !std::isfinite(q.bearing_deg)) continue;
        place_squall_line(w, position, q.distance_km, q.bearing_deg, q.length_km);
    }

    // 10. Haze.
    if (finite(o.haze)) w.haze = std::clamp(*o.haze, 0.2f, 40.0f);

    // 14. Windscreen wetness where wetting and drying balance in the rain at the aircraft.
    if (finite(o.wet)) {
        w.windscreen.wetness = std::clamp(*o.wet, 0.0f, 1.0f);
    } else {
        // Solves frame_step's wetting against its drying at zero airspeed: (1 - wet) x 0.045 x
        // rain = wet / 300. Full rain gives 0.045 / 0.04833, about 0.93; no rain gives 0.
        double x = 0.045 * w.rain_here;
        w.windscreen.wetness = x > 0 ? static_cast<float>(x / (x + 1.0 / 300.0)) : 0.0f;
    }

    w.lightning.strikes = o.strikes;

    // The aircraft starts moving with the air at 300 m.
    LocalFrame f = local_frame(position);
    // wind_from names where the wind comes from, so half a turn is added to get the way it blows.
    double toward = (w.wind_from + 180.0) * deg;
    // The factor is 30 to the power 1/7, what wind_at's height profile gives at 300 m. Gusts are
    // left out.
    w.aircraft_air.wind = w.wind_speed * 1.6256135930564983 * (std::cos(toward) * f.north + std::sin(toward) * f.east);
}

// ---------------------------------------------------------------- wind and the rain deck

Vec3 wind_at(const Weather& w, Vec3 position, double height, double t) {
    // Sums a steady wind that grows with height and, if gustiness is above 0, a gust that depends
    // only on t and height. The same time therefore gives the same gust, with no state kept.
    LocalFrame f = local_frame(position);
    double theta = (w.wind_from + 180.0) * deg;
    // Power law around the 10 m wind: factor 1 at 10 m, 1.63 at 300 m, and held at 2 from 1280 m
    // up. Heights under 2 m count as 2, which also keeps a negative height out of pow.
    double prof = std::min(std::pow(std::max(height, 2.0) / 10.0, 1.0 / 7.0), 2.0);
    Vec3 v = w.wind_speed * prof * (std::cos(theta) * f.north + std::sin(theta) * f.east);
    if (w.gustiness > 0) {
        double g = w.gustiness * (1 + 0.35 * w.wind_speed);
        // Gusts are damped near the ground: a fifth of full size up to 6 m, full from 30 m.
        double k = std::clamp(height / 30.0, 0.2, 1.0);
        // Four sines of unrelated rates make one gust axis. The other two use the same rates with
        // shifted phases, so the axes do not rise and fall together.
        double gx = (0.6 * std::sin(0.53 * t) + 0.45 * std::sin(1.37 * t) + 0.3 * std::sin(3.1 * t) +
                     0.15 * std::sin(7.9 * t)) / 0.85;
        double gy = (0.6 * std::sin(0.53 * t + 1.9) + 0.45 * std::sin(1.37 * t + 3.99) +
                     0.3 * std::sin(3.1 * t + 7.03) + 0.15 * std::sin(7.9 * t + 10.07)) / 0.85;
        double gz = (0.6 * std::sin(0.53 * t + 4.3) + 0.45 * std::sin(1.37 * t + 9.03) +
                     0.3 * std::sin(3.1 * t + 15.91) + 0.15 * std::sin(7.9 * t + 22.79)) / 0.85;
        v += g * k * (gx * f.east + gy * f.north + 0.5 * gz * f.up);
    }
    return v;
}

// Share of the deck overhead, 0 to 1, measured on the plane that touches the cloud sphere at the
// deck's centre.
double deck_area(const Weather& w, Vec3 position) {
    // Written as a negated test so that a NaN rain also returns 0; the test of rain_deck makes the
    // dereference below valid.
    if (!w.rain_deck || !(w.rain > 0)) return 0;
    Vec3 c = *w.rain_deck;
    Vec3 up = normalise(c);
    // The reference axis must not lie along up, or the cross product would vanish and leave no
    // direction. Near the poles x is used instead of z.
    Vec3 ref = std::abs(up.z) > 0.9 ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
    Vec3 e1 = normalise(cross(up, ref));
    Vec3 e2 = cross(up, e1);
    // The position goes into cloud space with today's drift, as the deck's centre did when it was
    // placed, so the deck moves with the clouds.
    Vec3 d = normalise(position) * cloud_radius_km + w.drift / 1000.0 - c;
    double x = dot(d, e1), y = dot(d, e2);
    // Bends the round edge by up to 15 km either way, so the outline is irregular but fixed to the
    // deck.
    double wobble = 9 * std::sin(0.083 * x + 1.7 * std::sin(0.051 * y)) +
                    6 * std::sin(0.13 * y + 0.9 + 0.8 * std::sin(0.07 * x));
    // With the wobble added, 45 km from the centre gives 0, 40 km gives 0.5 and 35 km gives 1.
    double t = std::clamp((std::hypot(x, y) + wobble - 45) / -10.0, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// The deck thickens with rain, from 1800 m toward 3400 m: at full rain over ground at 0 it spans
// 450 to 3850 m.
double deck_top(const Weather& w) { return deck_base(w) + 1800.0 + 1600.0 * w.rain; }

// A weight, not a length: full at the base and below it, fading upward to 0 at 85% of the deck's
// thickness. For full rain and area over ground at 0, it is 0.5 at 1895 m.
double deck_depth_at(const Weather& w, Vec3 position) {
    if (!(w.rain > 0) || !w.rain_deck) return 0;
    const double area = deck_area(w, position);
    if (!(area > 0)) return 0;
    const double base = deck_base(w), top = deck_top(w);
    const double h = length(position) - earth_radius_m;
    return (0.4 * w.rain + 0.6) * area * (1 - sm((h - base) / (0.85 * (top - base))));
}

// Rain strength at a height. It is full at and under the base, weakens upward and is cut off
// between 75% and 88% of the deck's thickness. Halfway up, full rain over full area gives 0.75.
double deck_rain_at(const Weather& w, Vec3 position) {
    if (!(w.rain > 0) || !w.rain_deck) return 0;
    double a = deck_area(w, position);
    if (!(a > 0)) return 0;
    double h = length(position) - earth_radius_m;
    double base = deck_base(w);
    double top = deck_top(w);
    double D = top - base;
    double sb = ss(base, top, h);
    double st = ss(top - 0.25 * D, top - 0.12 * D, h);
    // Rain starts further in than the cloud: none up to an area of 0.3, full from 0.8, so the deck
    // has a dry rim.
    double wa = ss(0.3, 0.8, a);
    return w.rain * wa * (1 - 0.5 * sb) * (1 - st);
}

// Moves rain, deck and ground height toward what is wanted, and is where the deck is created,
// moved and removed. dt may be 0 to place things without easing. rain_ease_time must not be 0, as
// it divides dt.
void ease_toward_targets(Weather& w, double dt, Vec3 position, bool ground_known, double ground_height) {
    double cw = w.rain_target ? *w.rain_target : 0.0;
    if (w.rain_deck && w.deck_target) {
        // A nearby target is followed by sliding the deck. One more than 35 km off would make it
        // race across the sky, so its rain is faded out first.
        if (length(*w.deck_target - *w.rain_deck) > 35.0) {
            cw = 0;  // fade out here; placed anew at the target once gone
        } else {
            *w.rain_deck += std::min(dt / 50.0, 1.0) * (*w.deck_target - *w.rain_deck);
        }
    }
    if (ground_known && std::isfinite(ground_height)) {
        // The first known ground height is taken at once; later ones are eased over about 90 s, so
        // the deck's base does not jump over hills.
        if (w.ground_offset) *w.ground_offset += std::min(dt / 90.0, 1.0) * (ground_height - *w.ground_offset);
        else w.ground_offset = ground_height;
    }
    // True when a target appears or takes a new value, not when it goes away. It has to be worked
    // out before the next statement overwrites the remembered target.
    bool changed = (!w.rain_target_seen && w.rain_target) ||
                   (w.rain_target_seen && w.rain_target && *w.rain_target_seen != *w.rain_target);
    w.rain_target_seen = w.rain_target;
    if (cw > 0) {
        // A deck with a known place starts from no rain and grows; only a call with dt 0 fills it
        // at once.
        if (!w.rain_deck && w.deck_target) {
            w.rain_deck = w.deck_target;
            if (dt <= 0 && w.rain <= 0) w.rain = static_cast<float>(cw);
        } else if ((!w.rain_deck && !w.deck_target) ||
                   (w.rain_deck && !w.deck_target && changed && deck_area(w, position) < 0.5)) {
            // Without a given place, the deck is put at the aircraft. An existing one is moved
            // there only if the wanted rain has just changed and the aircraft is mostly outside
            // it, so flying out of the rain does not drag it along.
            Vec3 dir = normalise(position);
            if (w.rain_at) {
                dir = point_at(position, w.rain_at->first, w.rain_at->second);
                // The asked-for place serves once; later decks go to the aircraft.
                w.rain_at.reset();
            }
            w.rain_deck = w.drift / 1000.0 + cloud_radius_km * dir;
            if (w.rain <= 0) w.rain = static_cast<float>(cw);
        }
    }
    w.rain += static_cast<float>(std::min(dt / w.rain_ease_time, 1.0) * (cw - w.rain));
    // Easing by a fraction never quite reaches 0, so a trace ends here and takes the deck with it.
    // This also finishes a far move: with an ease time of 6 s, full rain fades to 0.003 in about
    // 35 s, and the next call finds no deck and places one at the target.
    if (cw <= 0 && w.rain < 0.003f) {
        w.rain = 0;
        w.rain_deck.reset();
    }
}

// ---------------------------------------------------------------- hash, sun and clock

std::uint32_t pcg(std::uint32_t x) {
    // Unsigned arithmetic wraps modulo 2^32, which the hash relies on. The same input gives the
    // same output, so a changed constant here moves the generated cells and thermals.
    std::uint32_t s = x * 747796405u + 2891336453u;
    std::uint32_t w = ((s >> ((s >> 28) + 4u)) ^ s) * 277803737u;
    return (w >> 22) ^ w;
}

namespace {

// Both ends can occur, since 65535 / 65535 is 1. Callers that need a fraction below 1 scale it or
// cap it at 0.999.
double low_draw(std::uint32_t w) { return static_cast<double>(w & 0xFFFFu) / 65535.0; }
// Uses the other 16 bits, so one hash gives two separate draws.
double high_draw(std::uint32_t w) { return static_cast<double>(w >> 16) / 65535.0; }

}  // namespace

double sun_height_at(Vec3 position, double hour, double day) {
    return dot(normalise(position), sky::sun_direction(hour, day));
}

std::pair<double, double> real_clock() { return real_clock_at(std::chrono::system_clock::now()); }

// Returns the UTC hour of day and a day of the year from 0 to 364 on a calendar without leap days.
// Times before 1970 count as its first instant.
std::pair<double, double> real_clock_at(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    auto ticks = duration_cast<duration<std::int64_t, std::ratio<1, 10000000>>>(now.time_since_epoch()).count();
    double s = ticks > 0 ? static_cast<double>(ticks) / 1e7 : 0.0;
    double days = std::floor(s / 86400.0);
    double hour = (s - 86400.0 * days) / 3600.0;
    // Civil date of a day count (era of 146,097 days from 0000-03-01).
    std::int64_t z = static_cast<std::int64_t>(days) + 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    // Years here start in March, which puts the leap day last. Day 0 of the clock gives z 719468,
    // era 4, doe 135080, yoe 369, doy 306 and mp 10, which is 1 January.
    std::int64_t doe = z - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    static constexpr int first[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    // 29 February is folded onto the 28th, both day 58, so 1 March is day 59 in leap years too.
    std::int64_t dom = std::min<std::int64_t>(d, m == 2 ? 28 : 31);
    double day = std::min<double>(364, static_cast<double>(first[m - 1] + dom - 1));
    return {hour, day};
}

// ---------------------------------------------------------------- tracked cells

void track_cells(Weather& w, const std::vector<CellObservation>& observations, bool reset) {
    // Pairs new radar cells with known ones so they move instead of blinking. Matched cells get
    // new targets, unmatched observations become new cells, and known cells without a match start
    // to fade. A reset drops the old ones and shows the new at full presence.
    if (reset) w.tracked.clear();
    std::vector<const CellObservation*> order;
    for (const auto& o : observations) order.push_back(&o);
    // Orders doubles by their bits, because NaN compared with > would break the strict ordering
    // the sort needs.
    auto total = [](double v) {
        auto b = std::bit_cast<std::int64_t>(v);
        return b < 0 ? b ^ std::numeric_limits<std::int64_t>::max() : b;
    };
    // Larger cells choose their match first; equal radii keep the order they came in.
    std::stable_sort(order.begin(), order.end(),
                     [&](const CellObservation* a, const CellObservation* b) { return total(a->radius) > total(b->radius); });
    // Counted before any births, and new cells wait in their own list, so two observations from
    // one pass cannot match each other.
    std::size_t existing = w.tracked.size();
    std::vector<bool> matched(existing, false);
    std::vector<TrackedCell> born;
    for (const CellObservation* o : order) {
        bool found = false;
        if (!reset) {
            std::size_t best = existing;
            double best_d = 0;
            for (std::size_t i = 0; i < existing; ++i) {
                const TrackedCell& t = w.tracked[i];
                // A cell that is fading is not picked up again; an observation there starts a new
                // one.
                if (!t.seen || matched[i]) continue;
                // Lines match only lines, and round cells only round cells.
                if ((t.target_length > 0) != (o->length > 0)) continue;
                double d = length(t.target_centre - o->centre);
                // How far a cell may have moved, in km: 10 at least, and for round cells of radius
                // 5 and 6 it is 1.3 x 11 = 14.3.
                double reach = std::max(10.0, 1.3 * (t.target_radius + o->radius) + 0.3 * o->length);
                if (!(d < reach)) continue;
                if (best == existing || d < best_d) { best = i; best_d = d; }
            }
            if (best != existing) {
                matched[best] = true;
                TrackedCell& t = w.tracked[best];
                // Only the targets change; evolve_tracked carries the visible values over, which
                // avoids a jump.
                t.target_centre = o->centre;
                t.target_radius = o->radius;
                t.target_strength = o->strength;
                t.target_length = o->length;
                found = true;
            }
        }
        if (!found) {
            TrackedCell t;
            t.centre = t.target_centre = o->centre;
            t.radius = t.target_radius = o->radius;
            t.strength = t.target_strength = o->strength;
            t.length = t.target_length = o->length;
            t.presence = reset ? 1.0 : 0.0;
            t.seen = true;
            // Saturates first, because converting an out-of-range double to an integer is
            // undefined.
            auto i32 = [](double v) { return static_cast<std::uint32_t>(num::sat_cast<std::int32_t>(std::trunc(v))); };
            std::uint32_t h = i32(37 * o->centre.x) ^ (i32(41 * o->centre.y) * 19349663u) ^ (i32(43 * o->centre.z) * 83492791u);
            std::uint32_t W = pcg(h);
            // Stays below 1, since the phase serves as a cell's seed, and a whole part there would
            // mean a line.
            t.phase = static_cast<float>(0.999 * static_cast<double>(W & 0xFFFFu) / 65535.0);
            t.top = static_cast<float>(11500 + 700 * (2 * static_cast<double>(W >> 16) / 65535.0 - 1));
            born.push_back(t);
        }
    }
    if (!reset)
        for (std::size_t i = 0; i < existing; ++i)
            if (!matched[i]) w.tracked[i].seen = false;
    w.tracked.insert(w.tracked.end(), born.begin(), born.end());
}

// Eases presence with a 35 s time constant and place, size and strength with 50 s. A dt of 0 or
// less jumps straight to the targets, which removes unseen cells at once.
void evolve_tracked(Weather& w, double dt) {
    double k1 = dt <= 0 ? 1.0 : 1 - std::exp(-dt / 35.0);
    double k2 = dt <= 0 ? 1.0 : 1 - std::exp(-dt / 50.0);
    for (auto& t : w.tracked) {
        double o = t.seen ? 1.0 : 0.0;
        // The steady 0.002 per second matters at the end: the exponential part alone would never
        // reach 0, and the cell would never be erased.
        t.presence = std::clamp(t.presence + k1 * (o - t.presence) + (2 * o - 1) * 0.002 * std::max(dt, 0.0), 0.0, 1.0);
        t.centre += k2 * (t.target_centre - t.centre);
        t.radius += k2 * (t.target_radius - t.radius);
        t.strength += k2 * (t.target_strength - t.strength);
        t.length += k2 * (t.target_length - t.length);
    }
    std::erase_if(w.tracked, [](const TrackedCell& t) { return !t.seen && t.presence <= 0; });
}

// ---------------------------------------------------------------- live weather

void take_live_report(Weather& w, livewx::LiveWeather report) {
    // Source and text are copied before the report is moved from. live_taken tells live_step that
    // there are live settings to undo.
    w.live_source = report.source;
    w.live_status = report.raw_report;
    w.live_report = std::move(report);
    w.live_taken = true;
}

void live_step(Weather& w, double dt) {
    if (!w.live_weather) {
        w.live_was_on = false;
        // Runs once after live weather is switched off. Repeating it would wipe a rain target set
        // by hand in the meantime.
        if (w.live_taken) {
            w.rain_target.reset();
            w.tracked.clear();
            w.radar_field.reset();
            w.deck_target.reset();
            w.rain_ease_time = 6.0;
            w.live_taken = false;
        }
        w.radar_rain.reset();
        // The standard sea-level pressure in hPa applies while live weather is off.
        w.qnh = 1013.25;
        return;
    }
    if (!w.live_report) return;
    const livewx::LiveWeather& r = *w.live_report;
    // The first step after switching on takes the report at once; later steps ease with a 14 s
    // time constant. The flag is set only after this test.
    double k = (!w.live_was_on || dt <= 0) ? 1.0 : 1 - std::exp(-dt / 14.0);
    w.live_was_on = true;
    // Radar rain outranks the report: while it is present, frame_step sets the target and this
    // part leaves it alone.
    if (!w.radar_rain) {
        w.rain_target = r.rain > 0 ? std::optional<float>(r.rain) : std::nullopt;
        w.deck_target.reset();
        w.rain_ease_time = 6.0;
    }
    auto toward = [k](auto& v, double target) {
        // A value that is not finite leaves the current one as it is.
        if (std::isfinite(target)) v += static_cast<std::remove_reference_t<decltype(v)>>(k * (target - v));
    };
    toward(w.wind_speed, r.wind_speed_ms);
    toward(w.gustiness, r.gust_factor);
    toward(w.cloud_cover, r.low_cover);
    toward(w.cloud_depth, r.cloud_depth_m);
    toward(w.storms, r.storm_amount);
    toward(w.alto, r.mid_cover);
    toward(w.haze, r.haze);
    if (r.cloud_base_m) toward(w.cloud_base, *r.cloud_base_m);
    if (r.qnh_hpa) toward(w.qnh, *r.qnh_hpa);
    w.live_showers = r.showers;
    if (r.wind_from_deg && std::isfinite(*r.wind_from_deg)) {
        // Finds the shorter way round. From 350 to 10 degrees: 10 - 350 + 540 = 200, less 180 is a
        // turn of +20, not -340.
        double diff = std::fmod(*r.wind_from_deg - w.wind_from + 540.0, 360.0);
        if (diff < 0) diff += 360.0;
        diff -= 180.0;
        double v = std::fmod(w.wind_from + k * diff, 360.0);
        if (v < 0) v += 360.0;
        w.wind_from = v;
    }
}

// ---------------------------------------------------------------- storm cell picking

namespace {

// The key is the distance in km from the camera, for a line to its nearer reach, and decides who
// gets a place in the final list.
struct Candidate {
    double key;
    StormCell cell;
};

// A soft version of v < D: 1 at D - wdt, 0.5 at D, 0 at D + wdt. As the weather changes D, cells
// grow or shrink instead of popping in and out.
double t_soft(double v, double D, double wdt) { return sm((D - (v - wdt)) / (2 * wdt)); }

StormCell make_cell(Vec3 P, double radius, double maturity, double top, double overshoot, double seed) {
    StormCell c;
    c.centre = {static_cast<float>(P.x), static_cast<float>(P.y), static_cast<float>(P.z)};
    c.radius = static_cast<float>(radius);
    c.maturity = static_cast<float>(maturity);
    c.top = static_cast<float>(top);
    c.overshoot = static_cast<float>(overshoot);
    c.seed = static_cast<float>(seed);
    return c;
}

std::int32_t lattice_index(double v) { return num::sat_cast<std::int32_t>(std::floor(v)); }

// Visits the lattice points of spacing S around E, face by face, row by row, column by column.
template <class F>
void lattice(Vec3 E, double S, int range, std::uint32_t extra_seed, F&& visit) {
    // Lays a grid on the six faces of a cube around the Earth and projects it onto the cloud
    // sphere. The hash depends only on face, row, column and seed, so a point stays put while E
    // moves.
    static const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    static const Vec3 X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1};
    Vec3 uE = normalise(E);
    for (int face = 0; face < 6; ++face) {
        Vec3 n = normals[face];
        // Skips faces turned away and keeps the division by en far from zero. The largest
        // component of a unit vector is at least 0.577, so at least one face passes.
        if (dot(uE, n) < 0.45) continue;
        Vec3 e1 = face < 2 ? Y : face < 4 ? Z : X;
        Vec3 e2 = face < 2 ? Z : face < 4 ? X : Y;
        double en = dot(E, n);
        std::int64_t A = lattice_index(dot(E, e1) * cloud_radius_km / en / S);
        std::int64_t B = lattice_index(dot(E, e2) * cloud_radius_km / en / S);
        std::uint32_t face_seed = static_cast<std::uint32_t>(face) * 83492791u ^ extra_seed;
        for (int i = -range; i <= range; ++i) {
            for (int j = -range; j <= range; ++j) {
                auto row = static_cast<std::uint32_t>(B + i), col = static_cast<std::uint32_t>(A + j);
                std::uint32_t h = (row * 19349663u ^ face_seed) ^ (col * 73856093u);
                std::uint32_t W1 = pcg(h), W2 = pcg(W1);
                // Points sit between 0.2 and 0.8 of their square, so neighbours on a face plane
                // stay at least 0.4 S apart.
                double a = (static_cast<double>(A + j) + 0.2 + 0.6 * low_draw(W2)) * S;
                double b = (static_cast<double>(B + i) + 0.2 + 0.6 * high_draw(W2)) * S;
                Vec3 P = cloud_radius_km * normalise(cloud_radius_km * n + a * e1 + b * e2);
                // Each point belongs to the face of its largest component.
                double ax = std::abs(P.x), ay = std::abs(P.y), az = std::abs(P.z);
                // These numbers must follow the order of the normals table.
                int own = (ax >= ay && ax >= az) ? (P.x >= 0 ? 0 : 1)
                          : (ay >= az)           ? (P.y >= 0 ? 2 : 3)
                                                 : (P.z >= 0 ? 4 : 5);
                // Grids overrun the cube's edges; without this test, points there would come from
                // two faces.
                if (own != face) continue;
                visit(P, W1, W2);
            }
        }
    }
}

// Smooth noise from 0 to 1 with a 320 km grid, blended from the hashed values of the eight
// surrounding corners. It gathers ordinary cells into regions.
double value_noise(Vec3 P) {
    Vec3 g = P / 320.0 + Vec3{0.41, 0.07, 0.66};
    double fx = std::floor(g.x), fy = std::floor(g.y), fz = std::floor(g.z);
    std::int32_t X = num::sat_cast<std::int32_t>(fx), Y = num::sat_cast<std::int32_t>(fy),
                 Z = num::sat_cast<std::int32_t>(fz);
    double tx = sm(g.x - fx), ty = sm(g.y - fy), tz = sm(g.z - fz);
    auto corner = [](std::int32_t x, std::int32_t y, std::int32_t z) {
        return low_draw(pcg(static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^
                            static_cast<std::uint32_t>(z) * 83492791u));
    };
    auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
    // Adds in 64 bits, because the saturated index may already be the largest 32-bit value.
    auto X1 = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{X} + 1, std::numeric_limits<std::int32_t>::max()));
    auto Y1 = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{Y} + 1, std::numeric_limits<std::int32_t>::max()));
    auto Z1 = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{Z} + 1, std::numeric_limits<std::int32_t>::max()));
    double c00 = lerp(corner(X, Y, Z), corner(X1, Y, Z), tx);
    double c10 = lerp(corner(X, Y1, Z), corner(X1, Y1, Z), tx);
    double c01 = lerp(corner(X, Y, Z1), corner(X1, Y, Z1), tx);
    double c11 = lerp(corner(X, Y1, Z1), corner(X1, Y1, Z1), tx);
    return lerp(lerp(c00, c10, ty), lerp(c01, c11, ty), tz);
}

// Maps a double to an integer with the same order, NaN included. Flipping the lower bits of
// negatives puts larger magnitudes first; -0.0 becomes -1, just below +0.0 at 0.
std::int64_t total_order(double v) {
    auto b = std::bit_cast<std::int64_t>(v);
    return b < 0 ? b ^ std::numeric_limits<std::int64_t>::max() : b;
}

}  // namespace

// Rebuilds w.storm_cells around the camera from placed, radar-tracked and generated cells.
// Generated ones are recomputed on each call from hashes and the present amounts, so they persist
// without being stored.
void pick_storm_cells(Weather& w, Vec3 camera) {
    const Vec3 E = normalise(camera) * cloud_radius_km + w.drift / 1000.0;
    const double cover = w.cloud_cover, storms = w.storms;
    const bool showers_only = w.live_weather && w.live_showers;
    // Share of lattice points that carry an ordinary cell. It needs cover above 0.12; with storms
    // and cover both 0.5 it is 0.325.
    const double D1 = std::min(8 * storms, 1.0) * (0.15 + 0.35 * storms) * sm((cover - 0.12) / 0.33);
    const double a_c = sm((cover - 0.3) / 0.2);
    // Lines need storms above 0.55 and supercells above 0.7, both with cover above 0.3. A live
    // report of mere showers rules both out.
    const double D_line = showers_only ? 0 : 0.4 * a_c * sm((storms - 0.55) / 0.4);
    const double D_super = showers_only ? 0 : 0.006 * a_c * sm((storms - 0.7) / 0.3);
    // Share of ordinary cells that stay showers: 0.95 with storms at 0, about 0.65 at 0.5 and 0.1
    // at 1.
    const double T = showers_only ? 1.0 : std::clamp(0.95 - 0.85 * std::pow(storms, 1.5), 0.1, 0.95);
    const double hb = effective_base(w);

    std::vector<Candidate> cands;
    cands.reserve(64);

    // 1. Cells tracked from the radar.
    for (const auto& t : w.tracked) {
        double m = t.presence;
        if (!(m > 0)) continue;
        double d = length(t.centre - E);
        if (!(d < 260)) continue;
        double R = t.radius * (0.6 + 0.4 * m), mP = m * t.strength, Q = t.length, phi = t.phase;
        if (Q > 0) {
            // A line keeps a maturity of at least 0.9 times its presence, so a weak radar strength
            // still shows one.
            double q = std::max(mP, 0.9 * m);
            double seed = std::max(std::round((0.6 + 0.4 * m) * Q), 1.0) + std::clamp(phi, 0.0, 0.999);
            // Sorted by distance less half the length, as a line's end may be much nearer than its
            // middle.
            cands.push_back({std::max(d - Q / 2, 0.0), make_cell(t.centre, R, q, t.top, 1440 * sm((q - 0.6) / 0.35), seed)});
        } else if (t.strength > 1) {
            // Strength above 1 leads to a supercell. At strength 2 and full presence, k is 1,
            // giving maturity 2, top 11800 and overshoot 2300, the same as a placed one.
            double k = sm(mP - 1);
            cands.push_back({d, make_cell(t.centre, R, std::min(mP, 1.0) + k, 11500 + 300 * k, 1080 + 1220 * k, phi)});
        } else if (t.strength < 0.4 || (showers_only && t.strength < 0.8)) {
            double mm = std::min(mP, 0.35);
            // Dividing by the maturity factor raises the stored top, so that the depth above the
            // base times that factor gives the wanted height again.
            double top = hb + (std::max(4500 + 2500 * phi, hb + 2200) - hb) / (0.3 + 0.7 * sm(mm / 0.55));
            cands.push_back({d, make_cell(t.centre, R, mm, top, 0, phi)});
        } else {
            double over = (0.25 + 0.75 * sm((R - 2.5) / 5.5)) * 1800 * sm((mP - 0.6) / 0.35);
            cands.push_back({d, make_cell(t.centre, R, mP, t.top, over, phi)});
        }
    }

    // How far the radar covers a point. Generated cells are weighted by 1 minus this, so they give
    // way where radar cells tell the truth. The drift is taken off first, as the field is looked
    // up by real latitude and longitude.
    auto coverage = [&](Vec3 P) {
        if (!w.radar_field) return 0.0;
        Vec3 p = P - w.drift / 1000.0;
        double lat = std::asin(std::clamp(p.z / length(p), -1.0, 1.0)) / deg;
        double lon = std::atan2(p.y, p.x) / deg;
        return radar::sample_at(*w.radar_field, lat, lon);
    };

    // The order below matters: lines fill `lines`, supercells avoid those and fill `sites`, and
    // ordinary cells keep clear of both.
    if (D1 > 0) {
        struct Line { Vec3 c; double half; };
        std::vector<Line> lines;
        std::vector<Vec3> sites;
        auto line_spacing = [&](Vec3 P) {
            double F = 1;
            for (const auto& l : lines) F = std::min(F, sm((length(P - l.c) - 30 - l.half) / 60));
            return F;
        };

        // 3. Squall lines.
        if (D_line > 0) {
            lattice(E, 400, 2, 0x36AE2490u, [&](Vec3 P, std::uint32_t W1, std::uint32_t) {
                double d = length(P - E);
                // A line is at most 150 km long, so one centred 335 km away can still reach to 260
                // km, the limit for the other cells.
                if (!(d < 335)) return;
                double x = (1 - coverage(P)) * t_soft(low_draw(W1), D_line, 0.04);
                if (!(x > 0)) return;
                std::uint32_t W3 = pcg(W1 ^ 0x27D4EB2Du), W4 = pcg(W3);
                double L = (60 + 90 * low_draw(W3)) * (0.6 + 0.4 * x);
                lines.push_back({P, L / 2});
                double seed = std::max(std::round(L), 1.0) + std::min(high_draw(W4), 0.999);
                cands.push_back({std::max(d - L / 2, 0.0),
                                 make_cell(P, (5.5 + 2 * high_draw(W3)) * (0.6 + 0.4 * x), x,
                                           11500 + 700 * (2 * low_draw(W4) - 1), 1440 * sm((x - 0.6) / 0.35), seed)});
            });
        }

        // 4. Supercells.
        if (D_super > 0) {
            lattice(E, 40, 9, 0, [&](Vec3 P, std::uint32_t W1, std::uint32_t) {
                double d = length(P - E);
                // Wider than the 260 km shown: a supercell out here still clears ordinary cells up
                // to 50 km from it, so its site is recorded before the nearer limit is tested.
                if (!(d < 310)) return;
                double F = line_spacing(P);
                std::uint32_t Wk = pcg(W1 ^ 0x68E31DA4u);
                double q = F * (1 - coverage(P)) * t_soft(low_draw(Wk), D_super, 0.0015);
                if (!(q > 0)) return;
                sites.push_back(P);
                if (!(d < 260)) return;
                // Up to q 0.5 the cell grows as an ordinary one to maturity 1; beyond that k takes
                // it on to 2.
                double k = sm(2 * (q - 0.5));
                cands.push_back({d, make_cell(P, (8 + 2 * high_draw(Wk)) * (0.6 + 0.4 * q), std::min(2 * q, 1.0) + k,
                                              11500 + 300 * k, 1080 + 1220 * k, 0.999 * low_draw(pcg(Wk)))});
            });
        }

        // 5. Ordinary cells.
        lattice(E, 40, 8, 0, [&](Vec3 P, std::uint32_t W1, std::uint32_t W2) {
            double d = length(P - E);
            if (!(d < 260)) return;
            double Fs = 1;
            // 0 within 25 km of a supercell and 1 from 50 km. This lattice has the supercells'
            // seed and spacing, so it meets the same points, and a supercell's own point is
            // dropped here.
            for (const auto& s : sites) Fs = std::min(Fs, sm((length(P - s) - 25) / 25));
            if (!(Fs > 0)) return;
            double Fl = line_spacing(P);
            double n = value_noise(P);
            // The noise shifts the threshold, leaving gaps between groups. With storms at 0.4,
            // noise of 0.1 gives no cells and 0.5 the full share.
            double e = sm((n + 0.25 * storms - 0.2) / 0.4) * D1;
            double q = Fs * Fl * (1 - coverage(P)) * t_soft(low_draw(W1), e, 0.04);
            if (!(q > 0)) return;
            std::uint32_t W3 = pcg(W2);
            double a3 = high_draw(W3), b3 = low_draw(W3);
            std::uint32_t W4 = pcg(W3 ^ 0x9E3779B9u), W5 = pcg(W4 ^ 0x5BD1E995u);
            double seed = std::min(high_draw(W4), 0.999);
            if (T > low_draw(W5)) {
                double mm = q * (0.12 + 0.25 * a3);
                double radius = (1.2 + 1.3 * b3) * (0.6 + 0.4 * q);
                double H = std::max(4000 + 3000 * (0.6 + 0.4 * storms) * low_draw(W4), hb + 2200);
                double top = hb + (H - hb) / (0.3 + 0.7 * sm(mm / 0.55));
                cands.push_back({d, make_cell(P, radius, mm, top, 0, seed)});
            } else {
                // Only draws of b3 above 0.82 count, so few cells get the extra radius of up to 4
                // km.
                double M = sm((b3 - 0.82) / 0.18) * (0.5 + 0.5 * storms);
                // More storms push the maturity up: a draw of 0.5 gives 0.75 with storms at 0 and
                // 0.875 at 1.
                double O = 0.5 + 0.5 * (a3 + (1 - (1 - a3) * (1 - a3) - a3) * storms);
                double mat = q * std::min(std::max(O, 1.6 * M), 1.0);
                double radius = (2.4 + 2.6 * b3 + 4 * M * M) * (0.6 + 0.4 * q);
                double top = 11500 + 700 * (2 * low_draw(W4) - 1);
                double over = (0.25 + 0.75 * sm((radius - 2.5) / 5.5)) * 1800 * sm((mat - 0.6) / 0.35);
                cands.push_back({d, make_cell(P, radius, mat, top, over, seed)});
            }
        });
    }

    // 6, 7. Placed cells first, then the candidates nearest first.
    std::stable_sort(cands.begin(), cands.end(),
                     [](const Candidate& a, const Candidate& b) { return total_order(a.key) < total_order(b.key); });
    w.storm_cells.clear();
    for (const auto& c : w.cells) {
        // The limit of 16 is shared with the loop below: sixteen placed cells leave no room for
        // others.
        if (w.storm_cells.size() >= 16) break;
        w.storm_cells.push_back(c);
    }
    for (const auto& c : cands) {
        if (w.storm_cells.size() >= 16) break;
        w.storm_cells.push_back(c.cell);
    }
}

// ---------------------------------------------------------------- the frame

namespace {

// Thermal bubbles drifting with the wind: the summed lift factor at the aircraft.
double thermal_sum(const Weather& w, Vec3 position, double time) {
    // Works without stored bubbles: space is cut into 1400 m cubes, and the 27 around the aircraft
    // may each hold one hashed bubble.
    constexpr double cell = 1400.0, R0 = cloud_radius_km * 1000.0;  // the clouds' sphere, not the flight's
    Vec3 q = normalise(position) * R0 + w.thermal_drift;
    q = normalise(q) * R0;
    std::int64_t ci = static_cast<std::int64_t>(std::floor(q.x / cell));
    std::int64_t cj = static_cast<std::int64_t>(std::floor(q.y / cell));
    std::int64_t ck = static_cast<std::int64_t>(std::floor(q.z / cell));
    double S = 0;
    for (int dk = -1; dk <= 1; ++dk)
        for (int dj = -1; dj <= 1; ++dj)
            for (int di = -1; di <= 1; ++di) {
                auto i = static_cast<std::uint32_t>(ci + di), j = static_cast<std::uint32_t>(cj + dj),
                     k = static_cast<std::uint32_t>(ck + dk);
                std::uint32_t key = ((k * 83492791u) ^ 0x5bd1e995u) ^ (j * 19349663u) ^ (i * 73856093u);
                std::uint32_t h1 = pcg(key), h2 = pcg(h1), h3 = pcg(h2);
                double r1 = low_draw(h1), r2 = high_draw(h1), r3 = low_draw(h2), r4 = high_draw(h2),
                       r5 = low_draw(h3), r6 = high_draw(h3);
                double period = 600 + 900 * r1;
                // Positive for about 42% of a period of 600 to 1500 s, so bubbles swell, fade and
                // rest in turn.
                double e = 1.4 * std::sin(2 * pi * (time / period + r2)) - 0.35;
                if (e <= 0) continue;
                Vec3 corner{static_cast<double>(ci + di) * cell, static_cast<double>(cj + dj) * cell,
                            static_cast<double>(ck + dk) * cell};
                Vec3 c = normalise(corner + Vec3{r3, r4, r5} * cell) * R0;
                double R = 110 + 200 * r6;
                double d2 = length2(c - q);
                if (d2 >= 9 * R * R) continue;
                // Lift in the core turns to sink beyond about 1.15 R. At the cut-off of 3 R the
                // exponential is near 0.0001, so no step is felt.
                S += (2.6 * r5 + 1.6) * std::min(e, 1.0) * std::exp(-d2 / (R * R)) * (1 - 0.75 * d2 / (R * R));
            }
    return S;
}


// Keeps a phase within 0 to 4096, so small steps are not lost to rounding in a long flight; -1
// becomes 4095.
double wrap_phase(double v) {
    v = std::fmod(v, 4096.0);
    return v < 0 ? v + 4096.0 : v;
}

}  // namespace

// One step at the aircraft. Its air is worked out from the deck as the previous frame left it;
// easing, drift, windscreen and live weather follow.
void frame_step(Weather& w, const FrameInputs& in) {
    const Vec3 p = in.position;
    const LocalFrame f = local_frame(p);
    const double alt = length(p) - earth_radius_m;
    // Height above the ground, or above sea level while the ground is unknown.
    const double hgt = in.ground_height ? alt - *in.ground_height : alt;
    const double T = in.sim_seconds, dt = in.dt;

    // Sun.
    w.sun_height = sun_height_at(p, in.hour, in.day);

    // The rain deck is the storm cloud layer the aircraft can be inside.
    double q = 0, B = 0, Top = 0;
    const bool deck = w.rain_deck && w.rain > 0;
    if (deck) {
        B = deck_base(w);
        Top = deck_top(w);
        q = deck_depth_at(w, p) * 0.9;
    }

    // Thermals under a sunny sky.
    const double c = w.cloud_cover;
    double th = sm((w.sun_height - 0.1) / 0.55) * (1 - 0.85 * sm((c - 0.6) / 0.37));
    double L = 700 + 1400 * th;
    // Under clouds, thermals reach 800 m higher but stop at the cloud base.
    if (c > 0.1) L = std::min(std::max(L, 600.0) + 800, static_cast<double>(w.cloud_base));
    double lower = w.cloud_base, upper = w.cloud_base + w.cloud_depth;
    if (deck) {
        lower = std::min(lower, B - 320);
        upper = std::max(upper, Top + 100);
    }
    const double storm_weight = deck_rain_at(w, p);
    const double squall = deck ? deck_area(w, p) : 0.0;
    auto fx = storm::cell_effects(w, p, hgt, T);

    double w_th = 0;
    // Both parts of the lift fade to 0 at exactly 1.1 L, so leaving the test's range causes no
    // jump.
    if (th > 0.01 && hgt <= 1.1 * L) {
        double S = thermal_sum(w, p, T);
        double x = hgt / L;
        w_th = (S * (1 - sm((x - 0.75) / 0.35)) * std::sqrt(std::min(8 * std::max(x, 0.0), 1.0)) -
                0.35 * (1 - sm((x - 0.9) / 0.2))) * th;
    }

    // Turbulence for the flight model's gust model.
    const double W = w.wind_speed, g = w.gustiness;
    double hf = std::clamp(hgt * 3.28084, 0.0, 1000.0);
    // Runs from 0.177 at the ground to 1.0 at 1000 ft; with the powers below it gives the
    // low-altitude Dryden scaling.
    double z = 0.000823 * hf + 0.177;
    double t1 = sm((alt - lower + 150) / 250) * (1 - sm((alt - upper + 100) / 300)) * c * (0.8 * th + 0.7 + 0.6 * g);
    double t2 = (1 - sm((hgt - 0.85 * L) / (0.3 * L))) * (in.water ? 0.25 : 1.0) * (1 - q) * th * 1.1 *
                std::max(sm(hgt / 60), 0.3);
    double t3 = 0.25 * std::min(squall, 1.0) * w.rain + 0.6 * storm_weight;
    double t4 = fx[2];
    double t5 = 0.03 * W + 0.12;
    double m = (0.2 * g + 0.1) * 0.93 * W * (1 - 0.65 * sm((hgt - 250) / 650));
    // Independent sources add as squares. The ground wind's share m stays apart because it alone
    // is stronger sideways than up and down near the ground, by up to a factor of 2.
    double v = t1 * t1 + t2 * t2 + t3 * t3 + t4 * t4 + t5 * t5;
    AircraftAir& air = w.aircraft_air;
    double zp = std::pow(std::max(z, 1e-6), 0.8);
    air.sigma_w = std::min(std::sqrt(v + m * m), 13.0);
    air.sigma_h = std::min(std::sqrt(v + m * m / std::min(1.0, std::max(0.25, zp))), 13.0);
    air.length_w = std::clamp(hgt, 12.0, 530.0);
    air.length_h = std::clamp(hgt / std::pow(std::max(z, 1e-6), 1.2), 40.0, 530.0);
    air.updraft = w_th * (1 - q) * (in.water ? 0.2 : 1.0) + fx[3];
    air.outflow = {fx[4], fx[5], fx[6]};
    // Already holds the updraft and the outflow, so adding those fields to it would count them
    // twice.
    air.wind = wind_at(w, p, hgt, T) + air.updraft * f.up + Vec3{fx[4], fx[5], fx[6]};

    // Ease toward the targets, then the rain at the aircraft.
    ease_toward_targets(w, dt, p, in.ground_height.has_value(), in.ground_height.value_or(0.0));
    // Asked again because the easing has just changed w; the rain here must match the new deck.
    auto fx2 = storm::cell_effects(w, p, hgt, T);
    w.rain_here = static_cast<float>(std::min(std::max(deck_rain_at(w, p), fx2[0]), 1.0));

    // Clouds and thermals drift downwind.
    double toward = (w.wind_from + 180.0) * deg;
    Vec3 dvel = W * (std::cos(toward) * f.north + std::sin(toward) * f.east);
    // Cloud space is position plus drift, so the drift runs against the wind to make clouds move
    // with it, at 3.2 times the surface wind.
    w.drift += -3.2 * dt * dvel;
    w.thermal_drift += -1.6256135930564983 * dt * dvel;
    if (length(w.thermal_drift) > 200000.0) w.thermal_drift = {};

    // The windscreen.
    if (dt > 0) {
        // Equivalent airspeed in knots: speed through the moving air, scaled by the root of the
        // density ratio.
        double eas = std::sqrt(atmosphere::density_ratio(alt)) * length(in.velocity - air.wind) * 1.94384;
        double r = clamp01(w.rain_here);
        double wet = w.windscreen.wetness;
        double s832 = sm((eas - 8) / 32);
        // Rain wets the dry part, and the wet part dries faster with airspeed. The fixed 1/300 is
        // the still-air drying that start_up balances against.
        wet += dt * ((1 - wet) * 0.045 * r - wet * (0.22 * sm((eas - 70) / 150) + 0.012 * s832 + 1.0 / 300.0));
        wet = clamp01(wet);
        // Drying slows as the glass dries and would leave a trace for good.
        if (r <= 0 && wet < 0.001) wet = 0;
        w.windscreen.wetness = static_cast<float>(wet);
        auto& ph = w.windscreen.phases;
        // The second phase slows and stops at 40 knots; the third begins at 8 knots and grows to
        // at most 6 per second.
        ph[0] = wrap_phase(ph[0] + (0.1 * r + 0.015) * dt);
        ph[1] = wrap_phase(ph[1] + 0.035 * dt * (1 - s832));
        ph[2] = wrap_phase(ph[2] + dt * std::min(6.0, 0.25 * s832 * (eas / 60) * (eas / 60)));
    }

    evolve_tracked(w, dt);
    // Set after this frame's easing, so a radar value takes effect on the next frame, over a
    // slower 25 s.
    if (w.radar_rain && w.live_weather) {
        w.rain_target = *w.radar_rain;
        w.rain_ease_time = 25.0;
    }
    live_step(w, dt);
}

// The viewer's part of the frame. Out of flight it clears rain, hail and cells, so nothing lingers
// from the last flight.
void camera_step(Weather& w, const CameraInputs& in) {
    if (!in.flying) {
        w.rain_camera = w.hail_camera = 0;
        w.storm_cells.clear();
        return;
    }
    const double cam_alt = length(in.camera) - earth_radius_m;
    const double cam_h = in.ground_height ? cam_alt - *in.ground_height : cam_alt;
    auto fc = storm::cell_effects(w, in.camera, cam_h, in.sim_seconds);
    double rain = std::min(std::max(deck_rain_at(w, in.camera), fc[0]), 1.0);
    w.rain_camera = static_cast<float>(rain);
    // Hail needs rain at the camera.
    w.hail_camera = rain > 0 ? static_cast<float>(fc[7]) : 0.0f;
    if (in.dt > 0) storm::lightning_step(w, in.dt, in.sim_seconds, in.aircraft, in.camera, in.ground_at);
    // Last, so the steps above run with the cell list of the previous call.
    pick_storm_cells(w, in.camera);
}

}  // namespace vz::weather
