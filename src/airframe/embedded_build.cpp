/*
 * Turns the pieces of an embedded model into a finished aircraft. The table's rows become parts,
 * each with a motion chosen by a rule on its name, and the exterior is baked without the drag
 * chute. The cockpit is then baked under a band of the still whole skin, and only afterwards is
 * the opening cut and the cockpit appended. That order matters: the cut interpolates alpha that
 * must already be baked, and parent numbers must follow the parts to their final places.
 */
#include "airframe/embedded_build.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include "airframe/model_format.h"

namespace vz::airframe {

ControlTerm raw_term(std::uint8_t channel, float gain, float offset, float k, std::uint8_t index) {
    ControlTerm t;
    t.curve = 0;
    t.channel = channel;
    t.gain = gain;
    t.offset = offset;
    t.k = k;
    t.index = index;
    return t;
}

// Starts from a raw term, so k and index stay 0, and only then replaces the curve number;
// window_term extends this one in the same way.
ControlTerm ramp_term(std::uint8_t channel, float a, float b, float gain, float offset) {
    ControlTerm t = raw_term(channel, gain, offset);
    t.curve = 1;
    t.a = a;
    t.b = b;
    return t;
}

ControlTerm window_term(std::uint8_t channel, float a, float b, float c, float d, float gain, float offset) {
    ControlTerm t = ramp_term(channel, a, b, gain, offset);
    t.curve = 2;
    t.c = c;
    t.d = d;
    return t;
}

// With gain and offset both 0 the term adds nothing whatever the channel reads.
ControlTerm idle_term() { return raw_term(10, 0, 0); }

Driven swing_only(ControlTerm swing) { return Driven{swing, idle_term(), idle_term(), {}}; }

float side_sign(std::string_view name) { return name.starts_with("left") ? -1.0f : 1.0f; }

std::uint8_t leg_index(std::string_view name) {
    if (name.starts_with("left")) return 1;
    if (name.starts_with("nose")) return 0;
    return 2;
}

// The first matching rule wins, so the narrower name endings must be tested before the general
// ones. An unmatched name gives no motion and leaves the choice to the caller.
std::optional<PartMotion> gear_motion(std::string_view name, float d, const GearRules& rules) {
    const std::uint8_t leg = leg_index(name);
    // Gain -d with offset d runs the swing backwards: a curve value of 0 gives d, 0.5 gives half
    // of d, and 1 gives 0, the piece's modelled position.
    auto folding = [&] { return PartMotion{swing_only(ramp_term(10, 0.15f, 0.85f, -d, d))}; };
    auto on_compression = [](std::uint8_t i) { return raw_term(12, 1, 0, 0, i); };
    if (name.ends_with(" leg")) return folding();
    // Swinging takes precedence over the bogie rule. With neither flag set, a main strut falls
    // through all the later tests and gets no motion.
    if (name.ends_with("main strut")) {
        if (rules.main_strut_swings) return folding();
        if (rules.bogie) return PartMotion{swing_only(idle_term())};
    }
    if (rules.bogie && name.ends_with("main bogie"))
        return PartMotion{Driven{idle_term(), idle_term(), on_compression(leg), {0, 1, 0}}};
    if (name == "nose fork") return PartMotion{Driven{raw_term(14, 1), idle_term(), on_compression(0), {0, 1, 0}}};
    if (name == "nose wheel") return PartMotion{swing_only(raw_term(13, -1, 0, 0, 0))};
    if (name.ends_with("main wheel")) {
        // The bogie carries the compression where there is one.
        if (rules.bogie) return PartMotion{swing_only(raw_term(13, -1, 0, 0, leg))};
        return PartMotion{Driven{raw_term(13, -1, 0, 0, leg), idle_term(), on_compression(leg), {0, 1, 0}}};
    }
    // This and the main door rule must precede the general door rule, whose ending also matches
    // their names.
    if (rules.strut_door_on_leg && name.ends_with("strut door")) return PartMotion{Fixed{}};
    if (rules.main_door_window && name.ends_with("main door"))
        return PartMotion{swing_only(window_term(10, 0, 0.18f, 0.88f, 1.0f, -d, d))};
    if (name.ends_with(" door")) return PartMotion{swing_only(ramp_term(10, 0, 0.2f, -d, d))};
    return std::nullopt;
}

namespace {

// Parts marked here are left out of the kept bake values, and their meshes do not enter the key
// under which a bake is kept.
bool is_apart(std::string_view name) {
    return name == "canopy" || name == "afterburner" || name == "visor" || name.ends_with("plume");
}

// The triangles of a part that lie wholly inside the band, over all its vertices.
ModelPart skin_occluder(const ModelPart& src, float z_lo, float z_hi) {
    ModelPart o;
    o.name = "skin (occluder)";
    // All vertices are copied so that the source's triangle indices stay valid without
    // renumbering; those outside the band are simply not referred to.
    o.mesh.vertices = src.mesh.vertices;
    const auto& v = src.mesh.vertices;
    auto z_at = [&](std::uint32_t i) {
        if (i >= v.size())
            throw Fault(fmt::format("index out of bounds: the len is {} but the index is {}", v.size(), i));
        return v[i].pos.z;
    };
    for (std::size_t t = 0; t + 2 < src.mesh.indices.size(); t += 3) {
        bool inside = true;
        for (std::size_t k = 0; k < 3; ++k) {
            float z = z_at(src.mesh.indices[t + k]);
            // The bounds are strict: a triangle with one corner exactly on an edge of the band is
            // left out.
            inside = inside && z > z_lo && z < z_hi;
        }
        if (inside)
            for (std::size_t k = 0; k < 3; ++k) o.mesh.indices.push_back(src.mesh.indices[t + k]);
    }
    o.motion = Fixed{};
    o.zone = 4;
    o.pivot = {0, 0, 0};
    o.axis = {1, 0, 0};
    return o;
}

// A convex polygon of vertices split by the plane a.x + c.z + d = 0 of the plan: the piece on
// the side where it is negative, and the other.
using Polygon = std::vector<ModelVertex>;
// The vertex at fraction t from p to q. Whatever is not blended below, such as the other
// components of mat, is taken from p.
ModelVertex mix_vertex(const ModelVertex& p, const ModelVertex& q, float t) {
    auto lerp = [t](auto a, auto b) { return a + (b - a) * t; };
    ModelVertex v = p;
    v.pos = lerp(p.pos, q.pos);
    v.nrm = lerp(p.nrm, q.nrm);
    // A blend of two unit normals is shorter than 1 and is scaled back; opposite normals can
    // cancel to nearly nothing, and then dividing by the length is avoided.
    if (const float l = length(v.nrm); l > 1e-12f) v.nrm = v.nrm * (1.0f / l);
    v.col = {lerp(p.col.x, q.col.x), lerp(p.col.y, q.col.y), lerp(p.col.z, q.col.z), lerp(p.col.w, q.col.w)};
    v.uv = {lerp(p.uv.x, q.uv.x), lerp(p.uv.y, q.uv.y)};
    v.mat.z = lerp(p.mat.z, q.mat.z);
    return v;
}
std::pair<Polygon, Polygon> split_plan(const Polygon& poly, float a, float c, float d) {
    Polygon neg, pos;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const ModelVertex &p = poly[i], &q = poly[(i + 1) % poly.size()];
        const float sp = a * p.pos.x + c * p.pos.z + d, sq = a * q.pos.x + c * q.pos.z + d;
        (sp < 0 ? neg : pos).push_back(p);
        // The signs differ, so sp - sq cannot be 0. With sp = -1 and sq = 3 the cut lies at t = -1
        // / -4 = 0.25. Both pieces receive the same vertex, which leaves no gap between them, and
        // a corner exactly on the plane counts as positive.
        if ((sp < 0) != (sq < 0)) {
            const ModelVertex m = mix_vertex(p, q, sp / (sp - sq));
            neg.push_back(m);
            pos.push_back(m);
        }
    }
    if (neg.size() < 3) neg.clear();
    if (pos.size() < 3) pos.clear();
    return {std::move(neg), std::move(pos)};
}

}  // namespace

// The original vertices stay at the front of the result, so untouched triangles keep their
// indices, while split pieces append vertices of their own.
PartMesh cut_opening(const PartMesh& mesh, const SkinOpening& o) {
    PartMesh out;
    out.vertices = mesh.vertices;
    auto keep = [&](const Polygon& poly) {
        const auto base = static_cast<std::uint32_t>(out.vertices.size());
        out.vertices.insert(out.vertices.end(), poly.begin(), poly.end());
        // A fan from the first corner: four corners give 0 1 2 and 0 2 3, in the polygon's own
        // winding. An empty polygon adds nothing, since k + 1 is compared rather than subtracting
        // from the size.
        for (std::uint32_t k = 1; k + 1 < poly.size(); ++k) {
            out.indices.push_back(base);
            out.indices.push_back(base + k);
            out.indices.push_back(base + k + 1);
        }
    };
    std::vector<float> stations;
    // Rounding up keeps slabs no longer than the step: a length of 0.12 at step 0.05 gives 3 slabs
    // of 0.04 and 4 stations. The lower limit on the step prevents a division by zero.
    const int n = std::max(1, static_cast<int>(std::ceil((o.z_back - o.z_front) / std::max(o.step, 1e-3f))));
    for (int i = 0; i <= n; ++i) stations.push_back(o.z_front + (o.z_back - o.z_front) * static_cast<float>(i) / static_cast<float>(n));
    std::vector<float> widths;
    for (float z : stations) widths.push_back(o.half_width ? o.half_width(z) : 0.0f);
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        Polygon tri = {mesh.vertices[mesh.indices[t]], mesh.vertices[mesh.indices[t + 1]], mesh.vertices[mesh.indices[t + 2]]};
        // A triangle with any corner at or below the floor is kept whole, so the cut does not
        // follow the floor line.
        const bool above = std::all_of(tri.begin(), tri.end(), [&](const ModelVertex& v) { return v.pos.y > o.floor; });
        const bool reaches = std::any_of(tri.begin(), tri.end(), [&](const ModelVertex& v) { return v.pos.z > o.z_front; }) &&
                             std::any_of(tri.begin(), tri.end(), [&](const ModelVertex& v) { return v.pos.z < o.z_back; });
        if (!above || !reaches) {
            out.indices.insert(out.indices.end(), mesh.indices.begin() + static_cast<std::ptrdiff_t>(t),
                               mesh.indices.begin() + static_cast<std::ptrdiff_t>(t + 3));
            continue;
        }
        // Slab by slab: ahead of the first station and behind the last the skin stays; within a
        // slab the edge is straight, and what lies between the two edges goes.
        Polygon rest = tri;
        for (std::size_t i = 0; i < stations.size() && !rest.empty(); ++i) {
            auto [ahead, behind] = split_plan(rest, 0, 1, -stations[i]);
            if (i == 0) {
                keep(ahead);
                rest = std::move(behind);
                continue;
            }
            // The slab's edge x = w0 + (w1 - w0) (z - z0) / (z1 - z0), on each side.
            const float z0 = stations[i - 1], z1 = stations[i], w0 = widths[i - 1], w1 = widths[i];
            // Growth of the half width per unit of z, which needs z_back beyond z_front. With w0
            // 0.3, w1 0.4, z0 2 and z1 2.05, g is 2 and the edge at z = 2.02 is 0.34; a point at x
            // = 0.5 gives 0.5 - 0.3 - 0.04 = 0.16, so it is outside and stays.
            const float g = (w1 - w0) / (z1 - z0);
            Polygon slab = std::move(ahead);
            rest = std::move(behind);
            // Right of the right edge: x - w0 - g (z - z0) > 0.
            auto [inner_r, outer_r] = split_plan(slab, 1, -g, -w0 + g * z0);
            keep(outer_r);
            // Left of the left edge: -x - w0 - g (z - z0) > 0.
            auto [inner, outer_l] = split_plan(inner_r, -1, -g, -w0 + g * z0);
            // What remains in inner lies between both edges and is never passed to keep: this is
            // the hole.
            keep(outer_l);
        }
        keep(rest);
    }
    return out;
}

// The name, the member's bytes and the table are held as views, so they must outlive the returned
// settings; only the motion rule is owned.
EmbeddedBuild embedded_model(std::string_view short_name, const unsigned char* member, unsigned long long size,
                             std::span<const PieceRow> table, MotionRule motion, std::uint32_t rays, float cell,
                             float reach) {
    EmbeddedBuild b;
    b.short_name = short_name;
    b.member = {member, static_cast<std::size_t>(size)};
    b.table = table;
    b.motion = std::move(motion);
    b.bake.rays = rays;
    b.bake.cell = cell;
    b.bake.reach = reach;
    return b;
}

std::vector<ModelPart> embedded_parts(const EmbeddedBuild& b) {
    QfacPieces pieces = load_model_pieces(b.short_name, b.member);
    std::vector<ModelPart> parts;
    parts.reserve(b.table.size());
    std::unordered_map<std::string_view, std::size_t> index;
    for (const PieceRow& row : b.table) {
        auto it = pieces.find(row.name);
        if (it == pieces.end()) throw Fault(fmt::format("{} model has no piece called {}", b.short_name, row.name));
        const QfacPiece& piece = it->second;
        ModelPart p;
        p.name = row.name;
        p.mesh = piece.mesh;
        p.pivot = piece.pivot;
        // The pivot moves with the vertices, or the part would turn about a point off its hinge.
        if (b.shift_z != 0) {
            for (ModelVertex& v : p.mesh.vertices) v.pos.z += b.shift_z;
            p.pivot.z += b.shift_z;
        }
        const Vec3 a = piece.hinge_axis;
        const float r = 1.0f / std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
        // An axis of (0, 3, 4) gives r = 0.2 and becomes (0, 0.6, 0.8). A zero axis makes r
        // infinite and is replaced by a zero vector instead of spreading NaN.
        p.axis = std::isfinite(r) && r > 0.0f ? a * r : Vec3{0, 0, 0};
        p.motion = b.motion(p.name, piece.max_deflection, p.axis);
        if (row.parent != nullptr) {
            auto parent = index.find(row.parent);
            if (parent == index.end()) throw Fault("no entry found for key");
            p.parent = parent->second;
        }
        p.zone = row.zone;
        p.damage_role = row.damage_role;
        p.role_index = row.role_index;
        p.apart = is_apart(p.name);
        // Entered only after the row's own parent was looked up, so a parent must be an earlier
        // row. If a name occurs twice, the first row stays the one that children find.
        index.emplace(row.name, parts.size());
        parts.push_back(std::move(p));
    }
    return parts;
}

AircraftModel build_embedded(const EmbeddedBuild& b) {
    std::vector<ModelPart> parts = embedded_parts(b);
    std::optional<ModelPart> chute;
    if (b.drag_chute_last) {
        // Being last, the chute can be taken out for the bake and put back at the same number
        // without disturbing any parent number.
        if (parts.empty() || parts.back().name != "drag chute") throw Fault("the drag chute comes last");
        chute = std::move(parts.back());
        parts.pop_back();
    }
    bake_occlusion(parts, b.bake);
    if (chute) {
        // Streamed only while the chute is out: it neither shades nor is shaded.
        chute->occludes = false;
        chute->visibility = VIS_DRAG_DEVICE;
        parts.push_back(std::move(*chute));
    }

    std::vector<ModelPart> cockpit;
    if (b.cockpit) b.cockpit(cockpit);
    const std::size_t n = cockpit.size();
    // Without cockpit parts this whole block is skipped, and the nose skin stays uncut even when
    // an opening is given.
    if (n > 0) {
        // The skin over the cockpit only shades it; its own occlusion would not be drawn.
        std::vector<ModelPart> occluders;
        // Only the first part of each name is taken, and a model lacking one of them is accepted.
        for (const char* skin : {"nose section", "canopy frame"}) {
            for (const ModelPart& p : parts) {
                if (p.name != skin) continue;
                occluders.push_back(skin_occluder(p, b.occluder_z_lo, b.occluder_z_hi));
                break;
            }
        }
        bake_occlusion(cockpit, occluders, cockpit_bake_settings());
        // The cut comes after both bakes: the whole skin has shaded the cockpit, and the new edge
        // vertices blend baked alpha.
        if (b.opening)
            for (ModelPart& p : parts)
                if (p.name == "nose section") p.mesh = cut_opening(p.mesh, *b.opening);
        const std::size_t exterior = parts.size();
        for (std::size_t i = 0; i < n; ++i) {
            ModelPart& p = cockpit[i];
            // Cockpit parents are numbered within the cockpit's own list. After 40 exterior parts,
            // the chute included, parent 2 becomes 42.
            if (p.parent) *p.parent += exterior;
            parts.push_back(std::move(p));
        }
    }
    return finish_model(std::move(parts));
}

// Finer cells over a shorter reach than the defaults: 1.6 / 0.012 is about 133 cells along a ray,
// against 3.0 / 0.06 = 50. The cut test stays at its default, so no part of the skin is treated as
// a hole.
BakeSettings cockpit_bake_settings() {
    BakeSettings s;
    s.rays = 48;
    s.cell = 0.012f;
    s.reach = 1.6f;
    return s;
}

}  // namespace vz::airframe
