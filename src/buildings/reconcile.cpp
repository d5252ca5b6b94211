/*
 * Compares building shapes whose boxes meet and settles which are kept, how high each starts and
 * ends, and which belong together. Sample points of each outline are tested against the others,
 * and the resulting shares go into `ov` in both directions. The later passes read that table and
 * edit the shared arrays base, top and kept: merge duplicates, drop hidden parts, make stacked
 * parts meet, then group. Each pass builds on the heights and flags left by the one before, so
 * their order matters.
 */
#include "buildings/reconcile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>

#include "buildings/outline.h"

namespace vz::buildings {

namespace {
struct Box {
    float x0, y0, x1, y1;
};
// An entry in the list of building i: share is the fraction of i's sample points that lie inside
// building j. It has a direction: a small tower on a wide podium may hold 1.0 while the podium's
// entry for the tower holds 0.1.
struct Overlap {
    std::uint32_t j;
    float share;
};

bool inside_building(const sources::BuildingShape& b, Pt p) {
    if (b.rings.empty() || b.rings[0].size() < 3 || !inside_ring(b.rings[0], p)) return false;
    for (std::size_t h = 1; h < b.rings.size(); ++h)
        if (b.rings[h].size() >= 3 && inside_ring(b.rings[h], p)) return false;
    return true;
}

// The 32-bit float total order, for the volume sort.
std::int32_t total_key(float f) {
    // For negative floats the lower 31 bits are flipped, so plain integer comparison follows float
    // order. NaN gets a fixed place too, which keeps the sort comparator consistent whatever the
    // volumes are.
    auto i = std::bit_cast<std::int32_t>(f);
    return i ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(i >> 31) >> 1);
}
}  // namespace

std::vector<BuildingAnalysis> reconcile_parts(std::span<const sources::BuildingShape> bs, float mpu) {
    const std::size_t n = bs.size();
    std::vector<float> area(n), base(n), top(n);
    std::vector<char> kept(n);
    std::vector<Box> box(n);
    std::vector<std::vector<Pt>> samples(n);
    std::vector<std::vector<Overlap>> ov(n);

    for (std::size_t i = 0; i < n; ++i) {
        const auto& b = bs[i];
        const Ring& o = b.rings.empty() ? Ring{} : b.rings[0];
        area[i] = o.size() >= 3 ? static_cast<float>(std::abs(shoelace2(o)) * 0.5) * mpu * mpu : 0.0f;
        base[i] = b.render_min_height > 0.5f ? b.render_min_height : 0.0f;
        // The top stays at least 2.5 m high and 0.5 m above the base, so a base of 10 with a
        // height of 8 gives 10.5.
        top[i] = std::max({b.render_height, 2.5f, base[i] + 0.5f});
        kept[i] = area[i] >= 4.0f;
        Box bx{INFINITY, INFINITY, -INFINITY, -INFINITY};
        for (const Pt& p : o) bx = {std::min(bx.x0, p.x), std::min(bx.y0, p.y), std::max(bx.x1, p.x), std::max(bx.y1, p.y)};
        if (o.empty()) bx = {0, 0, 0, 0};
        box[i] = bx;
        // Samples are the centres of a 10 by 10 grid over the bounding box, keeping those inside
        // the outline and outside its holes.
        for (int r = 0; r < 10; ++r)
            for (int a = 0; a < 10; ++a) {
                Pt p{bx.x0 + (bx.x1 - bx.x0) * (a + 0.5f) / 10, bx.y0 + (bx.y1 - bx.y0) * (r + 0.5f) / 10};
                if (inside_building(b, p)) samples[i].push_back(p);
            }
        // A shape too thin to catch a grid point falls back to its box centre, so samples is never
        // empty and the divisions by its size hold.
        if (samples[i].empty()) samples[i].push_back({(bx.x0 + bx.x1) / 2, (bx.y0 + bx.y1) / 2});
    }
    auto share = [&](std::size_t i, std::size_t j) {
        std::size_t c = 0;
        for (const Pt& p : samples[i]) c += inside_building(bs[j], p);
        return static_cast<float>(c) / static_cast<float>(samples[i].size());
    };

    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return box[a].x0 < box[b].x0; });
    for (std::size_t k = 0; k < n; ++k) {
        std::uint32_t i = order[k];
        for (std::size_t m = k + 1; m < n; ++m) {
            std::uint32_t j = order[m];
            // Boxes are sorted by left edge, so once one starts beyond the right edge of i, no
            // later one can reach i.
            if (box[j].x0 > box[i].x1) break;
            if (box[j].y0 > box[i].y1 || box[i].y0 > box[j].y1) continue;
            float sij = share(i, j), sji = share(j, i);
            // Both directions are stored even if one share is 0, so entry_for finds the reverse
            // entry of a listed pair; later passes must therefore test the share itself.
            if (sij > 0 || sji > 0) {
                ov[i].push_back({j, sij});
                ov[j].push_back({i, sji});
            }
        }
    }
    auto entry_for = [&](std::size_t j, std::size_t i) -> const Overlap* {
        for (const Overlap& o : ov[j])
            if (o.j == i) return &o;
        return nullptr;
    };

    // Near-duplicates.
    std::iota(order.begin(), order.end(), 0u);
    // Going from the lowest base up lets the lower shape absorb the ones stacked on it.
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return base[a] < base[b]; });
    auto same_look = [&](std::size_t i, std::size_t j) {
        return bs[i].colour.has_value() == bs[j].colour.has_value() && (!bs[i].colour || *bs[i].colour == *bs[j].colour);
    };
    for (std::uint32_t i : order) {
        bool merged = true;
        // Absorbing a shape raises top[i], which can bring another within reach, so the list is
        // scanned until nothing merges. With i at 0 to 10 m, a piece at 20 to 30 is refused until
        // the piece at 10 to 20 has been taken.
        while (kept[i] && merged) {
            merged = false;
            for (const Overlap& e : ov[i]) {
                std::uint32_t j = e.j;
                const Overlap* back = entry_for(j, i);
                bool mutual = e.share >= 0.85f && back && back->share >= 0.85f;
                bool stacked = same_look(i, j) && base[j] >= base[i] - 0.01f && base[j] <= top[i] + 0.5f;
                if (mutual && kept[j] && (stacked || std::abs(base[j] - base[i]) <= 0.5f)) {
                    top[i] = std::max(top[i], top[j]);
                    kept[j] = 0;
                    merged = true;
                }
            }
        }
    }

    // Hidden parts.
    std::iota(order.begin(), order.end(), 0u);
    std::vector<float> volume(n);
    for (std::size_t i = 0; i < n; ++i) volume[i] = (top[i] - base[i]) * area[i];
    std::sort(order.begin(), order.end(), [&](auto a, auto b) {
        auto ka = total_key(volume[a]), kb = total_key(volume[b]);
        return ka != kb ? ka > kb : a < b;
    });
    std::vector<std::size_t> rank(n);
    for (std::size_t k = 0; k < n; ++k) rank[order[k]] = k;
    for (std::uint32_t i : order) {
        if (!kept[i]) continue;
        for (const Overlap& e : ov[i]) {
            std::uint32_t j = e.j;
            // The rank test lets only an earlier shape in the volume order hide a later one, so
            // two equal shapes cannot remove each other. Earlier shapes have already been decided,
            // so kept[j] is final for this pass.
            if (kept[j] && e.share >= 0.85f && rank[j] < rank[i] && base[i] + 0.5f >= base[j] && top[j] >= top[i] - 0.5f) {
                kept[i] = 0;
                break;
            }
        }
    }

    // Stacked parts meet.
    for (std::size_t i = 0; i < n; ++i) {
        if (!kept[i]) continue;
        for (const Overlap& e : ov[i]) {
            std::uint32_t j = e.j;
            if (!kept[j]) continue;
            // Applies where j starts inside the height of i and ends above it. If j covers i, i is
            // cut at the base of j; if j merely stands on i, j is raised. A podium at 0 to 10
            // under a small tower at 8 to 30 keeps its top, and the tower then starts at 10.
            if (base[j] > base[i] + 0.5f && base[j] < top[i] && top[j] > top[i] + 0.5f) {
                if (e.share >= 0.9f) top[i] = base[j];
                else if (const Overlap* b = entry_for(j, i); b && b->share >= 0.9f) base[j] = top[i];
            }
        }
    }

    // Groups.
    std::vector<std::uint32_t> parent(n);
    std::iota(parent.begin(), parent.end(), 0u);
    auto find = [&](std::uint32_t x) {
        while (parent[x] != x) {
            // Each step points x at its grandparent, which shortens the chain for later lookups.
            parent[x] = parent[parent[x]];
            x = parent[x];
        }
        return x;
    };
    for (std::uint32_t i = 0; i < n; ++i) {
        if (!kept[i]) continue;
        for (const Overlap& e : ov[i]) {
            std::uint32_t j = e.j;
            if (j <= i || !kept[j]) continue;
            float small_share = area[i] < area[j] ? e.share : [&] {
                const Overlap* b = entry_for(j, i);
                return b ? b->share : 0.0f;
            }();
            float ratio = std::min(area[i], area[j]) / std::max(area[i], area[j]);
            // A pair joins when the smaller has at least a tenth of the larger area, 30 percent of
            // it is covered, and the vertical gap is at most 1.5 m. A 30 m² kiosk against a 400 m²
            // hall has a ratio of 0.075 and stays separate.
            if (ratio >= 0.1f && small_share >= 0.3f && top[i] + 1.5f >= base[j] && top[j] + 1.5f >= base[i])
                parent[find(i)] = find(j);
        }
    }
    std::vector<std::uint32_t> count(n, 0);
    std::vector<float> highest(n, 0);
    std::vector<std::int64_t> rep(n, -1);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (!kept[i]) continue;
        std::uint32_t g = find(i);
        ++count[g];
        highest[g] = std::max(highest[g], top[i]);
        if (rep[g] < 0) {
            rep[g] = i;
            continue;
        }
        auto r = static_cast<std::uint32_t>(rep[g]);
        bool gi = base[i] <= 0.5f, gr = base[r] <= 0.5f;
        // A part that starts at the ground is preferred to a raised one as representative; between
        // two of the same sort the larger area wins, and a tie keeps the lower index.
        if (gi != gr) {
            if (gi) rep[g] = i;
        } else if (area[i] > area[r]) {
            rep[g] = i;
        }
    }

    std::vector<BuildingAnalysis> out(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        BuildingAnalysis& a = out[i];
        std::uint32_t g = find(i);
        if (kept[i])
            for (const Overlap& e : ov[i])
                if (e.share > 0 && kept[e.j] && base[e.j] <= top[i] + 1 && top[e.j] > top[i] + 0.3f) a.above.push_back(e.j);
        if (!a.above.empty()) {
            // Each sample counts once however many shapes lie over it, so the fraction cannot
            // exceed 1 as a sum of shares could.
            std::size_t c = 0;
            for (const Pt& p : samples[i])
                c += std::any_of(a.above.begin(), a.above.end(), [&](std::uint32_t j) { return inside_building(bs[j], p); });
            a.covered_above = static_cast<float>(c) / static_cast<float>(samples[i].size());
        }
        // A dropped building never joined a group, so it represents itself and its group_top is
        // its own top.
        a.group_rep = rep[g] >= 0 ? static_cast<std::uint32_t>(rep[g]) : i;
        a.base = base[i];
        a.top = top[i];
        a.group_top = std::max(top[i], highest[g]);
        a.kept = kept[i];
        a.multipart = kept[i] && count[g] >= 2;
    }
    return out;
}

}  // namespace vz::buildings
