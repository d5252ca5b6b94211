#include "weather/livetraffic.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/geo.h"
#include "core/guarded.h"
#include "core/json_read.h"
#include "core/log.h"
#include "core/num.h"
#include "core/stop_sleep.h"

namespace vz::live {

namespace {

using json = nlohmann::json;
using Duration = std::chrono::steady_clock::duration;
using geo::deg;
constexpr double m_per_ft = 1.0 / 3.28084;
constexpr double ms_per_kt = 1.0 / 1.94384;
constexpr double ms_per_fpm = 1.0 / 196.85;
// What an aircraft can report; beyond it the answer is broken and the value is held at the edge.
constexpr double lowest_alt_ft = -2000, highest_alt_ft = 100000, fastest_kt = 4000, steepest_fpm = 60000,
                 oldest_position_s = 86400;

std::shared_ptr<spdlog::logger> logger() { return log::get("verozeraz::live"); }

Duration to_duration(double seconds) {
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}
double seconds_between(SteadyTime from, SteadyTime to) { return std::chrono::duration<double>(to - from).count(); }

std::string_view trim(std::string_view s) {
    constexpr std::string_view space = " \t\r\n\f\v";
    auto b = s.find_first_not_of(space);
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(space);
    return s.substr(b, e - b + 1);
}

// The trimmed text of a string member, or none when it is missing or not a string.
std::optional<std::string> text_of(const json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_string()) return std::nullopt;
    return std::string(trim(it->get_ref<const std::string&>()));
}
std::optional<double> number_of(const json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_number()) return std::nullopt;
    double v = it->get<double>();
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

using geo::LocalFrame;
using geo::local_frame;

constexpr std::array<std::string_view, 19> narrow_body = {"A318", "A319", "A32",  "A20N", "A21N", "A19N", "B73",
                                                          "B37M", "B38M", "B39M", "B3XM", "B75",  "BCS",  "MD8",
                                                          "MD9",  "B71",  "C919", "T204", "SU95"};
constexpr std::array<std::string_view, 17> wide_body = {"A30", "A31", "A33",  "A34",  "A35",  "A38",  "B74",  "B76", "B77",
                                                        "B78", "C5M", "MD11", "DC10", "IL96", "A124", "A225", "KC10"};
constexpr std::array<std::string_view, 15> regional = {"E1",   "E2",  "E7",  "CRJ", "AT4", "AT7", "DH8", "SF34",
                                                       "SB20", "F70", "F100", "RJ", "B46", "J328", "D328"};
constexpr std::array<std::string_view, 23> business = {"C25",  "C5",   "C6",  "C7",  "CL30", "CL35", "CL60", "GLF",
                                                       "GL5",  "GL7",  "GLEX", "FA", "LJ",   "E50",  "E55",  "PC24",
                                                       "H25",  "HDJT", "PRM", "SF50", "BE40", "G150", "G280"};

template <std::size_t N>
bool begins_with_any(std::string_view type, const std::array<std::string_view, N>& starts) {
    return std::any_of(starts.begin(), starts.end(), [&](std::string_view s) { return type.starts_with(s); });
}

}  // namespace

std::string traffic_url(const TrafficService& s, double lat, double lon) {
    return fmt::format("{}/v2/point/{:.4f}/{:.4f}/{}", s.host, lat, lon, request_radius_nm);
}

std::uint8_t size_class(std::string_view type, std::string_view category) {
    if (type.size() >= 2) {
        if (begins_with_any(type, narrow_body)) return 3;
        if (begins_with_any(type, wide_body)) return 4;
        if (begins_with_any(type, regional)) return 2;
        if (begins_with_any(type, business)) return 1;
    }
    if (category == "A5") return 4;
    if (category == "A3" || category == "A4") return 3;
    if (category == "A2") return 1;
    return 0;
}

std::optional<TrafficContact> parse_contact(const json& e) {
    if (!e.is_object()) return std::nullopt;
    auto alt_baro_text = text_of(e, "alt_baro");
    if (alt_baro_text && *alt_baro_text == "ground") return std::nullopt;
    auto hex = text_of(e, "hex");
    if (!hex || hex->empty()) return std::nullopt;
    TrafficContact c;
    c.hex = std::move(*hex);
    c.type = text_of(e, "t").value_or("");
    c.size_class = size_class(c.type, text_of(e, "category").value_or(""));
    if (auto flight = text_of(e, "flight"); flight && !flight->empty()) c.callsign = std::move(*flight);
    else if (auto reg = text_of(e, "r"); reg && !reg->empty()) c.callsign = std::move(*reg);
    else c.callsign = c.hex;
    auto lat = number_of(e, "lat"), lon = number_of(e, "lon");
    // A position off the globe is no position.
    if (!lat || !lon || !(std::fabs(*lat) <= 90.0) || !(std::fabs(*lon) <= 180.0)) return std::nullopt;
    c.lat = *lat;
    c.lon = *lon;
    auto alt = number_of(e, "alt_geom");
    if (!alt) alt = number_of(e, "alt_baro");
    if (!alt) return std::nullopt;
    c.altitude = std::clamp(*alt, lowest_alt_ft, highest_alt_ft) * m_per_ft;
    c.ground_speed = std::clamp(number_of(e, "gs").value_or(0), 0.0, fastest_kt) * ms_per_kt;
    auto track = number_of(e, "track");
    c.track = num::wrap_360(track ? *track : number_of(e, "true_heading").value_or(0));
    auto rate = number_of(e, "geom_rate");
    c.vertical_speed =
        std::clamp(rate ? *rate : number_of(e, "baro_rate").value_or(0), -steepest_fpm, steepest_fpm) * ms_per_fpm;
    c.position_age = std::clamp(number_of(e, "seen_pos").value_or(0), 0.0, oldest_position_s);
    return c;
}

namespace {

// The texts of the elements of the answer's top-level "ac" array, found without parsing it, so
// that one contact that does not read (an invalid escape in its callsign, say) costs only that
// contact. None when there is no such array or the text ends inside it.
std::optional<std::vector<std::string_view>> contact_texts(std::string_view body) {
    std::vector<std::string_view> out;
    std::size_t depth = 0, element = 0;
    bool in_string = false, in_ac = false, key_ac = false;
    std::size_t string_start = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') {
                in_string = false;
                if (depth == 1 && !in_ac) key_ac = body.substr(string_start, i - string_start) == "ac";
            }
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                string_start = i + 1;
                break;
            case '{':
            case '[':
                ++depth;
                if (c == '[' && depth == 2 && key_ac) {
                    in_ac = true;
                    element = i + 1;
                }
                break;
            case '}':
            case ']':
                if (depth == 0) return std::nullopt;
                if (in_ac && depth == 2) {
                    if (auto e = num::trim_ascii(body.substr(element, i - element)); !e.empty()) out.push_back(e);
                    return out;
                }
                --depth;
                break;
            case ',':
                if (in_ac && depth == 2) {
                    out.push_back(num::trim_ascii(body.substr(element, i - element)));
                    element = i + 1;
                } else if (depth == 1) {
                    key_ac = false;
                }
                break;
            default: break;
        }
    }
    return std::nullopt;
}

}  // namespace

std::expected<std::vector<TrafficContact>, std::string> decode_answer(std::string_view body) {
    // Trailing white space is allowed; anything else after the value fails the parse.
    auto parsed = json_read::parse(body);
    if (!parsed) {
        // One contact that does not read (an invalid escape in its callsign, say) must not hide
        // the others: such a contact becomes null and the answer is read again; anything else
        // that does not read still makes the whole answer unreadable.
        auto texts = contact_texts(body);
        if (!texts) return std::unexpected(std::string("unreadable answer"));
        std::string patched;
        std::size_t from = 0;
        for (std::string_view t : *texts) {
            if (!t.starts_with('{') || json_read::parse(t)) continue;
            const auto at = static_cast<std::size_t>(t.data() - body.data());
            patched.append(body.substr(from, at - from)).append("null");
            from = at + t.size();
        }
        if (from == 0) return std::unexpected(std::string("unreadable answer"));
        patched.append(body.substr(from));
        parsed = json_read::parse(patched);
        if (!parsed) return std::unexpected(std::string("unreadable answer"));
    }
    if (!parsed->is_object()) return std::unexpected(std::string("unreadable answer"));
    const json& answer = *parsed;
    auto ac = answer.find("ac");
    if (ac == answer.end() || !ac->is_array()) return std::unexpected(std::string("unreadable answer"));
    std::vector<TrafficContact> out;
    out.reserve(ac->size());
    for (const json& e : *ac) {
        if (auto c = parse_contact(e)) out.push_back(std::move(*c));
    }
    return out;
}

std::expected<std::vector<TrafficContact>, std::string> fetch_traffic(const Fetch& fetch, const TrafficService& s,
                                                                      double lat, double lon) {
    auto body = fetch(traffic_url(s, lat, lon));
    if (!body) return std::unexpected(body.error());
    return decode_answer(*body);
}

void publish(LiveTrafficLink& link, std::expected<std::vector<TrafficContact>, std::string> outcome, SteadyTime now) {
    std::lock_guard lock(link.mutex);
    if (outcome) {
        link.answer_time = now;
        link.contacts = std::move(*outcome);
        link.error.clear();
    } else {
        if (outcome.error() != "offline") logger()->warn("live traffic: {}", outcome.error());
        link.error = std::move(outcome.error());
    }
}

Duration round_pause(Duration spent, const Rhythm& r) { return std::max(r.period - spent, r.least); }

bool traffic_round(LiveTrafficLink& link, const std::atomic<bool>& enabled, const Fetch& fetch,
                   const TrafficService& s) {
    std::optional<std::pair<double, double>> request;
    {
        std::lock_guard lock(link.mutex);
        if (enabled.load()) request = link.request;
    }
    if (!request) return false;
    auto outcome = guarded([&] { return fetch_traffic(fetch, s, request->first, request->second); });
    // Switched off while the request was out: its answer is not kept either.
    if (!enabled.load()) return true;
    publish(link, std::move(outcome), std::chrono::steady_clock::now());
    return true;
}

void traffic_worker(std::stop_token stop, std::shared_ptr<LiveTrafficLink> link,
                    std::shared_ptr<const std::atomic<bool>> enabled, Fetch fetch, TrafficService service,
                    Rhythm rhythm) {
    while (!stop.stop_requested()) {
        auto start = std::chrono::steady_clock::now();
        traffic_round(*link, *enabled, fetch, service);
        sleep_for(stop, round_pause(std::chrono::steady_clock::now() - start, rhythm));
    }
}

// --- Tracks ---

std::pair<std::uint8_t, std::uint8_t> livery_colours(std::string_view hex) {
    std::uint32_t h = 0x811C9DC5u;
    for (unsigned char b : hex) {
        h ^= b;
        h *= 0x01000193u;
    }
    return {static_cast<std::uint8_t>(h & 7u), static_cast<std::uint8_t>((h >> 8) % 12u)};
}

std::optional<std::pair<double, double>> lat_lon_of(Vec3 p) {
    double r = length(p);
    if (!(r > 0) || !std::isfinite(r)) return std::nullopt;
    geo::LatLonH g = geo::lat_lon_h(p);
    return std::pair{g.lat / deg, g.lon / deg};
}

namespace {

void take_over(LiveTrafficState& st, const std::vector<TrafficContact>& list, SteadyTime answer, SteadyTime now) {
    for (const TrafficContact& c : list) {
        if (st.downed.contains(c.hex)) continue;
        double age = c.position_age > 0 ? std::min(c.position_age, 60.0) : 0.0;
        Duration back = to_duration(age);
        SteadyTime position_time = answer.time_since_epoch() < back ? answer : answer - back;

        Vec3 p = geo::ecef_deg(c.lat, c.lon, c.altitude);
        LocalFrame f = local_frame(p);
        double tr = c.track * deg;
        Vec3 v = (f.north * std::cos(tr) + f.east * std::sin(tr)) * c.ground_speed + f.up * c.vertical_speed;
        double ahead = std::clamp(seconds_between(position_time, now), 0.0, 25.0);
        Vec3 predicted = p + v * ahead;

        auto it = std::find_if(st.tracks.begin(), st.tracks.end(), [&](const LiveTrack& t) { return t.hex == c.hex; });
        LiveTrack* t = nullptr;
        if (it != st.tracks.end()) {
            if (it->falling > 0) continue;
            t = &*it;
            Vec3 jump = t->shown - predicted;
            t->correction = length(jump) < 3000.0 ? jump : Vec3{};
        } else {
            LiveTrack n;
            n.hex = c.hex;
            n.shown = predicted;
            double speed = length(v);
            n.heading = speed > 1.0 ? v / speed : f.north;
            std::tie(n.colour_a, n.colour_b) = livery_colours(c.hex);
            st.tracks.push_back(std::move(n));
            t = &st.tracks.back();
        }
        t->base = p;
        t->velocity = v;
        t->position_time = position_time;
        t->last_update = now;
        t->callsign = c.callsign;
        t->type = c.type;
        t->size_class = c.size_class;
        t->altitude_ft = c.altitude * 3.28084;
        t->speed_kt = c.ground_speed * 1.94384;
        t->vertical_fpm = c.vertical_speed * 196.85;
    }
}

// A unit vector perpendicular to a unit vector, continuous away from z = -0.
Vec3 perpendicular(Vec3 h) {
    double s = std::copysign(1.0, h.z);
    double a = -1.0 / (s + h.z);
    return {h.x * h.y * a, s + h.y * h.y * a, -h.y};
}

void fall(LiveTrack& t, double dt) {
    t.falling += dt;
    Vec3 up = normalize(t.shown);
    t.velocity = (t.velocity - up * (9.81 * dt)) * std::exp(-0.18 * dt);
    t.shown += t.velocity * dt;
    // Tumble: turn the heading about an axis across it.
    Vec3 h = normalize(t.heading);
    if (length2(h) == 0) return;
    Vec3 k = normalize(perpendicular(h));
    double angle = 1.7 * dt;
    Vec3 turned = h * std::cos(angle) + cross(k, h) * std::sin(angle) + k * (dot(k, h) * (1 - std::cos(angle)));
    Vec3 n = normalize(turned);
    if (length2(n) > 0) t.heading = n;
}

void fly(LiveTrack& t, double dt, SteadyTime now) {
    t.correction *= std::exp(-dt / 1.5);
    double ahead = std::clamp(seconds_between(t.position_time, now), 0.0, 25.0);
    t.shown = t.base + t.velocity * ahead + t.correction;
    double speed = length(t.velocity);
    if (speed > 5.0) {
        Vec3 n = normalize(t.heading + (t.velocity / speed - t.heading) * std::min(1.5 * dt, 1.0));
        if (length2(n) > 0) t.heading = n;
    }
}

void land_falling(LiveTrafficState& st, const TrafficFrameInputs& in) {
    std::vector<std::string> landed;
    for (const LiveTrack& t : st.tracks) {
        if (!(t.falling > 0)) continue;
        double height = length(t.shown) - geo::earth_radius;
        bool down = height < 0;
        if (!down && in.ground_height) {
            if (auto ll = lat_lon_of(t.shown)) {
                if (auto g = in.ground_height(ll->first, ll->second)) down = height < *g + 2.0;
            }
        }
        if (down) landed.push_back(t.hex);
    }
    if (landed.empty()) return;
    std::erase_if(st.tracks, [&](const LiveTrack& t) {
        return std::find(landed.begin(), landed.end(), t.hex) != landed.end();
    });
}

}  // namespace

void traffic_frame(LiveTrafficState& st, LiveTrafficLink& link, const TrafficFrameInputs& in) {
    SteadyTime now = in.now;
    double dt = st.last_frame_time ? std::clamp(seconds_between(*st.last_frame_time, now), 0.0, 0.5) : 0.0;
    st.last_frame_time = now;

    if (in.enabled) {
        std::optional<std::pair<double, double>> request;
        if (in.flying && in.aircraft_position) request = lat_lon_of(*in.aircraft_position);
        std::optional<std::vector<TrafficContact>> taken;
        SteadyTime answer{};
        {
            std::lock_guard lock(link.mutex);
            link.request = request;
            if (link.contacts && link.answer_time && link.answer_time != st.taken_answer_time) {
                taken = *link.contacts;
                answer = *link.answer_time;
            }
        }
        if (in.flying && !st.thread_started && in.start_thread) st.thread_started = in.start_thread();
        if (taken) {
            st.taken_answer_time = answer;
            take_over(st, *taken, answer, now);
        }
        std::erase_if(st.downed, [&](const auto& e) { return seconds_between(e.second, now) >= 300.0; });
        std::erase_if(st.tracks, [&](const LiveTrack& t) {
            return t.falling > 0 ? t.falling >= 14.0 : seconds_between(t.last_update, now) >= 20.0;
        });
        for (LiveTrack& t : st.tracks) {
            if (t.falling > 0) fall(t, dt);
            else fly(t, dt, now);
        }
    }
    if (in.flying) land_falling(st, in);
}

void bring_down(LiveTrafficState& st, std::size_t index, SteadyTime now) {
    if (index >= st.tracks.size()) return;
    LiveTrack& t = st.tracks[index];
    t.falling = 1e-6;
    t.last_update = now;
    st.downed[t.hex] = now;
}

void set_enabled(LiveTrafficState& st, LiveTrafficLink& link, std::atomic<bool>& enabled, bool on) {
    enabled.store(on);
    if (on) return;
    st.tracks.clear();
    st.downed.clear();
    // The position goes too: nothing is sent while traffic is off.
    std::lock_guard lock(link.mutex);
    link.request.reset();
    link.contacts.reset();
}

// --- Drawing helpers ---

std::optional<TrackPose> track_pose(const LiveTrack& t, Vec3 camera) {
    Vec3 offset = t.shown - camera;
    if (!(length(offset) <= draw_range_m)) return std::nullopt;
    Vec3 up = normalize(t.shown);
    // A heading along the local up leaves only rounding noise across it: no direction to draw.
    Vec3 across = t.heading - up * dot(t.heading, up);
    if (!(length2(across) > 1e-12) || length2(up) == 0) return std::nullopt;
    Vec3 forward = normalize(across);
    return TrackPose{offset, forward, up};
}

std::array<std::uint16_t, 3> instance_kinds(std::uint8_t size_class) {
    auto c = static_cast<std::uint16_t>(3 * std::min<std::uint8_t>(size_class, 4));
    return {static_cast<std::uint16_t>(26 + c), static_cast<std::uint16_t>(27 + c), static_cast<std::uint16_t>(28 + c)};
}

bool gear_shown(const LiveTrack& t) {
    return t.altitude_ft < 2500.0 || (t.altitude_ft < 5000.0 && t.vertical_fpm < -300.0);
}

std::array<TrackLight, 6> track_lights(std::size_t index) {
    auto p = static_cast<std::uint8_t>((53 * index) % 255);
    auto q = static_cast<std::uint8_t>((p + 60) % 256);
    constexpr std::array<std::uint8_t, 4> steady{0, 0, 255, 1};
    return {{
        {LightPlace::left_wing_tip, {255, 28, 20}, 40, steady},
        {LightPlace::right_wing_tip, {30, 255, 110}, 40, steady},
        {LightPlace::tail, {255, 232, 190}, 25, steady},
        {LightPlace::fuselage_top, {255, 28, 20}, 120, {12, p, 25, 1}},
        {LightPlace::left_wing_tip, {230, 238, 255}, 1600, {11, q, 7, 1}},
        {LightPlace::right_wing_tip, {230, 238, 255}, 1600, {11, q, 7, 1}},
    }};
}

}  // namespace vz::live
