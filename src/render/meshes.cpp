/*
 * Prepares aircraft meshes for drawing and fills the renderer's mesh table. upload_mesh checks the
 * indices, moves instrument triangles to the end, cuts the list into runs with bounding spheres
 * and appends coarser levels. upload_aircraft does this for a model's parts and records facts
 * about each, and upload_extra_meshes later adds zone and generated meshes. At draw time
 * side_planes, sphere_in_view and visible_stretches choose the index ranges worth drawing. Meshes
 * are referred to by their slot in the table, which stays valid when the table grows.
 */
#include "render/meshes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>

#include "aircraft/aircraft.h"
#include "airframe/primitives.h"
#include <fmt/format.h>

#include "airframe/texture_set.h"
#include "core/log.h"
#include "render/clustering.h"
#include "render/paint.h"
#include "render/render.h"
#include "render/scene.h"

namespace vz::render {

using airframe::ModelVertex;

namespace {

// Round half away from zero; NaN is 0 and the 32-bit range saturates.
std::int64_t round_id(float v) {
    if (std::isnan(v)) return 0;
    double r = std::round(static_cast<double>(v));
    return static_cast<std::int64_t>(std::clamp(r, -2147483648.0, 2147483647.0));
}

// Truncation to u32: negative 0, far too large the largest.
std::uint32_t pattern_u32(float v) {
    // The negated test also sends NaN to 0. 4294967040 is the largest float below 2^32, and
    // converting anything beyond the range would be undefined.
    if (!(v > 0.0f)) return 0;
    if (v >= 4294967040.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

std::span<const std::uint8_t> bytes_of(const void* p, std::size_t n) {
    return {static_cast<const std::uint8_t*>(p), n};
}

}  // namespace

SplitIndices instruments_last(std::span<const ModelVertex> vertices, std::span<const std::uint32_t> indices) {
    SplitIndices out;
    std::vector<std::uint32_t> instruments;
    out.indices.reserve(indices.size());
    const std::size_t v = std::max<std::size_t>(vertices.size(), 1);
    const std::size_t whole = indices.size() - indices.size() % 3;
    for (std::size_t i = 0; i < whole; i += 3) {
        // The first corner's material decides for the whole triangle. An index past the vertices
        // counts as ordinary here.
        std::uint32_t d = indices[i];
        bool instrument = false;
        if (d < v && d < vertices.size()) {
            std::int64_t m = round_id(vertices[d].mat.x);
            instrument = m == airframe::M_GAUGE || m == airframe::M_DISPLAY || m == airframe::M_LAMP;
        }
        auto& to = instrument ? instruments : out.indices;
        to.insert(to.end(), indices.begin() + static_cast<std::ptrdiff_t>(i),
                  indices.begin() + static_cast<std::ptrdiff_t>(i + 3));
    }
    // One or two indices left over after the last whole triangle stay with the ordinary ones, so
    // `opaque` is exactly where the instruments begin. Order within both groups is kept.
    out.indices.insert(out.indices.end(), indices.begin() + static_cast<std::ptrdiff_t>(whole), indices.end());
    out.opaque = static_cast<std::uint32_t>(out.indices.size());
    out.indices.insert(out.indices.end(), instruments.begin(), instruments.end());
    return out;
}

std::vector<std::uint32_t> clustered_indices(std::span<const ModelVertex> vertices, std::span<const std::uint32_t> indices,
                                             std::uint32_t first, std::uint32_t end, float cell) {
    // A vertex's class: the way it faces (each axis of the normal as -1, 0 or 1), its material
    // and its pattern.
    return cluster_triangles(
        vertices, indices, first, end, cell, [](const ModelVertex& v) { return std::array<float, 3>{v.pos.x, v.pos.y, v.pos.z}; },
        [](const ModelVertex& v) {
            std::uint64_t k = facing_bucket(v.nrm.x) * 9 + facing_bucket(v.nrm.y) * 3 + facing_bucket(v.nrm.z);
            // Multiplying between the XORs makes the order count: material 2 with pattern 3 gets
            // another key than material 3 with pattern 2.
            k = k * 1099511628211ull ^ static_cast<std::uint64_t>(round_id(v.mat.x));
            return k * 1099511628211ull ^ static_cast<std::uint64_t>(round_id(v.mat.y));
        });
}

// Walks the triangles in index order and grows a box around the current run, closing the run when
// the next triangle would break a limit. Runs therefore cover the range without gaps, in rising
// order, which visible_stretches needs to join neighbours. A remainder of fewer than three indices
// belongs to no run.
std::vector<MeshRun> mesh_runs(std::span<const ModelVertex> vertices, std::span<const std::uint32_t> indices,
                               std::uint32_t first, std::uint32_t end) {
    std::vector<MeshRun> runs;
    end = static_cast<std::uint32_t>(std::min<std::size_t>(end, indices.size()));
    constexpr float inf = std::numeric_limits<float>::infinity();
    airframe::Vec3 lo{inf, inf, inf}, hi{-inf, -inf, -inf};
    MeshRun run{{}, first, 0};
    // Finishes the current run: the sphere is centred on its box and reaches the farthest vertex,
    // so it is never wider than the box's diagonal. An empty range leaves count at 0 and adds
    // nothing.
    auto close = [&] {
        if (run.count == 0) return;
        const airframe::Vec3 c{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
        float r2 = 0;
        for (std::uint32_t i = run.first; i < run.first + run.count; ++i)
            if (indices[i] < vertices.size()) r2 = std::max(r2, length_sq(vertices[indices[i]].pos - c));
        run.sphere = {c.x, c.y, c.z, std::sqrt(r2)};
        runs.push_back(run);
    };
    // The box of a run grown by triangle t.
    auto grown = [&](std::uint32_t t, airframe::Vec3& l, airframe::Vec3& h) {
        for (std::uint32_t k = t; k < t + 3; ++k) {
            if (indices[k] >= vertices.size()) continue;
            const airframe::Vec3 p = vertices[indices[k]].pos;
            for (int a = 0; a < 3; ++a) {
                l[a] = std::min(l[a], p[a]);
                h[a] = std::max(h[a], p[a]);
            }
        }
    };
    for (std::uint32_t t = first; t + 3 <= end; t += 3) {
        airframe::Vec3 l = lo, h = hi;
        grown(t, l, h);
        // A run that is full, or would reach too far, ends before the triangle; a first
        // triangle always fits.
        const bool full = run.count >= 3 * run_triangles;
        // Compares the squared diagonal with (2 * run_reach)^2, so a run's radius stays within
        // run_reach unless a single triangle is larger than that.
        const bool far = run.count > 0 && length_sq(h - l) > 4 * run_reach * run_reach;
        if (full || far) {
            close();
            // The rejected triangle opens the new run, so its box must be measured afresh without
            // the old run's extent.
            run = {{}, t, 0};
            l = {inf, inf, inf};
            h = {-inf, -inf, -inf};
            grown(t, l, h);
        }
        lo = l;
        hi = h;
        run.count += 3;
    }
    close();
    return runs;
}

// Takes the clip conditions -w <= x <= w and -w <= y <= w as four planes with the inside positive.
// The matrix is stored by columns, so row r is elements r, 4 + r, 8 + r and 12 + r. The planes are
// not normalised, and near and far are not covered.
std::array<Vec4, 4> side_planes(const Mat4& m) {
    auto row = [&](int r) { return Vec4{m[r], m[4 + r], m[8 + r], m[12 + r]}; };
    const Vec4 x = row(0), y = row(1), w = row(3);
    std::array<Vec4, 4> p{};
    for (int k = 0; k < 4; ++k) {
        p[0][k] = w[k] + x[k];
        p[1][k] = w[k] - x[k];
        p[2][k] = w[k] + y[k];
        p[3][k] = w[k] - y[k];
    }
    return p;
}

// Conservative test: false means the sphere lies wholly outside one side plane, while true may
// still include a sphere that is just out of view.
bool sphere_in_view(const std::array<Vec4, 4>& planes, const Mat4& m, const std::array<float, 4>& s) {
    const float cx = m[0] * s[0] + m[4] * s[1] + m[8] * s[2] + m[12];
    const float cy = m[1] * s[0] + m[5] * s[1] + m[9] * s[2] + m[13];
    const float cz = m[2] * s[0] + m[6] * s[1] + m[10] * s[2] + m[14];
    // The poses turn and move the parts; the largest axis length covers any stretch as well.
    auto axis = [&](int k) { return std::sqrt(m[k] * m[k] + m[k + 1] * m[k + 1] + m[k + 2] * m[k + 2]); };
    // A little room for rounding, and a millimetre.
    const float r = s[3] * std::max({axis(0), axis(4), axis(8)}) * 1.001f + 0.001f;
    for (const Vec4& p : planes) {
        // Scaling the radius by the normal's length replaces normalising the plane.
        const float n = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // NaN compares false and keeps the sphere.
        if (p[0] * cx + p[1] * cy + p[2] * cz + p[3] < -r * n) return false;
    }
    return true;
}

std::vector<IndexStretch> visible_stretches(std::span<const MeshRun> runs, std::uint32_t first, std::uint32_t end,
                                            const Mat4& model, const std::array<Vec4, 4>& planes) {
    std::vector<IndexStretch> out;
    for (const MeshRun& r : runs) {
        // Testing a run's start is enough for the split at `opaque`, because upload_mesh builds
        // the runs of the two sides separately and none crosses it.
        if (r.first < first || r.first >= end || !sphere_in_view(planes, model, r.sphere)) continue;
        // Joins a run to the previous stretch when they touch, saving a draw: (0, 300) and (300,
        // 300) become (0, 600). A culled run between two visible ones leaves a gap and so two
        // stretches.
        if (!out.empty() && out.back().first + out.back().count == r.first) out.back().count += r.count;
        else out.push_back({r.first, r.count});
    }
    return out;
}

bool part_cut(const airframe::PartMesh& mesh, std::uint32_t kind) {
    // The airliner's wing gear also opens the lower wing skin.
    const bool wing_wells = kind == 1;
    return std::any_of(mesh.vertices.begin(), mesh.vertices.end(), [&](const ModelVertex& v) {
        return airframe::is_cut_skin_pattern(v.mat.y) || (wing_wells && v.mat.y == static_cast<float>(airframe::P_WING));
    });
}

bool part_interior(const airframe::ModelPart& part) {
    if (part.apart) return false;
    static constexpr std::uint32_t inside[] = {7, 8, 10, 11, 12, 14, 15, 18, 19, 20};
    static constexpr std::uint32_t outside[] = {1, 2, 3, 4, 5, 6, 13, 16, 17};
    bool any_inside = false;
    for (const ModelVertex& v : part.mesh.vertices) {
        std::uint32_t p = pattern_u32(v.mat.y);
        // One outside pattern settles it, whatever else the part holds. Patterns in neither list
        // do not count: 7 with 9 is interior, 7 with 3 is not, and 9 alone is not.
        if (std::find(std::begin(outside), std::end(outside), p) != std::end(outside)) return false;
        if (std::find(std::begin(inside), std::end(inside), p) != std::end(inside)) any_inside = true;
    }
    return any_inside;
}

namespace {
// The box of a mesh that has vertices.
std::pair<airframe::Vec3, airframe::Vec3> vertex_box(const airframe::PartMesh& mesh) {
    airframe::Vec3 lo = mesh.vertices[0].pos, hi = lo;
    for (const ModelVertex& v : mesh.vertices)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], v.pos[k]);
            hi[k] = std::max(hi[k], v.pos[k]);
        }
    return {lo, hi};
}
}  // namespace

std::array<float, 4> bounding_sphere(const airframe::PartMesh& mesh) {
    if (mesh.vertices.empty()) return {0, 0, 0, 0};
    const auto [lo, hi] = vertex_box(mesh);
    const airframe::Vec3 c{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    float r2 = 0;
    for (const ModelVertex& v : mesh.vertices) {
        const airframe::Vec3 d = v.pos - c;
        r2 = std::max(r2, d.x * d.x + d.y * d.y + d.z * d.z);
    }
    return {c.x, c.y, c.z, std::sqrt(r2)};
}

std::array<float, 4> extra_sphere(const airframe::PartMesh& mesh) {
    if (mesh.vertices.empty()) return {0, 0, 0, 0.5f};
    const auto [lo, hi] = vertex_box(mesh);
    airframe::Vec3 e = hi - lo;
    // This sphere need not hold the mesh: a longest side of 2 gives a radius of 0.7, less than
    // half that side. Small meshes get at least 0.3.
    float r = std::max(0.3f, 0.35f * std::max({e.x, e.y, e.z}));
    return {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2, r};
}

void overall_box(std::span<const airframe::ModelPart> parts, float half_span, Vec4& centre, Vec4& half) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    airframe::Vec3 lo{inf, inf, inf}, hi{-inf, -inf, -inf};
    bool any = false;
    for (const airframe::ModelPart& p : parts) {
        // Parts that stand apart and drag devices would stretch the box beyond the airframe
        // proper.
        if (p.apart || p.visibility == airframe::VIS_DRAG_DEVICE) continue;
        for (const ModelVertex& v : p.mesh.vertices) {
            any = true;
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], v.pos[k]);
                hi[k] = std::max(hi[k], v.pos[k]);
            }
        }
    }
    // Without a vertex to measure there is no box to speak of: a zero one.
    if (!any) {
        centre = {};
        half = {};
        return;
    }
    // The margin grows with the aircraft: a half span of 5.5 adds 0.25 on every side, and 11 adds
    // 0.5.
    float m = half_span * 0.25f / 5.5f;
    centre = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2, 0};
    half = {(hi.x - lo.x) / 2 + m, (hi.y - lo.y) / 2 + m, (hi.z - lo.z) / 2 + m, 0};
}

// Groups lamp vertices into lights. A vertex joins the first cluster of its part and channel whose
// running mean is less than 0.6 away, and otherwise starts a new one, so the result depends on
// vertex order. On one axis, 0 and 0.5 merge to a mean of 0.25; 0.9 is then 0.65 away and opens a
// second light.
std::vector<AircraftLight> collect_lights(std::span<const airframe::ModelPart> parts) {
    struct Cluster {
        std::uint64_t part;
        std::uint32_t channel;
        double sum[3];
        double count;
    };
    std::vector<Cluster> cl;
    for (std::size_t k = 0; k < parts.size(); ++k)
        for (const ModelVertex& v : parts[k].mesh.vertices) {
            // Written as negated comparisons so that a NaN in either field skips the vertex.
            if (!(v.mat.x == 8.0f) || !(v.mat.w <= 5.5f)) continue;
            auto ch = static_cast<std::uint32_t>(std::max(0.0f, std::round(v.mat.w)));
            Cluster* hit = nullptr;
            for (Cluster& c : cl) {
                if (c.part != k || c.channel != ch) continue;
                double d2 = 0;
                for (int i = 0; i < 3; ++i) {
                    double dd = c.sum[i] / c.count - v.pos[i];
                    d2 += dd * dd;
                }
                if (d2 < 0.36) {
                    hit = &c;
                    break;
                }
            }
            if (hit == nullptr) {
                cl.push_back({k, ch, {0, 0, 0}, 0});
                hit = &cl.back();
            }
            for (int i = 0; i < 3; ++i) hit->sum[i] += v.pos[i];
            // A new cluster gets its first vertex at once, so the divisions by count never meet
            // zero.
            hit->count += 1;
        }
    std::vector<AircraftLight> out;
    out.reserve(cl.size());
    for (const Cluster& c : cl)
        out.push_back({c.part,
                       {static_cast<float>(c.sum[0] / c.count), static_cast<float>(c.sum[1] / c.count),
                        static_cast<float>(c.sum[2] / c.count)},
                       c.channel});
    return out;
}

airframe::PartMesh generated_panel() {
    airframe::PartMesh m;
    const airframe::Vec3 a{-0.6f, 0.0f, -0.4f}, b{0.5f, 0.08f, -0.5f}, c{0.7f, -0.05f, 0.4f}, d{-0.4f, 0.03f, 0.55f};
    airframe::quad(m, {0, 0, {0.80f, 0.80f, 0.78f}, 0}, a, b, c, d);
    // The same four corners in reverse order make a back face with its own material and colour.
    airframe::quad(m, {2, 0, {0.62f, 0.63f, 0.65f}, 0}, d, c, b, a);
    return m;
}

airframe::PartMesh generated_block() {
    airframe::PartMesh m;
    airframe::rounded_box(m, {3, 0, {0.55f, 0.56f, 0.58f}, 0}, {0, 0, 0}, {0.22f, 0.16f, 0.30f}, 0.03f, {});
    return m;
}

// Packs the fields without gaps in the order the shader reads them: model at 0, tint 64, glow 80,
// params 96, tear 192, dmg 224 and dmg2 240, ending at 256. memcpy does not check the bounds, so a
// longer field also needs a larger obj_stride.
std::array<std::uint8_t, obj_stride> obj_uniform(const ObjDraw& d) {
    std::array<std::uint8_t, obj_stride> out{};
    std::size_t at = 0;
    auto put = [&](const void* p, std::size_t n) {
        std::memcpy(out.data() + at, p, n);
        at += n;
    };
    put(d.model.data(), 64);
    put(d.tint.data(), 16);
    put(d.glow.data(), 16);
    put(d.params.data(), 96);
    put(d.tear.data(), 32);
    put(d.dmg.data(), 16);
    put(d.dmg2.data(), 16);
    return out;
}

bool wears_skin(const ModelVertex& v) {
    const float m = std::floor(v.mat.x + 0.5f), pattern = std::floor(v.mat.y + 0.5f);
    return m == static_cast<float>(airframe::M_LIVERY) || (pattern >= 1 && pattern <= 5) || pattern == 16 || pattern == 17;
}

std::uint32_t wear_bit(float id) {
    const float r = std::floor(id + 0.5f);
    // Ids 0 to 30 get a bit each, and everything else shares bit 31, NaN and negatives included:
    // 7.2 sets bit 7, while 31 and 200 both set bit 31. A set bit 31 therefore names no particular
    // id.
    return r >= 0 && r <= 30 ? 1u << static_cast<std::uint32_t>(r) : 1u << 31;
}

// Appends simplified copies of the ordinary triangles behind the full list; they use the same
// vertices. Every level is made from the full detail in [0, opaque), not from the level before,
// and instruments are left out.
void add_coarse_levels(GpuMesh& g, std::span<const ModelVertex> vertices, std::vector<std::uint32_t>& indices) {
    g.coarse.clear();
    std::uint32_t last = g.opaque;
    for (const float cell : coarse_cells) {
        std::vector<std::uint32_t> c = clustered_indices(vertices, indices, 0, g.opaque, cell);
        // A level that leaves out too little is not worth its indices.
        if (c.empty() || c.size() * 4 > static_cast<std::size_t>(last) * 3) continue;
        const auto first = static_cast<std::uint32_t>(indices.size());
        indices.insert(indices.end(), c.begin(), c.end());
        const auto end = static_cast<std::uint32_t>(indices.size());
        g.coarse.push_back({first, end - first, cell, mesh_runs(vertices, indices, first, end)});
        last = end - first;
    }
}

GpuMesh upload_mesh(Renderer&, std::span<const ModelVertex> vertices, std::span<const std::uint32_t> indices,
                    std::shared_ptr<gpu::BindGroup> shared) {
    GpuMesh g;
    g.shared = std::move(shared);
    // GL does not bound-check draws: an index naming no vertex would read past the buffer.
    const std::size_t v = std::max<std::size_t>(vertices.size(), 1);
    // check_indices gets the whole triangles and the loop below the one or two left over. A single
    // bad index rejects the whole mesh, which then goes on as an empty one and still fills its
    // slot.
    const std::size_t whole = indices.size() - indices.size() % 3;
    auto ok = gpu::check_indices(indices.first(whole), v);
    for (std::size_t i = whole; ok && i < indices.size(); ++i)
        if (indices[i] >= v) ok = std::unexpected(fmt::format("stray index {} is past the {} vertices", indices[i], v));
    if (!ok) {
        log::get("verozeraz::render")->error("mesh not drawn: {}", ok.error());
        vertices = {};
        indices = {};
    }
    // An empty mesh still gets one zero vertex, and further down one zero index, so that neither
    // buffer has a size of zero. The totals are taken before that index is added and stay 0.
    static const ModelVertex zero{};
    if (vertices.empty()) g.vertices = gpu::make_buffer("aircraft vertices", sizeof(ModelVertex), bytes_of(&zero, sizeof zero));
    else g.vertices = gpu::make_buffer("aircraft vertices", vertices.size_bytes(), bytes_of(vertices.data(), vertices.size_bytes()));
    SplitIndices s = instruments_last(vertices, indices);
    g.total = static_cast<std::uint32_t>(s.indices.size());
    g.opaque = s.opaque;
    g.skin = std::any_of(s.indices.begin(), s.indices.begin() + g.opaque, [&](std::uint32_t i) { return wears_skin(vertices[i]); });
    // Masks of the materials and patterns found among the ordinary triangles; instruments do not
    // count.
    g.materials = g.patterns = 0;
    for (std::uint32_t k = 0; k < g.opaque; ++k) {
        const ModelVertex& x = vertices[s.indices[k]];
        g.materials |= wear_bit(x.mat.x);
        g.patterns |= wear_bit(x.mat.y);
    }
    // Two calls, so that no run spans the border between ordinary and instrument triangles.
    g.runs = mesh_runs(vertices, s.indices, 0, g.opaque);
    for (const MeshRun& r : mesh_runs(vertices, s.indices, g.opaque, g.total)) g.runs.push_back(r);
    add_coarse_levels(g, vertices, s.indices);
    if (s.indices.empty()) s.indices.push_back(0);
    g.indices = gpu::make_buffer("aircraft indices", s.indices.size() * 4, bytes_of(s.indices.data(), s.indices.size() * 4));
    return g;
}

void replace_mesh(Renderer& r, std::size_t slot, std::span<const ModelVertex> vertices,
                  std::span<const std::uint32_t> indices) {
    auto& table = mesh_slots(r);
    GpuMesh& m = table.at(slot);  // a slot never handed out is a fault of the caller
    // Hands the old mesh's bind group to the new one, so the replacement keeps its pictures. The
    // slot number stays the same, but the spheres kept in AircraftMeshes are not updated here.
    m = upload_mesh(r, vertices, indices, std::move(m.shared));
}

namespace {

// The group of an imported aircraft's meshes: its own pictures in place of the paint's. The
// group owns the texture array it names.
std::shared_ptr<gpu::BindGroup> own_texture_group(Renderer& r, const airframe::TextureSet& set) {
    struct Owned {
        gpu::Texture array;
        gpu::BindGroup group;
    };
    const std::uint32_t side = std::max<std::uint32_t>(set.size, 1);
    const std::size_t bytes = std::size_t{side} * side * 4;
    const auto layers = static_cast<std::uint32_t>(std::max<std::size_t>(set.layers.size(), 1));
    auto o = std::make_shared<Owned>();
    o->array = gpu::make_texture({"aircraft textures", gpu::Dim::D2Array, gpu::Format::Rgba8Srgb, side, side, layers,
                                  mip_levels(side, side), 1});
    for (std::uint32_t i = 0; i < layers; ++i) {
        Picture p;
        p.width = p.height = side;
        if (i < set.layers.size() && set.layers[i].size() >= bytes) p.rgba.assign(set.layers[i].begin(), set.layers[i].begin() + static_cast<std::ptrdiff_t>(bytes));
        else p.rgba.assign(bytes, 255);  // no picture, or a short one: plain white
        upload_layer_weighted(o->array, i, std::move(p));
    }
    Scene& s = scene_of(r);
    // Starts from a copy of the scene's object group and changes binding 1 alone, so the other
    // bindings stay shared.
    o->group = s.obj_group;
    for (gpu::BindEntry& e : o->group.entries)
        if (e.binding == 1) e.object = o->array.id();
    // The returned pointer addresses the group but shares ownership of the whole Owned, so the
    // texture lives as long as any mesh that holds the group.
    return std::shared_ptr<gpu::BindGroup>(o, &o->group);
}

}  // namespace

AircraftMeshes upload_aircraft(const aircraft::Spec& spec, std::shared_ptr<const airframe::AircraftModel> model,
                               Renderer& r) {
    AircraftMeshes a;
    // Only the address is kept, so the spec must outlive the returned meshes.
    a.spec = &spec;
    auto& table = mesh_slots(r);
    std::shared_ptr<gpu::BindGroup> own = model && model->textures ? own_texture_group(r, *model->textures) : nullptr;
    // Returns the slot rather than a pointer, since growing the table may move its meshes.
    auto append = [&](const airframe::PartMesh& m) {
        table.push_back(upload_mesh(r, m.vertices, m.indices, own));
        return static_cast<std::uint64_t>(table.size() - 1);
    };
    if (model) {
        for (const airframe::ModelPart& p : model->parts) {
            // Slots, cut flags, interior flags and spheres are parallel lists: entry i of each
            // belongs to part i of the model.
            a.part_slots.push_back(append(p.mesh));
            a.cut.push_back(part_cut(p.mesh, spec.id));
            a.interior.push_back(part_interior(p));
            a.part_spheres.push_back(bounding_sphere(p.mesh));
        }
        overall_box(model->parts, spec.semispan, a.box_centre, a.box_half);
        a.lights = collect_lights(model->parts);
    }
    a.model = std::move(model);
    return a;
}

void upload_extra_meshes(AircraftMeshes& a, Renderer& r) {
    // Makes a second call do nothing: the two generated meshes are added even without a model, so
    // the list is never empty after the first.
    if (!a.extra_slots.empty()) return;
    auto& table = mesh_slots(r);
    // The zone meshes wear the parts' own pictures, where the model brings them.
    std::shared_ptr<gpu::BindGroup> own = a.part_slots.empty() ? nullptr : table.at(a.part_slots.front()).shared;
    auto append = [&](const airframe::PartMesh& m) {
        table.push_back(upload_mesh(r, m.vertices, m.indices, own));
        return static_cast<std::uint64_t>(table.size() - 1);
    };
    if (a.model) {
        for (const airframe::PartMesh& m : airframe::zone_meshes_of(a.model->parts)) {
            a.extra_slots.push_back(append(m));
            // Spheres are stored for the zone meshes only, so extra_slots ends up two entries
            // longer, with the panel and then the block last.
            a.extra_spheres.push_back(extra_sphere(m));
        }
    }
    // The append lambda captured `own` by reference, so clearing it here affects the two calls
    // below.
    own = nullptr;  // the generated meshes are drawn with the default group
    a.extra_slots.push_back(append(generated_panel()));
    a.extra_slots.push_back(append(generated_block()));
}

// The cast is needed because mesh_slots takes a non-const renderer; the view itself is read-only.
// Adding meshes may move the table and leave an earlier view dangling.
std::span<const GpuMesh> mesh_table(const Renderer& r) { return mesh_slots(const_cast<Renderer&>(r)); }

}  // namespace vz::render
