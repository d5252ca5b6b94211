// Photographed skins of the wreck pieces: the triangles cut out of the photoreal tiles picked,
// cut small, given to the outer pieces they lie on, moved into those pieces' frames, and every
// frame each part placed where its piece is.
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/log.h"
#include "core/num.h"
#include "destruct/skin_plan.h"
#include "core/ring.h"

namespace vz::destruct {

namespace {

// Photographed triangles pass through plan_skin, which cuts them small, assigns them to targets
// and shifts those targets, and then through make_skin, which stores them in the frames of the
// shifted targets. From then on skin_rows turns the pieces' current poses into one row per part,
// and split_skin hands triangles to a new part when a piece breaks. Everything is tied together by
// index: a kept triangle's piece is a position in the target list, its mesh is the chunk number,
// and the part number in its vertices selects the row. Reordering targets, meshes or parts between
// these steps breaks those links.
constexpr std::size_t max_kept = 260000;
constexpr double cell = skin::cell_size;

double area(const PhotoTriangle& t) { return 0.5 * length(cross(t.corners[1] - t.corners[0], t.corners[2] - t.corners[0])); }
V3 centroid(const PhotoTriangle& t) { return (t.corners[0] + t.corners[1] + t.corners[2]) / 3.0; }
std::array<double, 3> arr(V3 v) { return {v.x, v.y, v.z}; }
// Rounds down rather than toward zero, so -0.1 falls in cell -1 and 0.1 in cell 0. Truncation
// would merge the two cells around the origin into one of double width.
std::int32_t cell_of(double x) { return num::sat_cast<std::int32_t>(std::floor(x / cell)); }

// Splits `t` at the middle of its longest edge until no edge is longer than the limit (squared,
// for each triangle as it comes), while fewer than max_kept triangles are kept or waiting.
template <class Limit, class Keep>
void subdivide(const PhotoTriangle& t, Limit&& limit2_of, std::size_t& kept, Keep&& keep) {
    std::vector<PhotoTriangle> stack{t};
    while (!stack.empty()) {
        PhotoTriangle a = stack.back();
        stack.pop_back();
        // Edge e runs from corner e to corner e+1. On a tie the first edge found stays the
        // longest, so the result depends on corner order.
        int longest = 0;
        double l2 = -1;
        for (int e = 0; e < 3; ++e) {
            const double d = length2(a.corners[static_cast<std::size_t>((e + 1) % 3)] - a.corners[static_cast<std::size_t>(e)]);
            if (d > l2) l2 = d, longest = e;
        }
        // The limit is asked again for each half, so halves that come near the impact go on
        // splitting while their siblings stop. The cap stops splitting but not keeping: once it is
        // reached, the triangles still waiting are passed to keep at the size they have.
        if (l2 > limit2_of(a) && kept + stack.size() < max_kept) {
            const auto i = static_cast<std::size_t>(longest), j = static_cast<std::size_t>((longest + 1) % 3),
                       k = static_cast<std::size_t>((longest + 2) % 3);
            // The texture coordinate is halved along with the position, so the photograph lies on
            // both halves just as it lay on the whole.
            const V3 m = (a.corners[i] + a.corners[j]) * 0.5;
            const std::array<float, 2> mu{(a.uvs[i][0] + a.uvs[j][0]) / 2, (a.uvs[i][1] + a.uvs[j][1]) / 2};
            // Each half replaces one corner in place, which preserves the winding and with it the
            // direction of the normal that make_skin derives.
            PhotoTriangle b = a, c = a;
            b.corners[j] = m, b.uvs[j] = mu;  // i, m, k
            c.corners[i] = m, c.uvs[i] = mu;  // m, j, k
            (void)k;
            stack.push_back(c);
            stack.push_back(b);
            continue;
        }
        if (keep(a)) ++kept;
    }
}

std::int8_t snorm(double v) { return static_cast<std::int8_t>(std::clamp(std::round(v * 127), -127.0, 127.0)); }

}  // namespace

SkinPlan plan_skin(std::span<SkinTarget> targets, const PhotoCutSet& photo, double s, const V3* crash_impact) {
    SkinPlan plan;
    plan.given.assign(targets.size(), 0);
    // 1. The edge limit: no finer than some 78,000 triangles of that size would cover it all.
    double total = 0;
    for (const PhotoPiece& m : photo.meshes)
        for (const PhotoTriangle& t : m.triangles) total += area(t);
    // A piece size of 4 asks for 1 m edges, but 313,040 square metres of photograph raise that to
    // sqrt(4) = 2 m. The area term is applied outside the clamp, so a very large cut can exceed
    // 2.5 m.
    const double limit = std::max(std::clamp(s / 4, 0.8, 2.5), std::sqrt(total / 78260));
    // 2. The triangles standing above the floor inside the outlines, cut small.
    auto limit2_of = [&](const PhotoTriangle& a) {
        // Limits are compared with squared lengths, so 0.09 stands for 0.3 m edges. Nearness is
        // judged at the centroid, within 11 m of the impact.
        return crash_impact && length(centroid(a) - *crash_impact) < 11 ? 0.09 : limit * limit;
    };
    // One count runs through all meshes, so the cap is a budget for the whole cut and earlier
    // meshes draw on it first.
    std::size_t kept = 0;
    for (std::uint32_t mi = 0; mi < photo.meshes.size(); ++mi)
        for (const PhotoTriangle& t : photo.meshes[mi].triangles)
            subdivide(t, limit2_of, kept, [&](const PhotoTriangle& a) {
                const V3 c = centroid(a) - photo.origin;
                // The test runs on the small triangles after splitting, so a large one crossing
                // the floor or an outline loses just the parts beyond it. Written as a negation,
                // it also rejects a height that is not a number.
                if (!(dot(c, photo.up) > 0)) return false;
                const double x = dot(c, photo.east), y = dot(c, photo.north);
                const bool in = std::any_of(photo.outlines.begin(), photo.outlines.end(), [&](const auto& o) {
                    return o.size() >= 3 && inside_ring(o, x, y);
                });
                if (!in) return false;
                // UINT32_MAX marks a triangle no piece has taken yet; make_skin skips those that
                // still carry it.
                plan.kept.push_back({a, mi, UINT32_MAX});
                return true;
            });
    // 3. The outer pieces in the 2.5 m cells their bounding cubes reach.
    skin::RegionFrame frame;
    // The cells below are filled along these same three axes from the same origin. Both must
    // change together, or lookups would search the wrong cells.
    frame.origin = arr(photo.origin);
    frame.rotation = {arr(photo.east), arr(photo.north), arr(photo.up)};
    skin::PieceBoxes boxes;
    skin::CellHash cells;
    for (std::uint32_t i = 0; i < targets.size(); ++i) {
        const SkinTarget& p = targets[i];
        const V3 ax = plane::rotate(p.rot, {1, 0, 0}), ay = plane::rotate(p.rot, {0, 1, 0}), az = plane::rotate(p.rot, {0, 0, 1});
        // Boxes are stored for inner pieces too, ahead of the outer test, so that a box's index
        // stays equal to its target's index.
        boxes.centres.push_back(arr(p.centre));
        boxes.half_extents.push_back(p.half);
        boxes.orientations.push_back({{{static_cast<float>(ax.x), static_cast<float>(ay.x), static_cast<float>(az.x)},
                                       {static_cast<float>(ax.y), static_cast<float>(ay.y), static_cast<float>(az.y)},
                                       {static_cast<float>(ax.z), static_cast<float>(ay.z), static_cast<float>(az.z)}}});
        if (!p.outer) continue;
        // Half the box's diagonal bounds it in any rotation. Half sizes 1, 2, 2 give r = 3, so a
        // piece at the origin is entered in cells -2 to 1 along each axis.
        const double r = std::sqrt(static_cast<double>(p.half[0]) * p.half[0] + static_cast<double>(p.half[1]) * p.half[1] +
                                   static_cast<double>(p.half[2]) * p.half[2]);
        const V3 c = p.centre - photo.origin;
        const double lc[3] = {dot(c, photo.east), dot(c, photo.north), dot(c, photo.up)};
        for (std::int32_t x = cell_of(lc[0] - r); x <= cell_of(lc[0] + r); ++x)
            for (std::int32_t y = cell_of(lc[1] - r); y <= cell_of(lc[1] + r); ++y)
                for (std::int32_t z = cell_of(lc[2] - r); z <= cell_of(lc[2] + r); ++z) cells[{x, y, z}].push_back(i);
    }
    // 4. Each triangle to the nearest piece box of its cell, within 3 m.
    std::vector<skin::Image> images;
    // Images are in mesh order because a triangle's mesh number is passed as its material below.
    for (const PhotoPiece& m : photo.meshes) images.push_back(m.image);
    skin::Accumulators sums;
    sums.area.assign(targets.size(), 0);
    sums.height_sum.assign(targets.size(), 0);
    sums.colour_sum.assign(targets.size(), {0, 0, 0});
    skin::SkinContext ctx{frame, cells, boxes, images, sums};
    for (SkinPlan::Tri& k : plan.kept) {
        skin::SourceTriangle st;
        for (std::size_t v = 0; v < 3; ++v) st.corners[v] = arr(k.t.corners[v]);
        st.uvs = k.t.uvs;
        st.material = k.mesh;
        // A failed lookup leaves the triangle in the plan without a piece, so it counts in no
        // target's total.
        if (!skin::cell_lookup(ctx, st)) continue;
        k.piece = st.piece;
        ++plan.given[st.piece];
    }
    // 5. The outer pieces onto the mean photographed surface, in its colour.
    for (std::uint32_t i = 0; i < targets.size(); ++i) {
        SkinTarget& p = targets[i];
        if (!p.outer) continue;
        const float a = sums.area[i];
        // Half a square metre of photograph is needed before a piece is moved. The shift brings
        // its outer face to the mean height along its own y axis: mean 0.9 with half thickness 0.5
        // moves it 0.4 outward.
        if (a > 0.5f) {
            const double shift = std::clamp(static_cast<double>(sums.height_sum[i] / a - p.half[1]), -3.0, 3.0);
            p.centre += plane::rotate(p.rot, {0, 1, 0}) * shift;
        }
        // The colour falls back in steps: the piece's own photographed mean, then the mean of the
        // whole region, then plain grey when nothing was photographed.
        F3 c{0.3f, 0.3f, 0.3f};
        if (a > 0) c = {sums.colour_sum[i][0] / a, sums.colour_sum[i][1] / a, sums.colour_sum[i][2] / a};
        else if (sums.region_area > 0)
            c = {sums.region_colour[0] / sums.region_area, sums.region_colour[1] / sums.region_area,
                 sums.region_colour[2] / sums.region_area};
        // Keeps how far the piece had been darkened against its old base. Tint 0.2 on base 0.4 is
        // a ratio of 0.5, so a photographed 0.6 becomes 0.3; the cap at 1 stops a tint from
        // brightening the photograph.
        for (int k = 0; k < 3; ++k)
            p.tint[static_cast<std::size_t>(k)] =
                c[static_cast<std::size_t>(k)] *
                std::min(p.tint[static_cast<std::size_t>(k)] / std::max(p.base[static_cast<std::size_t>(k)], 0.001f), 1.0f);
        // Must follow the loop above, which still divides by the old base.
        p.base = c;
    }
    // 6.
    const auto with = static_cast<std::size_t>(std::count_if(plan.given.begin(), plan.given.end(), [](std::uint32_t n) { return n > 0; }));
    std::size_t taken = 0;
    for (const SkinPlan::Tri& k : plan.kept) taken += k.piece != UINT32_MAX;
    log::get("verozeraz::destruct")->info("3D tiles: {} triangles on {} of {} pieces", taken, with, targets.size());
    return plan;
}

// Expects the targets as plan_skin left them, since corners are measured from the shifted centres.
// Targets whose part is 0 or negative contribute no triangles.
Skin make_skin(const SkinPlan& plan, const PhotoCutSet& photo, std::span<const SkinTarget> targets,
               std::span<const std::int32_t> part_of, std::vector<SkinPart> parts) {
    Skin skin;
    skin.parts = std::move(parts);
    // Every mesh gets a chunk, even an empty one, so that mesh numbers serve directly as chunk
    // numbers.
    skin.chunks.resize(photo.meshes.size());
    for (std::size_t m = 0; m < photo.meshes.size(); ++m) skin.chunks[m].drawing = photo.meshes[m].drawing;
    // 8. The triangles of pieces with a part of their own, in those pieces' frames.
    for (const SkinPlan::Tri& k : plan.kept) {
        if (k.piece >= targets.size() || k.piece >= part_of.size() || k.mesh >= skin.chunks.size()) continue;
        const std::int32_t part = part_of[k.piece];
        if (part <= 0) continue;
        const SkinTarget& p = targets[k.piece];
        // One flat normal serves all three corners. It is a direction, so it is only unrotated,
        // not shifted; a triangle without area gets a zero normal.
        const V3 n = normalise(plane::unrotate(p.rot, cross(k.t.corners[1] - k.t.corners[0], k.t.corners[2] - k.t.corners[0])));
        SkinTriangle tri;
        for (std::size_t v = 0; v < 3; ++v) {
            // The centre is subtracted before narrowing to float, so the stored numbers are as
            // small as the piece.
            const V3 l = plane::unrotate(p.rot, k.t.corners[v] - p.centre);
            tri[v].pos = {static_cast<float>(l.x), static_cast<float>(l.y), static_cast<float>(l.z)};
            tri[v].uv = k.t.uvs[v];
            tri[v].nrm = {snorm(n.x), snorm(n.y), snorm(n.z), 0};
            tri[v].part = static_cast<std::uint32_t>(part);
        }
        skin.chunks[k.mesh].triangles.push_back(tri);
    }
    for (std::uint32_t c = 0; c < skin.chunks.size(); ++c) {
        auto& tris = skin.chunks[c].triangles;
        // Sorting makes each part's triangles contiguous, as the ranges below require; being
        // stable, it keeps the plan's order within a part.
        std::stable_sort(tris.begin(), tris.end(), [](const SkinTriangle& a, const SkinTriangle& b) { return a[0].part < b[0].part; });
        for (std::size_t i = 0; i < tris.size();) {
            std::size_t j = i;
            while (j < tris.size() && tris[j][0].part == tris[i][0].part) ++j;
            // Ranges are half open: parts 2, 2, 5 give part 2 the range 0 to 2 and part 5 the
            // range 2 to 3.
            if (tris[i][0].part < skin.parts.size())
                skin.parts[tris[i][0].part].ranges.push_back({c, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)});
            i = j;
        }
    }
    return skin;
}

void skin_rows(Destruction& d, V3 camera) {
    std::vector<bool> written(d.collapses.size(), false);
    // All rows are reset first, so a part whose piece has gone does not keep last frame's place.
    for (Collapse& c : d.collapses)
        if (c.skin) c.skin->rows.assign(c.skin->parts.size(), SkinRow{});
    for (const WreckPiece& p : d.pieces) {
        if (p.skin_part < 0 || p.collapse >= d.collapses.size()) continue;
        Collapse& c = d.collapses[p.collapse];
        if (!c.skin || static_cast<std::size_t>(p.skin_part) >= c.skin->parts.size()) continue;
        const SkinPart& part = c.skin->parts[static_cast<std::size_t>(p.skin_part)];
        const V3 x = plane::rotate(p.rot, {1, 0, 0}), y = plane::rotate(p.rot, {0, 1, 0}), z = plane::rotate(p.rot, {0, 0, 1});
        // The camera is subtracted from the piece's position before narrowing, which keeps the
        // float translation precise near the viewer.
        const V3 t = plane::rotate(p.rot, to_v3(part.offset)) + (p.pos - camera);
        auto f = [](double v) { return static_cast<float>(v); };
        SkinRow& r = c.skin->rows[static_cast<std::size_t>(p.skin_part)];
        // The first twelve values are three rows of a 3 by 4 matrix: the piece's axes as columns,
        // then the translation.
        r = {f(x.x), f(y.x), f(z.x), f(t.x), f(x.y), f(y.y), f(z.y), f(t.y), f(x.z), f(y.z), f(z.z), f(t.z), 0, 0, 0, 1};
        // Passes on the change of tint since the part was made: 0.3 on a base of 0.6 darkens the
        // photograph to half. The clamp keeps it from going black or glaring.
        for (std::size_t k = 0; k < 3; ++k) r[12 + k] = std::clamp(p.tint[k] / std::max(part.base_tint[k], 0.001f), 0.15f, 1.6f);
        written[p.collapse] = true;
    }
    // A skin that no piece used this frame is let go for good; the parts it held are not rebuilt
    // here.
    for (std::size_t i = 0; i < d.collapses.size(); ++i)
        if (d.collapses[i].skin && !written[i]) d.collapses[i].skin.reset();
}

}  // namespace vz::destruct

namespace vz::destruct {

void split_skin(Skin& skin, const SkinSplit& r, WreckPiece& fresh) {
    if (r.part <= 0 || static_cast<std::size_t>(r.part) >= skin.parts.size() || r.axis < 0 || r.axis > 2) {
        fresh.skin_part = -1;
        return;
    }
    if (skin.parts.size() >= max_skin_parts) {
        fresh.skin_part = -1;
        return;
    }
    const auto p = static_cast<std::size_t>(r.part);
    // The new part's number is the list's present size, so nothing else may be appended before the
    // push_back at the end.
    const auto q = static_cast<std::uint32_t>(skin.parts.size());
    const auto axis = static_cast<std::size_t>(r.axis);
    SkinPart next;
    next.base_tint = skin.parts[p].base_tint;
    // Both parts keep the same ranges although their triangles are now mixed inside them. The part
    // number in the vertices tells them apart, which is why the loop tests it before moving a
    // triangle.
    next.ranges = skin.parts[p].ranges;
    const F3 before = skin.parts[p].offset;
    for (const SkinRange& g : skin.parts[p].ranges) {
        if (g.chunk >= skin.chunks.size()) continue;
        SkinChunk& c = skin.chunks[g.chunk];
        bool moved = false;
        for (std::uint32_t t = g.first; t < g.end && t < c.triangles.size(); ++t) {
            SkinTriangle& tri = c.triangles[t];
            if (tri[0].part != static_cast<std::uint32_t>(r.part)) continue;
            // The part's offset turns the stored centroid into the piece's frame before the split,
            // where the cut is measured. Centroid 1.2 with offset 0.3 lies at 1.5, so a cut at 1.0
            // sends it to the new part.
            const float along = (tri[0].pos[axis] + tri[1].pos[axis] + tri[2].pos[axis]) / 3 + before[axis];
            if (!(along > r.cut)) continue;
            for (SkinVertex& v : tri) v.part = q;
            moved = true;
        }
        if (!moved) continue;
        // Grows one span over everything changed since the chunk was last marked unchanged: ranges
        // 10 to 20 and 40 to 50 leave 10 to 50 dirty.
        if (!c.dirty) c.dirty_first = g.first, c.dirty_end = g.end;
        else c.dirty_first = std::min(c.dirty_first, g.first), c.dirty_end = std::max(c.dirty_end, g.end);
        c.dirty = true;
    }
    // The offsets cancel the pieces' own moves, so no triangle jumps at the split. The new part
    // starts from the offset saved before this line, not from the one just changed.
    skin.parts[p].offset[axis] += r.b;
    next.offset = before;
    next.offset[axis] -= r.a;
    skin.parts.push_back(std::move(next));
    fresh.skin_part = static_cast<std::int32_t>(q);
}

}  // namespace vz::destruct
