#include "traffic.h"

#include <algorithm>
#include <cmath>

#include "airports/db.h"

namespace vz::traffic {

namespace {

// xorshift32, drawing in [0, 1) from the top 24 bits.
struct Draws {
    std::uint32_t x;
    double next() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return static_cast<double>(x >> 8) / 16777216.0;
    }
};

std::uint8_t class_for_runway(float longest, bool any) {
    if (!any) return 0;
    if (longest >= 2400) return 4;
    if (longest >= 1750) return 3;
    if (longest >= 1500) return 2;
    if (longest >= 1200) return 1;
    return 0;
}

ObjectInstance instance(std::uint32_t kind, V3 d, const std::array<std::array<float, 3>, 3>& axes,
                        std::array<float, 3> tint) {
    ObjectInstance o;
    o.kind = kind;
    const float p[3] = {static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.z)};
    for (int r = 0; r < 3; ++r) o.rows[r] = {axes[r][0], axes[r][1], axes[r][2], p[r]};
    o.tint = {tint[0], tint[1], tint[2], 0.0f};
    return o;
}

}  // namespace

void push_aircraft_instances(V3 camera, std::vector<ObjectInstance>& list, std::size_t type, std::size_t body_paint,
                             std::size_t trim_paint, V3 position, const std::array<std::array<float, 3>, 3>& axes,
                             bool third) {
    // The rows of the rotation: row r holds component r of the model's x, y and z axes.
    std::array<std::array<float, 3>, 3> rows{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) rows[r][c] = axes[c][r];
    V3 d = position - camera;  // in f64 before it becomes f32
    std::uint32_t kind = body_kind(type);
    list.push_back(instance(kind, d, rows, BODY_PAINTS.at(body_paint)));
    list.push_back(instance(kind + 1, d, rows, TRIM_PAINTS.at(trim_paint)));
    if (third) list.push_back(instance(kind + 2, d, rows, {0.5f, 0.5f, 0.5f}));
}

Parking park_aircraft(std::span<const ParkStand> stands, std::span<const ParkRunway> runways,
                      const airports::Airport& airport, std::uint32_t index) {
    Draws rng{((index * 0x9e3779b1u) & ~1u) ^ 0x5bd1e995u};
    float longest = 0;
    bool any = false;
    for (const ParkRunway& r : runways)
        if (r.flagged) {
            any = true;
            longest = std::max(longest, r.length_m);
        }
    const std::uint8_t c = class_for_runway(longest, any);
    const bool big_airport = airport.size != airports::AirportSize::Small;

    Parking out;
    out.occupied.assign(stands.size(), 0);
    for (std::size_t i = 0; i < stands.size(); ++i) {
        const ParkStand& st = stands[i];
        double p = st.preferred ? 0.78 : big_airport ? 0.6 : 0.5;
        if (rng.next() >= p) continue;
        std::uint8_t k = st.kind;
        if (k == 2) k = big_airport ? (rng.next() < 0.75 ? 2 : 1) : 0;
        else if (k == 1) k = rng.next() < 0.5 ? 1 : 0;
        ParkedAircraft a;
        a.stand = i;
        a.size_class = std::min(k, c);
        a.variant = static_cast<std::uint8_t>(std::min(7.0, std::floor(8 * rng.next())));
        a.livery = static_cast<std::uint8_t>(std::min(11.0, std::floor(12 * rng.next())));
        a.delay = out.parked.size() < 2 ? 0.0f : static_cast<float>(20 + 700 * rng.next());
        out.parked.push_back(a);
        out.occupied[i] = 1;
    }
    out.spawn_timer = 1.0 / 128.0;
    out.departure_timer = static_cast<float>(2 + 10 * rng.next());
    return out;
}

namespace {

constexpr float glide = 0.0524f;  // tan 3°
constexpr float approach_start = 8000.0f;
// Approach speeds of the classes (m/s).
constexpr std::array<float, class_count> approach_speed{33, 60, 65, 70, 75};

struct Direction {
    float x0, y0;  // threshold
    float ux, uy;  // unit along the landing direction
    float length, width, heading;
};

// The runway direction landed on: into the wind when there is some, else the longest runway.
std::optional<Direction> active_direction(std::span<const TrafficRunway> runways, float wind_from, float wind_kt) {
    std::optional<Direction> best;
    float best_score = -1e9f;
    for (const TrafficRunway& r : runways) {
        float dx = r.x1 - r.x0, dy = r.y1 - r.y0;
        float len = std::hypot(dx, dy);
        if (len < 100) continue;
        for (int end = 0; end < 2; ++end) {
            Direction d{end == 0 ? r.x0 : r.x1, end == 0 ? r.y0 : r.y1, (end == 0 ? dx : -dx) / len,
                        (end == 0 ? dy : -dy) / len, len, r.width, 0};
            d.heading = std::fmod(std::atan2(d.ux, d.uy) * 57.29578f + 360.0f, 360.0f);
            float into_wind = std::cos((d.heading - wind_from) / 57.29578f);
            float score = (wind_kt > 3 ? into_wind : 0.0f) + len / 10000.0f + (end == 0 ? 1e-4f : 0.0f);
            if (score > best_score) {
                best_score = score;
                best = d;
            }
        }
    }
    return best;
}

// The user's aircraft on the runway or low over its ends.
bool runway_blocked(const Direction& d, const TrafficInput& in) {
    if (!in.own || in.own->height > 60) return false;
    float px = in.own->x - d.x0, py = in.own->y - d.y0;
    float along = px * d.ux + py * d.uy;
    float across = std::abs(px * d.uy - py * d.ux);
    return along > -1500 && along < d.length + 1500 && across < d.width * 0.5f + 60;
}

float along_of(const Direction& d, const TrafficAircraft& a) { return (a.x - d.x0) * d.ux + (a.y - d.y0) * d.uy; }

void move(TrafficAircraft& a, float dt) {
    float h = a.heading / 57.29578f;
    a.x += std::sin(h) * a.speed * dt;
    a.y += std::cos(h) * a.speed * dt;
}

std::uint8_t paint(Draws& rng, std::size_t n) {
    return static_cast<std::uint8_t>(std::min<double>(static_cast<double>(n - 1), std::floor(rng.next() * static_cast<double>(n))));
}

}  // namespace

void update(AirfieldTraffic& field, std::span<const TrafficRunway> runways, const TrafficInput& in) {
    if (in.dt <= 0) return;
    auto active = active_direction(runways, in.wind_from_deg, in.wind_kt);
    if (!active) return;
    const Direction& d = *active;
    const float dt = in.dt;
    const float density = std::clamp(in.density, 0.25f, 1.0f);
    const bool blocked = runway_blocked(d, in);
    Draws rng{field.draws};
    field.clock += dt;
    Parking& parking = field.parking;
    const auto largest = class_for_runway(d.length, true);
    const auto count = [&](std::uint8_t state) {
        return std::count_if(field.moving.begin(), field.moving.end(), [&](const TrafficAircraft& a) { return a.state == state; });
    };

    // A new arrival on the extended centre line.
    parking.spawn_timer -= dt;
    if (parking.spawn_timer <= 0) {
        parking.spawn_timer = (90.0 + 150.0 * rng.next()) / density;
        if (field.moving.size() < static_cast<std::size_t>(std::ceil(4 * density)) && count(Approach) == 0) {
            TrafficAircraft a;
            a.size_class = static_cast<std::uint8_t>(std::min<double>(largest, std::floor(rng.next() * (largest + 1))));
            a.body_paint = paint(rng, BODY_PAINTS.size());
            a.trim_paint = paint(rng, TRIM_PAINTS.size());
            a.state = Approach;
            a.speed = approach_speed[a.size_class];
            a.heading = d.heading;
            a.x = d.x0 - d.ux * approach_start;
            a.y = d.y0 - d.uy * approach_start;
            a.height = approach_start * glide;
            a.height_offset = traffic_type(a.size_class).axis_height;
            field.moving.push_back(a);
        }
    }

    // A parked aircraft whose time has come leaves for the runway, one at a time.
    parking.departure_timer -= dt;
    if (parking.departure_timer <= 0 && !blocked && count(TakeOff) == 0) {
        parking.departure_timer = static_cast<float>((30.0 + 90.0 * rng.next()) / density);
        auto ready = std::find_if(parking.parked.begin(), parking.parked.end(),
                                  [&](const ParkedAircraft& p) { return p.delay <= field.clock; });
        if (ready != parking.parked.end()) {
            TrafficAircraft a;
            a.size_class = std::min<std::uint8_t>(ready->size_class, class_count - 1);
            a.body_paint = static_cast<std::uint8_t>(ready->variant % BODY_PAINTS.size());
            a.trim_paint = static_cast<std::uint8_t>(ready->livery % TRIM_PAINTS.size());
            a.state = TakeOff;
            a.heading = d.heading;
            a.x = d.x0 + d.ux * 30;
            a.y = d.y0 + d.uy * 30;
            a.height_offset = traffic_type(a.size_class).axis_height;
            a.stand = static_cast<std::int64_t>(ready->stand);
            if (ready->stand < parking.occupied.size()) parking.occupied[ready->stand] = 0;
            parking.parked.erase(ready);
            field.moving.push_back(a);
        }
    }

    for (TrafficAircraft& a : field.moving) {
        a.timer += dt;
        const float vapp = approach_speed[std::min<std::size_t>(a.size_class, class_count - 1)];
        switch (a.state) {
            case Approach: {
                move(a, dt);
                float along = along_of(d, a);
                if (blocked && along > -2500) {
                    a.state = Climb;  // going around
                    a.timer = 0;
                } else if (along >= 0) {
                    a.state = Rollout;
                    a.height = 0;
                    a.timer = 0;
                } else {
                    a.height = -along * glide;
                }
                break;
            }
            case Rollout:
                a.speed = std::max(8.0f, a.speed - 2.0f * dt);
                move(a, dt);
                if (a.speed <= 8.0f) {
                    a.state = TaxiIn;
                    a.timer = 0;
                }
                break;
            case TaxiIn:
            case TaxiOut:
            case PushBack:
                move(a, dt);
                break;
            case TakeOff:
                a.speed += 2.5f * dt;
                move(a, dt);
                if (a.speed >= vapp * 0.9f) {
                    a.state = Climb;
                    a.timer = 0;
                }
                break;
            case Climb:
                a.speed = std::min(vapp * 1.3f, a.speed + 1.0f * dt);
                a.height += (4.0f + a.size_class) * dt;
                move(a, dt);
                a.gear = a.height < 150;
                break;
            default: break;
        }
        a.movement = a.height > 0 ? 0.0f : std::clamp(a.speed / 10.0f, 0.0f, 1.0f);
    }
    // Gone: off the runway after the landing, or away from the field.
    std::erase_if(field.moving, [&](const TrafficAircraft& a) {
        return (a.state == TaxiIn && a.timer > 20) || (a.state == Climb && (a.height > 900 || std::hypot(a.x, a.y) > 15000));
    });
    field.draws = rng.x;
}

}  // namespace vz::traffic
