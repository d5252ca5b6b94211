#pragma once
// Looking up and checking the parts of a built aircraft model in the tests.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <span>
#include <utility>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "aircraft/b747/mod.h"
#include "aircraft/c172/mod.h"
#include "aircraft/dr400/mod.h"
#include "aircraft/types.h"
#include "airframe/embedded_build.h"
#include "airframe/legends.h"
#include "airframe/model.h"
#include "airframe/poses.h"

namespace vz::test {

// The nine built-in types by first alias.
inline constexpr std::string_view builtin_aliases[] = {"c172", "dr400", "747",      "fa18", "f4",
                                                       "f22",  "starship", "concorde", "sr71"};

// A built-in type's parts before the bake, by its first alias (or its embedded model's short
// name), built once per test run and shared by every test that reads them.
inline const std::vector<airframe::ModelPart>& raw_parts_of(std::string_view alias) {
    static std::map<std::string, std::vector<airframe::ModelPart>, std::less<>> cache;
    if (auto it = cache.find(alias); it != cache.end()) return it->second;
    namespace ac = vz::aircraft;
    std::vector<airframe::ModelPart> parts;
    if (alias == "c172") parts = ac::c172::build_parts();
    else if (alias == "dr400") parts = ac::dr400::airframe_parts();
    else if (alias == "747" || alias == "b747") parts = ac::b747::build_parts();
    else {
        airframe::EmbeddedBuild (*embedded)() = alias == "fa18"       ? &ac::fa18::embedded_build
                                                : alias == "f4"       ? &ac::f4::embedded_build
                                                : alias == "f22"      ? &ac::f22::embedded_build
                                                : alias == "starship" ? &ac::starship::embedded_build
                                                : alias == "concorde" ? &ac::concorde::embedded_build
                                                : alias == "sr71"     ? &ac::sr71::embedded_build
                                                                      : nullptr;
        if (embedded == nullptr) throw std::runtime_error("no built-in type " + std::string(alias));
        parts = airframe::embedded_parts(embedded());
    }
    return cache.emplace(std::string(alias), std::move(parts)).first->second;
}

// A cockpit builder's parts appended after two parts already in the list (the model build
// appends them after the exterior's), so that indices that ignore the list's start show up.
inline std::vector<airframe::ModelPart> appended_after_two(void (*build)(std::vector<airframe::ModelPart>&)) {
    std::vector<airframe::ModelPart> p(2);
    p[0].name = "before";
    p[1].name = "before too";
    build(p);
    return p;
}

// The builder's own parts from such a list, parent indices counted from its first part.
inline std::vector<airframe::ModelPart> own_parts_of(const std::vector<airframe::ModelPart>& appended) {
    std::vector<airframe::ModelPart> p(appended.begin() + 2, appended.end());
    for (auto& part : p)
        if (part.parent) *part.parent -= 2;
    return p;
}

inline const airframe::ModelPart& named(const std::vector<airframe::ModelPart>& parts, const std::string& name) {
    for (const airframe::ModelPart& p : parts)
        if (p.name == name) return p;
    throw std::runtime_error("no part " + name);
}

inline std::size_t index_of(const std::vector<airframe::ModelPart>& parts, const std::string& name) {
    return static_cast<std::size_t>(&named(parts, name) - parts.data());
}

inline void expect_near3(airframe::Vec3 got, airframe::Vec3 want, float tol, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

inline bool is_identity(const airframe::Mat4& m, float tol = 1e-5f) {
    airframe::Mat4 id = airframe::mat_identity();
    for (int i = 0; i < 16; ++i)
        if (std::fabs(m[i] - id[i]) > tol) return false;
    return true;
}

// The sum over triangles of how far the face's turn agrees with its vertex normals: a
// positive share means faces wind counter-clockwise seen from where their normals point.
inline double winding_agreement(const airframe::PartMesh& m) {
    double agree = 0;
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const auto& a = m.vertices[m.indices[t]];
        const auto& b = m.vertices[m.indices[t + 1]];
        const auto& c = m.vertices[m.indices[t + 2]];
        airframe::Vec3 face = airframe::cross(b.pos - a.pos, c.pos - a.pos);
        float d = airframe::dot(face, a.nrm + b.nrm + c.nrm);
        if (d > 0) agree += 1;
        else if (d < 0) agree -= 1;
    }
    return agree / static_cast<double>(m.indices.size() / 3);
}

// Each left part is its right twin with x negated in positions and normals, and its faces
// turn against its normals as the twin's do.
inline void expect_mirrored_twins(const std::vector<airframe::ModelPart>& parts,
                                  std::span<const std::pair<const char*, const char*>> twins, std::size_t stride) {
    for (auto [l, r] : twins) {
        const airframe::PartMesh& a = named(parts, l).mesh;
        const airframe::PartMesh& b = named(parts, r).mesh;
        ASSERT_EQ(a.vertices.size(), b.vertices.size()) << l;
        for (std::size_t i = 0; i < a.vertices.size(); i += stride) {
            const auto& v = b.vertices[i];
            EXPECT_EQ(a.vertices[i].pos, (airframe::Vec3{-v.pos.x, v.pos.y, v.pos.z})) << l;
            EXPECT_EQ(a.vertices[i].nrm, (airframe::Vec3{-v.nrm.x, v.nrm.y, v.nrm.z})) << l;
        }
        EXPECT_NEAR(winding_agreement(a), winding_agreement(b), 1e-9) << l;
    }
}

// The legend code a quad of this style printing this text carries (string 0 for no text).
inline int legend_code(std::uint32_t style, std::string_view text = {}) {
    return static_cast<int>(style + 16 * (text.empty() ? 0 : airframe::legend_index(text)));
}

// How many legend quads of each code the parts' meshes hold.
inline std::map<int, int> legend_quads(std::span<const airframe::ModelPart> parts) {
    std::map<int, int> vertices;
    for (const airframe::ModelPart& p : parts)
        for (const airframe::ModelVertex& v : p.mesh.vertices)
            if (v.mat.y == static_cast<float>(airframe::P_LEGEND)) ++vertices[static_cast<int>(std::floor(v.mat.w))];
    std::map<int, int> quads;
    for (auto [code, n] : vertices) quads[code] = n / 4;
    return quads;
}

// A printed text and how many quads print it in that style.
struct LegendCount {
    std::uint32_t style;
    const char* text;
    int quads;
};
inline void expect_legend_counts(std::span<const airframe::ModelPart> parts, std::span<const LegendCount> wants,
                                 const std::string& what) {
    const std::map<int, int> got = legend_quads(parts);
    for (const LegendCount& w : wants) {
        const auto it = got.find(legend_code(w.style, w.text));
        EXPECT_EQ(it == got.end() ? 0 : it->second, w.quads) << what << ": \"" << w.text << "\" in style " << w.style;
    }
}

// A change of the pose inputs and the parts it must move; every other part keeps its pose.
struct ChannelCase {
    const char* what;
    std::function<void(airframe::PoseInputs&)> set;
    std::vector<std::string> moved;
};
inline void expect_channels_move_only(const std::vector<airframe::ModelPart>& parts, const airframe::PoseInputs& in,
                                      std::span<const ChannelCase> cases) {
    std::vector<airframe::Mat4> rest = airframe::part_poses(in, parts);
    for (const ChannelCase& c : cases) {
        airframe::PoseInputs moved = in;
        c.set(moved);
        std::vector<airframe::Mat4> m = airframe::part_poses(moved, parts);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            bool expect = std::find(c.moved.begin(), c.moved.end(), parts[i].name) != c.moved.end();
            EXPECT_EQ(m[i] != rest[i], expect) << c.what << ": " << parts[i].name;
        }
    }
}

// Two builds of one type are the same to the bit; the share of vertices the bake darkened.
inline double same_builds_shaded_share(const airframe::AircraftModel& a, const airframe::AircraftModel& b) {
    EXPECT_EQ(a.parts.size(), b.parts.size());
    std::size_t shaded = 0, total = 0;
    for (std::size_t i = 0; i < std::min(a.parts.size(), b.parts.size()); ++i) {
        EXPECT_EQ(a.parts[i].mesh.indices, b.parts[i].mesh.indices) << a.parts[i].name;
        if (a.parts[i].mesh.vertices.size() != b.parts[i].mesh.vertices.size()) {
            ADD_FAILURE() << a.parts[i].name << ": vertex counts differ";
            continue;
        }
        for (std::size_t v = 0; v < a.parts[i].mesh.vertices.size(); ++v) {
            const auto& x = a.parts[i].mesh.vertices[v];
            const auto& y = b.parts[i].mesh.vertices[v];
            if (!(x.pos == y.pos) || x.col.w != y.col.w || !(x.col.w >= 0.0f && x.col.w <= 1.0f)) {
                ADD_FAILURE() << a.parts[i].name << ": vertex " << v << " differs or is out of range";
                return 0;
            }
            shaded += x.col.w < 0.9f;
            ++total;
        }
    }
    return total ? static_cast<double>(shaded) / static_cast<double>(total) : 0.0;
}

}  // namespace vz::test
