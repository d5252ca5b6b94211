// The fighters' ejection seat, built at the carrier fighter's seat position: the bucket,
// mesh cushions, back and headbox with its placards, harness, firing handle and oxygen hose.
#include "aircraft/fighter_pit/kit.h"

#include <cmath>

#include "airframe/legends.h"

namespace vz::aircraft::fighter_pit {

using namespace airframe;

namespace {

constexpr Quat pan_tilt{0.04997917f, 0, 0, 0.99875027f};    // 0.1 rad: the pan's front raised
constexpr Quat back_tilt{0.11750042f, 0, 0, 0.99307287f};   // atan 0.24: the back leaning aft
constexpr Vec3 back_base{0, 0.27f, -4.42f};
constexpr Vec3 back_up{0, 0.97238725f, 0.23337294f};
constexpr Vec3 back_normal{0, 0.23337294f, -0.97238725f};

constexpr Finish satin_dark{M_SATIN, P_PIT, {0.055f, 0.057f, 0.06f}, 0};
constexpr Finish mesh_dark{M_FABRIC, P_MESH, {0.05f, 0.06f, 0.03f}, 0};
constexpr Finish mesh_light{M_FABRIC, P_MESH, {0.115f, 0.135f, 0.052f}, 0};
constexpr Finish aluminium{M_ALU, 0, {0.62f, 0.63f, 0.65f}, 0};
constexpr Finish webbing_dark{M_FABRIC, P_WEBBING, {0.04f, 0.05f, 0.032f}, 0};
constexpr Finish webbing_red{M_FABRIC, P_WEBBING, {0.3f, 0.028f, 0.022f}, 0};
constexpr Finish ring_green{M_PLASTIC, 0, {0.05f, 0.25f, 0.08f}, 0};
constexpr Finish hose{M_RUBBER, P_HOSE, {0.055f, 0.065f, 0.04f}, 0};

// A point of the back at height h along it and depth d off it, x given apart.
Vec3 on_back(float x, float h, float d) {
    Vec3 p = (back_base + h * back_up) + d * back_normal;
    p.x = x;
    return p;
}

Vec3 seat_back_up(Vec3 p) { return p.y > 0.31f ? Vec3{0, back_up.z, -back_up.y} : Vec3{0, 1, 0}; }
Vec3 straight_up(Vec3) { return {0, 1, 0}; }
Vec3 seat_front_up(Vec3 p) { return p.z < -4.86f ? Vec3{0, 0.2873479f, 0.9578263f} : Vec3{0, 1, 0}; }

void strap_through(PartMesh& mesh, const Finish& f, std::initializer_list<Vec3> points, float width, UpFn up) {
    const auto path = catmull_rom(std::span<const Vec3>(points.begin(), points.size()), 5);
    strap(mesh, f, path, width, up);
}

}  // namespace

void ejection_seat(PartMesh& mesh) {
    struct Box {
        Vec3 centre, half;
        float radius;
        Quat q;
        const Finish* finish;
    };
    const Box boxes[13] = {
        {{-0.232f, 0.23200001f, -4.64f}, {0.008f, 0.11f, 0.25f}, 0.004f, pan_tilt, &satin_dark},
        {on_back(-0.222f, 0.3f, -0.045f), {0.008f, 0.33f, 0.05f}, 0.004f, back_tilt, &satin_dark},
        {on_back(-0.13f, 0.48f, -0.17f), {0.018f, 0.55f, 0.022f}, 0.005f, back_tilt, &SATIN_LIGHT},
        {{0.232f, 0.23200001f, -4.64f}, {0.008f, 0.11f, 0.25f}, 0.004f, pan_tilt, &satin_dark},
        {on_back(0.222f, 0.3f, -0.045f), {0.008f, 0.33f, 0.05f}, 0.004f, back_tilt, &satin_dark},
        {on_back(0.13f, 0.48f, -0.17f), {0.018f, 0.55f, 0.022f}, 0.005f, back_tilt, &SATIN_LIGHT},
        {{0, 0.192f, -4.64f}, {0.21f, 0.06f, 0.23f}, 0.02f, pan_tilt, &mesh_dark},
        {{0, 0.26500002f, -4.65f}, {0.212f, 0.03f, 0.225f}, 0.022f, pan_tilt, &mesh_light},
        {on_back(0, 0.17f, 0.028f), {0.19f, 0.14f, 0.028f}, 0.022f, back_tilt, &mesh_light},
        {on_back(0, 0.47f, 0.024f), {0.18f, 0.15f, 0.026f}, 0.022f, back_tilt, &mesh_light},
        {on_back(0, 0.74f, 0.03f), {0.115f, 0.09f, 0.032f}, 0.025f, back_tilt, &mesh_dark},
        {on_back(0, 0.32f, -0.02f), {0.215f, 0.33f, 0.012f}, 0.006f, back_tilt, &satin_dark},
        {on_back(0, 0.76f, -0.085f), {0.165f, 0.15f, 0.095f}, 0.04f, back_tilt, &satin_dark},
    };
    for (const Box& b : boxes) rounded_box(mesh, *b.finish, b.centre, b.half, b.radius, b.q);

    // Canopy-breaker pins on the headbox.
    for (float x : {-0.1f, 0.1f})
        lathe(mesh, STEEL, on_back(x, 0.9f, -0.06f), back_up, {{0.01f, 0}, {0.01f, 0.012f}, {0.006f, 0.03f}, {0, 0.045f}},
              10, false);
    // The red "EJECTION SEAT" placards on the headbox's sides, each reading toward its side.
    const Finish placard{M_PLASTIC, P_LEGEND, {0.055f, 0.057f, 0.06f}, static_cast<float>(9 + 16 * legend_index("EJECTION SEAT"))};
    legend_quad(mesh, placard, {-0.16649999f, 1.0086254f, -4.1553164f}, {0, 0, 1}, {0, 1, 0}, 0.045f, 0.012f);
    legend_quad(mesh, placard, {0.16649999f, 1.0086254f, -4.1553164f}, {0, 0, -1}, {0, 1, 0}, 0.045f, 0.012f);

    for (float s : {-1.0f, 1.0f}) {
        strap_through(mesh, webbing_dark,
                      {on_back(0.07f * s, 0.66f, 0.05f), on_back(0.075f * s, 0.5f, 0.054f), on_back(0.09f * s, 0.26f, 0.06f),
                       on_back(0.11f * s, 0.08f, 0.06f), {0.14f * s, 0.279f, -4.4700003f}, {0.15f * s, 0.287f, -4.56f}},
                      0.044f, seat_back_up);
        rounded_box(mesh, aluminium, {0.15f * s, 0.291f, -4.57f}, {0.022f, 0.005f, 0.03f}, 0.003f, pan_tilt);
        rounded_box(mesh, STEEL, {0.15f * s, 0.29500002f, -4.602f}, {0.02f, 0.004f, 0.006f}, 0.002f, pan_tilt);
        if (s > 0) {
            // The instruction card on the back, facing forward.
            const Finish card{M_PLASTIC, P_LEGEND, {0.7f, 0.66f, 0.4f}, static_cast<float>(7 + 16 * legend_index("UPPER"))};
            legend_quad(mesh, card, on_back(0.083f, 0.42f, 0.058f), {-1, 0, 0}, back_up, 0.02f, 0.035f);
        }
        strap_through(mesh, webbing_dark,
                      {{0.235f * s, 0.306f, -4.48f}, {0.22f * s, 0.284f, -4.52f}, {0.17f * s, 0.296f, -4.66f},
                       {0.1f * s, 0.30200002f, -4.7200003f}},
                      0.05f, straight_up);
        rounded_box(mesh, aluminium, {0.09f * s, 0.307f, -4.73f}, {0.025f, 0.005f, 0.02f}, 0.003f, pan_tilt);
        strap_through(mesh, webbing_red,
                      {{0.2f * s, 0.16499999f, -4.92f}, {0.21f * s, 0.19999999f, -4.88f}, {0.205f * s, 0.266f, -4.88f},
                       {0.2f * s, 0.314f, -4.82f}},
                      0.022f, seat_front_up);
        lathe(mesh, ring_green, {0.19f * s, 0.31800002f, -4.82f}, {0, 1, 0},
              {{0.016f, 0}, {0.016f, 0.004f}, {0.01f, 0.004f}, {0.01f, 0}}, 16, false);
    }

    // The firing handle: an arch at the front of the pan.
    std::vector<Vec3> loop;
    for (int k = 0; k <= 20; ++k) {
        const float t = 3.14159265f * static_cast<float>(k) / 20;
        loop.push_back({-0.045f * std::cos(t), 0.297f + 0.055f * std::sin(t), -4.89f - 0.012f * std::sin(t)});
    }
    tube(mesh, stripe(-0.014f), loop, 0.0075f, 10, true);
    rounded_box(mesh, satin_dark, {0, 0.293f, -4.89f}, {0.06f, 0.012f, 0.018f}, 0.004f, {});
    rounded_box(mesh, stripe(0.006f), on_back(0.18f, 0.62f, -0.03f), {0.012f, 0.035f, 0.01f}, 0.004f, back_tilt);
    rounded_box(mesh, stripe(0.006f), {-0.245f, 0.30200002f, -4.54f}, {0.008f, 0.014f, 0.05f}, 0.004f, pan_tilt);

    const Vec3 hose_points[5] = {{-0.22f, 0.32500002f, -4.4700003f}, {-0.24f, 0.38200003f, -4.54f}, {-0.26f, 0.44f, -4.38f},
                                 {-0.3f, 0.433f, -4.25f}, {-0.36f, 0.445f, -4.1f}};
    tube(mesh, hose, catmull_rom(hose_points, 8), 0.011f, 12, true);
}

}  // namespace vz::aircraft::fighter_pit
