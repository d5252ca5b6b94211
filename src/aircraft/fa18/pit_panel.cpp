// The carrier fighter's instrument panel part: the main panel with its two display units,
// the side panels with the fire and caution lights and armament controls, the glareshield
// over the coaming, and the head-up display's body and arms.
#include <cmath>

#include "aircraft/fa18/pit.h"

namespace vz::aircraft::fa18::pit {

using namespace airframe;
using fighter_pit::lathe;
using fighter_pit::tube;
using fighter_pit::armed;
using fighter_pit::flaps_full;
using fighter_pit::flaps_half;

namespace {

constexpr Finish black{M_BLACK, 0, {0.028f, 0.028f, 0.03f}, 0};
constexpr Finish black_pit{M_BLACK, P_PIT, {0.028f, 0.028f, 0.03f}, 0};
constexpr Finish hud_grey{M_PLASTIC, 0, {0.022f, 0.022f, 0.024f}, 0};
constexpr Finish amber_lamp{M_LAMP, 0, {1, 0.85f, 0.1f}, 7};
constexpr Finish caution_lamp{M_LAMP, 0, {1, 0.55f, 0.05f}, 8};

const PanelFrame main_frame{{0, 0.635f, -5.27f}, {1, 0, 0}, {0, 0.95105654f, -0.309017f}};

void plate(PartMesh& m, const Finish& f, const std::vector<Vec2>& outline, Vec3 centre, Vec3 u, Vec3 v, float thickness) {
    extruded_polygon(m, f, outline, {}, centre, u, v, thickness);
}

void side_panels(PartMesh& m) {
    const Vec3 v_main = main_frame.v;
    for (float s : {-1.0f, 1.0f}) {
        const Vec3 in{0.335f * s, 0.635f, -5.27f};
        const float x_out = s * (tub_half_width(-5.27f, 0.635f) + 0.004f), dx = x_out - 0.335f * s;
        const Vec3 out{x_out, 0.635f, -5.27f + 0.55f * std::fabs(dx)};
        const Vec3 u = s * ((out - in) / length(out - in));
        const Vec3 v = normalized(v_main - u * dot(u, v_main));
        const Vec3 c = (in + out) * 0.5f;
        const float half = std::max(length(out - in) / 2 + 0.004f, 0.03f);
        plate(m, FRAME_BLACK, fighter_pit::rounded_rect(half, 0.122f, 0.006f), c, u, v, 0.02f);
        const PanelFrame f{c, u, v};
        if (s < 0) {
            fighter_pit::caption_light(m, f, 0, 0.088f, 0.022f, 0.014f, "FIRE", RED_LAMP);
            fighter_pit::caption_light(m, f, 0, 0.058f, 0.02f, 0.01f, "MASTER CAUTION", caution_lamp);
            fighter_pit::toggle_switch(m, f, -0.012f, 0.022f, false);
            fighter_pit::switch_guard(m, f, -0.012f, 0.02f, fighter_pit::stripe(0.006f));
            fighter_pit::legend(m, f, 0.012f, 0.022f, 0.0026f, "EXTGH");
            fighter_pit::lit_button(m, f, 0.012f, -0.01f, 0.01f, 0.007f, 2, "A/A");
            fighter_pit::lit_button(m, f, 0.012f, -0.03f, 0.01f, 0.007f, 2, "A/G");
            fighter_pit::toggle_switch(m, f, -0.016f, -0.02f, false);
            fighter_pit::legend(m, f, -0.016f, -0.004f, 0.0026f, "MASTER ARM");
            // The emergency jettison button in its striped ring.
            const Vec3 n = f.normal(), p = f.point(0, -0.075f);
            lathe(m, fighter_pit::stripe(0.004f), p, n, {{0.017f, 0}, {0.017f, 0.004f}, {0, 0.004f}}, 20, false);
            lathe(m, fighter_pit::BEZEL, p + 0.004f * n, n, {{0.011f, 0}, {0.011f, 0.006f}, {0.009f, 0.008f}, {0, 0.008f}}, 18, false);
            fighter_pit::legend(m, f, 0, -0.1f, 0.0028f, "EMERG JETT");
        } else {
            fighter_pit::caption_light(m, f, 0, 0.088f, 0.022f, 0.014f, "FIRE", RED_LAMP);
            fighter_pit::caption_light(m, f, 0, 0.058f, 0.02f, 0.01f, "APU FIRE", RED_LAMP);
            fighter_pit::toggle_switch(m, f, -0.01f, 0.022f, false);
            fighter_pit::switch_guard(m, f, -0.01f, 0.02f, fighter_pit::stripe(0.006f));
            fighter_pit::legend(m, f, -0.01f, 0.038f, 0.0026f, "IR COOL");
            fighter_pit::knob(m, f, 0, -0.012f, 0.0055f, 2, true);
            fighter_pit::legend(m, f, 0, 0.004f, 0.0026f, "HMD");
            rounded_box(m, fighter_pit::stripe(0.006f), f.point(0, -0.068f) + 0.002f * f.normal(), {0.022f, 0.03f, 0.002f}, 0.002f,
                        f.rotation());
            fighter_pit::toggle_switch(m, f, 0, -0.066f, false);
            fighter_pit::switch_guard(m, f, 0, -0.067999996f, fighter_pit::stripe(0.005f));
            fighter_pit::legend(m, f, 0, -0.034f, 0.0028f, "SPIN");
        }
    }
}

std::vector<Vec3> coaming_path() {
    const Vec3 points[11] = {{-0.488f, 0.47f, -5.17f}, {-0.494f, 0.6f, -5.18f}, {-0.482f, 0.7f, -5.2f}, {-0.43f, 0.755f, -5.225f},
                             {-0.26f, 0.778f, -5.25f}, {0, 0.782f, -5.26f},     {0.26f, 0.778f, -5.25f}, {0.43f, 0.755f, -5.225f},
                             {0.482f, 0.7f, -5.2f},    {0.494f, 0.6f, -5.18f},  {0.488f, 0.47f, -5.17f}};
    return fighter_pit::catmull_rom(points, 5);
}

void glareshield(PartMesh& m) {
    const std::vector<Vec3> path = coaming_path();
    std::vector<std::vector<LoftPoint>> top;
    for (int i = 0; i <= 14; ++i) {
        const float t = static_cast<float>(i) / 14;
        std::vector<LoftPoint> row;
        for (const Vec3& p : path) {
            const float z = p.z + (-6.16f - p.z) * t;
            const float ys = skin_top(0.9f * p.x, z) + 0.005f;
            const CanopyStation c = canopy_at(z);
            const float rim = top_at(z) - 0.04f;
            const float r = std::min(std::fabs(p.x) / c.half_width, 1.0f);
            const float yc = std::sqrt(1 - r * r) * (c.height - rim) + rim - 0.026f;
            const float y0 = std::min(p.y, yc);
            const float yb = y0 + (std::max(ys, 0.5f) - y0) * 0.85f * t * t * (3 - 2 * t);
            const float y = std::max(std::min(yb, yc), std::min(ys, y0));
            row.push_back({{p.x, z}, {(1 - 0.04f * t) * p.x, y, z}, 0});
        }
        top.push_back(std::move(row));
    }
    loft(m, black_pit, top, false, true);
    std::vector<std::vector<LoftPoint>> lip;
    for (int k = 0; k <= 3; ++k) {
        const float d = 0.11f * static_cast<float>(k) / 3;
        std::vector<LoftPoint> row;
        for (const Vec3& p : path) row.push_back({{p.x, d}, {0.985f * p.x, p.y - 0.016f, p.z - d}, 0});
        lip.push_back(std::move(row));
    }
    loft(m, black, lip, false, false);
    std::vector<Vec3> tube_path;
    for (const Vec3& p : path) tube_path.push_back({p.x, p.y + 0.004f, p.z - 0.007f});
    tube(m, black, tube_path, 0.0095f, 12, true);
}

// Signed area of an outline by the shoelace sum, positive counter-clockwise.
float signed_area(const std::vector<Vec2>& p) {
    float a = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Vec2 &q = p[i], &r = p[(i + 1) % p.size()];
        a += q.x * r.y - r.x * q.y;
    }
    return a / 2;
}

void hud_body(PartMesh& m) {
    rounded_box(m, FRAME_BLACK, {0, 0.818f, -5.37f}, {0.096f, 0.042f, 0.13f}, 0.012f, {0.0299955f, 0, 0, 0.99955004f});
    const PanelFrame face_frame{{0, 0.826f, -5.236f}, {1, 0, 0}, {0, 0.97014254f, 0.24253564f}};
    rounded_box(m, fighter_pit::BEZEL, face_frame.origin, {0.094f, 0.03f, 0.006f}, 0.004f, face_frame.rotation());
    const PanelFrame fh{{0, 0.8245448f, -5.2301793f}, {1, 0, 0}, {0, 0.97014254f, 0.24253564f}};
    const Vec3 nh = fh.normal();
    // The LOCK and SHOOT lamps light only with the master arm on, never with the gear.
    lathe(m, armed(GREEN_LAMP), fh.point(0, 0.01f), nh, {{0.0045f, 0}, {0.0045f, 0.002f}, {0, 0.003f}}, 12, true);
    lathe(m, armed(amber_lamp), fh.point(0, -0.006f), nh, {{0.0045f, 0}, {0.0045f, 0.002f}, {0, 0.003f}}, 12, true);
    fighter_pit::legend(m, fh, 0.024f, 0.01f, 0.0026f, "LOCK");
    fighter_pit::legend(m, fh, 0.024f, -0.006f, 0.0026f, "SHOOT");
    fighter_pit::knob(m, fh, -0.05f, 0, 0.004f, 7);
    for (float s : {-1.0f, 1.0f}) {
        std::vector<Vec2> outline = {{0, 0}, {-0.05f, 0}, {-0.004f, 0.115f}, {0.018f, 0.2f}, {0.036f, 0.2f}, {0.04f, 0.188f}, {0.018f, 0.1f}};
        std::vector<Vec2> hole = {{-0.012f, 0.022f}, {-0.03f, 0.022f}, {0.004f, 0.11f}, {0.02f, 0.17f}, {0.024f, 0.165f}, {0.008f, 0.1f}};
        for (Vec2& p : outline) p.x *= s;
        for (Vec2& p : hole) p.x *= s;
        if (signed_area(outline) > 0) std::reverse(outline.begin(), outline.end());
        if (signed_area(hole) <= 0) std::reverse(hole.begin(), hole.end());
        extruded_polygon(m, hud_grey, outline, {hole}, {0.093f * s, 0.862f, -5.3f}, {0, 0, s}, {0, 1, 0}, 0.01f);
    }
    rounded_box(m, hud_grey, {0, 0.866f, -5.285f}, {0.1f, 0.007f, 0.012f}, 0.004f, {});
    lathe(m, FRAME_BLACK, {-0.045f, 0.882f, -5.27f}, {0, 0, 1},
          {{0, -0.03f}, {0.012f, -0.03f}, {0.012f, 0.012f}, {0.009f, 0.016f}, {0, 0.016f}}, 14, false);
    disc(m, {M_GLASS, 0, {0.05f, 0.05f, 0.06f}, 0}, {-0.045f, 0.882f, -5.2535f}, {0, 0, 1}, {0, 1, 0}, 0.007f, 12);
    rounded_box(m, FRAME_BLACK, {-0.045f, 0.873f, -5.285f}, {0.012f, 0.008f, 0.02f}, 0.003f, {});
}


// A window of the up-front control: its frame and the display face 0.2 mm in front of it.
void ufc_window(const PanelFrame& f, PartMesh& m, float a, float b, float half_w, float half_h, float id) {
    const Vec3 n = f.normal();
    rounded_box(m, FRAME_BLACK, f.point(a, b) + 0.0004f * n, {half_w + 0.003f, half_h + 0.003f, 0.0012f}, 0.0012f, f.rotation());
    fighter_pit::panel_quad(m, {M_DISPLAY, 0, {0, 0, 0}, id}, f.point(a, b) + 0.0018f * n, f.u, f.v, half_w, half_h);
}

void option_button(PartMesh& m, Vec3 at) {
    lathe(m, fighter_pit::BEZEL, at, main_frame.normal(),
          {{0.0058799996f, 0}, {0.0058799996f, 0.00126f}, {0.0042f, 0.0014699999f}, {0.0042f, 0.0042f}, {0.00357f, 0.0048299995f},
           {0, 0.0049559996f}},
          12, false);
}

void up_front_control(PartMesh& m) {
    const Vec3 n = main_frame.normal();
    const PanelFrame f{main_frame.point(0, 0.032f) + 0.012f * n, {1, 0, 0}, main_frame.v};
    extruded_polygon(m, fighter_pit::BEZEL, fighter_pit::rounded_rect(0.086f, 0.088f, 0.006f), {}, f.origin, f.u, f.v, 0.012f);
    ufc_window(f, m, -0.024f, 0.068f, 0.034f, 0.0085f, 43);
    for (int k = 0; k < 5; ++k) {
        const float b = 0.068f - 0.0245f * static_cast<float>(k);
        ufc_window(f, m, 0.046f, b, 0.022f, 0.0082f, 44 + static_cast<float>(k));
        option_button(m, f.point(0.0165f, b));
    }
    constexpr std::string_view keypad[12] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "CLR", "0", "ENT"};
    for (int k = 0; k < 12; ++k)
        fighter_pit::lit_button(m, f, -0.044f + 0.0205f * static_cast<float>(k % 3), 0.044f - 0.021f * static_cast<float>(k / 3),
                                0.008f, 0.0072f, 8, keypad[k]);
    option_button(m, f.point(-0.074f, 0.066f));
    fighter_pit::legend(m, f, -0.074f, 0.076f, 0.0026f, "I/P");
    fighter_pit::toggle_switch(m, f, -0.074f, 0.044f, true);
    fighter_pit::legend(m, f, -0.074f, 0.053f, 0.0026f, "ADF");
    fighter_pit::knob(m, f, -0.074f, 0.018f, 0.0045f, 3);
    fighter_pit::legend(m, f, -0.074f, 0.028f, 0.0026f, "VOL");
    fighter_pit::legend(m, f, -0.074f, 0.005f, 0.0024f, "COMM 1");
    ufc_window(f, m, -0.074f, -0.01f, 0.0065f, 0.0065f, 49);
    fighter_pit::knob(m, f, 0.078f, 0.066f, 0.0042f, 4);
    fighter_pit::legend(m, f, 0.078f, 0.076f, 0.0026f, "BRT");
    option_button(m, f.point(0.078f, 0.044f));
    fighter_pit::legend(m, f, 0.078f, 0.0525f, 0.0024f, "EMCON");
    fighter_pit::knob(m, f, 0.078f, 0.018f, 0.0045f, 5);
    fighter_pit::legend(m, f, 0.078f, 0.028f, 0.0026f, "VOL");
    fighter_pit::legend(m, f, 0.078f, 0.005f, 0.0024f, "COMM 2");
    ufc_window(f, m, 0.078f, -0.01f, 0.0065f, 0.0065f, 50);
    constexpr std::string_view functions[7] = {"A/P", "IFF", "TCN", "ILS", "D/L", "BCN", "ON/OFF"};
    for (int k = 0; k < 7; ++k)
        fighter_pit::lit_button(m, f, -0.0515f + 0.0172f * static_cast<float>(k), -0.04f, 0.007f, 0.0058f, 8, functions[k]);
    knurled_knob(m, f, -0.072f);
    knurled_knob(m, f, 0.072f);
    dome(m, fighter_pit::BLACK_SCREW, f.point(-0.081f, 0.083f), n, 0.0017f, 0.000544f, 8, 0.90811664f);
    dome(m, fighter_pit::BLACK_SCREW, f.point(0.081f, 0.083f), n, 0.0017f, 0.000544f, 8, 1.0339031f);
}

void hud_control_panel(PartMesh& m) {
    const PanelFrame f{main_frame.point(0, -0.082f) + 0.006f * main_frame.normal(), {1, 0, 0}, main_frame.v};
    extruded_polygon(m, FRAME_BLACK, fighter_pit::rounded_rect(0.086f, 0.036f, 0.004f), {}, f.origin, f.u, f.v, 0.006f);
    const float top = 0.0069999998f, knob_top = 0.007999999f, upper = 0.0225f, knob_upper = 0.024500001f, lower = -0.0074999994f;
    fighter_pit::toggle_switch(m, f, -0.068f, top, true);
    fighter_pit::legend(m, f, -0.068f, upper, 0.0027f, "NORM");
    fighter_pit::knob(m, f, -0.04f, knob_top, 0.0062f, 1);
    fighter_pit::legend(m, f, -0.04f, knob_upper, 0.0027f, "BRT");
    fighter_pit::toggle_switch(m, f, -0.012f, top, true);
    fighter_pit::legend(m, f, -0.012f, upper, 0.0027f, "DAY");
    fighter_pit::knob(m, f, 0.016f, knob_top, 0.0048f, 12);
    fighter_pit::legend(m, f, 0.016f, knob_upper, 0.0027f, "BLK LVL");
    fighter_pit::toggle_switch(m, f, 0.046f, top, true);
    fighter_pit::legend(m, f, 0.046f, upper, 0.0027f, "W/B");
    fighter_pit::knob(m, f, 0.072f, knob_top, 0.0062f, 5);
    fighter_pit::legend(m, f, 0.072f, knob_upper, 0.0027f, "BAL");
    fighter_pit::knob(m, f, -0.04f, -0.024f, 0.0048f, 15);
    fighter_pit::legend(m, f, -0.04f, lower, 0.0027f, "AOA");
    fighter_pit::toggle_switch(m, f, -0.01f, -0.023f, false);
    fighter_pit::legend(m, f, -0.01f, lower, 0.0027f, "ALT");
    fighter_pit::toggle_switch(m, f, 0.022f, -0.023f, true);
    fighter_pit::legend(m, f, 0.022f, lower, 0.0027f, "ATT");
    fighter_pit::legend(m, f, 0.003f, -0.033f, 0.0024f, "BARO");
    fighter_pit::legend(m, f, 0.04f, -0.026f, 0.0024f, "INS");
}

void lower_panel(PartMesh& m) {
    const PanelFrame low{{0, 0.385f, -5.425f}, {1, 0, 0}, {0, 0.9902682f, -0.13917312f}};
    const Vec3 n = low.normal();
    const Quat q = low.rotation();
    const std::vector<Vec2> outline = {{0.372f, -0.02f},  {0.24f, -0.02f},  {0.225f, -0.035f}, {0.225f, -0.142f}, {-0.225f, -0.142f},
                                       {-0.225f, -0.035f}, {-0.24f, -0.02f}, {-0.372f, -0.02f}, {-0.372f, 0.118f}, {0.372f, 0.118f}};
    plate(m, TUB_GREY, outline, low.origin, low.u, low.v, 0.02f);
    fighter_pit::facing_quad(m, TUB_DARK,
                             {Vec3{-0.34f, 0.5097006f, -5.2608314f}, {0.34f, 0.5097006f, -5.2608314f}, {0.34f, 0.5018516f, -5.4414225f},
                              {-0.34f, 0.5018516f, -5.4414225f}},
                             {eye[0], eye[1], eye[2]});
    display_unit(m, canted_frame(low, 0, -0.005f, 0.3f), 42, 0.098f, 13);

    const PanelFrame fi = canted_frame(low, -0.262f, 0.04f, 0.35f);
    const Vec3 ni = fi.normal();
    rounded_box(m, FRAME_BLACK, fi.origin + 0.01f * ni, {0.088f, 0.072f, 0.01f}, 0.004f, fi.rotation());
    for (auto [a, id] : {std::pair{-0.04f, 51.0f}, {0.042f, 52.0f}}) {
        rounded_box(m, FRAME_BLACK, fi.point(a, 0.012f) + 0.0204f * ni, {0.039f, 0.046f, 0.0012f}, 0.0015f, fi.rotation());
        fighter_pit::panel_quad(m, {M_DISPLAY, 0, {0, 0, 0}, id}, fi.point(a, 0.012f) + 0.0218f * ni, fi.u, fi.v, 0.036f, 0.043f);
    }
    const PanelFrame keys = fi.raised(0.02f);
    constexpr std::string_view options[6] = {"MODE", "QTY", "UP", "DOWN", "ZONE", "ET"};
    for (int k = 0; k < 6; ++k)
        fighter_pit::lit_button(m, keys, -0.065f + 0.026f * static_cast<float>(k), -0.052f, 0.0085f, 0.0058f, 8, options[k]);

    round_gauge(m, low, -0.3f, -0.072f, 0.019f, 14, 3);
    round_gauge(m, low, -0.255f, -0.072f, 0.019f, 21, 4);
    round_gauge(m, low, 0.168f, 0.06f, 0.034f, 1, 5);

    rounded_box(m, FRAME_BLACK, low.point(0.288f, 0.06f) + 0.01f * n, {0.05f, 0.048f, 0.01f}, 0.004f, q);
    const PanelFrame scope{low.point(0.288f, 0.064f) + 0.02f * n, low.u, low.v};
    disc(m, {M_DISPLAY, 0, {0, 0, 0}, 53}, scope.origin, n, low.v, 0.036f, 40);
    lathe(m, FRAME_BLACK, scope.origin, n, {{0.036f, 0}, {0.036f, 0.003f}, {0.04f, 0.004f}, {0.042f, 0.003f}}, 36, false);
    fighter_pit::legend(m, scope, 0.034f, -0.044f, 0.0028f, "INT");
    fighter_pit::knob(m, scope, 0.041f, -0.036f, 0.004f, 9);

    round_gauge(m, low, 0.138f, -0.044f, 0.026f, 0, 6);
    round_gauge(m, low, 0.212f, -0.048f, 0.03f, 2, 7);
    round_gauge(m, low, 0.298f, -0.048f, 0.03f, 5, 8);
    fighter_pit::legend(m, low, 0.168f, 0.105f, 0.0028f, "CRS");
    fighter_pit::knob(m, low, 0.122f, 0.096f, 0.005f, 2);
    fighter_pit::screwed_plate(m, low, -0.105f, -0.14f, 0.105f, -0.108f, 31);
    const PanelFrame row = low.raised(0.0043f);
    for (int k = 0; k < 6; ++k) fighter_pit::lit_button(m, row, -0.07f + 0.028f * static_cast<float>(k), -0.124f, 0.0085f, 0.0065f, 2);
    fighter_pit::legend(m, row, -0.09f, -0.112f, 0.0026f, "ECM");
    rounded_box(m, fighter_pit::stripe(0.006f), low.point(0.15f, -0.125f) + 0.004f * n, {0.026f, 0.014f, 0.004f}, 0.002f, q);

    // The landing-gear panel between x = -0.372 and the tub wall, square to the gear handle.
    const float xo = tub_half_width(-5.4305673f, 0.4246107f) + 0.004f;
    const Vec3 D{xo - 0.372f, 0, -0.07000017f};
    const Vec3 d = D / length(D);
    const Vec3 G{(-0.372f - xo) / 2, 0.4246107f, -5.395567f};
    const float L = length(D) / 2 + 0.004f;
    const Vec3 vg = normalized(low.v - d * dot(d, low.v));
    const Vec3 ng = normalized(cross(d, vg));
    plate(m, TUB_GREY, fighter_pit::rounded_rect(L, 0.078f, 0.006f), G, d, vg, 0.02f);
    const PanelFrame gf{G, d, vg};
    rounded_box(m, FRAME_BLACK, G + 0.003f * ng, {L - 0.006f, 0.074f, 0.003f}, 0.003f, gf.rotation());
    const PanelFrame g = gf.raised(0.006f);
    fighter_pit::legend(m, g, 0, 0.066f, 0.0028f, "LDG GEAR");
    // The gear position lights follow the gear, the flap position lights the flaps.
    const std::pair<float, std::string_view> lights[3] = {{0.04f, "NOSE"}, {0.022f, "LEFT"}, {0.0040000007f, "RIGHT"}};
    for (const auto& [b, text] : lights) fighter_pit::caption_light(m, g, 0.022f, b, 0.012f, 0.0065f, text, GREEN_LAMP);
    fighter_pit::caption_light(m, g, 0.022f, -0.02f, 0.012f, 0.0065f, "HALF", flaps_half(GREEN_LAMP));
    fighter_pit::caption_light(m, g, 0.022f, -0.038f, 0.012f, 0.0065f, "FULL", flaps_full(GREEN_LAMP));
    fighter_pit::toggle_switch(m, g, -0.022f, -0.05f, true);
    fighter_pit::legend(m, g, -0.022f, -0.034f, 0.0026f, "FLAPS");
    fighter_pit::legend(m, g, 0.005f, -0.068f, 0.0024f, "AUTO");
    rounded_box(m, FRAME_BLACK, g.point(-0.022f, 0.03f), {0.005f, 0.034f, 0.002f}, 0.002f, g.rotation());
}

}  // namespace

void build_instrument_panel(PartMesh& mesh) {
    extruded_polygon(mesh, FRAME_BLACK, fighter_pit::rounded_rect(0.335f, 0.122f, 0.01f), {}, main_frame.origin, main_frame.u,
                     main_frame.v, 0.03f);
    side_panels(mesh);
    display_unit(mesh, canted_frame(main_frame, -0.205f, 0, 0.55f), 40, 0.09f, 1);
    display_unit(mesh, canted_frame(main_frame, 0.205f, 0, 0.55f), 41, 0.09f, 7);
    up_front_control(mesh);
    hud_control_panel(mesh);
    glareshield(mesh);
    hud_body(mesh);
    lower_panel(mesh);
}

}  // namespace vz::aircraft::fa18::pit
