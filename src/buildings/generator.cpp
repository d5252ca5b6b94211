/*
 * Turns one analysed building of a tile into walls, roof, details and a simpler shell for the
 * distance, appended to a shared mesh, and returns a footprint that records which part of each
 * list it filled. build_buildings settles admission, plan, style and heights first, and its empty
 * returns all come before the mesh is touched, so a refused building leaves no trace there.
 * Geometry then follows one of two paths, stepped tiers or a single shell, which share the facade
 * details. Ranges are a start and a count, so buildings must be added one after another, not
 * interleaved.
 */
#include "buildings/generator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "buildings/equipment.h"
#include "buildings/roof.h"

namespace vz::buildings {

namespace {
// Moves the zero point to the tile centre: with extent 4096 and 0.5 m per unit, x = 3048 becomes
// 500 m east.
Ring to_plan(const TileFrame& f, std::span<const Pt> r) {
    Ring out;
    out.reserve(r.size());
    for (const Pt& p : r) out.push_back({(p.x - f.extent / 2) * f.metres_per_unit, (p.y - f.extent / 2) * f.metres_per_unit});
    return out;
}
std::uint32_t sty_word(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return a | (b << 8) | (c << 16) | (static_cast<std::uint32_t>(d) << 24);
}
// The weights need not add up to 1, hence the clamp. A chimney on a facade channel of 200 gets 200
// * 0.4 + 140 * 0.6 = 164.
Rgb scaled_mix(Rgb a, float ka, Rgb b, float kb) {
    Rgb o{};
    for (int i = 0; i < 3; ++i) o[i] = static_cast<std::uint8_t>(std::clamp(a[i] * ka + b[i] * kb, 0.0f, 255.0f));
    return o;
}

// Parapet faces inside the outer ring and the strip on top of it.
void add_parapet(BuildingMesh& m, const TileFrame& f, const Ring& outer, float eaves, float parapet, std::uint32_t col,
                 std::uint32_t sty, const std::array<float, 3>& up) {
    // The inner ring is read with the outer ring's index, so it needs one vertex for each outer
    // vertex. If the inset fails, the roof goes without inner faces and top strip.
    auto inner = inset_outline(outer, 0.28f);
    if (!inner) return;
    const std::size_t n = outer.size();
    for (std::size_t i = 0; i < n; ++i) {
        Pt a = outer[i], b = outer[(i + 1) % n], ia = (*inner)[i], ib = (*inner)[(i + 1) % n];
        float w = std::hypot(b.x - a.x, b.y - a.y);
        if (w < 0.05f) continue;
        float top = eaves + parapet;
        // Runs from b back to a, so that this face looks inward over the roof, opposite to the
        // outer wall.
        add_quad(m, MeshList::Middle,
                 {Corner{local_to_tile(f, ib.x, ib.y, eaves), {w, 0}}, Corner{local_to_tile(f, ia.x, ia.y, eaves), {0, 0}},
                  Corner{local_to_tile(f, ia.x, ia.y, top), {0, 0.3f}}, Corner{local_to_tile(f, ib.x, ib.y, top), {w, 0.3f}}},
                 col, sty);
        add_quad(m, MeshList::Middle,
                 {Corner{local_to_tile(f, a.x, a.y, top), {0, 0}}, Corner{local_to_tile(f, b.x, b.y, top), {w, 0}},
                  Corner{local_to_tile(f, ib.x, ib.y, top), {w, 0.3f}}, Corner{local_to_tile(f, ia.x, ia.y, top), {0, 0.3f}}},
                 col, sty, up);
    }
}

// The outward unit normal of edge a -> b of a ring whose signed area has sign `orient`.
Pt outward(Pt a, Pt b, double orient) {
    const float dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
    // On the square (0,0), (1,0), (1,1), (0,1) the signed area is positive and the first edge
    // gives (0,-1), away from the middle. The edges passed in are longer than 3 m, so l is not
    // zero.
    return orient > 0 ? Pt{dy / l, -dx / l} : Pt{-dy / l, dx / l};
}
}  // namespace

// Walks the perimeter twice: once for wall units on the upper storeys, once for shop signs. The
// return value counts the units only. Both walks place items by distance from the ring's first
// vertex, so starting the ring elsewhere moves them.
int add_facade_details(const TileFrame& f, BuildingMesh& mesh, const FacadeDetailInput& in) {
    const std::uint8_t mat = in.material;
    if (!in.outer || in.outer->size() < 3 || !(mat == 1 || mat == 5 || mat == 6)) return 0;
    if (mesh.finest_vertices >= finest_budget) return 0;
    const Ring& ring = *in.outer;
    const float q = in.seed_byte / 255.0f;
    const float storey = mat == 1 ? 3.2f : mat == 5 ? 3.6f : 3.0f;
    const float bay = mat == 1 ? 2.5f + 0.9f * q : mat == 5 ? 2.8f + q : 3.2f + 0.6f * q;
    const int storeys = static_cast<int>(std::min(std::floor((in.eaves - in.g_ref) / storey), 30.0f));
    const std::uint8_t r = f.region;
    const float prob = (r == 4 || r == 6 || r == 7 || r == 8) ? 0.35f
                       : (r == 1 || r == 3 || r == 5)         ? 0.22f
                       : r == 0                               ? 0.12f * (1 - in.wealth)
                                                              : 0.0f;
    // With no chance of units, only material 5 goes on, for its signs.
    if (prob <= 0 && mat != 5) return 0;
    const double orient = shoelace2(ring);
    const std::size_t n = ring.size();
    const std::uint32_t unit_col = pack_rgba(200, 200, 196, class_fitting);
    const std::uint32_t unit_sty = sty_word(in.seed_byte, 7, 0, 0);
    int units = 0;

    // Units hang under the windows of every storey but the ground floor, one per bay; the bays
    // run on round the corners so that each wall's rhythm carries over to the next.
    // The phase of 7 q bays shifts the whole row; only its fraction of a bay shows.
    const float phase = 7.0f * q - std::floor(7.0f * q);
    float along = 0;  // perimeter before the current edge
    for (std::size_t i = 0; i < n && storeys >= 2 && prob > 0; ++i) {
        const Pt a = ring[i], b = ring[(i + 1) % n];
        const float len = std::hypot(b.x - a.x, b.y - a.y);
        if (len > 4) {
            const Pt dir{(b.x - a.x) / len, (b.y - a.y) / len}, out = outward(a, b, orient);
            // Bay centres at (k + phase) bay widths along the perimeter.
            for (auto k = std::max(0L, static_cast<long>(std::ceil((along + 1) / bay - phase)));
                 (k + phase) * bay <= along + len - 1; ++k) {
                // With along = 10, len = 8, bay = 2.5 and phase = 0.5, k runs from 4 to 6 and t is
                // 1.25, 3.75 and 6.25.
                const float t = (k + phase) * bay - along;
                if (t < 1 || t > len - 1) continue;
                // Mixing in k gives each bay column its own seed; the storey then numbers the item
                // within it.
                const std::uint32_t bay_seed = (static_cast<std::uint32_t>(k) * 7919u ^ in.raw_seed) * 0x9E3779B1u;
                const float cx = a.x + dir.x * t + out.x * 0.27f, cy = a.y + dir.y * t + out.y * 0.27f;
                for (int l = 1; l < storeys; ++l) {
                    // Reaching either limit leaves the function at once, so the shop signs are
                    // skipped too.
                    if (units >= 48 || mesh.finest_vertices >= finest_budget) return units;
                    const float low = in.g_ref + l * storey + 0.35f;
                    // The unit must clear the wall's foot and end below both the eaves and reach,
                    // the level where a tiered tower first steps back. Written as negations, the
                    // tests also turn away NaN.
                    if (!(low > in.bottom + 0.3f) || !(low + 0.5f < in.eaves) || !(low + 0.48f <= in.reach)) continue;
                    if (!(item_draw(bay_seed, static_cast<std::uint32_t>(l - 1), 0x2621EE03) < prob)) continue;
                    add_box(mesh, f, cx, cy, dir.x * 0.36f, dir.y * 0.36f, out.x * 0.26f, out.y * 0.26f, low, low + 0.48f,
                            unit_col, unit_sty);
                    ++units;
                }
            }
        }
        // Short edges count too, or the rhythm would jump at the next corner.
        along += len;
    }

    // Shop signs over the ground floor of a shop front standing on the street.
    if (mat == 5 && in.bottom <= in.g_ref + 0.5f) {
        static constexpr std::array<Rgb, 6> sign_colours{Rgb{150, 30, 30}, Rgb{30, 70, 40},   Rgb{30, 50, 110},
                                                         Rgb{190, 150, 40}, Rgb{80, 40, 30}, Rgb{40, 40, 44}};
        const std::uint32_t sign_sty = sty_word(in.seed_byte, 6, 0, 0);
        const auto up = up_at(f, ring[0].x, ring[0].y, in.g_ref);
        int signs = 0;
        along = 0;
        for (std::size_t i = 0; i < n && signs < 12; ++i) {
            const Pt a = ring[i], b = ring[(i + 1) % n];
            const float len = std::hypot(b.x - a.x, b.y - a.y);
            if (len > 3) {
                const Pt dir{(b.x - a.x) / len, (b.y - a.y) / len}, out = outward(a, b, orient);
                // Slots lie 2.6 m apart on the perimeter for signs 2.3 m wide, which leaves 0.3 m
                // between neighbours. With along = 10 and len = 8, slots 5 and 6 at 13.0 and 15.6
                // m qualify.
                for (auto j = static_cast<long>(std::ceil((along + 1.3f) / 2.6f)); j * 2.6f <= along + len - 1.3f && signs < 12; ++j) {
                    if (mesh.finest_vertices >= finest_budget) return units;
                    const float at = j * 2.6f, t = at - along;
                    if (t < 1.3f || t > len - 1.3f) continue;
                    // The whole metre names the slot in the draws; slots 2.6 m apart can't share
                    // one.
                    const auto k = static_cast<std::uint32_t>(std::floor(at));
                    if (!(item_draw(in.seed, k, 0xF0513564) < 0.5f)) continue;
                    const auto ci = std::min<std::size_t>(static_cast<std::size_t>(6 * item_draw(in.seed, k, 0x406C4730)), 5);
                    const std::uint32_t col = pack_rgb(sign_colours[ci], class_fitting);
                    // Plan corners 1.15 m either side of the slot, `o` metres out from the wall.
                    auto at_out = [&](float side, float o, float h) {
                        return local_to_tile(f, a.x + dir.x * (t + side) + out.x * o, a.y + dir.y * (t + side) + out.y * o, h);
                    };
                    const float g = in.g_ref;
                    // The difference of two mapped points turns the plan direction out into tile
                    // space, as the shared position cancels.
                    const std::array<float, 3> face{local_to_tile(f, out.x, out.y, g)[0] - local_to_tile(f, 0, 0, g)[0],
                                                    local_to_tile(f, out.x, out.y, g)[1] - local_to_tile(f, 0, 0, g)[1],
                                                    local_to_tile(f, out.x, out.y, g)[2] - local_to_tile(f, 0, 0, g)[2]};
                    add_quad(mesh, MeshList::Finest,
                             {Corner{at_out(-1.15f, 0.05f, g + 2.55f), {0, 0}}, Corner{at_out(1.15f, 0.05f, g + 2.55f), {2.3f, 0}},
                              Corner{at_out(1.15f, 0.05f, g + 3.15f), {2.3f, 0.6f}},
                              Corner{at_out(-1.15f, 0.05f, g + 3.15f), {0, 0.6f}}},
                             col, sign_sty, face);
                    // Perpendicular to the sloping sheet, which runs 1.25 m out while dropping 0.3
                    // m: 1.25 * 0.3 - 0.3 * 1.25 = 0.
                    const std::array<float, 3> slope{face[0] * 0.3f + up[0] * 1.25f, face[1] * 0.3f + up[1] * 1.25f,
                                                     face[2] * 0.3f + up[2] * 1.25f};
                    add_quad(mesh, MeshList::Finest,
                             {Corner{at_out(-1.15f, 1.3f, g + 2.25f), {0, 0}}, Corner{at_out(1.15f, 1.3f, g + 2.25f), {2.3f, 0}},
                              Corner{at_out(1.15f, 0.05f, g + 2.55f), {2.3f, 1.29f}},
                              Corner{at_out(-1.15f, 0.05f, g + 2.55f), {0, 1.29f}}},
                             col, sign_sty, slope);
                    ++signs;
                }
            }
            along += len;
        }
    }
    return units;
}

std::optional<BuildingFootprint> build_buildings(const TileFrame& f, BuildingMesh& mesh,
                                                 std::span<const sources::BuildingShape> buildings,
                                                 std::span<const BuildingAnalysis> analyses, std::size_t index,
                                                 const DistrictGrid& cells, const ZoneGrid& zones) {
    if (index >= analyses.size() || index >= buildings.size()) throw std::out_of_range("building index");
    const BuildingAnalysis& an = analyses[index];
    const sources::BuildingShape& bld = buildings[index];
    if (!an.kept) return std::nullopt;

    // 1. Admission.
    auto prep = prepare_rings(bld.rings, f.elevation.get(), f.extent);
    if (!prep) return std::nullopt;
    const Pt cen = prep->centroid;
    // Half-open bounds, so a centroid on the edge between two tiles belongs to just one of them.
    if (!(cen.x >= 0 && cen.x < f.extent && cen.y >= 0 && cen.y < f.extent)) return std::nullopt;
    const float mpu = f.metres_per_unit;
    const float area = static_cast<float>(std::abs(shoelace2(prep->rings[0])) / 2) * mpu * mpu;
    if (!(area >= 4.0f)) return std::nullopt;

    // 2. Plan.
    BuildingPlan plan;
    for (const Ring& r : prep->rings) plan.rings.push_back(to_plan(f, r));
    plan.box = oriented_box(plan.rings[0]);
    const float L = plan.box.half_long, W = plan.box.half_short;

    // The parts standing on this roof, which its equipment keeps clear of.
    std::vector<Ring> above;
    // Indices past the end and shapes with no rings are passed over; only the outer ring of a part
    // is kept.
    for (std::uint32_t k : an.above)
        if (k < buildings.size() && !buildings[k].rings.empty()) above.push_back(to_plan(f, buildings[k].rings[0]));

    // 3. Style; the parts of a group take the look of their representative.
    BuildingStyle st;
    float g_ref = prep->ground_min, g_max = prep->ground_max;
    if (!an.multipart) {
        st = choose_style(f, {bld.colour, an.top, bld.render_min_height, prep->rings[0], cen, static_cast<std::uint32_t>(index)},
                          cells, zones);
    } else {
        // Style and ground reference come from the representative's own rings together with the
        // group's top, so the parts agree on look and on the level they measure from.
        const auto rep_i = an.group_rep;
        if (rep_i >= buildings.size()) return std::nullopt;
        const sources::BuildingShape& rep = buildings[rep_i];
        auto rp = prepare_rings(rep.rings, f.elevation.get(), f.extent);
        if (!rp) return std::nullopt;
        st = choose_style(f, {rep.colour, an.group_top, rep.render_min_height, rp->rings[0], rp->centroid, rep_i}, cells, zones);
        g_ref = rp->ground_min;
        g_max = rp->ground_max;
        // Within a group only the representative may keep a pitched roof, and only while
        // covered_above stays below 0.05.
        if (rep_i != index) {
            if (st.roof != RoofKind::Flat) st.parapet = 0.4f;
            st.roof = RoofKind::Flat;
        } else if (st.roof != RoofKind::Flat && an.covered_above >= 0.05f) {
            st.roof = RoofKind::Flat;
            st.parapet = 0.4f;
        }
        // A part's own colour beats the group's. Material 3 turns into 2 as soon as either the
        // part or the representative has a colour.
        if (bld.colour) {
            st.facade_rgb = *bld.colour;
            if (st.facade_material == 3) st.facade_material = 2;
        } else if (rep.colour && st.facade_material == 3) {
            st.facade_material = 2;
        }
        // The colour is sampled over this part's own ring while the draw uses the representative's
        // seed, so parts share one draw but can differ in tone.
        if (st.roof == RoofKind::Flat) {
            Rgb c = sample_roof_colour(f, prep->rings[0], cen);
            auto [rgb, cls] = roof_colour(st.shape, (c[0] + c[1] + c[2]) / 3.0f,
                                          named_draw(building_seed(f.key, rep_i), 0xBD05C766));
            st.roof_rgb = blend_colour(rgb, c, 0.55f);
            st.flat_class = cls;
        }
    }
    // add_roof_equipment and add_roof_fittings repeat this product themselves, so they must be
    // handed raw_seed, not s.
    const std::uint32_t s = st.raw_seed * 0x9E3779B1u;
    plan.ground = g_ref;

    // 4. Heights.
    const float g_top = std::min(g_max, g_ref + 3.0f);
    const float h = std::max(an.top, 2.5f);
    const float T = g_top + h;
    const float R = roof_rise(st, L, W);
    // Puts the given height between eaves and ridge: h = 8 and R = 3 set the eaves 1.8 m below T
    // and the ridge 1.2 m above it. The 0.45 h limit leaves some wall under a steep roof.
    const float E = R > 0 ? T - std::min(0.6f * R, 0.45f * h) : T;
    const float ridge = E + R;
    const bool raised = bld.render_min_height > 0.5f;
    // Walls on the ground start 2 m below its lowest point, so that a slope shows no gap; base,
    // without this skirt, is what the footprint reports.
    const float bottom = raised ? g_ref + bld.render_min_height : prep->ground_min - 2.0f;
    const float base = raised ? g_ref + bld.render_min_height : prep->ground_min;
    const float parapet = an.covered_above >= 0.6f ? 0.0f : st.parapet;
    const bool flat = st.roof == RoofKind::Flat;
    const float top = ridge + (flat ? parapet : 0.0f);

    // 5. Ranges start here.
    BuildingFootprint fp;
    // Must precede the first mesh write; step 14 subtracts these starts to get the counts.
    for (int l = 0; l < 4; ++l) fp.ranges[l][0] = static_cast<std::uint32_t>(mesh.lists[l].size());
    const auto creases = roof_creases(st, L, W);

    // 6. Style words.
    const auto seed_byte = static_cast<std::uint8_t>(std::min(255.0f, std::floor(255 * hash_unit(s))));
    const auto wealth_byte = static_cast<std::uint8_t>(std::min(255.0f, std::floor(255 * st.wealth)));
    const auto height_byte = static_cast<std::uint8_t>(std::floor(std::clamp(ridge - g_ref, 0.0f, 255.0f)));
    const std::uint32_t wall_col = pack_rgb(st.facade_rgb, class_wall);
    const std::uint32_t wall_sty = sty_word(seed_byte, st.facade_material, wealth_byte, height_byte);
    std::uint8_t roof_mat = flat ? st.flat_class : st.roof_material;
    // 7. A helipad on the flat top of a tall, wide, free-standing tower.
    const bool helipad = flat && an.above.empty() && an.covered_above < 0.6f && W > 12 && L > 12 && h > 100 &&
                         st.shape == ShapeType::Tower && named_draw(s, 0xE5F3A105) < 0.15f;
    if (helipad) roof_mat |= 16;
    // Tenths of a metre: a rise of 3.2 m is stored as 32, and 25.5 m or more as 255.
    const auto roof_dm = static_cast<std::uint8_t>(std::clamp(R * 10, 0.0f, 255.0f));
    const std::uint32_t roof_col = pack_rgb(st.roof_rgb, flat ? class_flat_roof : class_pitched_roof);
    const std::uint32_t roof_sty = sty_word(seed_byte, roof_mat, wealth_byte, flat ? 0 : roof_dm);

    // Setbacks: a free-standing tower of one ring that fills most of its box may narrow in
    // tiers toward the top.
    struct Tier {
        Ring ring;
        float top;
    };
    std::vector<Tier> tiers;
    const float fill_ratio = area / (4 * L * W);
    if (st.shape == ShapeType::Tower && !an.multipart && an.above.empty() && plan.rings.size() == 1 && fill_ratio > 0.6f &&
        named_draw(s, 0x7A0B8ECD) < 0.6f) {
        // n is 0, 1 or 2, the last from a draw of about 0.91 up; the loop below runs at most n + 1
        // times.
        const int n = static_cast<int>(std::floor(2.2f * named_draw(s, 0xF358FF8A)));
        Ring current = plan.rings[0];
        for (int k = 0; k <= n; ++k) {
            const auto kk = static_cast<std::uint32_t>(k);
            const float d = (0.1f + 0.14f * item_draw(s, kk, 0x99F28EDE)) * W;
            auto inner = inset_outline(current, d);
            // A ring that can't be shrunk ends the steps early; if it is the first, tiers stays
            // empty and the building becomes a single shell.
            if (!inner) break;
            // The tops climb because k plus a draw below 1 grows with k. For n = 1, k = 1, a draw
            // of 0.5 and 100 m of wall, the step lies at 0.62 + 0.225 = 0.845, so 84.5 m up.
            const float at = g_ref + (E - g_ref) * std::min(0.62f + (k + item_draw(s, kk, 0x82436532)) * 0.3f / (n + 1), 0.94f);
            tiers.push_back({current, at});
            fp.tiers.push_back({d, at});
            current = std::move(*inner);
        }
        if (!tiers.empty()) tiers.push_back({current, E});
    }
    if (!tiers.empty()) {
        BuildingStyle fs = st;
        // Each tier ends in a flat cap whatever roof the style chose, so no creases are passed.
        fs.roof = RoofKind::Flat;
        const std::uint32_t cap_col = pack_rgb(st.roof_rgb, class_flat_roof);
        const std::uint32_t cap_sty = sty_word(seed_byte, static_cast<std::uint8_t>(st.flat_class | (helipad ? 16 : 0)), wealth_byte, 0);
        // run carries the horizontal texture coordinate round the corners, and heights count from
        // g_ref rather than from the tier's foot, so storeys stay level from one tier to the next.
        auto shell = [&](MeshList list, const Ring& r, float from, float to, std::uint32_t sty) {
            float run = 0;
            const std::size_t n = r.size();
            for (std::size_t i = 0; i < n; ++i) {
                const Pt a = r[i], b = r[(i + 1) % n];
                const float w = std::hypot(b.x - a.x, b.y - a.y);
                if (w < 0.05f) continue;
                add_quad(mesh, list,
                         {Corner{local_to_tile(f, a.x, a.y, from), {run, from - g_ref}},
                          Corner{local_to_tile(f, b.x, b.y, from), {run + w, from - g_ref}},
                          Corner{local_to_tile(f, b.x, b.y, to), {run + w, to - g_ref}},
                          Corner{local_to_tile(f, a.x, a.y, to), {run, to - g_ref}}},
                         wall_col, sty);
                run += w;
            }
        };
        for (std::size_t i = 0; i < tiers.size(); ++i) {
            // Starts 0.2 m under the cap below, which closes the seam.
            const float from = i == 0 ? bottom : tiers[i - 1].top - 0.2f;
            shell(MeshList::Base, tiers[i].ring, from, tiers[i].top, wall_sty);
            std::vector<Ring> cap{tiers[i].ring};
            // The next tier's ring serves as a hole in this cap, since the tier above stands on
            // that area.
            if (i + 1 < tiers.size()) cap.push_back(tiers[i + 1].ring);
            add_roof_surface(mesh, f, MeshList::Base, plan.box, cap, tiers[i].top, fs, {}, cap_col, cap_sty);
        }
        // Equipment stands on the innermost ring only; the ledges stay bare.
        add_roof_equipment(f, mesh, plan, tiers.back().ring, E, st, st.raw_seed, h, helipad, above);
        // Far off each tier is a plain shell of its simplified ring.
        const std::uint32_t psty = sty_word(height_byte, 0, 0, 0);
        for (std::size_t i = 0; i < tiers.size(); ++i) {
            const Ring r = simplify_outline(tiers[i].ring);
            shell(MeshList::FarProxy, r, i == 0 ? bottom : tiers[i - 1].top - 0.2f, tiers[i].top, psty);
            if (an.covered_above < 0.6f) {
                const Ring rings[] = {r};
                add_roof_surface(mesh, f, MeshList::FarProxy, plan.box, rings, tiers[i].top, fs, {}, cap_col, cap_sty);
            }
        }
    }

    // 8. Walls and roof.
    if (tiers.empty()) {
        for (const Ring& r : plan.rings)
            add_roof_walls(mesh, f, MeshList::Base, plan, r, bottom, E, st, creases, wall_col, wall_sty, flat ? parapet : 0.0f);
        add_roof_surface(mesh, f, MeshList::Base, plan.box, plan.rings, E, st, creases, roof_col, roof_sty);

        const auto up = up_at(f, plan.box.centre.x, plan.box.centre.y, E);
        // 9. Parapet.
        if (flat && an.covered_above < 0.6f && parapet > 0) {
            Rgb pc = blend_colour(st.facade_rgb, {130, 130, 128}, 0.35f);
            add_parapet(mesh, f, plan.rings[0], E, parapet, pack_rgb(pc, class_wall), wall_sty, up);
            add_roof_equipment(f, mesh, plan, plan.rings[0], E, st, st.raw_seed, h, helipad, above);
        }
        // 10. Eaves and chimneys of small pitched roofs.
        const bool small = st.shape == ShapeType::Hut || st.shape == ShapeType::House || st.shape == ShapeType::Terrace;
        if (!flat && small) {
            // A plan with courtyards skips the overhang and the fittings but may still have
            // chimneys.
            if (plan.rings.size() == 1) {
                float over = st.shape == ShapeType::Hut ? 0.25f : 0.35f + 0.3f * named_draw(s, 0x5F4111C3);
                add_eaves(mesh, f, plan, E, st, creases, roof_col, roof_sty,
                          pack_rgb(blend_colour(st.facade_rgb, {236, 234, 228}, 0.55f), class_fitting), over);
                add_roof_fittings(f, mesh, plan.box, E, st, st.raw_seed);
            }
            bool chimney_region = !(f.region == 4 || f.region == 5 || f.region == 6 || f.region == 8);
            if (st.shape != ShapeType::Hut && chimney_region) {
                // Two truth values are added, giving 0, 1 or 2: at wealth 0.8 the first has a
                // chance of 0.71 and the second 0.4.
                int count = (named_draw(s, 0xF4171D9A) < 0.35f + 0.45f * st.wealth) +
                            (st.wealth > 0.7f && named_draw(s, 0x6D646E58) < 0.4f);
                const Pt a1 = plan.box.axis, a2 = plan.box.cross();
                for (int k = 0; k < count; ++k) {
                    float u = 1.3f * (item_draw(s, k, 0xF8AF358E) - 0.5f) * L;
                    float v = 0.7f * (item_draw(s, k, 0x0486CA64) - 0.5f) * W;
                    Pt p{plan.box.centre.x + u * a1.x + v * a2.x, plan.box.centre.y + u * a1.y + v * a2.y};
                    if (!inside_ring(plan.rings[0], p)) continue;
                    Rgb cc = scaled_mix(st.facade_rgb, 0.4f, {140, 82, 64}, 0.6f);
                    // The foot goes 0.6 m below the roof surface at this spot and the top clears
                    // the ridge by 0.7 m, however low on the slope the stack stands.
                    add_box_tagged(mesh, f, MeshList::Middle, p.x, p.y, 0.32f * a1.x, 0.32f * a1.y, 0.42f * a2.x, 0.42f * a2.y,
                                   E + roof_height_at(st.roof, st.a, st.b, L, W, u, v) - 0.6f, ridge + 0.7f,
                                   pack_rgb(cc, class_fitting), 0);
                }
            }
        }
        // 11. Roof vents of pitched halls.
        if (!flat && st.shape == ShapeType::Hall) {
            int count = static_cast<int>(std::floor(L / 9));
            const Pt a1 = plan.box.axis, a2 = plan.box.cross();
            for (int k = 0; k < count; ++k) {
                float u = 1.6f * (item_draw(s, k, 0x280D88E6) - 0.5f) * L;
                Pt p{plan.box.centre.x + u * a1.x, plan.box.centre.y + u * a1.y};
                if (!inside_ring(plan.rings[0], p)) continue;
                float z = E + roof_height_at(st.roof, st.a, st.b, L, W, u, 0);
                add_box_tagged(mesh, f, MeshList::Middle, p.x, p.y, 0.5f * a1.x, 0.5f * a1.y, 0.5f * a2.x, 0.5f * a2.y, z - 0.3f,
                               z + 0.9f, pack_rgba(150, 152, 154, class_fitting), 0);
            }
        }
    }
    // 12. Wall air conditioners and shop signs; on a tower in tiers only below its first setback.
    add_facade_details(f, mesh,
                       {&plan.rings[0], g_ref, bottom, E, tiers.empty() ? E : tiers.front().top, st.facade_material, seed_byte,
                        st.wealth, st.raw_seed, s});
    // 13. Far proxy: a simpler shell with the same roof.
    if (tiers.empty() && (area >= 30 || E - g_ref >= 5)) {
        // Small, low buildings add nothing to the far list; tiered towers have already written
        // their own shells above.
        std::vector<Ring> proxy;
        const float fill = area / (4 * L * W);
        // Above 0.85 the bounding rectangle replaces the outline, four corners instead of however
        // many the plan has.
        if (fill > 0.85f) {
            const Pt c = plan.box.centre, a1 = plan.box.axis, a2 = plan.box.cross();
            auto corner = [&](float su, float sv) {
                return Pt{c.x + su * L * a1.x + sv * W * a2.x, c.y + su * L * a1.y + sv * W * a2.y};
            };
            proxy.push_back({corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1)});
        } else {
            proxy.push_back(simplify_outline(plan.rings[0]));
        }
        // shoelace2 is twice the area, hence the halving: only courtyards over 400 m² stay open.
        for (std::size_t r = 1; r < plan.rings.size(); ++r)
            if (std::abs(shoelace2(plan.rings[r])) / 2 > 400) proxy.push_back(simplify_outline(plan.rings[r]));
        BuildingStyle ps = st;
        // A capped hip becomes a plain hip, its slope lowered until it peaks no higher than b: a =
        // 0.8, b = 3 and W = 5 give 0.6, a rise of 3 m. The floor of 0.5 keeps the division
        // finite.
        if (ps.roof == RoofKind::CappedHip) {
            ps.roof = RoofKind::Hip;
            ps.a = std::min(st.a, st.b / std::max(std::min(L, W), 0.5f));
        } else if (ps.roof == RoofKind::Sawtooth) {
            ps.roof = RoofKind::Gable;
            ps.a = st.b;
            ps.b = 0;
        }
        const auto pcreases = roof_creases(ps, L, W);
        const std::uint32_t psty = sty_word(height_byte, 0, 0, 0);
        for (const Ring& r : proxy)
            add_roof_walls(mesh, f, MeshList::FarProxy, plan, r, bottom, E, ps, pcreases, wall_col, psty, flat ? parapet : 0.0f);
        // The far roof sits at the top of the parapet instead of behind it, so no inner faces are
        // needed.
        if (an.covered_above < 0.6f)
            add_roof_surface(mesh, f, MeshList::FarProxy, plan.box, proxy, E + (flat ? parapet : 0.0f), ps, pcreases, roof_col,
                             roof_sty);
    }

    // 14. Footprint.
    for (const Pt& p : prep->rings[0]) fp.outline.push_back({p.x / f.extent, p.y / f.extent});
    fp.bbox = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (auto [x, y] : fp.outline)
        fp.bbox = {std::min(fp.bbox[0], x), std::min(fp.bbox[1], y), std::max(fp.bbox[2], x), std::max(fp.bbox[3], y)};
    // Turns the end into a count; anything written for this building after this point would fall
    // outside its range.
    for (int l = 0; l < 4; ++l) fp.ranges[l][1] = static_cast<std::uint32_t>(mesh.lists[l].size()) - fp.ranges[l][0];
    fp.base = base;
    fp.top = top;
    fp.centre = local_to_tile(f, (cen.x - f.extent / 2) * mpu, (cen.y - f.extent / 2) * mpu, prep->ground_min);
    fp.area = area;
    fp.seed_byte = seed_byte;
    fp.material = st.facade_material;
    fp.wealth_byte = wealth_byte;
    fp.height_byte = height_byte;
    fp.ground = g_ref;
    fp.facade_rgb = st.facade_rgb;
    fp.roof_rgb = st.roof_rgb;
    return fp;
}

}  // namespace vz::buildings
