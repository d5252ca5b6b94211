#include "roads/car_models.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "roads/network.h"

namespace vz::cars {

namespace {
using airmodels::F3;

constexpr Rgbm body{1, 1, 1, 0}, headlight{0.9f, 0.9f, 0.82f, 0.25f}, glass{0.02f, 0.03f, 0.04f, 0.5f},
    tail_light{0.45f, 0.01f, 0.01f, 0.75f}, trim{0.025f, 0.025f, 0.028f, 1}, tyre{0.012f, 0.012f, 0.013f, 1},
    wheel_face{0.33f, 0.34f, 0.35f, 1}, box_body{0.62f, 0.62f, 0.6f, 1};

struct VehicleKind {
    float length, half_width, height, bottom, belt, hood, tail, hood_end, roof_start, roof_end, tail_start, wheel, inset,
        side_glass_end;
    std::array<float, 3> axles;
    int axle_count;
    bool pickup, bus, truck;
};
constexpr VehicleKind kinds[8] = {
    {4.7f, 0.91f, 1.43f, 0.2f, 0.92f, 0.86f, 0.95f, 0.3f, 0.41f, 0.68f, 0.82f, 0.33f, 0.2f, 2, {0.185f, 0.8f}, 2, false, false, false},
    {4.0f, 0.88f, 1.47f, 0.2f, 0.94f, 0.88f, 1.0f, 0.26f, 0.38f, 0.8f, 0.96f, 0.33f, 0.2f, 2, {0.2f, 0.82f}, 2, false, false, false},
    {4.7f, 0.96f, 1.74f, 0.27f, 1.08f, 1.02f, 1.14f, 0.27f, 0.37f, 0.9f, 0.985f, 0.38f, 0.16f, 2, {0.185f, 0.8f}, 2, false, false, false},
    {5.4f, 0.98f, 1.8f, 0.3f, 1.12f, 1.08f, 1.16f, 0.27f, 0.35f, 0.55f, 0.6f, 0.4f, 0.14f, 2, {0.17f, 0.78f}, 2, true, false, false},
    {5.2f, 0.98f, 2.0f, 0.24f, 1.12f, 1.05f, 1.96f, 0.1f, 0.2f, 0.98f, 0.99f, 0.36f, 0.1f, 0.4f, {0.17f, 0.78f}, 2, false, false, false},
    {4.4f, 0.96f, 1.2f, 0.13f, 0.8f, 0.72f, 0.92f, 0.36f, 0.48f, 0.62f, 0.9f, 0.34f, 0.26f, 2, {0.19f, 0.8f}, 2, false, false, false},
    {11.5f, 1.26f, 3.1f, 0.34f, 1.5f, 1.5f, 3.05f, 0.006f, 0.02f, 0.985f, 0.995f, 0.5f, 0.06f, 2, {0.16f, 0.74f, 0.8f}, 3, false, true, false},
    {7.6f, 1.12f, 2.5f, 0.4f, 1.5f, 1.42f, 1.05f, 0.05f, 0.1f, 0.25f, 0.27f, 0.46f, 0.08f, 2, {0.12f, 0.75f, 0.82f}, 3, false, false, true},
};

struct Knot {
    float u, v;
};
float piecewise(std::span<const Knot> k, float u) {
    if (u <= k[0].u) return k[0].v;
    for (std::size_t i = 0; i + 1 < k.size(); ++i)
        if (u <= k[i + 1].u) {
            const float span = k[i + 1].u - k[i].u;
            return span > 0 ? k[i].v + (k[i + 1].v - k[i].v) * (u - k[i].u) / span : k[i + 1].v;
        }
    return k.back().v;
}

F3 sub(F3 a, F3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
F3 cross(F3 a, F3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
float dot(F3 a, F3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

F3 newell(std::span<const F3> c) {
    F3 n{0, 0, 0};
    for (std::size_t i = 1; i + 1 < c.size(); ++i) {
        const F3 x = cross(sub(c[i], c[0]), sub(c[i + 1], c[0]));
        n = {n[0] + x[0], n[1] + x[1], n[2] + x[2]};
    }
    return n;
}

// A face whose normal points away from `inside`.
void add_outward(airmodels::ModelMesh& m, std::vector<F3> c, F3 inside, Rgbm colour) {
    F3 mid{0, 0, 0};
    for (const F3& p : c) mid = {mid[0] + p[0] / c.size(), mid[1] + p[1] / c.size(), mid[2] + p[2] / c.size()};
    if (dot(newell(c), sub(mid, inside)) < 0) std::reverse(c.begin(), c.end());
    add_face(m, c, colour);
}

void build_body(airmodels::ModelMesh& m, const VehicleKind& k) {
    const float L = k.length, W = k.half_width;
    std::vector<float> st = {0, 0.035f, 0.12f, k.hood_end, k.roof_start, k.roof_end, k.tail_start, 0.9f, 0.97f, 1};
    std::sort(st.begin(), st.end());
    // Stations closer than 8 mm of the length are one; the last one always stays at 1, so that a
    // body whose tail starts just before its end still reaches it.
    std::vector<float> stations;
    for (float s : st) {
        if (stations.empty() || s - stations.back() >= 0.008f) stations.push_back(s);
        else if (s == 1.0f && stations.size() > 1) stations.back() = s;
    }
    const Knot widths[] = {{0, 0.8f * W}, {0.035f, 0.94f * W}, {0.12f, W}, {0.9f, W}, {0.97f, 0.96f * W}, {1, 0.84f * W}};
    const Knot tops[] = {{0, k.hood - 0.14f},          {0.04f, k.hood - 0.03f},   {k.hood_end, k.hood + 0.04f},
                         {k.roof_start, k.height},     {k.roof_end, k.height - 0.02f}, {k.tail_start, k.tail},
                         {std::max(k.tail_start, 0.97f), k.tail - 0.03f}, {1, k.tail - 0.1f}};
    auto ring = [&](float u) {
        const float w = piecewise(widths, u), top = piecewise(tops, u);
        const float e = (u < 0.02f || u > 0.98f) ? 0.1f : 0.0f;
        const bool glasshouse = u > k.hood_end && u < k.tail_start;
        const float z = (u - 0.5f) * L;
        const std::array<std::pair<float, float>, 5> side = {
            std::pair{0.84f * w, k.bottom + e},
            {w, k.bottom + 0.15f + e},
            {w, std::min(k.belt + 0.06f * (u - 0.5f), top - 0.05f)},
            glasshouse ? std::pair{w - k.inset, top - 0.05f} : std::pair{0.9f * w, top - 0.01f},
            glasshouse ? std::pair{0.62f * (w - k.inset), top} : std::pair{0.45f * w, top + 0.015f}};
        std::array<F3, 10> r;
        for (int i = 0; i < 5; ++i) {
            r[i] = {side[i].first, side[i].second, z};
            r[9 - i] = {-side[i].first, side[i].second, z};
        }
        return r;
    };
    std::vector<std::array<F3, 10>> rings;
    for (float u : stations) rings.push_back(ring(u));
    for (std::size_t s = 0; s + 1 < rings.size(); ++s) {
        const float mid = 0.5f * (stations[s] + stations[s + 1]);
        const bool side_glass = k.hood_end < mid && mid < k.tail_start && mid < k.side_glass_end;
        const bool top_glass = (k.hood_end < mid && mid < k.roof_start) || (k.roof_end < mid && mid < k.tail_start);
        for (int j = 0; j < 10; ++j) {
            const int j2 = (j + 1) % 10;
            Rgbm c = body;
            if (j == 0 || j == 8 || j == 9) c = trim;
            else if (j == 2 || j == 6) c = side_glass ? glass : body;
            else if (j >= 3 && j <= 5) c = top_glass ? glass : body;
            const auto& a = rings[s];
            const auto& b = rings[s + 1];
            const F3 inside{0, 0.5f * (k.bottom + k.height), 0.5f * (a[0][2] + b[0][2])};
            add_outward(m, {a[j], a[j2], b[j2], b[j]}, inside, c);
        }
    }
    const F3 centre{0, 0.5f * (k.bottom + k.height), 0};
    add_outward(m, std::vector<F3>(rings.front().begin(), rings.front().end()), centre, body);
    add_outward(m, std::vector<F3>(rings.back().begin(), rings.back().end()), centre, body);

    // Lamps and a black trim band on each end, just proud of the end faces.
    for (int end = 0; end < 2; ++end) {
        const float u = end == 0 ? 0.0f : 1.0f;
        const float w = piecewise(widths, u), top = piecewise(tops, u);
        const float z = end == 0 ? -L / 2 - 0.012f : L / 2 + 0.012f;
        const float y0 = top - 0.3f, y1 = top - 0.12f;
        const float a = end == 0 ? 0.42f : 0.5f, b = end == 0 ? 0.86f : 0.9f;
        const F3 in{0, y0, 0};
        for (float sgn : {1.0f, -1.0f})
            add_outward(m, {{sgn * a * w, y0, z}, {sgn * b * w, y0, z}, {sgn * b * w, y1, z}, {sgn * a * w, y1, z}}, in,
                        end == 0 ? headlight : tail_light);
        const float t0 = k.bottom + 0.12f, t1 = k.bottom + 0.3f;
        add_outward(m, {{-0.8f * w, t0, z}, {0.8f * w, t0, z}, {0.8f * w, t1, z}, {-0.8f * w, t1, z}}, in, trim);
    }
}

void build_wheels(airmodels::ModelMesh& m, const VehicleKind& k) {
    constexpr int segs = 12;
    const float r = k.wheel, W = k.half_width;
    for (int i = 0; i < k.axle_count; ++i) {
        const float z = (k.axles[i] - 0.5f) * k.length;
        for (float sgn : {1.0f, -1.0f}) {
            const float xo = sgn * (W + 0.012f), xi = sgn * (W - 0.2f);
            auto at = [&](float x, float rad, int j) {
                const float a = 2 * 3.14159265f * j / segs;
                return F3{x, r + rad * std::cos(a), z + rad * std::sin(a)};
            };
            const F3 hub{0, r, z};
            // The wheel arch: a dark half ring over the tyre.
            for (int j = 0; j < segs / 2; ++j) {
                const int a = j - segs / 4 + segs;
                add_outward(m, {at(sgn * (W + 0.004f), 1.24f * r, a), at(sgn * (W + 0.004f), 1.24f * r, a + 1), at(sgn * (W + 0.004f), r, a + 1),
                                at(sgn * (W + 0.004f), r, a)},
                            {0, r, z}, trim);
            }
            for (int j = 0; j < segs; ++j) {
                add_outward(m, {at(xi, r, j), at(xo, r, j), at(xo, r, j + 1), at(xi, r, j + 1)}, hub, tyre);
                add_outward(m, {F3{xo, r, z}, at(xo, 0.66f * r, j), at(xo, 0.66f * r, j + 1)}, {0, r, z}, wheel_face);
            }
        }
    }
}
}  // namespace

void add_face(airmodels::ModelMesh& m, std::span<const F3> c, Rgbm colour) {
    if (c.size() < 3 || c.size() > 10) roads::programming_error("a face needs 3 to 10 corners");
    F3 n = newell(c);
    const float l = std::sqrt(dot(n, n));
    n = l > 0 && std::isfinite(l) ? F3{n[0] / l, n[1] / l, n[2] / l} : F3{0, 0, 0};
    const auto b = static_cast<std::uint32_t>(m.vertices.size());
    for (const F3& p : c) m.vertices.push_back({p, n, colour});
    for (std::uint32_t i = 1; i + 1 < c.size(); ++i) m.indices.insert(m.indices.end(), {b, b + i, b + i + 1});
}

void add_box(airmodels::ModelMesh& m, F3 a, F3 b, Rgbm colour) {
    const F3 lo{std::min(a[0], b[0]), std::min(a[1], b[1]), std::min(a[2], b[2])};
    const F3 hi{std::max(a[0], b[0]), std::max(a[1], b[1]), std::max(a[2], b[2])};
    auto p = [&](int x, int y, int z) { return F3{x ? hi[0] : lo[0], y ? hi[1] : lo[1], z ? hi[2] : lo[2]}; };
    const F3 faces[6][4] = {{p(1, 0, 0), p(1, 1, 0), p(1, 1, 1), p(1, 0, 1)}, {p(0, 0, 0), p(0, 0, 1), p(0, 1, 1), p(0, 1, 0)},
                            {p(0, 1, 0), p(0, 1, 1), p(1, 1, 1), p(1, 1, 0)}, {p(0, 0, 0), p(1, 0, 0), p(1, 0, 1), p(0, 0, 1)},
                            {p(0, 0, 1), p(1, 0, 1), p(1, 1, 1), p(0, 1, 1)}, {p(0, 0, 0), p(0, 1, 0), p(1, 1, 0), p(1, 0, 0)}};
    for (const auto& f : faces) add_face(m, f, colour);
}

void smooth_normals(std::vector<airmodels::SceneVertex>& v, float threshold) {
    struct Key {
        long x, y, z;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept {
            return std::hash<long>()(k.x * 73856093L ^ k.y * 19349663L ^ k.z * 83492791L);
        }
    };
    std::unordered_map<Key, std::vector<std::uint32_t>, KeyHash> groups;
    for (std::uint32_t i = 0; i < v.size(); ++i) {
        const auto& p = v[i].pos;
        groups[{std::lround(p[0] * 500), std::lround(p[1] * 500), std::lround(p[2] * 500)}].push_back(i);
    }
    std::vector<F3> out(v.size());
    for (const auto& [key, members] : groups)
        for (std::uint32_t i : members) {
            F3 s{0, 0, 0};
            for (std::uint32_t j : members)
                if (dot(v[i].normal, v[j].normal) > threshold && std::abs(v[i].colour[3] - v[j].colour[3]) < 0.1f)
                    s = {s[0] + v[j].normal[0], s[1] + v[j].normal[1], s[2] + v[j].normal[2]};
            const float l = std::sqrt(dot(s, s));
            out[i] = l > 0 ? F3{s[0] / l, s[1] / l, s[2] / l} : F3{0, 0, 0};
        }
    for (std::size_t i = 0; i < v.size(); ++i) v[i].normal = out[i];
}

std::vector<airmodels::ModelMesh> build_car_models() {
    std::vector<airmodels::ModelMesh> out;
    for (const VehicleKind& k : kinds) {
        airmodels::ModelMesh m;
        build_body(m, k);
        build_wheels(m, k);
        const float W = k.half_width, L = k.length;
        if (!k.bus) {
            const float z = (k.hood_end - 0.5f) * L + 0.12f, y = k.belt + 0.06f;
            for (float sgn : {1.0f, -1.0f}) add_box(m, {sgn * (W + 0.01f), y, z}, {sgn * (W + 0.14f), y + 0.12f, z + 0.1f}, trim);
        }
        if (k.pickup)  // the open load bed: a dark floor inside the rear body
            add_box(m, {-0.86f * W, k.tail - 0.02f, (k.tail_start - 0.5f) * L + 0.05f}, {0.86f * W, k.tail + 0.005f, 0.46f * L}, trim);
        if (k.bus)  // the destination display over the windscreen
            add_box(m, {-0.7f * W, k.height - 0.32f, -L / 2 - 0.02f}, {0.7f * W, k.height - 0.1f, -L / 2 + 0.02f}, trim);
        if (k.truck)
            add_box(m, {-(W + 0.05f), k.tail - 0.05f, (k.tail_start + 0.015f - 0.5f) * L}, {W + 0.05f, k.tail + 2.1f, 0.495f * L},
                    box_body);
        smooth_normals(m.vertices, 0.82f);
        out.push_back(std::move(m));
    }
    return out;
}

}  // namespace vz::cars
