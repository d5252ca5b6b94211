#pragma once
// Live air traffic: a background thread asks an ADS-B service every 5 s for the aircraft around
// the requested position and publishes them in a record shared with the frame step; the frame
// step turns each new list into tracked aircraft that move by dead reckoning between answers,
// fade out when no longer reported, and fall when the weapons bring them down.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/vec3.h"

namespace vz::live {

using SteadyTime = std::chrono::steady_clock::time_point;
using Vec3 = vz::V3;

// One aircraft of an answer, in SI units (feet and knots stop at the decoding).
struct TrafficContact {
    std::string hex;       // transponder address, trimmed, never empty
    std::string callsign;  // flight, else registration, else the hex id
    std::string type;      // ICAO type designator, may be empty
    double lat = 0, lon = 0;   // degrees
    double altitude = 0;       // m
    double ground_speed = 0;   // m/s
    double track = 0;          // degrees
    double vertical_speed = 0; // m/s
    double position_age = 0;   // s since the service received the position
    std::uint8_t size_class = 0;  // 0 light .. 4 heavy
};

// Shared by the frame step and the traffic thread; every field under `mutex`.
struct LiveTrafficLink {
    std::mutex mutex;
    std::optional<std::pair<double, double>> request;  // latitude, longitude (degrees)
    std::string error;                                  // the last failure, emptied by a success
    std::optional<SteadyTime> answer_time;              // when the last good answer was published
    std::optional<std::vector<TrafficContact>> contacts;  // a failure leaves it as it was
};

// One GET: the answer body, or the client's error text ("offline" when it is off line).
using Fetch = std::function<std::expected<std::string, std::string>(const std::string& url)>;

// The ADS-B service's address (scheme and host); the path is fixed.
inline constexpr std::string_view default_traffic_host = "https://api.adsb.lol";
struct TrafficService {
    std::string host = std::string(default_traffic_host);
};

inline constexpr int request_radius_nm = 60;
std::string traffic_url(const TrafficService& s, double lat, double lon);

// Size class from the type designator, else from the emitter category.
std::uint8_t size_class(std::string_view type, std::string_view category);

// One element of the answer's "ac" array, or none when it is rejected (on the ground, no hex
// id, no position or no altitude).
std::optional<TrafficContact> parse_contact(const nlohmann::json& element);

// A whole answer body: the accepted contacts in order, or "unreadable answer".
std::expected<std::vector<TrafficContact>, std::string> decode_answer(std::string_view body);

// One request around a position, decoded.
std::expected<std::vector<TrafficContact>, std::string> fetch_traffic(const Fetch& fetch, const TrafficService& s,
                                                                      double lat, double lon);

// Writes a request's outcome into the link: a success replaces the list and its time, a failure
// only the error text.
void publish(LiveTrafficLink& link, std::expected<std::vector<TrafficContact>, std::string> outcome, SteadyTime now);

// The pace of the rounds: each round starts `period` after the previous one began, with at least
// `least` of rest in between.
struct Rhythm {
    std::chrono::steady_clock::duration period = std::chrono::seconds(5);
    std::chrono::steady_clock::duration least = std::chrono::milliseconds(500);
};
std::chrono::steady_clock::duration round_pause(std::chrono::steady_clock::duration spent, const Rhythm& r = {});

// One round without its pause: asks and publishes when the flag is on and a request exists.
// Returns whether a request was sent.
bool traffic_round(LiveTrafficLink& link, const std::atomic<bool>& enabled, const Fetch& fetch,
                   const TrafficService& s);

// The thread's loop, until the stop token asks it to end.
void traffic_worker(std::stop_token stop, std::shared_ptr<LiveTrafficLink> link,
                    std::shared_ptr<const std::atomic<bool>> enabled, Fetch fetch, TrafficService service,
                    Rhythm rhythm = {});

// --- Tracks: the frame step's side ---

// One live aircraft as the frame step shows it.
struct LiveTrack {
    std::string hex, callsign, type;
    SteadyTime position_time{};  // when `base` was the aircraft's position
    SteadyTime last_update{};    // last refresh by an answer; while falling, the hit time
    Vec3 base;                   // Earth-centred m at position_time
    Vec3 velocity;               // m/s, Earth-centred
    Vec3 correction;             // m, hides the jump of a new report, decays to zero
    Vec3 shown;                  // Earth-centred m, where it is drawn this frame
    Vec3 heading;                // unit vector the model points along
    double altitude_ft = 0, speed_kt = 0, vertical_fpm = 0;  // for display
    double falling = 0;          // s since the hit; 0 while flying normally
    std::uint8_t colour_a = 0;   // 0..7
    std::uint8_t colour_b = 0;   // 0..11
    std::uint8_t size_class = 0; // 0..4
};

// The frame-side record of the live traffic.
struct LiveTrafficState {
    std::vector<LiveTrack> tracks;
    std::optional<SteadyTime> taken_answer_time;  // answer time of the last list taken over
    std::optional<SteadyTime> last_frame_time;
    std::unordered_map<std::string, SteadyTime> downed;  // hex id -> when the weapons hit it
    bool thread_started = false;
};

// What the frame step gives the traffic stretch.
struct TrafficFrameInputs {
    SteadyTime now{};
    bool flying = false;
    bool enabled = false;                     // the shared flag, read once for the frame
    std::optional<Vec3> aircraft_position;    // Earth-centred m
    // Ground height (m above the sphere) at a latitude and longitude in degrees, or none where
    // nothing is known; empty: nothing is known anywhere.
    std::function<std::optional<double>(double lat, double lon)> ground_height;
    // Starts the traffic thread; returns whether it was started. Empty: no thread can be started.
    std::function<bool()> start_thread;
};

// The live-traffic stretch of the frame step.
void traffic_frame(LiveTrafficState& st, LiveTrafficLink& link, const TrafficFrameInputs& in);

// The weapons bring a track down: it falls from now on and its hex id is kept out for 300 s.
void bring_down(LiveTrafficState& st, std::size_t index, SteadyTime now);

// The settings page switches live traffic on or off; off empties the tracks, the hit list and
// the contacts and position waiting in the link.
void set_enabled(LiveTrafficState& st, LiveTrafficLink& link, std::atomic<bool>& enabled, bool on);

// The two livery colour indices of a hex id (32-bit FNV-1a).
std::pair<std::uint8_t, std::uint8_t> livery_colours(std::string_view hex);

// Geocentric latitude and longitude (degrees) of an Earth-centred point; none at the centre.
std::optional<std::pair<double, double>> lat_lon_of(Vec3 p);

// --- Drawing helpers ---

inline constexpr double draw_range_m = 60000;
inline constexpr double light_range_m = 20000;
inline constexpr std::size_t light_budget = 8192;

// Where and how a track is drawn relative to the camera; none beyond range or without a
// horizontal forward direction.
struct TrackPose {
    Vec3 offset;   // shown position - camera
    Vec3 forward;  // unit, horizontal
    Vec3 up;       // unit, local up
};
std::optional<TrackPose> track_pose(const LiveTrack& t, Vec3 camera);

// Instance kinds of a size class: body, second part, gear.
std::array<std::uint16_t, 3> instance_kinds(std::uint8_t size_class);
// The gear is out low down, or lower-middle while descending.
bool gear_shown(const LiveTrack& t);

enum class LightPlace : std::uint8_t { left_wing_tip, right_wing_tip, tail, fuselage_top };
struct TrackLight {
    LightPlace place;
    std::array<std::uint8_t, 3> rgb;
    float intensity;
    std::array<std::uint8_t, 4> blink;  // period (0.1 s), phase (/255), lit share (/255), shown by day
};
// The six lights of the track at `index` in the list.
std::array<TrackLight, 6> track_lights(std::size_t index);

}  // namespace vz::live
