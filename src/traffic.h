#pragma once
// Airfield traffic: the five classes of traffic aircraft and their sizes, the aircraft parked
// at an airfield's stands when it is finished, and their instances for the renderer.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/vec3.h"
#include "object_instance.h"

namespace vz::airports {
struct Airport;
struct AirportLayout;
}

namespace vz::traffic {

inline constexpr std::size_t class_count = 5;

// One class of traffic aircraft: its name and twenty values (m). The first seven are read by
// the airport models, the stands and the boarding bridges; the rest place the lights.
struct AircraftClass {
    std::string_view name;
    std::array<float, 20> v;
};
// Indices into AircraftClass::v.
enum ClassValue : std::size_t {
    Length = 0,      // overall length
    Span = 1,        // wing span
    BodyRadius = 2,  // fuselage radius
    NoseToRef = 3,   // nose tip back to the reference point (the model origin, the main gear)
    DoorStation = 4, // front door forward of the reference point
    AxisHeight = 5,  // fuselage axis above the ground
    DoorSill = 6,    // door sill above the ground
    TipSpan = 7,     // wing-tip light: out from the centre line
    TipHeight = 8,   //   above the reference point
    TipSetback = 9,  //   behind it
    BeaconBody = 10, // body height added to the radius for the beacons
    FinHeight = 11,  // top of the fin
    TailDistance = 12,  // tail light behind the reference point
};

inline constexpr std::array<AircraftClass, class_count> AIRCRAFT_CLASSES{{
    {"light single", {8.3f, 11.0f, 0.62f, 2.3f, 0.4f, 1.45f, 0.9f, 5.5f, 2.25f, 0.3f, 1.45f, 2.7f, 5.7f}},
    {"business jet", {15.2f, 15.9f, 0.86f, 6.6f, 4.2f, 1.75f, 1.1f, 7.95f, 1.9f, 1.9f, 1.75f, 4.5f, 8.0f}},
    {"regional jet", {32.5f, 23.2f, 1.35f, 15.0f, 12.2f, 2.5f, 1.6f, 11.6f, 2.6f, 4.2f, 2.5f, 7.5f, 16.6f}},
    {"narrow-body", {37.6f, 35.8f, 1.98f, 16.4f, 12.6f, 3.5f, 3.4f, 17.9f, 4.6f, 5.6f, 3.5f, 11.8f, 20.4f}},
    {"wide-body", {63.7f, 60.9f, 3.1f, 27.5f, 21.5f, 5.3f, 4.9f, 30.4f, 7.4f, 11.0f, 5.3f, 18.5f, 35.0f}},
}};

// The placement values of one class under their names.
struct TrafficType {
    float length, span, half_span, body_radius, nose_to_gear;
    float tip_span, tip_height, tip_setback, beacon_height, fin_height, tail_distance;
    float axis_height, door_station, door_sill;
};
constexpr TrafficType traffic_type(std::size_t c) {
    const auto& v = AIRCRAFT_CLASSES[c < class_count ? c : class_count - 1].v;
    return {v[Length],    v[Span],      v[Span] * 0.5f,  v[BodyRadius],           v[NoseToRef],
            v[TipSpan],   v[TipHeight], v[TipSetback],   v[BodyRadius] + v[BeaconBody], v[FinHeight],
            v[TailDistance], v[AxisHeight], v[DoorStation], v[DoorSill]};
}

// The livery tables: the body's tint by the first index, the second part's by the second.
inline constexpr std::array<std::array<float, 3>, 8> BODY_PAINTS{{
    {0.86f, 0.86f, 0.86f}, {0.86f, 0.86f, 0.86f}, {0.86f, 0.86f, 0.86f}, {0.80f, 0.82f, 0.84f},
    {0.88f, 0.86f, 0.80f}, {0.10f, 0.18f, 0.42f}, {0.86f, 0.86f, 0.86f}, {0.55f, 0.58f, 0.62f},
}};
inline constexpr std::array<std::array<float, 3>, 12> TRIM_PAINTS{{
    {0.08f, 0.14f, 0.42f}, {0.62f, 0.05f, 0.06f}, {0.12f, 0.42f, 0.72f}, {0.06f, 0.38f, 0.20f},
    {0.86f, 0.38f, 0.04f}, {0.32f, 0.10f, 0.42f}, {0.04f, 0.42f, 0.44f}, {0.86f, 0.66f, 0.04f},
    {0.42f, 0.06f, 0.10f}, {0.30f, 0.32f, 0.36f}, {0.02f, 0.02f, 0.03f}, {0.86f, 0.86f, 0.86f},
}};

// The model kinds of a class: body, second part (the livery's trim) and landing gear.
constexpr std::uint32_t body_kind(std::size_t c) { return 26 + 3 * static_cast<std::uint32_t>(c); }

// Appends the instances of one traffic aircraft: body, trim and (with `third`) gear, all with
// the same rotation (rows of the model's x, y and z axes) and the camera-relative position.
// The type must be below 5 and the paint indices within their tables.
void push_aircraft_instances(V3 camera, std::vector<ObjectInstance>& list, std::size_t type, std::size_t body_paint,
                             std::size_t trim_paint, V3 position, const std::array<std::array<float, 3>, 3>& axes,
                             bool third);

// What the stands and runways of an airfield's layout say about its parking.
struct ParkStand {
    bool preferred = false;  // the stand's first flag: 0.78 chance of an aircraft
    std::uint8_t kind = 0;   // its second flag byte: 0 small, 1 medium, 2 large stand
};
struct ParkRunway {
    float length_m = 0;
    bool flagged = false;  // only flagged runways size the parked aircraft
};

struct ParkedAircraft {
    std::uint64_t stand = 0;
    float delay = 0;  // s before it may leave its stand
    std::uint8_t size_class = 0, variant = 0, livery = 0;
};
struct Parking {
    std::vector<ParkedAircraft> parked;
    std::vector<std::uint8_t> occupied;  // one byte per stand, 1 when an aircraft stands there
    double spawn_timer = 1.0 / 128.0;
    float departure_timer = 0;
};
// The aircraft parked at a finished airfield: the same for the same airport index every run.
Parking park_aircraft(std::span<const ParkStand> stands, std::span<const ParkRunway> runways,
                      const airports::Airport& airport, std::uint32_t index);

// --- The moving traffic of an airfield ---
// States: 0 push-back, 1 taxi out, 2 take-off roll, 3 climb-out, 4 approach, 5 landing roll,
// 6 taxi in, 7 waiting at the hold line, 8 lining up on the runway. In the air: 3 and 4.
enum State : std::uint8_t { PushBack = 0, TaxiOut, TakeOff, Climb, Approach, Rollout, TaxiIn, Holding, LineUp };

struct RoutePoint {
    float x = 0, y = 0;
};

// One simulated aircraft, in the layout's local frame (x east, y north, m).
struct TrafficAircraft {
    std::uint8_t size_class = 0;
    std::uint8_t state = Approach;
    std::uint8_t body_paint = 0, trim_paint = 0;
    float speed = 0;                // m/s along its heading
    float x = 0, y = 0;             // layout-local position
    float heading = 0;              // degrees true
    float height = 0;               // above the layout ground; 0 on the ground
    float height_offset = 0;        // the gear's height above the reference point
    float movement = 0;             // 0..1: how fast it moves on the ground, for its lights
    bool gear = true;               // the third part is drawn
    float timer = 0;                // s in its present state
    std::int64_t stand = -1;        // the stand it left, or -1
    // On the ground: the points still to taxi through (the next first), and for a departure
    // the way from its hold line onto the runway.
    std::vector<RoutePoint> route, line_up;
    std::int64_t bound_stand = -1;  // the stand an arrival taxis to, or -1
    bool parked = false;            // reached its stand this step: leaves the moving list
};

// A runway of the layout in its local frame: the two threshold points and the width.
struct TrafficRunway {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float width = 45;
};

// An airfield's traffic as the World keeps it: the parked aircraft and the moving ones.
struct AirfieldTraffic {
    Parking parking;
    std::vector<TrafficAircraft> moving;
    double clock = 0;  // s of simulated time
    std::uint32_t draws = 0x2545f491u;
};

struct TrafficInput {
    float dt = 0;             // simulated step, s
    float wind_from_deg = 0;
    float wind_kt = 0;
    float density = 1;        // 0.25..1
    // The user's aircraft in the layout's frame, when a flight runs: traffic keeps clear of it.
    struct Own {
        float x = 0, y = 0, height = 0;
    };
    std::optional<Own> own;
};

// Moves an airfield's traffic by one step: arrivals fly the approach into the wind, land and
// roll out; parked aircraft whose delay is over leave their stands and take off. An aircraft
// on the runway or low over its ends holds the departures and sends arrivals around.
// With the airfield's layout the ground traffic follows its taxi graph: departures push back,
// taxi to a hold line of the runway in use and wait there for a clear runway; arrivals turn
// off at the next exit and taxi to a free stand, where they park. Without one (or where the
// graph has no way) departures start on the runway and arrivals leave it and are gone.
void update(AirfieldTraffic& field, std::span<const TrafficRunway> runways, const TrafficInput& in,
            const airports::AirportLayout* layout = nullptr);

}  // namespace vz::traffic
