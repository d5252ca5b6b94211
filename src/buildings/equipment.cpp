/*
 * Places fittings on one building's roof by drawing positions and sizes from its seed, testing the
 * spots and appending boxes, prisms and panels to a shared mesh. On flat roofs the pieces go in a
 * fixed order, and those that enter a circle in the claimed list push later ones away, so moving a
 * block changes what still fits. Pitched roofs take no claims; their pieces are laid out in box
 * coordinates and lifted onto the slope. Both entry points check the finest-vertex budget before
 * adding small detail.
 */
#include "buildings/equipment.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vz::buildings {

namespace {
Pt at(Pt c, Pt a1, float x, Pt a2, float y) { return {c.x + x * a1.x + y * a2.x, c.y + x * a1.y + y * a2.y}; }
float dot(Pt a, Pt b) { return a.x * b.x + a.y * b.y; }
Pt scaled(Pt a, float k) { return {a.x * k, a.y * k}; }

std::uint8_t unit_byte(float u) { return static_cast<std::uint8_t>(std::clamp(255 * u, 0.0f, 255.0f)); }
// x lands in the lowest byte. w is widened first because a byte promotes to signed int, where 128
// or more shifted by 24 would reach the sign bit.
std::uint32_t words(std::uint8_t x, std::uint8_t y, std::uint8_t z, std::uint8_t w) {
    return x | (y << 8) | (z << 16) | (static_cast<std::uint32_t>(w) << 24);
}

// Flat-roof pieces draw their series with a step of their own, so that they never repeat the
// generator's item series over the same salts.
float roof_item(std::uint32_t s, std::uint32_t i, std::uint32_t salt) {
    return hash_unit(std::rotl(salt + i * 0x2F5E5358u, 13) ^ s);
}

std::uint32_t lamp_col() { return pack_rgba(255, 40, 30, 250); }
}  // namespace

bool any_point_inside(std::span<const Pt, 5> points, std::span<const Pt> ring) {
    return std::any_of(points.begin(), points.end(), [&](Pt p) { return inside_ring(ring, p); });
}

// The corners are tested at their true size against roof_ring, which may be a tier's ring and
// smaller than the plan's outline; the grown rectangle serves only for courtyards and keep-out
// rings.
bool roof_spot_free(const BuildingPlan& plan, std::span<const Pt> roof_ring, std::span<const Ring> keep_out, Pt p, float hx,
                    float hy, std::span<const ClaimedCircle> claimed) {
    const Pt a1 = plan.box.axis, a2 = plan.box.cross();
    for (auto [sx, sy] : {std::pair{1, 1}, {-1, 1}, {1, -1}, {-1, -1}})
        if (!inside_ring(roof_ring, at(p, a1, sx * hx, a2, sy * hy))) return false;
    // The centre joins the grown corners because a small courtyard or part can lie under the
    // middle of the piece without reaching a corner.
    const float gx = hx + 0.4f, gy = hy + 0.4f;
    const std::array<Pt, 5> grown{p, at(p, a1, gx, a2, gy), at(p, a1, -gx, a2, gy), at(p, a1, gx, a2, -gy),
                                  at(p, a1, -gx, a2, -gy)};
    for (std::size_t r = 1; r < plan.rings.size(); ++r)
        if (any_point_inside(grown, plan.rings[r])) return false;
    for (const Ring& k : keep_out)
        if (any_point_inside(grown, k)) return false;
    // The piece counts as the circle round its corners: half extents 3 and 4 give 5, so a claim of
    // radius 10 must have its centre at least 15.6 m away.
    const float half_diagonal = std::hypot(hx, hy);
    for (const ClaimedCircle& c : claimed)
        if (std::hypot(p.x - c.x, p.y - c.y) < half_diagonal + c.r + 0.6f) return false;
    return true;
}

// Heads, handlers and tanks claim their circles as they are placed, so the solar rows and
// skylights must go round them. z is the roof level; height only steers masts, lamps and tanks.
void add_roof_equipment(const TileFrame& f, BuildingMesh& mesh, const BuildingPlan& plan, std::span<const Pt> roof_ring,
                        float z, const BuildingStyle& style, std::uint32_t seed, float height, bool helipad,
                        std::span<const Ring> keep_out) {
    // Same mix as building_seed, so named draws here share the generator's series, and a salt used
    // in both places gives the same number.
    const std::uint32_t s = seed * 0x9E3779B1u;
    auto R = [&](std::uint32_t salt) { return named_draw(s, salt); };
    auto Ri = [&](std::uint32_t i, std::uint32_t salt) { return roof_item(s, i, salt); };
    const OrientedBox& box = plan.box;
    const Pt c = box.centre, a1 = box.axis, a2 = box.cross();
    const float h1 = box.half_long, h2 = box.half_short;
    const std::uint8_t q = unit_byte(R(0xE76FFD25)), b = unit_byte(style.wealth);
    auto sty = [&](std::uint8_t k) { return words(q, k, b, 0); };
    Rgb grey{};
    for (int i = 0; i < 3; ++i)
        grey[i] = static_cast<std::uint8_t>(std::clamp(style.facade_rgb[i] + (150 - style.facade_rgb[i]) * 0.5f, 0.0f, 255.0f));
    const ShapeType type = style.shape;

    std::vector<ClaimedCircle> claimed;
    if (helipad) claimed.push_back({c.x, c.y, 10});

    // Stair heads and air handlers, as many as the roof's size and the building's kind carry.
    const float area = 4 * h1 * h2;
    int count = 0;
    switch (type) {
        case ShapeType::Terrace: count = R(0x6E228C68) < 0.5f ? 1 : 0; break;
        case ShapeType::MidRise:
        // A block with a 1000 m² box gets floor(3.85) + 1 = 4 pieces, a tower of that size 2 + 3 =
        // 5.
        case ShapeType::Block: count = static_cast<int>(std::floor(area / 260)) + 1; break;
        case ShapeType::Tower: count = static_cast<int>(std::floor(area / 500)) + 3; break;
        case ShapeType::Hall: count = static_cast<int>(std::floor(area / 700)); break;
        default: break;
    }
    count = std::min(count, 14);
    bool first = type == ShapeType::MidRise || type == ShapeType::Tower;
    // Tries are limited to four times the count, so a crowded roof ends with fewer pieces. Draws
    // hang on the try number i, not on placed, because a refused spot must lead to new numbers.
    for (int i = 0, placed = 0; placed < count && i < 4 * count; ++i) {
        const auto u = static_cast<std::uint32_t>(i);
        const Pt p = at(c, a1, (2 * Ri(u, 0x501B11CC) - 1) * (h1 - 1.5f), a2, (2 * Ri(u, 0xD606DC37) - 1) * (h2 - 1.5f));
        const float sa = first ? 2.0f + 2.5f * Ri(u, 0x5BF2A6A2) : 0.6f + 1.3f * Ri(u, 0x5BF2A6A2);
        const float sb = first ? 1.6f + 1.6f * Ri(u, 0xE1DE710D) : 0.5f + 0.9f * Ri(u, 0xE1DE710D);
        const float hx = std::min(sa, 0.4f * h1), hy = std::min(sb, 0.4f * h2);
        if (!roof_spot_free(plan, roof_ring, keep_out, p, hx, hy, claimed)) continue;
        const float e = first ? 2.6f + 1.5f * Ri(u, 0x67CA3B78) : 0.7f + 1.1f * Ri(u, 0x67CA3B78);
        claimed.push_back({p.x, p.y, std::hypot(hx, hy)});
        if (first) {
            add_box_tagged(mesh, f, MeshList::Base, p.x, p.y, hx * a1.x, hx * a1.y, hy * a2.x, hy * a2.y, z - 0.1f, z + e,
                           pack_rgb(grey, class_fitting), sty(5));
            // The mast stands on the head just placed. Its length is 0.12 to 0.27 of the
            // building's height, so 24 to 54 m on a 200 m tower.
            if (type == ShapeType::Tower && height > 110 && Ri(u, 0x73A1D04E) < 0.4f) {
                const float t = z + e + height * (0.12f + 0.15f * Ri(u, 0xF98D9AB9));
                add_box_tagged(mesh, f, MeshList::Base, p.x, p.y, 0.35f * a1.x, 0.35f * a1.y, 0.35f * a2.x, 0.35f * a2.y,
                               z + e, t, pack_rgba(120, 122, 126, class_fitting), sty(0));
                add_box_tagged(mesh, f, MeshList::Middle, p.x, p.y, 0.3f * a1.x, 0.3f * a1.y, 0.3f * a2.x, 0.3f * a2.y, t,
                               t + 0.4f, lamp_col(), words(q, 2, 0, 0));
            }
            first = false;
        } else {
            static constexpr Rgb handler[4] = {{168, 170, 172}, {140, 144, 146}, {196, 196, 192}, {120, 124, 122}};
            const int k = std::min(static_cast<int>(std::floor(4 * Ri(u, 0xEDB605E3))), 3);
            add_box_tagged(mesh, f, MeshList::Middle, p.x, p.y, hx * a1.x, hx * a1.y, hy * a2.x, hy * a2.y, z - 0.1f, z + e,
                           pack_rgb(handler[k], class_fitting), sty(1));
        }
        ++placed;
    }

    // Warning lamps at the corners of a high roof, set in from its edge.
    if (height > 70) {
        if (auto in = inset_outline(roof_ring, 0.5f); in && !in->empty()) {
            // Takes up to four vertices spread round the ring: 10 vertices give a step of 2 and
            // corners 0, 2, 4 and 6, while a triangle stops after three.
            const std::size_t n = in->size(), t = std::max<std::size_t>(n / 4, 1);
            for (std::size_t k = 0; k < 4 && k * t < n; ++k) {
                const Pt p = (*in)[k * t];
                // Adding plan x varies the first byte between lamps and wraps past 255: q = 200
                // and x = 100 give 44. Negative x clamps to 0 and keeps q.
                const auto x = static_cast<std::uint8_t>((q + static_cast<unsigned>(std::clamp(p.x, 0.0f, 255.0f))) % 256);
                add_box_tagged(mesh, f, MeshList::Middle, p.x, p.y, 0.2f * a1.x, 0.2f * a1.y, 0.2f * a2.x, 0.2f * a2.y,
                               z + 0.8f, z + 1.3f, lamp_col(), words(x, 2, 0, 0));
            }
        }
    }

    // Past the budget, tanks, solar rows and skylights are dropped together; the pieces above go
    // to Base and Middle whatever the budget says.
    if (mesh.finest_vertices >= finest_budget) return;

    // Timber water tanks on legs, on the tall buildings of the one region that has them.
    if (height < 130 && (type == ShapeType::MidRise || type == ShapeType::Tower) && f.region == 0 &&
        R(0x2B2853CF) < 0.45f + 0.4f * (0.5f - style.wealth)) {
        const std::uint32_t tanks = R(0xA475A48C) < 0.3f ? 2 : 1;
        for (std::uint32_t j = 0; j < tanks; ++j) {
            const float r = 1.5f + Ri(j, 0xAA50EE18);
            const Pt p = at(c, a1, (2 * Ri(j, 0x303CB883) - 1) * (h1 - r - 1), a2, (2 * Ri(j, 0xB62882EE) - 1) * (h2 - r - 1));
            if (!roof_spot_free(plan, roof_ring, keep_out, p, r, r, claimed)) continue;
            // 1.4 r is close to r times the square root of 2, the half diagonal of the square just
            // tested.
            claimed.push_back({p.x, p.y, 1.4f * r});
            const float g = z + 2.4f + 1.5f * Ri(j, 0x3C144D59), leg = 0.62f * r;
            for (Pt d : {Pt{a1.x + a2.x, a1.y + a2.y}, Pt{a2.x - a1.x, a2.y - a1.y}, Pt{a1.x - a2.x, a1.y - a2.y},
                         Pt{-a1.x - a2.x, -a1.y - a2.y}})
                add_box(mesh, f, p.x + leg * d.x, p.y + leg * d.y, 0.12f * a1.x, 0.12f * a1.y, 0.12f * a2.x, 0.12f * a2.y,
                        z - 0.1f, g, pack_rgba(60, 58, 56, class_fitting), sty(0));
            const float top = g + 1.6f * r + 1.5f * Ri(j, 0xC20017C4);
            add_prism(mesh, f, p.x, p.y, r, g, top, pack_rgba(110, 80, 58, class_fitting), sty(2));
            add_prism(mesh, f, p.x, p.y, 0.55f * r, top, top + 0.45f * r, pack_rgba(70, 62, 56, class_fitting), sty(2));
        }
    }

    // Rows of solar panels leaning toward the equator.
    float chance = 0;
    if (type == ShapeType::Hall || type == ShapeType::Block) chance = 0.25f + 0.35f * style.wealth;
    else if (type == ShapeType::MidRise) chance = 0.1f + 0.3f * style.wealth;
    // Added for any shape, so in these regions even a tower or terrace has a chance of 0.15.
    if (f.region == 2 || f.region == 3 || f.region == 9) chance += 0.15f;
    // The size limits keep the sums below positive: with both half extents above 4, at least one
    // row fits and L exceeds 2.2.
    if (h2 > 4 && h1 > 5 && R(0xE82E1B35) < chance) {
        const Pt d{0, f.lat_deg >= 0 ? 1.0f : -1.0f};
        const float d1 = dot(a1, d), d2 = dot(a2, d);
        // The rows follow the building, not the compass: the box axis nearest to north-south
        // becomes the tilt direction. A long axis of (0.6, 0.8) scores 0.8 against 0.6 for the
        // cross axis and wins.
        const bool tilt_long = std::abs(d1) >= std::abs(d2);
        const float dt = tilt_long ? d1 : d2;
        const Pt T = scaled(tilt_long ? a1 : a2, dt < 0 ? -1.0f : 1.0f), Wa = tilt_long ? a2 : a1;
        const float eT = tilt_long ? h1 : h2, eW = tilt_long ? h2 : h1;
        // Rows sit 2.6 m apart: eT = 10 gives 16 / 2.6, so 6 rows from -7.8 to 5.2.
        const int n = std::min(static_cast<int>(2 * (eT - 2) / 2.6f), 16);
        const float L = std::min(eW - 1.8f, 14.0f);
        // roof_spot_free wants its extents along the long axis and across it, so the two swap with
        // the tilt direction.
        const float hx = tilt_long ? 0.8f : L, hy = tilt_long ? L : 0.8f;
        for (int k = 0; k < n; ++k) {
            const Pt r = at(c, T, 2.6f * k + 2.2f - eT, Wa, 0);
            if (!roof_spot_free(plan, roof_ring, keep_out, r, hx, hy, claimed) || mesh.finest_vertices >= finest_budget)
                continue;
            auto corner = [&](float st, float sw, float lift, std::array<float, 2> uv) {
                const Pt p = at(r, T, st, Wa, sw);
                return Corner{local_to_tile(f, p.x, p.y, z + lift), uv};
            };
            // The edge away from the equator is lifted 0.755 m and the other 0.35 m, a slope of
            // about 24 degrees.
            const std::array<Corner, 4> row{corner(-0.45f, -L, 0.755f, {0, 0}), corner(-0.45f, L, 0.755f, {2 * L, 0}),
                                            corner(0.45f, L, 0.35f, {2 * L, 0.9f}), corner(0.45f, -L, 0.35f, {0, 0.9f})};
            // A tile-local position plus the origin is Earth-centred, so normalising it gives the
            // vertical at this row.
            V3 up = normalize(V3{row[0].pos[0] + f.origin.x, row[0].pos[1] + f.origin.y, row[0].pos[2] + f.origin.z});
            add_polygon(mesh, MeshList::Finest, row, pack_rgba(20, 26, 50, class_fitting), sty(3),
                        std::array<float, 3>{static_cast<float>(up.x), static_cast<float>(up.y), static_cast<float>(up.z)});
        }
    }

    // A grid of skylights over halls and blocks.
    if ((type == ShapeType::Hall || type == ShapeType::Block) && R(0x46B0EEE9) < 0.5f) {
        const int nx = static_cast<int>((h1 - 3) / 6), ny = static_cast<int>((h2 - 3) / 6);
        for (int i = -nx; i <= nx; ++i)
            for (int j = -ny; j <= ny; ++j) {
                // Keeps a checkerboard. The test is against 0 because a negative odd sum leaves a
                // remainder of -1, not 1.
                if ((i + j) % 2 != 0) continue;
                const Pt p = at(c, a1, 6.0f * i, a2, 6.0f * j);
                if (!roof_spot_free(plan, roof_ring, keep_out, p, 1.2f, 0.9f, claimed) ||
                    mesh.finest_vertices >= finest_budget)
                    continue;
                add_box(mesh, f, p.x, p.y, 1.2f * a1.x, 1.2f * a1.y, 0.9f * a2.x, 0.9f * a2.y, z - 0.05f, z + 0.35f,
                        pack_rgba(150, 152, 150, class_fitting), sty(4), pack_rgba(60, 64, 66, class_fitting));
            }
    }
}

std::array<float, 3> roof_point(const OrientedBox& box, const TileFrame& f, float eaves, const BuildingStyle& style, float u,
                                float v, float lift) {
    const Pt p = at(box.centre, box.axis, u, box.cross(), v);
    // A negative rise counts as 0, so a point beyond the slopes rests at eaves level instead of
    // below it.
    const float rise = roof_height_at(style.roof, style.a, style.b, box.half_long, box.half_short, u, v);
    return local_to_tile(f, p.x, p.y, eaves + std::max(rise, 0.0f) + lift);
}

// Finds the slope that faces the equator, then adds either a solar field there or a few roof
// windows, and separately dormers on the opposite slope. u runs along the ridge, v across it.
void add_roof_fittings(const TileFrame& f, BuildingMesh& mesh, const OrientedBox& box, float eaves, const BuildingStyle& style,
                       std::uint32_t seed) {
    const float h1 = box.half_long, h2 = box.half_short;
    const bool gable = style.roof == RoofKind::Gable;
    if (mesh.finest_vertices >= finest_budget) return;
    if (!gable && style.roof != RoofKind::Hip) return;
    if (!gable && h1 <= 1.3f * h2) return;
    if (h1 < 3 || h2 < 2.5f) return;

    const std::uint32_t s = seed * 0x9E3779B1u;
    auto R = [&](std::uint32_t salt) { return named_draw(s, salt); };
    auto Rk = [&](std::uint32_t k, std::uint32_t salt) { return item_draw(s, k, salt); };
    const std::uint8_t b = unit_byte(style.wealth);
    const Pt c = box.centre, a1 = box.axis, a2 = box.cross();
    // r0 is where the ridge lies across the box, so the slopes span -h2 to r0 and r0 to h2. A
    // gable keeps its ridge height in a; a hip keeps a steepness, which the half width turns into
    // a height.
    const float r0 = gable ? style.b : 0.0f, ridge = gable ? style.a : h2 * style.a;
    // Half the length usable along the ridge: h1 = 10 and h2 = 5 leave 9.2 on a gable but 5.5 on a
    // hip.
    const float lambda = gable ? h1 - 0.8f : h1 - 0.9f * h2;
    // Plan y grows south: d > 0 means a2 points toward the equator.
    const float d = f.lat_deg >= 0 ? a2.y : -a2.y;
    const float sg = d >= 0 ? 1.0f : -1.0f;
    const auto up = up_at(f, c.x, c.y, eaves);
    auto on_roof = [&](float u, float v, float lift, std::array<float, 2> uv) {
        return Corner{roof_point(box, f, eaves, style, u, v, lift), uv};
    };

    float chance = 0.04f;
    if (f.region == 0 || f.region == 9) chance = 0.08f + 0.35f * style.wealth;
    else if (f.region == 2 || f.region == 3) chance = 0.12f + 0.3f * style.wealth;
    else if (f.region == 7) chance = 0.1f;

    if (lambda > 1.5f && R(0xA533C29C) < chance) {
        // A field of panels on the slope that faces the equator.
        const float L = std::min(5 + 4 * R(0x1E81335A), lambda), o = (lambda - L) * (R(0x97CE8417) - 0.5f);
        // v grows from start to end on either slope, which keeps the corner order of the quad the
        // same.
        const float start = sg > 0 ? r0 : -h2, end = sg > 0 ? h2 : r0;
        const float vn = start + 0.15f * (end - start), vf = start + 0.8f * (end - start), across = 1.25f * std::abs(vf - vn);
        const std::array<Corner, 4> q{on_roof(o - L, vn, 0.09f, {0, 0}), on_roof(o + L, vn, 0.09f, {2 * L, 0}),
                                      on_roof(o + L, vf, 0.09f, {2 * L, across}), on_roof(o - L, vf, 0.09f, {0, across})};
        add_polygon(mesh, MeshList::Finest, q, pack_rgba(20, 26, 50, class_fitting), words(0, 3, b, 0), up);
    } else if (R(0x111BF4D5) < 0.3f + 0.3f * style.wealth) {
        const int windows = static_cast<int>(2.5f * R(0x8A694592)) + 1;
        const std::uint32_t sty = words(unit_byte(R(0xE8EC3945)), 4, b, 0);
        for (int k = 0; k < windows; ++k) {
            const auto uk = static_cast<std::uint32_t>(k);
            const bool plus = Rk(uk, 0xB2801DB5) < 0.5f;
            const float a = plus ? r0 : -h2, e = plus ? h2 : r0;
            const float vc = a + 0.45f * (e - a), hv = 0.12f * std::abs(e - a);
            const float uc = 1.6f * lambda * (Rk(uk, 0x44437CF6) - 0.5f);
            const std::array<Corner, 4> q{on_roof(uc - 0.4f, vc - hv, 0.07f, {0, 0}), on_roof(uc + 0.4f, vc - hv, 0.07f, {0.8f, 0}),
                                          on_roof(uc + 0.4f, vc + hv, 0.07f, {0.8f, 2 * hv}),
                                          on_roof(uc - 0.4f, vc + hv, 0.07f, {0, 2 * hv})};
            add_polygon(mesh, MeshList::Finest, q, pack_rgba(90, 92, 94, class_fitting), sty, up);
        }
    }

    if ((f.region == 0 || f.region == 2) && ridge > 2.2f && R(0x1F3F516A) < 0.4f + 0.3f * style.wealth) {
        // Dormers on the slope that faces the pole, standing out of it toward the eave.
        const float a = d < 0 ? r0 : -h2, e = d < 0 ? h2 : r0;
        // The fractions mirror each other so that v1 lies near the ridge and v2 near the eave on
        // either side: with r0 = 0 and h2 = 5 they are 1.75 and 4.25, or the same negated.
        const float f1 = d < 0 ? 0.35f : 0.65f, f2 = d < 0 ? 0.85f : 0.15f;
        const float v1 = a + f1 * (e - a), v2 = a + f2 * (e - a), vm = (v1 + v2) / 2, t = std::abs(v2 - v1) / 2;
        const Pt out = scaled(a2, -sg);
        const int n = std::clamp(static_cast<int>(2 * lambda / 3.4f), 1, 3);
        Rgb top_rgb{};
        for (int i = 0; i < 3; ++i)
            top_rgb[i] = static_cast<std::uint8_t>(std::clamp(style.roof_rgb[i] + (60 - style.roof_rgb[i]) * 0.3f, 0.0f, 255.0f));
        auto rise = [&](float u, float v) { return std::max(roof_height_at(style.roof, style.a, style.b, h1, h2, u, v), 0.0f); };
        for (int k = 0; k < n; ++k) {
            const auto uk = static_cast<std::uint32_t>(k);
            // Spreads the dormers evenly: three stand at about -0.53, 0 and 0.53 of lambda, a
            // single one in the middle.
            const float u = lambda * (1.6f * (k + 0.5f) / n - 0.8f);
            // The top is level with the roof at the ridge end and the foot lies 0.1 m under it at
            // the eave end, so the box grows out of the slope without a gap.
            const float zb = eaves + rise(u, v2) - 0.1f, zt = eaves + rise(u, v1);
            // Under 0.9 m the window would have less than 0.35 m left between its margins of 0.35
            // and 0.2.
            if (zt - zb < 0.9f) continue;
            const Pt m = at(c, a1, u, a2, vm);
            const auto wb = static_cast<std::uint8_t>(std::clamp(zt - zb, 0.0f, 255.0f));
            const std::uint32_t body_sty = words(unit_byte(Rk(uk, 0x113CC465)), 0, b, wb);
            add_box(mesh, f, m.x, m.y, 0.75f * a1.x, 0.75f * a1.y, t * a2.x, t * a2.y, zb, zt, pack_rgb(style.facade_rgb, class_wall),
                    body_sty, pack_rgb(top_rgb, class_fitting));
            const Pt w = at(c, a1, u, a2, v2);
            // 2 cm in front of the box, as coplanar faces would flicker.
            const Pt wo{w.x + 0.02f * out.x, w.y + 0.02f * out.y};
            auto win = [&](float side, float h, std::array<float, 2> uv) {
                const Pt p{wo.x + side * a1.x, wo.y + side * a1.y};
                return Corner{local_to_tile(f, p.x, p.y, h), uv};
            };
            const float lo = zb + 0.35f, hi = zt - 0.2f;
            const std::array<Corner, 4> q{win(-0.45f, lo, {0, 0.35f}), win(0.45f, lo, {0.9f, 0.35f}),
                                          win(0.45f, hi, {0.9f, hi - zb}), win(-0.45f, hi, {0, hi - zb})};
            add_polygon(mesh, MeshList::Finest, q, pack_rgba(40, 44, 48, class_fitting),
                        words(unit_byte(Rk(uk, 0x28EBEE11)), 4, b, 0));
        }
    }
}

}  // namespace vz::buildings
