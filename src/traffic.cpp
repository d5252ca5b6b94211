/*
 * Simulates the aircraft around an airfield and turns them into renderer instances. One part fills
 * the stands from an index-based seed, and another advances parked and moving aircraft by one time
 * step. Each step first picks the landing direction, then may add one arrival and one departure,
 * then runs every moving aircraft through its state, and last removes those that are done.
 * Positions along the runway are measured from the landing threshold, so approach, exits and hold
 * lines share one signed scale. The parking record, the moving list, the clock and the random
 * state carry over between steps, and the order of random draws affects all later results.
 */
#include "traffic.h"

#include <algorithm>
#include <cmath>

#include <limits>

#include "airports/db.h"
#include "airports/layout.h"
#include "core/random.h"

namespace vz::traffic {

namespace {

// xorshift32, drawing in [0, 1) from the top 24 bits.
struct Draws {
    // Must not be zero, because xorshift maps zero to zero and every draw would then be 0.
    std::uint32_t x;
    double next() {
        xorshift32(x);
        return static_cast<double>(x >> 8) / 16777216.0;
    }
};

// Gives the largest class a runway length admits: 1800 m misses 2400 but passes 1750, so it gives
// class 3. Without a usable runway only class 0 remains.
std::uint8_t class_for_runway(float longest, bool any) {
    if (!any) return 0;
    if (longest >= 2400) return 4;
    if (longest >= 1750) return 3;
    if (longest >= 1500) return 2;
    if (longest >= 1200) return 1;
    return 0;
}

// Packs a 3x4 transform: the first three columns hold the rotation and the fourth the
// camera-relative position. The caller passes the rotation already transposed into rows.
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
    // The three parts of a class have consecutive kinds: class 2 gives 26 + 3 * 2 = 32 for the
    // body, 33 for the trim and 34 for the gear.
    std::uint32_t kind = body_kind(type);
    // at() throws when a paint index lies outside its table, so callers must keep both indices in
    // range.
    list.push_back(instance(kind, d, rows, BODY_PAINTS.at(body_paint)));
    list.push_back(instance(kind + 1, d, rows, TRIM_PAINTS.at(trim_paint)));
    if (third) list.push_back(instance(kind + 2, d, rows, {0.5f, 0.5f, 0.5f}));
}

// Visits the stands in order and draws from one sequence. An empty stand uses a single draw and a
// filled one several, so adding, removing or reordering a draw changes every stand after it.
Parking park_aircraft(std::span<const ParkStand> stands, std::span<const ParkRunway> runways,
                      const airports::Airport& airport, std::uint32_t index) {
    // Clearing the lowest bit and then XORing with an odd constant leaves that bit set, so the
    // seed is never zero whatever the index.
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
        // The stand kind is an upper limit: a large stand holds class 2 or 1 at a larger airport
        // but class 0 at a small one, and a medium stand holds class 1 or 0 with equal chance.
        std::uint8_t k = st.kind;
        if (k == 2) k = big_airport ? (rng.next() < 0.75 ? 2 : 1) : 0;
        else if (k == 1) k = rng.next() < 0.5 ? 1 : 0;
        ParkedAircraft a;
        a.stand = i;
        // The runway limits the class too: a class 2 draw at a field whose longest flagged runway
        // is 1300 m becomes class 1.
        a.size_class = std::min(k, c);
        // Draws stay below 1, so floor(8 * draw) is 0 to 7; the min only guards the upper bound.
        a.variant = static_cast<std::uint8_t>(std::min(7.0, std::floor(8 * rng.next())));
        a.livery = static_cast<std::uint8_t>(std::min(11.0, std::floor(12 * rng.next())));
        // The first two aircraft may leave at once; the others wait between 20 and 720 s so that
        // departures are spread out.
        a.delay = out.parked.size() < 2 ? 0.0f : static_cast<float>(20 + 700 * rng.next());
        out.parked.push_back(a);
        out.occupied[i] = 1;
    }
    // So short that the first arrival is due almost as soon as the field starts to update.
    out.spawn_timer = 1.0 / 128.0;
    out.departure_timer = static_cast<float>(2 + 10 * rng.next());
    return out;
}

namespace {

constexpr float glide = 0.0524f;  // tan 3°
constexpr float approach_start = 8000.0f;
// Approach speeds of the classes (m/s).
constexpr std::array<float, class_count> approach_speed{33, 60, 65, 70, 75};
constexpr float taxi_speed = 8.0f;      // m/s on a straight taxiway
constexpr float turn_rate = 30.0f;      // degrees a second on the ground
constexpr float pushback_speed = 1.5f;  // m/s
constexpr float deg = 57.29578f;        // degrees in a radian

// The runway as used in one direction. Its unit vector and heading describe the same direction, so
// they must be changed together.
struct Direction {
    float x0, y0;  // threshold
    float ux, uy;  // unit along the landing direction
    float length, width, heading;
    std::optional<std::uint32_t> runway;  // the layout's runway, when there is a layout
};

// Swapping the usual atan2 arguments gives a compass heading, clockwise from north: (1, 0) gives
// 90 and (-1, 0) gives -90 + 360 = 270. The fmod keeps the result below 360.
float heading_of(float ux, float uy) { return std::fmod(std::atan2(ux, uy) * deg + 360.0f, 360.0f); }

// The runway direction landed on: into the wind when there is some, else the longest runway.
std::optional<Direction> active_direction(std::span<const TrafficRunway> runways, float wind_from, float wind_kt) {
    std::optional<Direction> best;
    float best_score = -1e9f;
    for (const TrafficRunway& r : runways) {
        float dx = r.x1 - r.x0, dy = r.y1 - r.y0;
        float len = std::hypot(dx, dy);
        // Also keeps a runway with coinciding ends out of the divisions by len below.
        if (len < 100) continue;
        for (int end = 0; end < 2; ++end) {
            Direction d{end == 0 ? r.x0 : r.x1, end == 0 ? r.y0 : r.y1, (end == 0 ? dx : -dx) / len,
                        (end == 0 ? dy : -dy) / len, len, r.width, 0, std::nullopt};
            d.heading = heading_of(d.ux, d.uy);
            float into_wind = std::cos((d.heading - wind_from) / deg);
            // Wind counts from -1 to 1 and length adds 0.1 per km, so a long runway can beat a
            // slightly better aligned one: 20° off the wind with 3000 m scores 0.94 + 0.30 = 1.24,
            // against 1.00 + 0.15 for 1500 m straight into it. Up to 3 kt only length counts, and
            // the small bonus settles the choice between the two ends of one runway.
            float score = (wind_kt > 3 ? into_wind : 0.0f) + len / 10000.0f + (end == 0 ? 1e-4f : 0.0f);
            if (score > best_score) {
                best_score = score;
                best = d;
            }
        }
    }
    return best;
}

// With a layout, the runway end its wind rule picks, so that its hold lines belong to it.
std::optional<Direction> layout_direction(const airports::AirportLayout& l, float wind_from, float wind_kt) {
    if (l.runways.empty()) return std::nullopt;
    const auto [i, end_a] = airports::best_runway_end(l, wind_from, wind_kt);
    const airports::LayoutRunway& r = l.runways[i];
    // Landing starts at the chosen end and runs towards the other one.
    const airports::LocalPoint from = end_a ? r.end_a : r.end_b, to = end_a ? r.end_b : r.end_a;
    const float len = airports::len(to - from);
    // Written as a negation so that a NaN length is rejected as well.
    if (!(len >= 100)) return std::nullopt;
    Direction d{from.x, from.y, (to.x - from.x) / len, (to.y - from.y) / len, len, r.width > 0 ? r.width : 45.0f, 0, i};
    d.heading = heading_of(d.ux, d.uy);
    return d;
}

// The user's aircraft on the runway or low over its ends.
bool runway_blocked(const Direction& d, const TrafficInput& in) {
    if (!in.own || in.own->height > 60) return false;
    float px = in.own->x - d.x0, py = in.own->y - d.y0;
    float along = px * d.ux + py * d.uy;
    float across = std::abs(px * d.uy - py * d.ux);
    return along > -1500 && along < d.length + 1500 && across < d.width * 0.5f + 60;
}

// Signed distance from the landing threshold: negative on the approach, 0 at the threshold and
// d.length at the far end.
float along_of(const Direction& d, float x, float y) { return (x - d.x0) * d.ux + (y - d.y0) * d.uy; }
float along_of(const Direction& d, const TrafficAircraft& a) { return along_of(d, a.x, a.y); }

// Headings run clockwise from north, so sine drives x and cosine drives y. A negative speed moves
// the aircraft backwards without turning it, which push-back relies on. Height is left to the
// caller.
void move(TrafficAircraft& a, float dt) {
    float h = a.heading / deg;
    a.x += std::sin(h) * a.speed * dt;
    a.y += std::cos(h) * a.speed * dt;
}

// Picks an index from 0 to n - 1; n must be at least 1.
std::uint8_t paint(Draws& rng, std::size_t n) {
    return static_cast<std::uint8_t>(std::min<double>(static_cast<double>(n - 1), std::floor(rng.next() * static_cast<double>(n))));
}

// Gives the same angle in [-180, 180), so turns take the short way: from heading 350 to 10 the
// difference -340 becomes 20, not a turn of 340 to the left.
float wrap180(float a) {
    a = std::fmod(a + 180.0f, 360.0f);
    if (a < 0) a += 360.0f;
    return a - 180.0f;
}

// Turns towards a heading at the ground turning rate; true once it is within 1°.
bool turn_towards(TrafficAircraft& a, float want, float dt) {
    const float err = wrap180(want - a.heading);
    const float turn = std::clamp(err, -turn_rate * dt, turn_rate * dt);
    a.heading = std::fmod(a.heading + turn + 360.0f, 360.0f);
    return std::abs(err - turn) < 1.0f;
}

// Taxis along the route, turning on the spot where it bends sharply and slowing to stop on its
// last point; true when that point is reached.
bool follow(TrafficAircraft& a, float dt) {
    auto& r = a.route;
    std::size_t k = 0;
    while (k < r.size() && std::hypot(r[k].x - a.x, r[k].y - a.y) < 1.0f) ++k;
    r.erase(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(k));
    if (r.empty()) {
        a.speed = 0;
        return true;
    }
    const float dx = r[0].x - a.x, dy = r[0].y - a.y, dist = std::hypot(dx, dy);
    turn_towards(a, heading_of(dx, dy), dt);
    const float err = std::abs(wrap180(heading_of(dx, dy) - a.heading));
    // The error is measured after this step's turn. Above 20° the aircraft stands still and only
    // turns; below that its speed falls with the cosine of the error.
    float speed = err > 20.0f ? 0.0f : taxi_speed * std::cos(err / deg);
    // Braking begins 16 m before the end, where dist * 0.5 equals the taxi speed. The floor of 1
    // m/s lets it come within 1 m instead of creeping ever more slowly.
    if (r.size() == 1) speed = std::min(speed, std::max(1.0f, dist * 0.5f));
    a.speed = speed;
    // Limiting the step to the distance left keeps a long time step from overshooting the point.
    const float h = a.heading / deg, step = std::min(speed * dt, dist);
    a.x += std::sin(h) * step;
    a.y += std::cos(h) * step;
    return false;
}

using airports::LocalPoint;
RoutePoint route_point(LocalPoint p) { return {p.x, p.y}; }
LocalPoint local(RoutePoint p) { return {p.x, p.y}; }

// Edges of kind 1 lie along a runway and edges of kind 0 are taxiways. A node with both is where
// an aircraft can leave the runway.
bool on_runway_line(const airports::TaxiNode& n, const airports::TaxiGraph& g, std::uint32_t runway) {
    return std::any_of(n.edges.begin(), n.edges.end(),
                       [&](std::uint32_t e) { return g.edges[e].kind == 1 && g.edges[e].runway == runway; });
}
bool on_taxiway(const airports::TaxiNode& n, const airports::TaxiGraph& g) {
    return std::any_of(n.edges.begin(), n.edges.end(), [&](std::uint32_t e) { return g.edges[e].kind == 0; });
}

std::vector<RoutePoint> node_points(const airports::TaxiGraph& g, std::span<const std::uint32_t> path) {
    std::vector<RoutePoint> out;
    for (std::uint32_t n : path) out.push_back(route_point(g.nodes[n].position));
    return out;
}

// Starts the route where the aircraft comes nearest to it: the projection onto its nearest
// segment, then that segment's end and the rest.
void join_route(std::vector<RoutePoint>& route, float x, float y) {
    if (route.size() < 2) return;
    const LocalPoint p{x, y};
    std::size_t best = 0;
    float best_d = std::numeric_limits<float>::infinity();
    LocalPoint best_q = local(route[0]);
    for (std::size_t k = 0; k + 1 < route.size(); ++k) {
        const LocalPoint a = local(route[k]), ab = local(route[k + 1]) - a;
        // The lower bound avoids a division by zero when two consecutive points coincide.
        const float l2 = std::max(dot(ab, ab), 1e-6f);
        const LocalPoint q = a + ab * std::clamp(dot(p - a, ab) / l2, 0.0f, 1.0f);
        const float d = airports::len(p - q);
        if (d < best_d) {
            best_d = d;
            best = k;
            best_q = q;
        }
    }
    route.erase(route.begin(), route.begin() + static_cast<std::ptrdiff_t>(best + 1));
    route.insert(route.begin(), route_point(best_q));
}

// Both lists are driven with follow: to_hold while taxiing out, line_up once the runway is clear.
struct DeparturePlan {
    std::vector<RoutePoint> to_hold, line_up;
};

// From a stand to the hold line nearest the start of the take-off run that its route passes:
// the route stops with the nose 2 m short of the line; from there the aircraft lines up at the
// runway node behind it.
std::optional<DeparturePlan> plan_departure(const airports::AirportLayout& l, const airports::Stand& st,
                                            const Direction& d, float nose) {
    const airports::TaxiGraph& g = l.taxi_graph;
    if (!d.runway || st.node >= g.nodes.size()) return std::nullopt;
    std::vector<const airports::HoldLine*> holds;
    for (const airports::HoldLine& h : l.hold_lines)
        if (h.runway == *d.runway) holds.push_back(&h);
    // Lines near the start of the run come first, because entering there leaves the most runway
    // for the take-off.
    std::stable_sort(holds.begin(), holds.end(), [&](auto* a, auto* b) {
        return along_of(d, a->position.x, a->position.y) < along_of(d, b->position.x, b->position.y);
    });
    constexpr std::size_t tries = 6;  // routes looked for in one step
    for (std::size_t t = 0; t < std::min(holds.size(), tries); ++t) {
        const airports::HoldLine& h = *holds[t];
        // The runway node closest to the hold line serves as the goal of the taxi route.
        std::optional<std::uint32_t> entry;
        float entry_d = std::numeric_limits<float>::infinity();
        for (std::uint32_t n = 0; n < g.nodes.size(); ++n) {
            if (!on_runway_line(g.nodes[n], g, *d.runway)) continue;
            const float dn = airports::len(g.nodes[n].position - h.position);
            if (dn < entry_d) {
                entry_d = dn;
                entry = n;
            }
        }
        // The node test does not depend on the hold line, so if this one has no entry the others
        // have none either.
        if (!entry) break;
        const auto path = airports::taxi_path(g, st.node, *entry);
        if (!path) continue;
        const std::vector<RoutePoint> pts = node_points(g, *path);
        // Finds the first route segment that comes within 3 m of the hold line; the route is split
        // there.
        std::size_t k = 0;
        while (k + 1 < pts.size() && airports::segment_distance(h.position, local(pts[k]), local(pts[k + 1])) > 3.0f) ++k;
        if (k + 1 >= pts.size()) continue;  // this route does not pass the line
        // Up to the line, then back from it by the nose's distance and 2 m.
        std::vector<RoutePoint> to_line(pts.begin(), pts.begin() + static_cast<std::ptrdiff_t>(k + 1));
        to_line.push_back(route_point(h.position));
        DeparturePlan plan;
        // Walks backwards from the line, using up this distance segment by segment. A narrow-body
        // needs 16.4 + 2 = 18.4 m: if the last segment is 10 m long, the remaining 8.4 m come off
        // the one before. A route shorter than that ends at its first point.
        float back = nose + 2.0f;
        std::size_t end = to_line.size() - 1;
        LocalPoint stop = local(to_line[end]);
        while (end > 0) {
            const LocalPoint a = local(to_line[end - 1]);
            const float seg = airports::len(stop - a);
            if (seg >= back) {
                stop = stop + (a - stop) * (back / std::max(seg, 1e-6f));
                break;
            }
            back -= seg;
            stop = a;
            --end;
        }
        plan.to_hold.assign(to_line.begin(), to_line.begin() + static_cast<std::ptrdiff_t>(end));
        plan.to_hold.push_back(route_point(stop));
        // Starts with the points the walk back skipped, including the hold line itself, so that
        // the two lists join without a gap.
        plan.line_up.assign(to_line.begin() + static_cast<std::ptrdiff_t>(end), to_line.end());
        plan.line_up.insert(plan.line_up.end(), pts.begin() + static_cast<std::ptrdiff_t>(k + 1), pts.end());
        return plan;
    }
    return std::nullopt;
}

struct ArrivalPlan {
    std::vector<RoutePoint> route;
    std::size_t stand = 0;
};

// Off the runway at the first exit ahead, to the nearest free stand that takes the class, the
// route ending where the stand puts the reference point.
std::optional<ArrivalPlan> plan_arrival(const airports::AirportLayout& l, const Direction& d, const TrafficAircraft& a,
                                        std::span<const std::uint8_t> occupied) {
    const airports::TaxiGraph& g = l.taxi_graph;
    if (!d.runway) return std::nullopt;
    const float here = along_of(d, a);
    std::optional<std::uint32_t> exit;
    float exit_along = std::numeric_limits<float>::infinity();
    for (std::uint32_t n = 0; n < g.nodes.size(); ++n) {
        const airports::TaxiNode& node = g.nodes[n];
        if (!on_runway_line(node, g, *d.runway) || !on_taxiway(node, g)) continue;
        const float s = along_of(d, node.position.x, node.position.y);
        // An exit must be at least 30 m ahead, which leaves room to turn off; of those the nearest
        // is taken.
        if (s > here + 30.0f && s < exit_along) {
            exit_along = s;
            exit = n;
        }
    }
    if (!exit) return std::nullopt;
    const LocalPoint from = g.nodes[*exit].position;
    std::vector<std::size_t> free;
    // Stands beyond the end of occupied are skipped, which is why update grows that list first.
    for (std::size_t i = 0; i < l.stands.size() && i < occupied.size(); ++i)
        if (!occupied[i] && l.stands[i].size_class >= a.size_class && l.stands[i].node < g.nodes.size())
            free.push_back(i);
    // Sorted by straight-line distance from the exit, not by taxi distance, so that at most six
    // routes have to be searched.
    std::stable_sort(free.begin(), free.end(), [&](std::size_t x, std::size_t y) {
        return airports::len(l.stands[x].position - from) < airports::len(l.stands[y].position - from);
    });
    constexpr std::size_t tries = 6;
    const float nose = traffic_type(a.size_class).nose_to_gear;
    for (std::size_t t = 0; t < std::min(free.size(), tries); ++t) {
        const airports::Stand& st = l.stands[free[t]];
        const auto path = airports::taxi_path(g, *exit, st.node);
        if (!path) continue;
        ArrivalPlan plan{node_points(g, *path), free[t]};
        // Nodes past the parking point (a dead end's node lies under the nose) are left out.
        const LocalPoint park = st.position - st.heading * nose;
        while (plan.route.size() > 1 && dot(local(plan.route.back()) - park, st.heading) > 0) plan.route.pop_back();
        // The stand's position marks the nose, while the aircraft is tracked by its reference
        // point, so the route ends one nose length behind it: 16.4 m for a narrow-body.
        plan.route.push_back(route_point(park));
        return plan;
    }
    return std::nullopt;
}

bool departing_on_ground(const TrafficAircraft& a) {
    return a.state == PushBack || a.state == TaxiOut || a.state == Holding || a.state == LineUp;
}

}  // namespace

void update(AirfieldTraffic& field, std::span<const TrafficRunway> runways, const TrafficInput& in,
            const airports::AirportLayout* layout) {
    if (in.dt <= 0) return;
    auto active = layout ? layout_direction(*layout, in.wind_from_deg, in.wind_kt)
                         : active_direction(runways, in.wind_from_deg, in.wind_kt);
    // Without a usable runway the step ends here, before the clock, the timers or any aircraft
    // change.
    if (!active) return;
    const Direction& d = *active;
    const float dt = in.dt;
    const float density = std::clamp(in.density, 0.25f, 1.0f);
    const bool blocked = runway_blocked(d, in);
    // A working copy of the random state; it must be written back at the end, or each step would
    // repeat the same draws.
    Draws rng{field.draws};
    field.clock += dt;
    Parking& parking = field.parking;
    if (layout && parking.occupied.size() < layout->stands.size()) parking.occupied.resize(layout->stands.size(), 0);
    const auto largest = class_for_runway(d.length, true);
    const auto count = [&](std::uint8_t state) {
        return std::count_if(field.moving.begin(), field.moving.end(), [&](const TrafficAircraft& a) { return a.state == state; });
    };

    // A new arrival on the extended centre line.
    parking.spawn_timer -= dt;
    if (parking.spawn_timer <= 0) {
        // Restarts even if no arrival is added below. At density 0.5 the 90 to 240 s become 180 to
        // 480 s.
        parking.spawn_timer = (90.0 + 150.0 * rng.next()) / density;
        // The limit covers all moving aircraft, departures included: 1 at density 0.25 and 4 at
        // density 1. Only one may be on approach at a time.
        if (field.moving.size() < static_cast<std::size_t>(std::ceil(4 * density)) && count(Approach) == 0) {
            TrafficAircraft a;
            // Each class from 0 up to the largest the runway admits is equally likely.
            a.size_class = static_cast<std::uint8_t>(std::min<double>(largest, std::floor(rng.next() * (largest + 1))));
            a.body_paint = paint(rng, BODY_PAINTS.size());
            a.trim_paint = paint(rng, TRIM_PAINTS.size());
            a.state = Approach;
            a.speed = approach_speed[a.size_class];
            a.heading = d.heading;
            // Starts 8000 m before the threshold at 8000 * 0.0524 = 419.2 m, which is on the same
            // slope the Approach state follows.
            a.x = d.x0 - d.ux * approach_start;
            a.y = d.y0 - d.uy * approach_start;
            a.height = approach_start * glide;
            a.height_offset = traffic_type(a.size_class).axis_height;
            field.moving.push_back(a);
        }
    }

    // A parked aircraft whose time has come leaves its stand: over the taxi graph to a hold line
    // when the layout has a way there (two on the move at a time), else straight onto the
    // runway when it is free.
    parking.departure_timer -= dt;
    const bool ground_busy = layout && std::count_if(field.moving.begin(), field.moving.end(), departing_on_ground) >= 2;
    // While the ground is busy the timer keeps running below zero, so the next departure is tried
    // as soon as a place is free.
    if (parking.departure_timer <= 0 && !ground_busy) {
        auto ready = std::find_if(parking.parked.begin(), parking.parked.end(),
                                  [&](const ParkedAircraft& p) { return p.delay <= field.clock; });
        std::optional<DeparturePlan> plan;
        const bool plan_tried = ready != parking.parked.end() && layout && ready->stand < layout->stands.size();
        if (plan_tried)
            plan = plan_departure(*layout, layout->stands[ready->stand], d,
                                  traffic_type(ready->size_class).nose_to_gear);
        const bool by_taxi = plan.has_value();
        const bool by_runway = !plan && !blocked && count(TakeOff) == 0;
        // The pause keeps the route search from running on every step while no way out exists.
        if (!by_taxi && !by_runway && plan_tried) parking.departure_timer = 5;  // look for a route again later
        if (by_taxi || by_runway) {
            parking.departure_timer = static_cast<float>((30.0 + 90.0 * rng.next()) / density);
            if (ready != parking.parked.end()) {
                TrafficAircraft a;
                a.size_class = std::min<std::uint8_t>(ready->size_class, class_count - 1);
                a.body_paint = static_cast<std::uint8_t>(ready->variant % BODY_PAINTS.size());
                a.trim_paint = static_cast<std::uint8_t>(ready->livery % TRIM_PAINTS.size());
                a.height_offset = traffic_type(a.size_class).axis_height;
                a.stand = static_cast<std::int64_t>(ready->stand);
                if (plan) {
                    // Pushed back from the stand's reference point; the stand is free once it has gone.
                    const airports::Stand& st = layout->stands[ready->stand];
                    const LocalPoint ref = st.position - st.heading * traffic_type(a.size_class).nose_to_gear;
                    a.state = PushBack;
                    a.x = ref.x;
                    a.y = ref.y;
                    a.heading = heading_of(st.heading.x, st.heading.y);
                    a.route = std::move(plan->to_hold);
                    a.line_up = std::move(plan->line_up);
                } else {
                    a.state = TakeOff;
                    a.heading = d.heading;
                    a.x = d.x0 + d.ux * 30;
                    a.y = d.y0 + d.uy * 30;
                    if (ready->stand < parking.occupied.size()) parking.occupied[ready->stand] = 0;
                }
                // Erasing invalidates ready, so everything taken from the parked aircraft has to
                // be read before this.
                parking.parked.erase(ready);
                field.moving.push_back(a);
            }
        }
    }

    // Whether a departure at its hold line may enter the runway: nobody on it or lining up,
    // no arrival within 3 km of the threshold, and the user's aircraft not on it.
    const auto runway_clear = [&] {
        if (blocked) return false;
        // Reads the states as they are at that moment in the loop, so when one waiting aircraft
        // changes to LineUp, the next one checked in the same step already finds the runway taken.
        return std::none_of(field.moving.begin(), field.moving.end(), [&](const TrafficAircraft& o) {
            return o.state == LineUp || o.state == TakeOff || o.state == Rollout ||
                   (o.state == Approach && along_of(d, o) > -3000.0f);
        });
    };

    // Aircraft are neither added to nor removed from the moving list inside this loop, as that
    // would invalidate the reference; finished ones are only marked and removed afterwards.
    for (TrafficAircraft& a : field.moving) {
        a.timer += dt;
        const float vapp = approach_speed[std::min<std::size_t>(a.size_class, class_count - 1)];
        switch (a.state) {
            case Approach: {
                move(a, dt);
                float along = along_of(d, a);
                // Inside the last 2500 m a blocked runway turns the approach into a climb; farther
                // out the aircraft keeps descending, since the runway may clear in time.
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
                // Slows by 2 m/s every second down to taxi speed: a class 3 aircraft landing at 70
                // m/s needs 31 s and about 1200 m.
                a.speed = std::max(8.0f, a.speed - 2.0f * dt);
                move(a, dt);
                if (a.speed <= 8.0f) {
                    a.state = TaxiIn;
                    a.timer = 0;
                    if (layout)
                        if (auto plan = plan_arrival(*layout, d, a, parking.occupied)) {
                            a.route = std::move(plan->route);
                            a.bound_stand = static_cast<std::int64_t>(plan->stand);
                            // Reserved as soon as the taxi begins, so that a later arrival cannot
                            // choose the same stand.
                            parking.occupied[plan->stand] = 1;
                        }
                }
                break;
            case PushBack: {
                a.speed = -pushback_speed;
                move(a, dt);
                // Sixty percent of the length, within 10 to 40 m: a light single gets the minimum
                // of 10 m and a narrow-body about 22.6 m, which takes 15 s.
                const float push = std::clamp(0.6f * traffic_type(a.size_class).length, 10.0f, 40.0f);
                if (a.timer * pushback_speed >= push) {
                    a.state = TaxiOut;
                    a.timer = 0;
                    a.speed = 0;
                    // Must come before the first follow, which would otherwise head for the point
                    // at the stand that the push-back has just left.
                    join_route(a.route, a.x, a.y);
                    if (a.stand >= 0 && static_cast<std::size_t>(a.stand) < parking.occupied.size())
                        parking.occupied[static_cast<std::size_t>(a.stand)] = 0;
                }
                break;
            }
            case TaxiOut:
                if (follow(a, dt)) {
                    a.state = Holding;
                    a.timer = 0;
                }
                break;
            case Holding:
                a.speed = 0;
                if (runway_clear()) {
                    a.state = LineUp;
                    a.timer = 0;
                    a.route = std::move(a.line_up);
                    a.line_up.clear();
                }
                break;
            case LineUp:
                // The turn starts only when the route is used up. After that follow returns true
                // on every step, so the turn can go on over several of them.
                if (follow(a, dt) && turn_towards(a, d.heading, dt)) {
                    a.state = TakeOff;
                    a.timer = 0;
                    // Removes the remaining error of less than 1°, so that the roll runs parallel
                    // to the runway.
                    a.heading = d.heading;
                }
                break;
            case TaxiIn:
                // Without a stand it rolls straight on until the removal below takes it out after
                // 20 s.
                if (a.bound_stand < 0) move(a, dt);
                else if (follow(a, dt)) {
                    const airports::Stand& st = layout->stands[static_cast<std::size_t>(a.bound_stand)];
                    a.heading = heading_of(st.heading.x, st.heading.y);
                    ParkedAircraft p;
                    p.stand = static_cast<std::uint64_t>(a.bound_stand);
                    // Stored as a time on the field's clock, because departures compare it with
                    // that clock: the aircraft stays 600 to 1500 s from now.
                    p.delay = static_cast<float>(field.clock + 600.0 + 900.0 * rng.next());
                    p.size_class = a.size_class;
                    // The paints go back into the fields a departure reads, so the aircraft leaves
                    // later in the same colours.
                    p.variant = a.body_paint;
                    p.livery = a.trim_paint;
                    parking.parked.push_back(p);
                    a.parked = true;
                }
                break;
            case TakeOff:
                a.speed += 2.5f * dt;
                move(a, dt);
                // Lifts off at 90% of the approach speed: 63 m/s for class 3, reached after about
                // 25 s from standstill.
                if (a.speed >= vapp * 0.9f) {
                    a.state = Climb;
                    a.timer = 0;
                }
                break;
            case Climb:
                a.speed = std::min(vapp * 1.3f, a.speed + 1.0f * dt);
                // Larger classes climb faster, from 4 m/s for class 0 to 8 m/s for class 4.
                a.height += (4.0f + a.size_class) * dt;
                move(a, dt);
                a.gear = a.height < 150;
                break;
            default: break;
        }
        // Reaches 1 at 10 m/s. The absolute value makes push-back count as well, giving 0.15.
        a.movement = a.height > 0 ? 0.0f : std::clamp(std::abs(a.speed) / 10.0f, 0.0f, 1.0f);
    }
    // Gone: parked at its stand, off the runway after the landing with nowhere to taxi, away
    // from the field, or stuck on the ground for half an hour (its stand is freed).
    std::erase_if(field.moving, [&](const TrafficAircraft& a) {
        // The timer restarts at each change of state, so the half hour applies to one state,
        // waiting at a hold line included.
        const bool stuck = a.height <= 0 && a.state != Approach && a.state != Climb && a.timer > 1800;
        if (stuck && a.bound_stand >= 0 && static_cast<std::size_t>(a.bound_stand) < parking.occupied.size())
            parking.occupied[static_cast<std::size_t>(a.bound_stand)] = 0;
        return a.parked || stuck || (a.state == TaxiIn && a.bound_stand < 0 && a.timer > 20) ||
               (a.state == Climb && (a.height > 900 || std::hypot(a.x, a.y) > 15000));
    });
    // Lets the next step continue the sequence where this one stopped.
    field.draws = rng.x;
}

}  // namespace vz::traffic
