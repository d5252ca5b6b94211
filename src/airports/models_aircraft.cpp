// The traffic aircraft: one generic model per class, sized by the traffic's class table and
// shaped by a record of proportions, in three meshes (body, tail paint, gear).
#include <algorithm>
#include <cmath>
#include <optional>

#include "airports/models.h"
#include "traffic.h"

namespace vz::airmodels {

namespace {

// Here the station is a distance sideways from the centreline: it is used as x on both sides and
// also picks the point of the wing that the nacelle hangs under.
struct Engine {
    float station, radius, length;
};
struct RearEngine {
    float radius, length;
};

// Metres; stations from the nose tip backwards, the rest from the given section.
struct ModelProportions {
    std::optional<Engine> wing_engine;
    float root_station, root_chord, tip_chord, tip_offset, tip_rise, root_height;
    float tp_half_span, tp_root_chord, tp_tip_chord, tp_tip_offset;
    float fin_height, fin_root_chord, fin_tip_chord, fin_tip_offset;
    std::optional<RearEngine> rear_engine;
    float winglet, wheelbase, half_track, tyre;
    bool t_tail, strut_wing;
};

// Rows are picked by the same class index as traffic::AIRCRAFT_CLASSES, so both tables must keep
// the same order. Values are filled in by position: moving a field of ModelProportions means
// moving its number in all five rows.
const std::array<ModelProportions, 5> proportions{{
    {std::nullopt, 1.75f, 1.6f, 1.15f, 0.0f, 0.12f, 0.72f, 1.7f, 1.1f, 0.7f, 0.25f, 1.25f, 1.3f, 0.6f, 0.8f,
     std::nullopt, 0.0f, 1.45f, 1.25f, 0.2f, false, true},
    {std::nullopt, 5.9f, 2.7f, 0.9f, 2.4f, 0.5f, -0.55f, 3.0f, 1.6f, 0.7f, 1.3f, 2.4f, 2.6f, 1.3f, 2.2f,
     RearEngine{0.48f, 2.4f}, 0.9f, 5.4f, 1.4f, 0.26f, true, false},
    {std::nullopt, 12.6f, 4.6f, 1.3f, 6.2f, 0.9f, -0.95f, 4.3f, 2.6f, 1.0f, 2.4f, 4.0f, 4.6f, 2.3f, 4.2f,
     RearEngine{0.7f, 3.6f}, 1.3f, 12.6f, 2.1f, 0.38f, true, false},
    {Engine{5.75f, 1.05f, 4.2f}, 12.6f, 6.1f, 1.5f, 8.6f, 1.9f, -1.35f, 6.2f, 3.6f, 1.3f, 3.6f, 6.3f, 5.6f, 1.9f,
     6.0f, std::nullopt, 2.2f, 12.6f, 3.8f, 0.58f, false, false},
    {Engine{9.6f, 1.75f, 7.2f}, 21.0f, 11.5f, 2.4f, 17.0f, 3.6f, -2.1f, 10.8f, 6.2f, 2.0f, 6.5f, 9.6f, 9.2f, 3.0f,
     9.6f, std::nullopt, 0.0f, 25.0f, 5.5f, 0.7f, false, false},
}};

constexpr F3 WING_GREY{0.7f, 0.71f, 0.72f};

// A nacelle along +z from zf, centred at (x, y): shell, fan face, spinner cap, exhaust, lip.
void nacelle(ModelMesh& m, float x, float y, float zf, float r, float len) {
    const float at[5] = {0, 0.12f, 0.55f, 0.86f, 1};
    const float rad[5] = {0.9f, 1, 1, 0.72f, 0.5f};
    std::array<Ring, 5> rings;
    for (int i = 0; i < 5; ++i) rings[i] = {zf + at[i] * len, x, y, rad[i] * r, rad[i] * r};
    add_loft(m, rings, 14, PAINT_BASE, 0.0f, false);
    add_disc(m, x, y, zf + 0.04f * len, 0.86f * r, DARK, true);
    add_disc(m, x, y, zf + 0.03f * len, 0.3f * r, METAL, true);
    add_disc(m, x, y, zf + 0.995f * len, 0.48f * r, DARK, false);
    // The lip has to lie outside the shell to be seen: at 2% of the length the shell has grown to
    // about 0.917 r, the lip to 0.93 r.
    const std::array<Ring, 2> lip{{{zf, x, y, 0.9f * r, 0.9f * r}, {zf + 0.02f * len, x, y, 0.93f * r, 0.93f * r}}};
    add_loft(m, lip, 14, METAL, 1.0f, false);
}

}  // namespace

// Builds in metres with x sideways, y up and z aft from the reference point, so the nose tip lies
// at -n2o and the tail end at length - n2o. A class past the last one gets the model of class 4.
// The meshes come back in the order body, tail paint, gear.
std::array<ModelMesh, 3> build_aircraft(std::size_t cls) {
    cls = std::min<std::size_t>(cls, 4);
    const auto& v = traffic::AIRCRAFT_CLASSES[cls].v;
    const float length = v[traffic::Length], span = v[traffic::Span], R = v[traffic::BodyRadius];
    const float n2o = v[traffic::NoseToRef], door = v[traffic::DoorStation], h = v[traffic::AxisHeight];
    const ModelProportions& p = proportions[cls];
    const bool light = cls == 0;
    // The nose takes 3.4 radii and the tail cone 30% of the length, or 55% for class 0. The
    // cylinder gets the rest, so the length must exceed their sum or the rings would run
    // backwards.
    const float Ln = 3.4f * R;
    const float Lt = (light ? 0.55f : 0.3f) * length;
    const float z_end = length - n2o, z_tail = z_end - Lt;
    const float ratio = light ? 0.16f : 0.125f;

    std::array<ModelMesh, 3> out;
    ModelMesh& body = out[0];
    ModelMesh& tail = out[1];
    ModelMesh& gear = out[2];

    // Fuselage: a rounded nose, the cylindrical cabin and a tail cone lifted toward the fin.
    std::vector<Ring> rings;
    // u falls from 1 at the tip to 0 at the cabin. At the tip the formula gives radius 0, raised
    // to 0.02 so that the first ring keeps a size, with its centre 0.22 R below the axis. At u = 0
    // the full radius and the axis height are reached, which meets the cylinder without a step.
    for (int i = 0; i <= 7; ++i) {
        const float u = 1.0f - static_cast<float>(i) / 7.0f;
        // The inner max keeps a rounding error from giving std::pow a negative base, whose
        // fractional power is NaN.
        const float rad = std::max(R * std::pow(std::max(1.0f - std::pow(u, 2.1f), 0.0f), 0.62f), 0.02f);
        rings.push_back({static_cast<float>(i) / 7.0f * Ln - n2o, 0, h - u * u * 0.22f * R, rad, rad});
    }
    rings.push_back({((Ln - n2o) + z_tail) / 2, 0, h, R, R});
    rings.push_back({z_tail, 0, h, R, R});
    // Starts at 1 because s = 0 would repeat the ring at z_tail. At s = 1 the radius is 0.14 R and
    // the centre 0.645 R above the axis, so the belly rises to 0.505 R above it while the crown
    // comes down just from R to 0.785 R.
    for (int i = 1; i <= 6; ++i) {
        const float s = static_cast<float>(i) / 6.0f, r = (1.0f - 0.86f * s * s) * R;
        rings.push_back({z_tail + s * Lt, 0, h + 0.75f * (R - r), (1.0f - 0.25f * s) * r, r});
    }
    add_loft(body, rings, 20, PAINT_BASE, 0.0f, true);

    if (light) {
        const float zw = 1.55f - n2o;
        const std::array<F3, 4> screen{{{-0.78f * R, h + 0.25f * R, zw},
                                        {0.78f * R, h + 0.25f * R, zw},
                                        {0.7f * R, h + 0.95f * R, zw + 0.75f},
                                        {-0.7f * R, h + 0.95f * R, zw + 0.75f}}};
        add_polygon(body, screen, DARK, 0.5f);
        const float yu = h + 0.95f * R - 0.05f, yl = h + 0.2f * R;
        const std::array<F3, 4> left{{{-0.86f * R, yu, zw + 0.85f},
                                      {-0.86f * R, yu, zw + 2.2f},
                                      {-0.99f * R, yl, zw + 2.4f},
                                      {-0.99f * R, yl, zw + 0.3f}}};
        // The right window lists the mirrored corners in reverse, as mirroring alone would give it
        // the opposite winding to the left one when seen from outside.
        const std::array<F3, 4> right{{{0.99f * R, yl, zw + 0.3f},
                                       {0.99f * R, yl, zw + 2.4f},
                                       {0.86f * R, yu, zw + 2.2f},
                                       {0.86f * R, yu, zw + 0.85f}}};
        add_polygon(body, left, DARK, 0.5f);
        add_polygon(body, right, DARK, 0.5f);
        const std::array<Ring, 3> spinner{{{-0.32f - n2o, 0, h - 0.12f, 0.02f, 0.02f},
                                           {-0.1f - n2o, 0, h - 0.12f, 0.16f, 0.16f},
                                           {0.06f - n2o, 0, h - 0.12f, 0.2f, 0.2f}}};
        add_loft(body, spinner, 10, METAL, 1.0f, false);
        add_beam(body, {-0.95f, h - 0.12f, -0.08f - n2o}, {0.95f, h - 0.12f, -0.08f - n2o}, 0.03f, 0.14f, DARK, 1.0f);
    } else {
        // Windscreen panes on the nose: corners by their angle from the top of the fuselage.
        const float zw = 0.42f * Ln - n2o;
        struct Pane {
            float inner, outer, lo_in, lo_out, up_in, up_out;
        };
        const Pane panes[2] = {{0.0625f, 0.525f, zw, zw + 0.2f * R, zw + 0.26f * R, zw + 0.42f * R},
                               {0.575f, 1.0f, zw + 0.25f * R, zw + 0.45f * R, zw + 0.41f * R, zw + 0.67f * R}};
        auto corner = [&](float side, float phi, bool upper, float z) {
            return F3{side * 0.832f * R * std::sin(phi), h + (upper ? 0.36f : 0.02f) * R + 0.288f * R * std::cos(phi), z};
        };
        for (float side : {-1.0f, 1.0f})
            for (const Pane& q : panes) {
                const F3 iu = corner(side, q.inner, true, q.up_in), ou = corner(side, q.outer, true, q.up_out);
                const F3 ol = corner(side, q.outer, false, q.lo_out), il = corner(side, q.inner, false, q.lo_in);
                const std::array<F3, 4> left{iu, ou, ol, il}, right{il, ol, ou, iu};
                add_polygon(body, side < 0 ? left : right, DARK, 0.5f);
            }
        // Cabin windows, with a gap at the front door.
        const float z0 = 1.25f * Ln - n2o;
        const float pitch = cls <= 2 ? 1.1f : 0.9f;
        // The row runs a tenth of the way into the tail cone. Ten metres at a pitch of 1.1 give
        // floor(9.09) = 9 windows, the last one centred 8.8 m after z0; a negative stretch gives
        // none.
        const int count = std::max(0, static_cast<int>(std::floor((z_tail + 0.1f * Lt - z0) / pitch)));
        const float w = std::min(0.2f * R, 0.26f);
        const float ylo = h + R * 0.21823f - 0.17f * R, yup = h + R * 0.21823f + 0.17f * R;
        const float xlo = 1.012f * R * 0.97590f, xup = xlo * 0.992f;
        for (int k = 0; k < count; ++k) {
            const float z = z0 + static_cast<float>(k) * pitch;
            // The door is counted forward from the reference point and z aft, hence the sum. With
            // the door at 10, a window at z = -10.9 is 0.9 m away and dropped on both sides, while
            // one at -11.3 is kept.
            if (std::abs(z + door) < 1.2f) continue;
            const std::array<F3, 4> left{{{-xlo, ylo, z - w}, {-xlo, ylo, z + w}, {-xup, yup, z + w}, {-xup, yup, z - w}}};
            const std::array<F3, 4> right{{{xup, yup, z - w}, {xup, yup, z + w}, {xlo, ylo, z + w}, {xlo, ylo, z - w}}};
            add_polygon(body, left, DARK, 0.5f);
            add_polygon(body, right, DARK, 0.5f);
        }
    }

    const float root_y = h + p.root_height, root_z = p.root_station - n2o;
    for (float side : {-1.0f, 1.0f}) {
        const Section root{0.55f * R * side, root_y, root_z, p.root_chord, ratio * p.root_chord};
        const Section tip{span / 2 * side, root_y + p.tip_rise, root_z + p.tip_offset, p.tip_chord, 0.8f * ratio * p.tip_chord};
        add_wing(body, root, tip, {0, 1, 0}, WING_GREY);
        if (p.winglet > 0) {
            const float g = p.winglet;
            // The winglet grows out of the wing tip's section and leans outward by a quarter of
            // its height, so one of 2.2 m adds 0.55 m beyond the span on each side. It goes into
            // the tail mesh, not the body.
            Section wr = tip;
            wr.thickness = 0.7f * ratio * p.tip_chord;
            const Section wt{span / 2 * side + 0.25f * g * side, tip.y + g, tip.z + 0.55f * p.tip_chord, 0.35f * p.tip_chord,
                             0.04f * p.tip_chord};
            add_wing(tail, wr, wt, {side, 0, 0}, PAINT_BASE);
        }
        if (p.strut_wing)
            add_beam(body, {0.9f * R * side, h - 0.7f * R, root_z + 0.45f * p.root_chord},
                     {0.25f * span * side, root_y - 0.05f, root_z + 0.4f * p.root_chord}, 0.05f, 0.12f, WING_GREY, 0.0f);
        Section tr{}, tt{};
        // A T-tail's tailplane is level and sits 0.25 R below the fin's top; otherwise it leaves
        // the fuselage and rises by a tenth of its half span.
        if (p.t_tail) {
            tr = {0.05f * side, h + 0.3f * R + p.fin_height,
                  z_end - 0.2f * p.fin_root_chord + 0.9f * p.fin_tip_offset - 0.4f * p.tp_root_chord, p.tp_root_chord,
                  0.1f * p.tp_root_chord};
            tt.y = tr.y;
        } else {
            tr = {0.3f * R * side, h + 0.35f * R, z_end - 1.25f * p.tp_root_chord, p.tp_root_chord, 0.1f * p.tp_root_chord};
            tt.y = tr.y + 0.1f * p.tp_half_span;
        }
        tt.x = p.tp_half_span * side;
        tt.z = tr.z + p.tp_tip_offset;
        tt.chord = p.tp_tip_chord;
        tt.thickness = 0.08f * p.tp_tip_chord;
        add_wing(body, tr, tt, {0, 1, 0}, WING_GREY);
        if (p.wing_engine) {
            const Engine& e = *p.wing_engine;
            // f is the engine's place along the wing, 0 at the root and 1 at the tip. With a span
            // of 34 and an R of 2, station 5.75 gives 4.65 / 15.9 = 0.29, so the leading edge
            // there lies 0.29 of tip_offset behind the root's.
            const float f = (e.station - 0.55f * R) / (span / 2 - 0.55f * R);
            const float z_le = root_z + f * p.tip_offset, y_w = root_y + f * p.tip_rise;
            const float x = e.station * side, y = y_w - 1.15f * e.radius, zf = z_le - 0.45f * e.length;
            nacelle(body, x, y, zf, e.radius, e.length);
            add_beam(body, {x, y_w - 0.05f, z_le + 0.1f * p.root_chord}, {x, y + 0.8f * e.radius, zf + 0.5f * e.length},
                     0.18f * e.radius, 0.7f * e.radius, PAINT_BASE, 0.0f);
        }
        if (p.rear_engine) {
            const RearEngine& e = *p.rear_engine;
            const float x = (1.25f * e.radius + R) * side, y = h + 0.45f * R, zf = z_end - 0.95f * Lt;
            nacelle(body, x, y, zf, e.radius, e.length);
            add_beam(body, {0.8f * R * side, y, zf + 0.5f * e.length}, {x, y, zf + 0.5f * e.length}, 0.5f * e.radius,
                     0.3f * e.radius, PAINT_BASE, 0.0f);
        }
    }
    // The fin's root lies 0.55 R above the axis while the crown of the tail cone stays at 0.785 R
    // or higher, so the joint is buried.
    const Section fr{0, h + 0.55f * R, z_end - 1.12f * p.fin_root_chord, p.fin_root_chord, 0.11f * p.fin_root_chord};
    const Section ft{0, fr.y + p.fin_height, fr.z + p.fin_tip_offset, p.fin_tip_chord, 0.09f * p.fin_tip_chord};
    add_wing(tail, fr, ft, {1, 0, 0}, PAINT_BASE);

    const bool twin = cls >= 2;
    // The nose leg stands a wheelbase ahead of the main legs, which are at z = 0: the reference
    // point is on the main gear.
    add_gear_leg(gear, p.tyre, twin, 0, -p.wheelbase, {0, h - R + 0.1f, -p.wheelbase}, false);
    for (float side : {-1.0f, 1.0f}) {
        const float x = p.half_track * side;
        const F3 top = p.strut_wing ? F3{0.7f * R * side, h - R + 0.2f, 0} : F3{x, h + p.root_height, 0};
        add_gear_leg(gear, p.tyre, twin, x, 0, top, cls == 4);
    }
    return out;
}

}  // namespace vz::airmodels
