/*
 * Chooses the look of one building: shape type, facade and roof materials, roof form and colours.
 * A seed from the tile key and building index feeds a set of draws, which are weighed against
 * footprint, height, district values, zone and region. The colour seen in the tile's imagery is
 * sampled first, because it selects the flat roof class and tints the final colours. The shape
 * type is settled before materials and roof form, and later steps deliberately overwrite earlier
 * defaults, so the order of assignments decides the result.
 */
#include "buildings/style.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vz::buildings {

namespace {
using Palette = std::span<const Rgb>;
constexpr Rgb p12[] = {{226, 222, 212}, {205, 196, 178}, {188, 190, 186}, {214, 205, 172}, {160, 175, 186}, {172, 182, 160},
                       {222, 208, 160}, {150, 92, 74},   {196, 170, 146}, {236, 232, 226}, {140, 150, 160}, {206, 178, 170}};
constexpr Rgb p7a[] = {{236, 230, 214}, {226, 206, 168}, {214, 170, 132}, {222, 190, 160},
                       {240, 236, 228}, {204, 180, 140}, {228, 214, 190}};
constexpr Rgb p8[] = {{150, 86, 66},   {168, 104, 78},  {196, 170, 120}, {226, 222, 210},
                      {170, 168, 160}, {122, 80, 62},   {206, 196, 176}, {188, 150, 110}};
constexpr Rgb p6a[] = {{214, 196, 164}, {228, 218, 198}, {190, 184, 172}, {222, 196, 176}, {200, 180, 150}, {236, 230, 218}};
constexpr Rgb p7b[] = {{186, 184, 176}, {200, 214, 220}, {208, 222, 196}, {226, 200, 190},
                       {226, 216, 180}, {170, 150, 126}, {232, 228, 216}};
constexpr Rgb p6b[] = {{206, 204, 196}, {226, 222, 212}, {190, 176, 156}, {160, 160, 158}, {214, 200, 178}, {176, 150, 130}};
constexpr Rgb plaster[] = {{196, 192, 184}, {170, 168, 164}, {210, 200, 180}, {128, 126, 124},
                           {150, 110, 90},  {222, 220, 214}, {176, 160, 140}};
constexpr Rgb glass[] = {{110, 140, 165}, {95, 125, 135}, {120, 150, 150}, {70, 85, 100},
                         {140, 120, 95},  {130, 160, 185}, {60, 70, 80}};
constexpr Rgb hall_facades[] = {{190, 192, 190}, {168, 180, 188}, {206, 200, 180}, {150, 164, 150},
                                {212, 212, 208}, {140, 144, 150}, {176, 150, 130}};
constexpr Rgb mixed[] = {{150, 150, 148}, {120, 124, 128}, {140, 96, 70}, {110, 60, 44}, {170, 176, 180}};
constexpr Rgb shingle[] = {{84, 80, 78}, {104, 96, 88}, {70, 70, 74}, {120, 100, 84}, {92, 72, 60}, {130, 126, 120}};
constexpr Rgb terracotta[] = {{176, 96, 62}, {160, 84, 56}, {190, 112, 74}, {148, 80, 60}};
constexpr Rgb dark_tile[] = {{110, 62, 50}, {84, 70, 66}, {128, 74, 54}, {70, 66, 68}};
constexpr Rgb slate[] = {{70, 74, 82}, {86, 88, 92}, {60, 62, 68}};
constexpr Rgb hall_roofs[] = {{170, 172, 174}, {150, 156, 160}, {196, 196, 190}, {130, 140, 150}, {150, 120, 100}};
constexpr Rgb flat_light[] = {{204, 204, 198}, {190, 192, 190}, {176, 176, 170}};
constexpr Rgb flat_dark[] = {{64, 63, 62}, {86, 82, 78}, {112, 108, 100}};
constexpr Rgb flat_mid[] = {{150, 144, 134}, {132, 128, 122}, {160, 152, 140}};
constexpr Rgb flat_warm[] = {{176, 170, 160}, {156, 152, 146}, {186, 168, 150}};

// pitched_share is the chance that a house gets a pitched roof, and gable_share the chance that a
// simple terrace gets a gable.
struct RegionRow {
    Palette palette;
    float pitched_share, gable_share;
};
const RegionRow regions[10] = {{p12, 0.92f, 0.3f}, {p7a, 0.4f, 0.25f},  {p8, 0.97f, 0.9f},   {p7a, 0.8f, 0.25f},
                               {p6a, 0.08f, 0.25f}, {p7b, 0.55f, 0.25f}, {p6a, 0.22f, 0.25f}, {p6b, 0.7f, 0.5f},
                               {p7b, 0.7f, 0.25f}, {p12, 0.95f, 0.5f}};

Rgb pick(Palette p, float u) {
    auto n = p.size();
    // For u from 0 to 1 this picks evenly, and the min catches u = 1. With 7 colours, 0.5 gives
    // index 3. The palette must not be empty.
    return p[std::min(static_cast<std::size_t>(std::floor(n * u)), n - 1)];
}
// Moves each channel the fraction k of the way to the target and cuts off the decimals: 200 toward
// 100 by 0.25 is 175.
Rgb toward(Rgb c, Rgb target, float k) {
    Rgb o{};
    for (int i = 0; i < 3; ++i) o[i] = static_cast<std::uint8_t>(std::clamp(c[i] + (target[i] - c[i]) * k, 0.0f, 255.0f));
    return o;
}
float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
}  // namespace

// Blends the four cells nearest to the point, weighted by distance, so district values change
// gradually between neighbours and not in steps. Points outside the tile take the values of its
// edge.
DistrictCell sample_district_grid(const DistrictGrid& cells, float extent, Pt p) {
    // Cell values belong to cell centres, hence the half-cell shift: the middle of the tile gives
    // 3.5, halfway between cells 3 and 4. The cap at 6.999 keeps the lower index at 6 or less, so
    // its neighbour stays in the grid.
    auto axis = [&](float v) { return std::min(std::max(0.0f, v / extent * 8 - 0.5f), 6.999f); };
    float cx = axis(p.x), cy = axis(p.y);
    int x0 = static_cast<int>(cx), y0 = static_cast<int>(cy);
    int x1 = std::min(x0 + 1, 7), y1 = std::min(y0 + 1, 7);
    float fx = cx - x0, fy = cy - y0;
    auto at = [&](int x, int y) -> const DistrictCell& { return cells[y * district_side + x]; };
    auto mix = [&](float DistrictCell::*m) {
        float top = at(x0, y0).*m + (at(x1, y0).*m - at(x0, y0).*m) * fx;
        float bottom = at(x0, y1).*m + (at(x1, y1).*m - at(x0, y1).*m) * fx;
        return top + (bottom - top) * fy;
    };
    return {mix(&DistrictCell::coverage), mix(&DistrictCell::greenery), mix(&DistrictCell::wealth),
            mix(&DistrictCell::mean_height)};
}

// Returns a flat roof's colour with its class: 0 light, 1 dark, 2 mid, 3 warm. g is the imagery
// brightness on a 0 to 255 scale and u a draw from 0 to 1. Bright imagery leads to light roofs and
// dark imagery to dark ones; between the limits the draw has a say.
std::pair<Rgb, std::uint8_t> roof_colour(ShapeType t, float g, float u) {
    // One draw serves twice: u itself decides the class, while the fraction of 7u picks the shade.
    // For u = 0.5 the fraction is 0.5 and the index 1.
    float f7 = 7 * u - std::floor(7 * u);
    int i = std::min(static_cast<int>(std::floor(3 * f7)), 2);
    auto light = std::pair{flat_light[i], std::uint8_t{0}}, dark = std::pair{flat_dark[i], std::uint8_t{1}},
         mid = std::pair{flat_mid[i], std::uint8_t{2}};
    if (t == ShapeType::Tower && u < 0.45f) return {flat_warm[i], 3};
    if (t == ShapeType::Hall || t == ShapeType::Block) {
        if (g > 110) return light;
        if (g < 85) return dark;
        return u < 0.35f ? mid : dark;
    }
    float mid_share = (t == ShapeType::Tower || t == ShapeType::MidRise) ? 0.5f : 0.35f;
    if (g > 150) return light;
    if (g < 85) return dark;
    // Reached only for brightness from 85 to 150. A terrace at 130 with u = 0.6 misses the mid
    // share of 0.35 and becomes light; at 100 it becomes dark.
    if (u < mid_share) return mid;
    return g > 120 ? light : dark;
}

// Estimates the roof colour from the imagery under the outline. Samples that look like tree cover
// or shadow are set aside, and the middle half of the rest by brightness is averaged, so a few odd
// pixels have little weight.
Rgb sample_roof_colour(const TileFrame& f, std::span<const Pt> ring, Pt c) {
    struct S {
        float r, g, b;
        float bright() const { return (r + g + b) / 3; }
    };
    std::vector<S> s;
    s.reserve(3 * (ring.size() + 1));
    auto take = [&](Pt p) {
        // Samples lie on the lines from c to the outline points and stop at 65 percent, short of
        // the edge where neighbouring surfaces begin.
        for (float k : {0.15f, 0.4f, 0.65f}) {
            float qx = c.x + k * (p.x - c.x), qy = c.y + k * (p.y - c.y);
            int col = static_cast<int>(std::clamp(qx / f.extent * 512.0f, 0.0f, 511.0f));
            int row = static_cast<int>(std::clamp(qy / f.extent * 512.0f, 0.0f, 511.0f));
            // The imagery is read as 512 by 512 pixels of four bytes, so a row takes 2048 bytes.
            // Where the data is too short, a neutral grey stands in.
            std::size_t at = static_cast<std::size_t>(row) * 2048 + static_cast<std::size_t>(col) * 4;
            if (at + 2 < f.atlas.size()) s.push_back({float(f.atlas[at]), float(f.atlas[at + 1]), float(f.atlas[at + 2])});
            else s.push_back({110, 110, 110});
        }
    };
    for (const Pt& p : ring) take(p);
    // Passing c itself adds three samples at the centre, so the list has entries even for an empty
    // ring and the mean can be formed.
    take(c);
    float mean = 0;
    for (const S& x : s) mean += x.bright();
    mean /= static_cast<float>(s.size());
    // The shadow limit follows the picture but stops at 70: a mean of 100 gives 60, a mean of 200
    // gives 70.
    float shadow = std::min(0.6f * mean, 70.0f);
    std::vector<S> pass;
    for (const S& x : s) {
        float sum = x.r + x.g + x.b;
        float g = (2 * x.g - x.r - x.b) / (sum + 1), m = (sum + 1) / 3;
        // A sample counts as canopy when it is both greenish and not bright. For (80, 110, 70)
        // both factors reach 1 and it is rejected, while a pale green roof with a mean above 175
        // scores 0 and passes.
        float canopy = std::clamp((g - 0.015f) / 0.09f, 0.0f, 1.0f) * std::clamp((175 - m) / 70, 0.0f, 1.0f);
        if (canopy < 0.3f && x.bright() > shadow) pass.push_back(x);
    }
    // With fewer than three good samples all of them are used, but only their brightness is
    // returned, as grey, so that foliage does not colour the roof.
    bool colour = pass.size() >= 3;
    std::vector<S>& use = colour ? pass : s;
    std::stable_sort(use.begin(), use.end(), [](const S& a, const S& b) { return a.bright() < b.bright(); });
    // Skips the darkest and brightest quarter: of 10 samples, those at 2 to 7 are averaged. The
    // max keeps at least one in the range.
    std::size_t n = use.size(), lo = n / 4, hi = std::max(n - n / 4, lo + 1);
    float r = 0, g = 0, b = 0;
    for (std::size_t i = lo; i < hi; ++i) {
        r += use[i].r;
        g += use[i].g;
        b += use[i].b;
    }
    float k = 1.0f / static_cast<float>(hi - lo);
    r *= k;
    g *= k;
    b *= k;
    auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f)); };
    if (colour) return {byte(r), byte(g), byte(b)};
    std::uint8_t l = byte((r + g + b) / 3);
    return {l, l, l};
}

// Combines fixed inputs with seeded draws, in dependency order: measurements, wealth, shape type,
// facade, pitched roof material, roof form, then the final colour blends.
BuildingStyle choose_style(const TileFrame& f, const StyleInput& in, const DistrictGrid& cells, const ZoneGrid& zones) {
    BuildingStyle st;
    st.raw_seed = raw_seed(f.key, in.index);
    const std::uint32_t s = st.raw_seed * 0x9E3779B1u;
    // Each draw combines the same unchanged seed with its own constant, so the draws do not depend
    // on the order in which they are taken. Changing a constant restyles every building that uses
    // that draw.
    const float j = named_draw(s, 0x794D70BD), p = named_draw(s, 0x6BE83238), d = named_draw(s, 0xF29AC17A),
                y = named_draw(s, 0x5E82F3B3), r = named_draw(s, 0xD7D04470), q = named_draw(s, 0x511DB52E),
                v = named_draw(s, 0xCA6B05EB), o = named_draw(s, 0x43B876A9), fr = named_draw(s, 0xBD05C766);
    const float mpu = f.metres_per_unit;
    const float e = static_cast<float>(std::abs(shoelace2(in.outer)) / 2) * mpu * mpu;
    Ring plan;
    plan.reserve(in.outer.size());
    // The box is measured in metres, so the size limits below do not depend on the tile's scale.
    for (const Pt& pt : in.outer) plan.push_back({(pt.x - f.extent / 2) * mpu, (pt.y - f.extent / 2) * mpu});
    OrientedBox box = oriented_box(plan);
    const float L = box.half_long, W = box.half_short;
    // The share of the box that the outline fills, the box being 2L by 2W. An outline of 130 m² in
    // a 20 by 10 m box fills 0.65 and counts as complex even with few corners.
    const float fill = e / (4 * L * W);
    const bool complex = in.outer.size() >= 9 || fill < 0.72f;
    const DistrictCell cell = sample_district_grid(cells, f.extent, in.centroid);
    // The zone grid has 64 cells a side. Centroids on or beyond the tile edge are held to the
    // outermost cell, here and by the max below.
    int zr = std::min(static_cast<int>(std::floor(64 * in.centroid.y / f.extent)), 63);
    int zc = std::min(static_cast<int>(std::floor(64 * in.centroid.x / f.extent)), 63);
    const std::uint8_t z = zones[std::max(zr, 0) * zone_side + std::max(zc, 0)];
    st.imagery_rgb = sample_roof_colour(f, in.outer, in.centroid);
    const float brightness = (st.imagery_rgb[0] + st.imagery_rgb[1] + st.imagery_rgb[2]) / 3.0f;
    const float c = named_draw(s, 0xE53582F5);

    // Wealth varies by up to 0.25 either way around the district's value, and about one building
    // in twelve drops by a further 0.35. A district value of 0.5 with j = 0.9 gives 0.7.
    st.wealth = clamp01(cell.wealth + (j - 0.5f) * 0.5f - (d < 0.08f ? 0.35f : 0.0f));
    const float h = in.height, wealth = st.wealth;
    ShapeType t;
    // The first match wins, so each test assumes those above it failed. At 30 m high, a 600 m²
    // footprint is a Tower but a 400 m² one a MidRise. At 10 m high, 1600 m² of compact plan is a
    // Hall in zone 0 and a Block in zone 2.
    if (in.raised_height > 0.5f) t = ShapeType::Raised;
    else if (e < 32 && h < 5.5f) t = ShapeType::Hut;
    else if (h >= 45 || (e > 500 && h >= 28)) t = ShapeType::Tower;
    else if ((z == 3 && h < 22) || (z != 1 && e > 1500 && h < 13 && L / W < 6 && fill > 0.6f))
        t = z == 2 ? ShapeType::Block : ShapeType::Hall;
    else if (h >= 14) t = ShapeType::MidRise;
    else if (e >= 620) t = (z == 2 || cell.coverage > 0.3f) ? ShapeType::Block : ShapeType::House;
    else if (cell.coverage > 0.3f) t = (cell.coverage > 0.42f || W < 5.5f) ? ShapeType::Terrace : ShapeType::House;
    else t = ShapeType::House;
    st.shape = t;

    // Regions above 9 use the last row, which keeps the index inside the table.
    const RegionRow& reg = regions[std::min<std::uint8_t>(f.region, 9)];
    st.facade_rgb = pick(reg.palette, p);
    // Below 0.45 wealth pulls the facade toward grey, and above 0.7 toward near white; between
    // them the palette colour stays. A wealth of 0.15 moves it 27 percent.
    st.facade_rgb = toward(st.facade_rgb, {150, 146, 138}, std::max(0.45f - wealth, 0.0f) * 0.9f);
    st.facade_rgb = toward(st.facade_rgb, {240, 238, 232}, std::max(wealth - 0.7f, 0.0f) * 0.5f);

    Rgb c_mixed = pick(mixed, c), c_shingle = pick(shingle, c), c_terra = pick(terracotta, c), c_dark = pick(dark_tile, c),
        c_slate = pick(slate, c);
    // This colour reaches the building only if the roof ends up pitched. The material number is
    // set here by region, and Hut and Hall replace it further down.
    Rgb pitched{};
    switch (f.region) {
        case 0:
        case 9:
            if (c < 0.4f && wealth < 0.18f) pitched = c_mixed, st.roof_material = 4;
            else if (wealth > 0.75f && c < 0.25f) pitched = c_terra, st.roof_material = 1;
            else pitched = c_shingle, st.roof_material = 0;
            break;
        case 1:
        case 3:
            if (wealth < 0.3f) pitched = c_mixed, st.roof_material = 4;
            else pitched = c_terra, st.roof_material = 1;
            break;
        case 2:
            if (c < 0.3f) pitched = c_slate, st.roof_material = 3;
            else pitched = c_dark, st.roof_material = 1;
            break;
        case 7:
            if (wealth < 0.25f) pitched = c_mixed, st.roof_material = 4;
            else if (c < 0.5f) pitched = c_dark, st.roof_material = 1;
            else pitched = c_slate, st.roof_material = 3;
            break;
        default:
            if (wealth > 0.6f) pitched = c_terra, st.roof_material = 1;
            else pitched = c_mixed, st.roof_material = 4;
    }
    // Y is the roof slope, rise per metre of half width: 0.75 to 1.25 in region 2, 0.32 to 0.48 in
    // regions 1, 3 and 4, and 0.42 to 0.77 elsewhere. A hip takes it directly, while a gable needs
    // a ridge height and so multiplies it by W.
    float Y = f.region == 2 ? 0.75f + y * 0.5f
              : (f.region == 1 || f.region == 3 || f.region == 4) ? 0.32f + y * 0.16f
                                                                   : 0.42f + y * 0.35f;
    // Like `set` below, this writes the kind, both parameters and the parapet together, so a later
    // call fully replaces an earlier choice.
    auto flat = [&](float parapet) {
        st.roof = RoofKind::Flat;
        st.a = st.b = 0;
        st.parapet = parapet;
    };
    auto set = [&](RoofKind k, float a, float b) {
        st.roof = k;
        st.a = a;
        st.b = b;
        st.parapet = 0;
    };
    switch (t) {
        case ShapeType::Hut:
            st.facade_material = 0;
            st.roof_material = 4;
            if (r < 0.5f) set(RoofKind::Shed, 0.18f, 0);
            else set(RoofKind::Gable, 0.35f * W, 0);
            break;
        case ShapeType::House: {
            st.facade_material = 0;
            // Large complex houses are pitched less often: a share of 0.92 falls to about 0.55.
            float P = reg.pitched_share * ((e > 300 && complex) ? 0.6f : 1.0f);
            // The draw r settles flat or pitched, then the tests share v, so their order sets the
            // proportions. The shifted gable moves its ridge by at most 0.35 W, inside the range
            // roof_height_at needs. The capped hip's cap stays below the peak of its slope, so it
            // does get a level top.
            if (r >= P) flat(0.35f + 0.4f * q);
            else if (complex) set(RoofKind::CappedHip, std::min(Y, 0.7f), std::min(0.45f * W * Y, 2.6f));
            else if (v < 0.45f && wealth < 0.22f) set(RoofKind::Shed, 0.14f + 0.1f * o, 0);
            else if (L / W < 2.6f && v < 0.3f + 0.35f * wealth) set(RoofKind::Hip, Y, 0);
            else if (v > 0.9f) set(RoofKind::Gable, 0.9f * Y * W, (o - 0.5f) * 0.7f * W);
            else set(RoofKind::Gable, Y * W, 0);
            break;
        }
        case ShapeType::Terrace:
            st.facade_material = 1;
            if (r < reg.gable_share && !complex) set(RoofKind::Gable, 0.8f * Y * W, 0);
            else flat(0.5f + 0.7f * q);
            break;
        case ShapeType::MidRise:
            if (z == 2) st.facade_material = r < 0.5f ? 2 : 5;
            else if (f.region == 0 || f.region == 2) st.facade_material = r < 0.45f ? 6 : (r >= 0.8f ? 5 : 1);
            else st.facade_material = r >= 0.8f ? 5 : 1;
            flat(0.6f + 0.6f * q);
            // Here the flat roof is replaced by a steep rim with a level top: slope 1.6 reaches
            // the cap of 2.6 m about 1.6 m in from the edge.
            if (f.region == 2 && !complex && v < 0.35f) {
                set(RoofKind::CappedHip, 1.6f, 2.6f);
                st.parapet = 0.6f + 0.6f * q;
            }
            break;
        case ShapeType::Tower: {
            // The chance of material 3 grows with height, from 0.25 at 45 m to 0.75 at 125 m, with
            // 0.2 more in zone 2 and a ceiling of 0.85. Broad towers below 45 m get less, such as
            // 0.15 at 29 m.
            float tt = std::min((h - 45) / 160 + 0.25f + (z == 2 ? 0.2f : 0.0f), 0.85f);
            st.facade_material = r < tt ? 3 : (z != 1 && q >= 0.4f) ? 2 : 6;
            flat(0.9f);
            break;
        }
        case ShapeType::Hall:
            st.facade_material = 4;
            // Halls ignore the regional choices made above and take their own roof material, roof
            // colour and facade colour.
            st.roof_material = 2;
            pitched = pick(hall_roofs, c);
            st.facade_rgb = pick(hall_facades, p);
            // Sawtooth teeth are about 18 m wide, between 2 and 6 of them: W 30 gives 3, and W 15
            // gives the minimum of 2. The count is stored in `a` as a whole number, which
            // roof_creases converts back to an int.
            if (complex) flat(0.4f);
            else if (W > 14 && r < 0.55f)
                set(RoofKind::Sawtooth, static_cast<float>(std::clamp(static_cast<int>(std::floor(W / 9)), 2, 6)), 1.2f + 1.2f * q);
            else if (r < 0.85f) set(RoofKind::Gable, std::min(0.16f * W, 4.0f), 0);
            else flat(0.4f);
            break;
        case ShapeType::Block:
            st.facade_material = (h > 7 || r < 0.6f) ? 5 : 2;
            flat(0.7f + 0.7f * q);
            // A few small, simple blocks swap the flat roof just set for a low gable.
            if (!complex && e < 1200 && v < 0.12f) set(RoofKind::Gable, 0.3f * W, 0);
            break;
        case ShapeType::Raised:
            st.facade_material = 0;
            flat(0);
            break;
    }
    // The MidRise capped hip keeps its parapet only while flat; a pitched kind has none.
    if (st.roof != RoofKind::Flat) st.parapet = 0;
    // For these types the facade colour follows the material, which is known only now. The
    // regional colour and its wealth tint are discarded.
    if (t == ShapeType::MidRise || t == ShapeType::Tower || t == ShapeType::Block || t == ShapeType::Raised) {
        st.facade_rgb = st.facade_material == 6 ? pick(p8, p) : st.facade_material == 3 ? pick(glass, p) : pick(plaster, p);
    }
    if (t == ShapeType::Terrace && f.region == 0) st.facade_rgb = pick(p12, p);
    // A colour given by the map data is used as it is. Otherwise facades move 12 percent toward a
    // grey of the imagery's brightness, except material 3, which keeps its own palette colour.
    if (in.colour) st.facade_rgb = *in.colour;
    else if (st.facade_material != 3) st.facade_rgb = toward(st.facade_rgb, {std::uint8_t(brightness), std::uint8_t(brightness), std::uint8_t(brightness)}, 0.12f);
    auto [frgb, fclass] = roof_colour(t, brightness, fr);
    // The class is stored for pitched roofs too, so readers must check the roof kind before using
    // it.
    st.flat_class = fclass;
    // Both kinds mix a palette colour with the sampled imagery, with a weight of 0.55 for flat
    // roofs and 0.4 for pitched ones.
    st.roof_rgb = st.roof == RoofKind::Flat ? blend_colour(frgb, st.imagery_rgb, 0.55f) : blend_colour(pitched, st.imagery_rgb, 0.4f);
    return st;
}

}  // namespace vz::buildings
