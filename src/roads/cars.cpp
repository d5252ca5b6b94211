/*
 * Starts, places and moves the street cars of the tiles, taking its choices of road, lane, kind
 * and colour from hashed seeds. spawn_cars fills a new tile's list through pick_spawn_road, and
 * step_cars then advances the lists frame by frame. Within a step a tile's cars are first sorted
 * to find the gaps between them, then moved one at a time, changing road through choose_next_road.
 * Cars that run over a tile edge are collected on the way and handed to the neighbouring tile once
 * all tiles have moved. A place along a road is measured from the road's start, whichever way the
 * car drives.
 */
#include "roads/cars.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>

#include "buildings/frame.h"
#include "roads/parked.h"

namespace vz::cars {

namespace {

// A car in the sorted order of its road: its direction, lane and place along the road packed
// above its number in the list, so that one integer comparison orders it and breaks ties by
// list order.
constexpr int car_bits = 23;
constexpr std::uint64_t car_mask = (std::uint64_t{1} << car_bits) - 1;
// The key fills its 64 bits exactly: 23 for the car's number, 32 for the place, 8 for the lane and
// 1 for the direction. Widening one field pushes the direction bit out at the top.
constexpr int lane_shift = car_bits + 32;  // direction and lane above the place
constexpr std::uint32_t salt_spawn = 0x794D70BDu, salt_position = 0xF29AC17Au, salt_direction = 0x6BE83238u,
                        salt_lane = 0xE53582F5u, salt_junction = 0x36533824u;
// The caller's own draws for a new car.
constexpr std::uint32_t salt_factor = 0x1B873593u, salt_kind = 0xCC9E2D51u, salt_colour = 0x0BD794D6u,
                        salt_rank = 0x85EBCA6Bu, salt_own = 0xC2B2AE35u;
constexpr std::size_t max_tile_cars = 520;
constexpr double moving_margin = 2600;
constexpr float look = 2.4f, turn_speed = 7.0f, crossing_share = 0.3f;

// Cars per metre of lane: class 0 has one every 42 m, and classes from 6 upwards share one every
// 800 m.
float density(std::uint8_t c) {
    static constexpr float d[6] = {1 / 42.0f, 1 / 48.0f, 1 / 55.0f, 1 / 75.0f, 1 / 110.0f, 1 / 210.0f};
    return c < 6 ? d[c] : 0.00125f;
}

F3 sub(F3 a, F3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
F3 add(F3 a, F3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
F3 scale(F3 a, float k) { return {a[0] * k, a[1] * k, a[2] * k}; }
using roads::cross3;
using roads::unit3;
float len3(F3 a) { return std::hypot(a[0], a[1], a[2]); }

// The frame step's own hashed number of a car seed (the mix of buildings::hash_unit, here where
// the loop can have it inline).
float motion_unit(std::uint32_t s) {
    // Same mix as seeded_unit with a salt of its own, so one seed can serve both this draw and a
    // junction draw. The last line folds seeded_unit's final xor and its shift by 8 into one
    // expression.
    std::uint32_t v = (s * 0x9E3779B1u) ^ 0xAFA088E1u;
    v ^= v >> 15;
    v *= 0x2C1B3C6Du;
    v ^= v >> 12;
    v *= 0x297A2D39u;
    return static_cast<float>((v >> 8) ^ (v >> 23)) * 0x1p-24f;
}

const roads::RoadRecord& road_of(std::span<const roads::RoadRecord> roads, std::uint32_t i) {
    if (i >= roads.size()) roads::programming_error("car on a road outside its network");
    return roads[i];
}


// A car that ran over a tile edge, kept aside until every tile has moved. The pose is in the frame
// of the tile it left, so that tile's centre is kept to convert it later.
struct Leaving {
    Car car;
    roads::NodeKey node;
    std::uint8_t edge;
    F3 pose;
    V3 centre;
    TileId from;
};

// Edge 1 is one column down, 2 one column up, 3 one row down, and other codes one row up.
TileId neighbour(TileId t, std::uint8_t edge) {
    const std::int64_t last = (std::int64_t{1} << t.z) - 1;
    std::int64_t x = t.x, y = t.y;
    if (edge == 1) --x;
    else if (edge == 2) ++x;
    else if (edge == 3) --y;
    else ++y;
    // Columns wrap round the globe: at zoom 14, column 0 going down becomes 16383. Rows do not
    // wrap, so at the top or bottom row the result is the tile itself.
    x &= last;
    y = std::clamp<std::int64_t>(y, 0, last);
    return {t.z, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
}
}  // namespace

float seeded_unit(std::uint32_t seed, std::uint32_t salt) {
    std::uint32_t x = (seed * 0x9E3779B1u) ^ salt;
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    x *= 0x297A2D39u;
    x ^= x >> 15;
    // 24 bits fit a float exactly, so the largest result is 1 - 2^-24 and 1 itself is never
    // reached. Callers rely on that when they scale the value to an index or a sum.
    return static_cast<float>(x >> 8) * 0x1p-24f;
}

// The number of cars the road should carry. Two lanes each way of class 0 over 840 m give 2 / 42 *
// 840 * 2 = 80.
float road_weight(const roads::RoadRecord& r) {
    return r.lanes * density(r.road_class) * r.length * (r.oneway ? 1.0f : 2.0f);
}

// Draws a road with a chance proportional to its weight by walking the list and subtracting
// weights until the draw falls inside one. Place, direction and lane use separate salts of the
// same seed.
bool pick_spawn_road(std::span<const roads::RoadRecord> roads, Car& car, std::uint32_t seed) {
    float sum = 0;
    for (const auto& r : roads) sum += road_weight(r);
    // Written as a negation so that a NaN sum is refused along with an empty or weightless
    // network.
    if (!(sum > 0)) return false;
    float left = seeded_unit(seed, salt_spawn) * sum;
    for (std::uint32_t i = 0; i < roads.size(); ++i) {
        const float w = road_weight(roads[i]);
        if (w > left) {
            const roads::RoadRecord& r = roads[i];
            car.road = i;
            car.s = seeded_unit(seed, salt_position) * r.length;
            car.forward = r.oneway || seeded_unit(seed, salt_direction) < 0.5f;
            // Floor of the draw times the lanes, held to the last lane; a record with no lanes
            // gives lane 0.
            const float lane = std::floor(std::min(255.0f, std::max(0.0f, seeded_unit(seed, salt_lane) * r.lanes)));
            car.lane = static_cast<std::uint8_t>(std::min<float>(std::max(int(r.lanes) - 1, 0), lane));
            car.speed = r.speed * car.speed_factor;
            // A leftover offset belongs to the old place and would draw the car away from its new
            // lane.
            car.offset = {};
            return true;
        }
        left -= w;
    }
    // Rounding in the subtractions can leave a remainder that no road takes; the car is then
    // untouched.
    return false;
}

namespace {
// The point at s on segment i of the record, as roads::point_along gives it.
F3 on_segment(const roads::RoadRecord& r, std::size_t i, float s) {
    // Two points at the same distance would otherwise divide by zero.
    const float span = std::max(r.dist[i + 1] - r.dist[i], 1e-4f);
    const float t = (s - r.dist[i]) / span;
    F3 out;
    for (int k = 0; k < 3; ++k) out[k] = r.points[i][k] + t * (r.points[i + 1][k] - r.points[i][k]);
    return out;
}
}  // namespace

// The heading is the chord between points 2.4 m behind and ahead, not the segment's own direction,
// so a car swings gradually through a bend. Near the road's ends these points are clamped and the
// chord shortens.
Pose car_pose(const roads::RoadNetwork& n, const Car& car, F3 up) {
    const roads::RoadRecord& r = road_of(n.roads, car.road);
    if (r.points.size() < 2 || r.points.size() != r.dist.size() || !(r.length >= 0))
        roads::programming_error("road record without a shape");
    // The segments of the car's place and of the points a look ahead and behind: one search,
    // then a step or two along the distances (as the search would find them, the last segment
    // that starts at or before the place).
    const std::size_t last = r.points.size() - 2;
    // A car may have run past the end in this step; clamping puts its pose on the end point, which
    // step_cars uses as the place where a turn begins.
    const float s = std::clamp(car.s, 0.0f, r.length);
    const auto it = std::upper_bound(r.dist.begin(), r.dist.end(), s);
    const std::size_t i = std::min(it == r.dist.begin() ? 0 : static_cast<std::size_t>(it - r.dist.begin()) - 1, last);
    const float sa = std::clamp(car.s - look, 0.0f, r.length), sb = std::clamp(car.s + look, 0.0f, r.length);
    std::size_t ia = i, ib = i;
    while (ia > 0 && r.dist[ia] > sa) --ia;
    while (ib < last && r.dist[ib + 1] <= sb) ++ib;
    const F3 p = on_segment(r, i, s), a = on_segment(r, ia, sa), b = on_segment(r, ib, sb);
    F3 fwd = unit3(sub(b, a));
    // Reversing the heading also reverses the right-hand vector below, which puts oncoming cars on
    // the other side of the centre line.
    if (!car.forward) fwd = scale(fwd, -1);
    // One-way lanes are centred on the line: three lanes of 3.5 m lie at -3.5, 0 and 3.5. On a
    // two-way road lane 0 starts at the centre line, so its middle is 1.75 m to the right.
    float off = r.oneway ? (car.lane + 0.5f - r.lanes / 2.0f) * r.lane_width : (car.lane + 0.5f) * r.lane_width;
    if (!r.oneway && n.keep_left) off = -off;
    const F3 right = unit3(cross3(fwd, up));
    return {add(p, scale(right, off)), fwd};
}

// Collects the ways a car can drive off from a junction and draws one by weight. Direction 2 in
// the result means there was none, and callers must test it before using the road.
NextRoad choose_next_road(std::span<const roads::RoadRecord> roads, std::span<const roads::JunctionEntry> entries,
                          std::uint32_t leaving, std::uint32_t seed) {
    struct Cand {
        NextRoad next;
        float w;
    };
    // A fixed array keeps this per-car call off the heap; candidates beyond 64 are ignored and do
    // not count in the sum.
    Cand cands[64];
    std::size_t n = 0;
    float sum = 0;
    auto push = [&](std::uint32_t road, float s, std::uint8_t dir, float w) {
        if (n < std::size(cands)) {
            cands[n++] = {{road, s, dir}, w};
            sum += w;
        }
    };
    for (const roads::JunctionEntry& e : entries) {
        // Skipping the road being left prevents a turn straight back onto it. A caller passing
        // no_road excludes nothing this way.
        if (e.road == leaving || e.road >= roads.size()) continue;
        const roads::RoadRecord& r = roads[e.road];
        // Classes above 5 are five times less likely: against one main road, a minor one is taken
        // with a chance of 0.2 / 1.2, about 17 %.
        const float w = r.road_class <= 5 ? 1.0f : 0.2f;
        // Kind 0 is a road that starts here and is driven forward. Kind 2 passes through and can
        // be joined both ways, and other kinds end here and are driven backward. One-way roads are
        // never offered backward.
        if (e.kind == 0) push(e.road, 0, 1, w);
        else if (e.kind == 2) {
            push(e.road, e.distance, 1, w);
            if (!r.oneway) push(e.road, e.distance, 0, w);
        } else if (!r.oneway) push(e.road, r.length, 0, w);
    }
    if (n == 0) return {};
    float left = seeded_unit(seed, salt_junction) * sum;
    for (std::size_t i = 0; i < n; ++i) {
        if (cands[i].w > left) return cands[i].next;
        left -= cands[i].w;
    }
    return {};
}

std::vector<Car> spawn_cars(const roads::RoadNetwork& n, TileId key) {
    float sum = 0;
    for (const auto& r : n.roads) sum += road_weight(r);
    // The sum is floored, so a tile whose roads add up to less than one car starts empty.
    const std::size_t count = std::min<std::size_t>(max_tile_cars, static_cast<std::size_t>(std::max(0.0f, std::floor(sum))));
    const std::uint32_t tile = buildings::raw_seed(key, 0x5EEDu);
    std::vector<Car> out;
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // The seed depends on the tile key and the car's number alone, so a tile that is loaded
        // again starts with the same cars.
        const std::uint32_t seed = i ^ tile;
        Car c;
        // Between 0.82 and 1.18 of the road's speed. It must be set before pick_spawn_road, which
        // multiplies it into the starting speed.
        c.speed_factor = 0.82f + 0.36f * seeded_unit(seed, salt_factor);
        if (!pick_spawn_road(n.roads, c, seed)) break;
        const bool major = n.roads[c.road].road_class <= 2;
        c.kind = static_cast<std::uint8_t>(roads::first_over(major ? roads::kind_sums_major : roads::kind_sums_other, seeded_unit(seed, salt_kind)));
        c.colour = roads::body_colours[roads::first_over(roads::body_colour_sums, seeded_unit(seed, salt_colour))];
        c.rank = seeded_unit(seed, salt_rank);
        c.own = seeded_unit(seed, salt_own);
        out.push_back(c);
    }
    return out;
}

void step_cars(CarTiles& tiles, V3 focus, float dt, std::uint32_t& counter) {
    // A zero, negative or NaN step changes nothing, not even the counter.
    if (!(dt > 0)) return;
    ++counter;
    const std::uint32_t frame_seed = counter * 31u;
    // Speed may fall by 7 m/s and rise by 2.6 m/s per second. The exponential makes the offset
    // fade alike at any frame rate: about 11 % is left after one second.
    const float brake = -7 * dt, accel = 2.6f * dt, decay = std::exp(-2.2f * dt);
    std::vector<Leaving> leaving;
    std::vector<std::uint32_t> start, fill;
    std::vector<std::uint64_t> keys;
    std::vector<roads::JunctionEntry> ends;
    for (auto& [key, t] : tiles) {
        if (!t.cars || t.cars->empty() || !t.network) continue;
        if (length(t.centre - focus) > t.radius + moving_margin) continue;
        // The list is taken out of the tile while it is worked on and put back at the end of the
        // loop body, so an early exit between the two would lose the tile's cars.
        std::vector<Car> cars = std::move(*t.cars);
        const roads::RoadNetwork& net = *t.network;
        const std::span<const roads::RoadRecord> roads = net.roads;
        const V3 u = normalize(t.centre);
        const F3 up{static_cast<float>(u.x), static_cast<float>(u.y), static_cast<float>(u.z)};

        // By road, direction, lane and place along the road (the place in IEEE total order),
        // ties in list order. Counted out by road, then each road's few cars put in order by
        // insertion: linear in the cars, and no comparison goes through the cars themselves.
        if (cars.size() > car_mask) roads::programming_error("more cars on a tile than the sort can number");
        // Counts go one slot up, so the running sum turns them into each road's first position.
        // Counts of 2, 0 and 1 become 0, 2, 2, 3, and road r owns the keys from start[r] to
        // start[r + 1].
        start.assign(roads.size() + 1, 0);
        for (Car& c : cars) {
            if (c.road >= roads.size()) roads::programming_error("car on a road outside its network");
            ++start[c.road + 1];
            // A car with nobody ahead keeps this value and is not held back.
            c.gap = 1e9f;
        }
        for (std::size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
        keys.resize(cars.size());
        {
            // A copy serves as the write cursors, because start is needed again to find each
            // road's range.
            fill.assign(start.begin(), start.end() - 1);
            for (std::size_t i = 0; i < cars.size(); ++i) {
                const Car& c = cars[i];
                const auto bits = std::bit_cast<std::uint32_t>(c.s);
                // Makes the float's bits sort as an unsigned integer: negatives are inverted, the
                // others get the top bit. -1 becomes 0x407FFFFF, 0 becomes 0x80000000 and 1
                // becomes 0xBF800000.
                const std::uint32_t place = bits & 0x80000000u ? ~bits : bits | 0x80000000u;
                const std::uint64_t within = (std::uint64_t{c.forward} << 40) | (std::uint64_t{c.lane} << 32) | place;
                keys[fill[c.road]++] = within << car_bits | i;
            }
        }
        for (std::size_t r = 0; r + 1 < start.size(); ++r) {
            const std::uint32_t from = start[r], to = start[r + 1];
            // Both branches give the same order, since the car's number makes every key distinct.
            if (to - from > 24) {
                std::sort(keys.begin() + from, keys.begin() + to);  // a road crowded with cars
            } else {
                for (std::uint32_t k = from + 1; k < to; ++k) {
                    const std::uint64_t v = keys[k];
                    std::uint32_t j = k;
                    for (; j > from && keys[j - 1] > v; --j) keys[j] = keys[j - 1];
                    keys[j] = v;
                }
            }
            // Each car's gap to the next in its lane: same direction and lane, the keys agree
            // above the place.
            for (std::uint32_t k = from; k + 1 < to; ++k) {
                const std::uint64_t ka = keys[k], kb = keys[k + 1];
                if ((ka >> lane_shift) != (kb >> lane_shift)) continue;
                Car &a = cars[ka & car_mask], &b = cars[kb & car_mask];
                // Free space between bumpers: two saloons at 10 and 30 m have 20 - 4.7 = 15.3 m.
                // Forward cars follow the one with the larger place and backward cars the one with
                // the smaller, so the gap goes to a or b accordingly.
                const float g = b.s - a.s - (kind_length[a.kind & 7] + kind_length[b.kind & 7]) / 2;
                (a.forward ? a : b).gap = g;
            }
        }

        // Puts the car on its new road but keeps it drawn where it was: the offset becomes the old
        // drawn point minus the new lane position. The old pose must therefore be computed before
        // the call.
        auto take = [&](Car& c, const NextRoad& next, F3 old_pose) {
            c.road = next.road;
            c.s = next.s;
            c.forward = next.direction;
            c.lane = static_cast<std::uint8_t>(std::min<int>(c.lane, std::max(int(roads[next.road].lanes) - 1, 0)));
            c.speed = std::min(c.speed, turn_speed);
            const F3 p = car_pose(net, c, up).position;
            c.offset = sub(add(old_pose, c.offset), p);
        };
        // The index advances inside the body, because a car that leaves is replaced by the last
        // one, which must still be moved.
        for (std::size_t i = 0; i < cars.size();) {
            Car& c = cars[i];
            const roads::RoadRecord& r = road_of(roads, c.road);
            const float remaining = c.forward ? r.length - c.s : c.s;
            float desired = r.speed * c.speed_factor;
            // On classes from 2 upwards the limit falls from 14.4 m/s at 22 m before the end to
            // 4.5 m/s at the end.
            if (remaining < 22 && r.road_class >= 2) desired = std::min(desired, 0.45f * remaining + 4.5f);
            // A gap of 12.5 m allows 9 m/s, and 2.5 m or less, overlap included, asks for a stop.
            // The gaps were measured before any car moved.
            desired = std::min(desired, 0.9f * std::max(c.gap - 2.5f, 0.0f));
            c.speed = std::max(c.speed + std::clamp(desired - c.speed, brake, accel), 0.0f);
            const float old = c.s;
            c.s += (c.forward ? 1.0f : -1.0f) * c.speed * dt;
            c.offset = scale(c.offset, decay);
            const std::uint32_t seed = static_cast<std::uint32_t>(i) * 7919u + frame_seed;
            if (c.s > 0 && c.s < r.length) {
                // About three steps in ten look for a side road among the nodes just passed;
                // otherwise the car drives straight on.
                if (!r.through_nodes.empty() && motion_unit(seed) < crossing_share) {
                    // The searched stretch excludes lo and includes hi, so a node lying exactly
                    // where one step ended is not tested again by the next step in the same
                    // direction.
                    const float lo = std::min(old, c.s), hi = std::max(old, c.s);
                    // The nodes lie in order along the road: from the first beyond lo.
                    const auto first = std::upper_bound(r.through_nodes.begin(), r.through_nodes.end(), lo,
                                                        [](float v, const auto& t) { return v < t.first; });
                    for (auto t = first; t != r.through_nodes.end() && t->first <= hi; ++t) {
                        const roads::NodeKey node = t->second;
                        auto it = net.junctions.find(node);
                        if (it == net.junctions.end()) continue;
                        // Passing roads are left out, so a turn in mid-road goes only onto roads
                        // that begin or end at the node.
                        ends.clear();
                        for (const auto& e : it->second)
                            if (e.kind != 2) ends.push_back(e);
                        const NextRoad next = choose_next_road(roads, ends, c.road, seed);
                        if (next.direction == 2) continue;
                        take(c, next, car_pose(net, c, up).position);
                        break;
                    }
                }
                ++i;
                continue;
            }
            const bool at_end = c.s >= r.length;
            // Taken before the road changes, as both a turn and a tile change start from this
            // point.
            const F3 pose = car_pose(net, c, up).position;
            const roads::NodeKey node = at_end ? r.end_node : r.start_node;
            NextRoad next;
            if (auto it = net.junctions.find(node); it != net.junctions.end())
                next = choose_next_road(roads, it->second, c.road, seed);
            if (next.direction != 2) {
                take(c, next, pose);
            } else if (const std::uint8_t edge = at_end ? r.end_edge : r.start_edge; edge != 0) {
                // The copy must be stored before the slot is overwritten by the last car.
                leaving.push_back({c, node, edge, pose, t.centre, key});
                c = cars.back();
                cars.pop_back();
                continue;
            } else if (r.oneway) {
                // A one-way road cannot be driven back, so the car starts again on a random road
                // of the tile.
                pick_spawn_road(roads, c, seed);
            } else {
                c.forward = !c.forward;
                c.s = std::clamp(c.s, 0.0f, r.length);
                c.speed = 0;
            }
            ++i;
        }
        *t.cars = std::move(cars);
    }

    for (Leaving& l : leaving) {
        auto it = tiles.find(neighbour(l.from, l.edge));
        // Where the neighbour is not present with a network and a list, the car disappears.
        if (it == tiles.end() || !it->second.network || !it->second.cars) continue;
        CarTile& n = it->second;
        const V3 u = normalize(n.centre);
        const F3 up{static_cast<float>(u.x), static_cast<float>(u.y), static_cast<float>(u.z)};
        Car c = l.car;
        bool placed = false;
        const std::uint64_t hi = l.node >> 32, lo = l.node & 0xFFFFFFFFu;
        // The two tiles may round a shared edge point differently, so keys one step away in either
        // half are tried as well, and the first with a usable road wins.
        for (int dl = -1; dl <= 1 && !placed; ++dl)
            for (int dh = -1; dh <= 1 && !placed; ++dh) {
                const roads::NodeKey k = ((hi + dh) << 32) | ((lo + dl) & 0xFFFFFFFFu);
                auto j = n.network->junctions.find(k);
                if (j == n.network->junctions.end()) continue;
                const auto seed = static_cast<std::uint32_t>(static_cast<std::uint32_t>(c.own * 1000000.0f) ^ k);
                const NextRoad next = choose_next_road(n.network->roads, j->second, no_road, seed);
                if (next.direction == 2) continue;
                c.road = next.road;
                c.s = next.s;
                c.forward = next.direction;
                c.lane = static_cast<std::uint8_t>(std::min<int>(c.lane, std::max(int(n.network->roads[next.road].lanes) - 1, 0)));
                // Converts the old pose to the neighbour's frame. The centres are subtracted
                // before narrowing to float, since they are large and lie close together.
                const V3 shift = l.centre - n.centre;
                const F3 p = car_pose(*n.network, c, up).position;
                F3 off = sub(add(add(l.pose, c.offset), F3{float(shift.x), float(shift.y), float(shift.z)}), p);
                // Beyond 12 m the car would visibly slide across the ground, so it appears on its
                // lane at once.
                c.offset = len3(off) > 12 ? F3{} : off;
                placed = true;
            }
        if (!placed) placed = pick_spawn_road(n.network->roads, c, static_cast<std::uint32_t>(l.node ^ counter));
        // The neighbour has already had its turn, so the car first moves there in the next step.
        if (placed) n.cars->push_back(c);
    }
}

}  // namespace vz::cars
