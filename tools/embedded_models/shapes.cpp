#include <algorithm>
#include <cmath>
#include <vector>

#include "airframe/detail.h"
#include "airframe/mesh_ops.h"
#include "airframe/primitives.h"
#include "model_gen.h"

namespace vz::modelgen {

using namespace airframe;

namespace {
constexpr float pi = 3.14159265f;

float signed_pow(float v, float p) { return std::copysign(std::pow(std::fabs(v), p), v); }
}  // namespace

Finish paint(Vec3 colour, float pattern) { return Finish{0, pattern, colour, 0}; }

Vec2 outline_point(const Section& s, float theta) {
    float e = std::max(s.exponent, 0.5f);
    float sx = std::sin(theta), cy = std::cos(theta);
    if (s.top_flat > 0 && cy > 0 && s.half_width > s.top_flat) {
        float x = s.half_width * sx;
        float over = std::max(std::fabs(x) - s.top_flat, 0.0f) / (s.half_width - s.top_flat);
        float te = std::max(s.top_exponent, 0.5f);
        float k = std::pow(std::max(1.0f - std::pow(std::min(over, 1.0f), te), 0.0f), 1.0f / te);
        return {x, s.middle + (s.top - s.middle) * k};
    }
    float x = s.half_width * signed_pow(sx, 2.0f / e);
    float k = std::pow(std::fabs(cy), 2.0f / e);
    float y = cy >= 0 ? s.middle + (s.top - s.middle) * k : s.middle - (s.middle - s.bottom) * k;
    return {x, y};
}

void body_loft(PartMesh& mesh, const Finish& f, const SectionFn& section, float z0, float z1, int rows, int around) {
    std::vector<std::vector<LoftPoint>> grid;
    for (int i = 0; i <= rows; ++i) {
        float z = z0 + (z1 - z0) * static_cast<float>(i) / static_cast<float>(rows);
        Section s = section(z);
        auto& row = grid.emplace_back();
        for (int j = 0; j <= around; ++j) {
            // From the top round the right side: the loft's winding then faces outward.
            float theta = 2.0f * pi * static_cast<float>(j) / static_cast<float>(around);
            Vec2 p = outline_point(s, theta);
            row.push_back({{theta, z}, {p.x, p.y, z}, 0});
        }
    }
    loft(mesh, f, grid, true, false);
}

void body_cap(PartMesh& mesh, const Finish& f, const SectionFn& section, float z, int around, bool aft) {
    Section s = section(z);
    std::vector<Vec3> rim;
    for (int j = 0; j < around; ++j) {
        // The fan winds its rim in order; walk the rim the way that faces the cap outward.
        float t = 2.0f * pi * static_cast<float>(aft ? around - j : j) / static_cast<float>(around);
        Vec2 p = outline_point(s, t);
        rim.push_back({p.x, p.y, z});
    }
    fan(mesh, f, {0, s.middle, z}, rim, {0, 0, aft ? 1.0f : -1.0f});
}

float table_at(std::span<const Vec2> rows, float z) {
    if (z <= rows.front().x) return rows.front().y;
    if (z >= rows.back().x) return rows.back().y;
    std::size_t i = 0;
    while (rows[i + 1].x < z) ++i;
    float t = (z - rows[i].x) / (rows[i + 1].x - rows[i].x);
    return rows[i].y + (rows[i + 1].y - rows[i].y) * t;
}

void wing_part(PartMesh& mesh, const Wing& wing, const Finish& f, float s0, float s1, int steps, const ChordFn& lead,
               const ChordFn& trail, bool nose, bool cap0, bool cap1) {
    wing_skin(wing, mesh, f, s0, s1, static_cast<std::uint32_t>(steps), lead, trail, 10, nose);
    // The section caps face along the span: out of the root end and out of the tip end.
    Vec3 span = wing.station(s1).leading_edge - wing.station(s0).leading_edge;
    for (int end = 0; end < 2; ++end) {
        if (!(end == 0 ? cap0 : cap1)) continue;
        float s = end == 0 ? s0 : s1;
        PartMesh cap;
        wing_section_cap(wing, cap, f, s, lead(s), trail(s), nose, false);
        Vec3 out = end == 0 ? -span : span;
        if (!cap.vertices.empty() && dot(cap.vertices[0].nrm, out) < 0)
            for (ModelVertex& v : cap.vertices) v.nrm = -v.nrm;
        append_mesh(mesh, cap);
    }
}

Piece surface(std::string name, const Wing& wing, const Finish& f, float s0, float s1, const ChordFn& lead,
              const ChordFn& trail, const ChordFn& hinge, bool nose, int steps) {
    Piece p{std::move(name), {}, {}, {1, 0, 0}, 0};
    wing_part(p.mesh, wing, f, s0, s1, steps, lead, trail, nose, true, true);
    // The hinge on the chord line itself (no camber, no thickness).
    auto chord_point = [&](float s) {
        WingStation w = wing.station(s);
        return w.leading_edge + w.chord_dir * (hinge(s) * w.chord);
    };
    Vec3 a = chord_point(s0), b = chord_point(s1);
    p.pivot = a;
    p.axis = normalized(b - a);
    return p;
}

Wing wing_from(aircraft::WingStationFn fn, float thickness, float camber) {
    return Wing{[fn](float s) { return to_wing_station(fn(s)); }, thickness, camber};
}

Piece door(std::string name, const Finish& f, Vec3 a, Vec3 b, Vec3 hang, Vec3 axis, float travel) {
    Piece p{std::move(name), {}, a, normalized(axis), travel};
    panel(p.mesh, f, a, b, b + hang, a + hang, 0.02f);
    return p;
}

StationFn planform(Vec3 root_le, float root_chord, Vec3 tip_le, float tip_chord, float span, Vec3 up) {
    return [=](float s) {
        float t = std::clamp(s / span, 0.0f, 1.0f);
        WingStation w;
        w.leading_edge = root_le + (tip_le - root_le) * t;
        w.chord = root_chord + (tip_chord - root_chord) * t;
        w.chord_dir = {0, 0, 1};
        w.up = normalized(up);
        w.thickness_scale = 1;
        return w;
    };
}

void add_pair(ModelFile& m, Piece right, bool upright_hinge) {
    Piece left = left_of(right, upright_hinge);
    m.pieces.push_back(std::move(left));
    m.pieces.push_back(std::move(right));
}

Piece& add_static(ModelFile& m, std::string name, const std::function<void(PartMesh&)>& build) {
    Piece p{std::move(name), {}, {}, {1, 0, 0}, 0};
    build(p.mesh);
    m.pieces.push_back(std::move(p));
    return m.pieces.back();
}

Piece left_of(const Piece& right, bool upright_hinge) {
    Piece p;
    p.name = right.name;
    if (p.name.starts_with("right ")) {
        p.name = "left " + p.name.substr(6);
    } else if (std::size_t at = p.name.find(" right "); at != std::string::npos) {
        p.name = p.name.substr(0, at) + " left " + p.name.substr(at + 7);
    }
    p.mesh = mirror_x(right.mesh);
    p.pivot = mirror_point(right.pivot);
    p.axis = upright_hinge ? Vec3{-right.axis.x, right.axis.y, right.axis.z} : mirror_axis(right.axis);
    if (right.travel == 0 && right.axis == Vec3{1, 0, 0} && right.pivot == Vec3{}) p.axis = {1, 0, 0};
    p.travel = right.travel;
    return p;
}

void panel(PartMesh& mesh, const Finish& f, Vec3 a, Vec3 b, Vec3 c, Vec3 d, float thickness) {
    Vec3 n = normal_rule(cross(b - a, c - a)) * (thickness * 0.5f);
    quad(mesh, f, a + n, b + n, c + n, d + n);
    quad(mesh, f, d - n, c - n, b - n, a - n);
}

void round_along_z(PartMesh& mesh, const Finish& f, Vec3 origin, std::span<const Vec2> profile, int segments) {
    // The lathe reads (radius, distance along the axis).
    lathe(mesh, f, origin, {0, 0, 1}, profile, static_cast<std::uint32_t>(segments), true);
}

void round_nozzle(PartMesh& mesh, Vec3 origin, std::span<const Vec2> outer, float depth, int segments) {
    round_along_z(mesh, NOZZLE, origin, outer, segments);
    const Vec2 lip = outer.back();
    const float bottom = std::max(lip.y - depth, 0.0f);
    const Vec2 wall[] = {lip, {lip.x, bottom}};
    round_along_z(mesh, NOZZLE_INSIDE, origin, wall, segments);
    const Vec2 holder[] = {{lip.x, bottom}, {0.35f * lip.x, bottom + 0.04f}, {0, bottom + 0.12f}};
    round_along_z(mesh, FLAME_HOLDER, origin, holder, segments);
}

void engine_bell(PartMesh& mesh, Vec3 origin, std::span<const Vec2> profile, int segments) {
    round_along_z(mesh, NOZZLE, origin, profile, segments);
    std::vector<Vec2> inner(profile.begin(), profile.end());
    for (Vec2& p : inner) p.x *= 0.96f;
    round_along_z(mesh, NOZZLE_INSIDE, origin, inner, segments);
    const Vec2 plate[] = {{inner.front().x, inner.front().y + 0.02f}, {0, inner.front().y + 0.02f}};
    round_along_z(mesh, FLAME_HOLDER, origin, plate, segments);
}

namespace {

// The plume material, its layer as detail.
Finish flame_layer(int layer) { return Finish{17, 0, {1.0f, 0.55f, 0.22f}, static_cast<float>(layer)}; }

// A lathe about the z axis through `centre`, its radii scaled by `across` in x and y and its
// lengths by `along`; the normals follow the stretch.
void stretched_lathe(PartMesh& mesh, const Finish& f, Vec3 centre, std::span<const Vec2> profile, int segments,
                     Vec2 across, float along) {
    const std::size_t first = mesh.vertices.size();
    lathe(mesh, f, {0, 0, 0}, {0, 0, 1}, profile, static_cast<std::uint32_t>(segments), true);
    for (std::size_t i = first; i < mesh.vertices.size(); ++i) {
        ModelVertex& v = mesh.vertices[i];
        v.pos = {centre.x + v.pos.x * across.x, centre.y + v.pos.y * across.y, centre.z + v.pos.z * along};
        Vec3 n{v.nrm.x / across.x, v.nrm.y / across.y, v.nrm.z / along};
        const float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        v.nrm = l > 0 ? n * (1.0f / l) : Vec3{0, 0, 1};
    }
}

// Discs across the jet from `from` to `to` (in the plume's own lengths) every `step`, each of
// the radius `radius_at` gives there.
template <typename Radius>
void plume_discs(PartMesh& mesh, Vec3 centre, Vec2 across, float along, float from, float to, float step,
                 int segments, Radius radius_at) {
    for (float z = from; z <= to; z += step) {
        const float r = radius_at(z);
        const Vec2 disc[] = {{r, z}, {0, z}};
        stretched_lathe(mesh, flame_layer(3), centre, disc, segments, across, along);
    }
}

}  // namespace

void jet_plume(PartMesh& mesh, const JetPlume& p) {
    // The carrier fighter's plume: a haze reaching 12 m aft, the sheath 7 m, the core under 5 m.
    const Vec2 haze[] = {{0.30f, -0.05f}, {0.42f, 1.5f}, {0.62f, 4.5f}, {0.85f, 8.0f}, {0.95f, 11.0f}, {0, 12.5f}};
    const Vec2 sheath[] = {{0.30f, -0.05f}, {0.34f, 1.2f}, {0.31f, 3.5f}, {0.20f, 5.8f}, {0, 7.2f}};
    const Vec2 core[] = {{0.20f, 0}, {0.21f, 1.0f}, {0.15f, 3.0f}, {0, 4.8f}};
    stretched_lathe(mesh, flame_layer(0), p.exit, haze, 16, p.width, p.length);
    stretched_lathe(mesh, flame_layer(1), p.exit, sheath, 16, p.width, p.length);
    stretched_lathe(mesh, flame_layer(2), p.exit, core, 12, p.width, p.length);
    // As wide as the shader's discs glow: 0.36 m at the exit, a quarter of that 5.6 m aft.
    plume_discs(mesh, p.exit, p.width, p.length, 0.1f, 5.6f, 0.22f, 12,
                [](float z) { return std::max(0.36f * (1 - 0.75f * z / 5.6f), 0.05f); });
}

void rocket_plume(PartMesh& mesh, Vec3 exit, float radius, float flame) {
    const float R = radius, L = flame;
    const Vec2 haze[] = {{R, -0.5f}, {1.35f * R, 0.2f * L}, {1.5f * R, 0.7f * L}, {1.2f * R, 1.2f * L}, {0, 1.35f * L}};
    const Vec2 sheath[] = {{0.95f * R, 0}, {1.2f * R, 0.15f * L}, {R, 0.6f * L}, {0.5f * R, 0.9f * L}, {0, L}};
    const Vec2 core[] = {{0.8f * R, 0}, {0.85f * R, 0.1f * L}, {0.5f * R, 0.4f * L}, {0, 0.62f * L}};
    stretched_lathe(mesh, flame_layer(0), exit, haze, 32, {1, 1}, 1);
    stretched_lathe(mesh, flame_layer(1), exit, sheath, 32, {1, 1}, 1);
    stretched_lathe(mesh, flame_layer(2), exit, core, 24, {1, 1}, 1);
    plume_discs(mesh, exit, {1, 1}, 1, 0.3f, 0.85f * L, 0.035f * L, 24,
                [=](float z) { return std::max(R * (1 - 0.6f * z / L), 0.3f); });
}

void strut(PartMesh& mesh, const Finish& f, Vec3 a, Vec3 b, float radius) {
    Vec3 path[2] = {a, b};
    sweep_tube(mesh, f, path, [radius](float) { return radius; }, 10, true);
}

Piece lamp(std::string name, Vec3 at, Vec3 out, Vec3 colour, float radius) {
    Piece p{std::move(name), {}, {}, {1, 0, 0}, 0};
    dome(p.mesh, Finish{8, 0, colour, 0}, at, out, radius, radius * 0.8f, 10, 0);
    return p;
}

void gear_wheel(PartMesh& mesh, Vec3 centre, float radius, float half_width) {
    wheel(mesh, centre, {1, 0, 0}, radius, half_width, radius * 0.55f, false);
}

namespace {
// The bubble's outline point: side -1..1 across, the top at 0.
Vec3 bubble_point(const SectionFn& body, float z, float z0, float z1, float half_width, float height, float sink,
                  float across) {
    float t = std::clamp((z - z0) / (z1 - z0), 0.0f, 1.0f);
    // Rises fast at the windscreen and falls slowly behind the seats.
    float arch = t < 0.3f ? std::sin(t / 0.3f * pi * 0.5f) : std::cos((t - 0.3f) / 0.7f * pi * 0.5f);
    arch = std::max(arch, 0.0f);
    float w = half_width * std::sqrt(arch) + 0.02f;
    float h = height * arch;
    float base = body(z).top - sink;
    float x = w * across;
    return {x, base + h * std::sqrt(std::max(1.0f - across * across, 0.0f)) + sink * (1.0f - across * across), z};
}
}  // namespace

void canopy_bubble(PartMesh& mesh, const Finish& f, const SectionFn& body, float z0, float z1, float half_width,
                   float height, float sink) {
    std::vector<std::vector<LoftPoint>> grid;
    const int rows = 16, across = 12;
    for (int i = 0; i <= rows; ++i) {
        float z = z0 + (z1 - z0) * static_cast<float>(i) / rows;
        auto& row = grid.emplace_back();
        for (int j = 0; j <= across; ++j) {
            // Left to right seen from above, rows nose to tail: the loft faces up and out.
            float a = -1.0f + 2.0f * static_cast<float>(j) / across;
            a = std::sin(a * pi * 0.5f);
            row.push_back({{a, z}, bubble_point(body, z, z0, z1, half_width, height, sink, a), 0});
        }
    }
    loft(mesh, f, grid, false, false);
}

void canopy_bows(PartMesh& mesh, const Finish& f, const SectionFn& body, float z0, float z1, float half_width,
                 float height, float sink, std::span<const float> stations) {
    for (float z : stations) {
        std::vector<Vec3> path;
        for (int j = 0; j <= 12; ++j) {
            float a = std::sin((-1.0f + 2.0f * static_cast<float>(j) / 12.0f) * pi * 0.5f);
            Vec3 p = bubble_point(body, z, z0, z1, half_width * 1.02f, height * 1.02f, sink, a);
            path.push_back(p + Vec3{0, 0.01f, 0});
        }
        sweep_tube(mesh, f, path, [](float) { return 0.025f; }, 6, true);
    }
    // The sills along both sides.
    for (float side : {-1.0f, 1.0f}) {
        std::vector<Vec3> path;
        for (int i = 0; i <= 12; ++i) {
            float z = z0 + (z1 - z0) * static_cast<float>(i) / 12.0f;
            path.push_back(bubble_point(body, z, z0, z1, half_width * 1.02f, height, sink, side));
        }
        sweep_tube(mesh, f, path, [](float) { return 0.03f; }, 6, true);
    }
}

void face_normals(PartMesh& mesh) {
    auto& ix = mesh.indices;
    for (std::size_t t = 0; t + 2 < ix.size(); t += 3) {
        const ModelVertex &a = mesh.vertices[ix[t]], &b = mesh.vertices[ix[t + 1]], &c = mesh.vertices[ix[t + 2]];
        Vec3 face = cross(b.pos - a.pos, c.pos - a.pos);
        if (dot(face, a.nrm + b.nrm + c.nrm) < 0) std::swap(ix[t + 1], ix[t + 2]);
    }
}

void settle(Piece& piece) {
    face_normals(piece.mesh);
    for (ModelVertex& v : piece.mesh.vertices) {
        auto m = static_cast<std::uint32_t>(v.mat.x);
        // Materials the embedded models do not carry fall to their nearest kin.
        if (m == M_LIVERY || m == M_TEX) m = M_PAINT;
        else if (m == M_PLASTIC || m == M_GAUGE || m == M_DISPLAY || m == M_PROP || m == M_PROPDISC) m = M_BLACK;
        else if (m == M_SCREW) m = M_STEEL;
        v.mat.x = static_cast<float>(m);
        v.mat.y = static_cast<std::uint32_t>(v.mat.y) == P_HORNET ? static_cast<float>(P_HORNET) : 0.0f;
        v.mat.z = 0.3f;
        v.mat.w = std::clamp(v.mat.w, 0.0f, 9.0f);
    }
}

}  // namespace vz::modelgen
