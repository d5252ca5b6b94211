#include "airframe/embedded_build.h"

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

ControlTerm idle_term() { return raw_term(10, 0, 0); }

Driven swing_only(ControlTerm swing) { return Driven{swing, idle_term(), idle_term(), {}}; }

float side_sign(std::string_view name) { return name.starts_with("left") ? -1.0f : 1.0f; }

std::uint8_t leg_index(std::string_view name) {
    if (name.starts_with("left")) return 1;
    if (name.starts_with("nose")) return 0;
    return 2;
}

std::optional<PartMotion> gear_motion(std::string_view name, float d, const GearRules& rules) {
    const std::uint8_t leg = leg_index(name);
    auto folding = [&] { return PartMotion{swing_only(ramp_term(10, 0.15f, 0.85f, -d, d))}; };
    auto on_compression = [](std::uint8_t i) { return raw_term(12, 1, 0, 0, i); };
    if (name.ends_with(" leg")) return folding();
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
    if (rules.strut_door_on_leg && name.ends_with("strut door")) return PartMotion{Fixed{}};
    if (rules.main_door_window && name.ends_with("main door"))
        return PartMotion{swing_only(window_term(10, 0, 0.18f, 0.88f, 1.0f, -d, d))};
    if (name.ends_with(" door")) return PartMotion{swing_only(ramp_term(10, 0, 0.2f, -d, d))};
    return std::nullopt;
}

namespace {

bool is_apart(std::string_view name) {
    return name == "canopy" || name == "afterburner" || name == "visor" || name.ends_with("plume");
}

// The triangles of a part that lie wholly inside the band, over all its vertices.
ModelPart skin_occluder(const ModelPart& src, float z_lo, float z_hi) {
    ModelPart o;
    o.name = "skin (occluder)";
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

}  // namespace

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
        if (b.shift_z != 0) {
            for (ModelVertex& v : p.mesh.vertices) v.pos.z += b.shift_z;
            p.pivot.z += b.shift_z;
        }
        const Vec3 a = piece.hinge_axis;
        const float r = 1.0f / std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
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
        index.emplace(row.name, parts.size());
        parts.push_back(std::move(p));
    }
    return parts;
}

AircraftModel build_embedded(const EmbeddedBuild& b) {
    std::vector<ModelPart> parts = embedded_parts(b);
    std::optional<ModelPart> chute;
    if (b.drag_chute_last) {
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
    if (n > 0) {
        // The skin over the cockpit only shades it; its own occlusion would not be drawn.
        std::vector<ModelPart> occluders;
        for (const char* skin : {"nose section", "canopy frame"}) {
            for (const ModelPart& p : parts) {
                if (p.name != skin) continue;
                occluders.push_back(skin_occluder(p, b.occluder_z_lo, b.occluder_z_hi));
                break;
            }
        }
        bake_occlusion(cockpit, occluders, cockpit_bake_settings());
        const std::size_t exterior = parts.size();
        for (std::size_t i = 0; i < n; ++i) {
            ModelPart& p = cockpit[i];
            if (p.parent) *p.parent += exterior;
            parts.push_back(std::move(p));
        }
    }
    return finish_model(std::move(parts));
}

BakeSettings cockpit_bake_settings() {
    BakeSettings s;
    s.rays = 48;
    s.cell = 0.012f;
    s.reach = 1.6f;
    return s;
}

}  // namespace vz::airframe
