#pragma once
// The block the frame step shares with the synthesiser: a queue of sound events and one block
// of continuous parameters, each behind a one-byte lock. The game side waits for a lock; the
// audio side only ever tries once, so the audio thread never blocks on the game.
#include <atomic>
#include <cstdint>
#include <vector>

namespace vz::audio {

// A one-byte mutex: bit 0 held, bit 1 a waiter is parked on it.
class ByteLock {
public:
    void lock();
    bool try_lock();
    void unlock();

private:
    std::atomic<std::uint8_t> state_{0};
};

enum class EventKind : std::int32_t {
    Boom = 0,
    Report = 1,
    Jolt = 2,
    Touchdown = 3,
    GearClunk = 4,
    Impact = 5,
    Splash = 6,
    Thunder = 7,
    MissileLaunch = 8,
};

struct SynthEvent {
    EventKind kind = EventKind::Boom;
    float values[5] = {0, 0, 0, 0, 0};
};

// The continuous parameters, written whole once per frame (slot order fixed: 39 floats, then
// the four alert bytes).
struct SynthParams {
    float active = 0;
    float volume = 0;
    float engine_rpm = 0;
    float engine_power = 0;
    float throttle = 0;
    float engine_health = 0;
    float prop_health = 0;
    float airspeed = 0;
    float speed_limit = 0;
    float turbine = 0;
    float spool = 0;
    float jet_class = 0;
    float afterburner = 0;
    float four_engines = 0;
    float rocket_thrust = 0;
    float air_density = 0;
    float load_factor = 0;
    float turbulence = 0;
    float jolt = 0;
    float stall_buffet = 0;
    float flutter = 0;
    float gear = 0;
    float gear_moving = 0;
    float flaps = 0;
    float flaps_moving = 0;
    float ground_speed = 0;
    float braking = 0;
    float scraping = 0;
    float foliage = 0;
    float windshield_cracked = 0;
    float in_cockpit = 0;
    float camera_distance = 0;
    float fire = 0;
    float rain = 0;
    float storm_core = 0;
    float stall_warning = 0;
    float dive_warning = 0;
    float overspeed_warning = 0;
    float missile_tone = 0;
    std::uint8_t terrain_warning = 0;
    std::uint8_t terrain_caution = 0;
    std::uint8_t sink_rate_alert = 0;
    std::uint8_t gear_alert = 0;
};
static_assert(sizeof(SynthParams) == 160, "40 slots of four bytes");

struct SynthShared {
    ByteLock events_lock;
    std::vector<SynthEvent> events;
    ByteLock params_lock;
    SynthParams params;
};

// Game side (main thread): each call takes its lock, waiting if the audio side holds it.
void push_event(SynthShared& shared, const SynthEvent& event);
void write_params(SynthShared& shared, const SynthParams& params);

}  // namespace vz::audio
