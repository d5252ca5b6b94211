// The touring aircraft's exhaust and propeller group, and its fixed tricycle gear with the
// strut fairings and the streamlined wheel spats.
#include "aircraft/dr400/mod.h"
#include "aircraft/light_kit.h"

namespace vz::aircraft::dr400 {

using namespace airframe;
using namespace light;
using airframe::WingStation;

namespace {

// Builds the exhaust, the propeller group and the tricycle gear as model parts with their pivots
// and drives. build_propeller makes two blades from blade_station's sections and hands spinner,
// blades and disc on together. build_gear pushes each leg before its wheel and fairing, which name
// the leg by its index in the part list as their parent. Gear indices are 0 for the nose, 1 for
// the left and 2 for the right, and the main gear is modelled on the right and mirrored.
constexpr Finish BACKPLATE{M_SATIN, 0, {0.18f, 0.18f, 0.18f}, 0};
constexpr Finish FAIRING{M_LIVERY, P_COWL, {0.8f, 0.8f, 0.78f}, 0};
constexpr Finish HOSE{M_BLACK, 0, {0.025f, 0.025f, 0.027f}, 0};

// The propeller hub; the propeller turns about z through it.
constexpr Vec3 hub{0, -0.05f, -2.46f};

// A leg that slides up its oleo by the compression of gear leg `index`.
Driven sliding(std::uint8_t index, ControlTerm turn = {}) {
    Driven d = turning(turn);
    d.slide = linear_drive(12, 1.0f, 0, index);
    d.slide_axis = {0, 1, 0};
    return d;
}

}  // namespace

// Gives the section at radius r of a blade standing straight up from the hub. Its angle is that of
// a helix advancing 1.5 m a turn, plus 0.035 rad: at r = 0.5 about 0.445 + 0.035 = 0.48. Holding r
// at 0.1 or more there avoids a division by zero.
WingStation blade_station(float r) {
    constexpr float R = 0.915f;
    float theta = std::atan(1.5f / (2.0f * pi * std::max(r, 0.1f))) + 0.035f;
    // w is 1 up to r = 0.11 and 0 from 0.22 on, blending a shank of 0.05 m chord into the blade
    // proper, whose chord peaks at 0.15 m at r = 0.52.
    float w = smoothstep((0.22f - r) / 0.11f);
    float f = (r - 0.52f) / 0.4f;
    float c = (1.0f - w) * (0.15f - 0.1f * f * f) + 0.05f * w;
    float k = (1.0f - w) * (0.18f - 0.11f * (r - 0.2f) / 0.72f) / 0.1f + 9.0f * w;
    // Rounds the last 0.035 m: the chord falls to 0.4 of its value and k to 0.05 of its own rather
    // than to 0, so the tip doesn't collapse.
    if (r > R - 0.035f) {
        float q = std::min((r - (R - 0.035f)) / 0.035f, 1.0f);
        float e = std::sqrt(std::max(1.0f - q * q, 0.0f));
        c *= 0.4f + 0.6f * e;
        k *= std::max(e, 0.05f);
    }
    Vec3 d{-std::cos(theta), 0, std::sin(theta)};
    Vec3 u{-std::sin(theta), 0, -std::cos(theta)};
    // The section starts 0.35 of the chord ahead of the radial line through the hub, so the twist
    // turns about that fraction of the chord at each radius.
    return {hub + Vec3{0, r, 0} - d * (0.35f * c) - u * (0.03f * c), c, d, u, k};
}

void build_propeller(std::vector<ModelPart>& parts) {
    PartMesh exhaust;
    for (float s : {1.0f, -1.0f}) {
        std::array<Vec3, 3> pipe{Vec3{-0.12f * s, -0.45f, -1.8f}, Vec3{-0.14f * s, -0.6f, -1.68f}, Vec3{-0.15f * s, -0.66f, -1.58f}};
        sweep_tube(exhaust, EXHAUST, pipe, fixed_radius(0.026f), 14, false);
        Vec3 e = pipe[2], u = normalized(pipe[2] - pipe[1]);
        // The liner is 0.001 m smaller in radius than the pipe, so it stays inside, and it pokes
        // 0.001 m out of the end to show as the mouth.
        std::array<Vec3, 2> liner{e - u * 0.04f, e + u * 0.001f};
        sweep_tube(exhaust, MOUTH, liner, fixed_radius(0.025f), 14, true);
    }
    parts.push_back(part("exhaust", std::move(exhaust), 4));

    PartMesh spinner;
    {
        const Vec3 origin{0, -0.05f, -2.41f}, axis{0, 0, -1};
        std::vector<Vec2> ogive;
        for (int i = 0; i <= 21; ++i) {
            // The power of 1.4 crowds the rings towards the tip: the first step is about 0.017 m,
            // the last about 0.006. The radius follows an arc of 0.3117 m, giving 0.3117 - 0.1467
            // = 0.165 at the base and reaching 0 at a = 0.275, just short of the tip point added
            // at 0.277.
            float a = 0.275f * (1.0f - std::pow(1.0f - static_cast<float>(i) / 22.0f, 1.4f));
            float r = std::max(std::sqrt(0.09713611f - a * a) - 0.1466667f, 0.0f);
            if (i == 21) r = std::max(r, 0.006f);
            ogive.push_back({r, a});
        }
        ogive.push_back({0, 0.277f});
        lathe(spinner, PLAIN, origin, axis, ogive, 40, true);
        static constexpr std::array<Vec2, 3> back{{{0.172f, -0.014f}, {0.172f, 0}, {0, 0}}};
        lathe(spinner, BACKPLATE, origin, axis, back, 40, false);
        for (int i = 0; i < 6; ++i) {
            float a = (30.0f + 60.0f * static_cast<float>(i)) * 0.017453292f;
            float v = std::fabs(std::sin(static_cast<float>(i) * 127.1f + 311.7f) * 43758.5453f);
            float roll = 6.2831855f * (v - std::trunc(v));
            dome(spinner, SCREW_HEAD, {0.157f * std::cos(a), -0.05f + 0.157f * std::sin(a), -2.445f},
                 normalized(Vec3{std::cos(a), std::sin(a), -0.45f}), 0.0045f, 0.00144f, 8, roll);
        }
    }
    PartMesh blades;
    {
        const Wing bw{blade_station, 0.1f, 0.035f};
        for (float phi : {0.0f, pi}) {
            PartMesh one;
            wing_skin(bw, one, BLADE, 0.1f, 0.915f, 34, constant(0), constant(1), 14, false);
            turn_mesh(one, hub, {0, 0, 1}, phi);
            append_mesh(blades, one);
        }
    }
    PartMesh disc_mesh;
    disc(disc_mesh, PROP_DISC, {0, -0.05f, -2.455f}, {0, 0, 1}, {0, 1, 0}, 0.915f, 64);

    append_propeller(parts, std::move(spinner), std::move(blades), std::move(disc_mesh), hub);
}

void wheel_fairing(PartMesh& mesh, Vec3 c, float L, float W, float H) {
    std::vector<std::vector<LoftPoint>> rows;
    for (int a = 0; a <= 24; ++a) {
        float e = static_cast<float>(a) / 24.0f;
        // phi runs 0.72 pi to either side of the top, leaving about 101 degrees open below for the
        // wheel. f is 1 at the axle and 0 at the nose and tail, 0.42 of L ahead and 0.58 behind;
        // the max calls keep rounding at the ends from giving sqrt or pow a negative value.
        float phi = 1.44f * pi * e - 0.72f * pi;
        auto& row = rows.emplace_back();
        for (int i = 0; i <= 20; ++i) {
            float u = static_cast<float>(i) / 20.0f, v = u - 0.42f;
            float f = v < 0.0f ? std::sqrt(std::max(1.0f - (v / 0.42f) * (v / 0.42f), 0.0f))
                               : std::pow(std::max(1.0f - std::pow(v / 0.58f, 1.6f), 0.0f), 0.8f);
            row.push_back({{e, u}, {c.x + 0.5f * W * f * std::sin(phi), c.y + 0.5f * H * f * std::cos(phi) - 0.01f, c.z + L * v}, 0});
        }
    }
    loft(mesh, FAIRING, rows, false, true);
}

std::vector<std::vector<LoftPoint>> leg_fairing_rows(Vec3 B, Vec3 T) {
    constexpr float h = 0.2f, l = 0.055f;
    std::vector<std::vector<LoftPoint>> rows;
    for (int a = 0; a <= 28; ++a) {
        float e = static_cast<float>(a) / 28.0f;
        // Runs from the trailing edge along the +x side to the leading edge at e = 0.5 and back
        // along the other side, with the points bunched at the leading edge.
        float x = 1.0f - std::cos(pi / 2.0f * (e < 0.5f ? 1.0f - 2.0f * e : 2.0f * e - 1.0f));
        // The NACA four-digit thickness curve with the last coefficient that closes the trailing
        // edge: at x = 1 the terms sum to 0. Its peak of about 0.1, times 5 * l, gives a half
        // thickness of 0.0275 m.
        float p = 0.2969f * std::sqrt(x) - 0.1260f * x - 0.3516f * x * x + 0.2843f * x * x * x - 0.1036f * x * x * x * x;
        float side = (e < 0.5f ? 1.0f : -1.0f) * 5.0f * l * p;
        auto& row = rows.emplace_back();
        for (int i = 0; i <= 6; ++i) {
            float w = static_cast<float>(i) / 6.0f;
            row.push_back({{e, w}, B + (T - B) * w + Vec3{side, 0, (x - 0.33f) * h}, 0});
        }
    }
    return rows;
}

void build_gear(std::vector<ModelPart>& parts) {
    PartMesh leg;
    {
        std::array<Vec3, 2> strut{Vec3{1.1f, -0.76f, -0.55f}, Vec3{1.22f, -0.71f, -0.42f}};
        sweep_tube(leg, WHITE, strut, [](float f) { return 0.04f - 0.008f * f; }, 14, true);
        std::array<Vec3, 2> oleo{Vec3{1.22f, -0.71f, -0.42f}, Vec3{1.22f, -0.95f, -0.4f}};
        sweep_tube(leg, CHROME, oleo, fixed_radius(0.026f), 12, true);
        rounded_box(leg, WHITE, {1.22f, -0.98f, -0.4f}, {0.018f, 0.04f, 0.03f}, 0.01f, Quat{});
        loft(leg, FAIRING, leg_fairing_rows({1.225f, -0.89f, -0.42f}, {1.225f, -0.63f, -0.42f}), false, false);
        std::array<Vec3, 3> hose{Vec3{1.225f, -0.65f, -0.3f}, Vec3{1.225f, -0.85f, -0.305f}, Vec3{1.24f, -0.91f, -0.33f}};
        sweep_tube(leg, HOSE, hose, fixed_radius(0.0045f), 6, false);
    }
    const Vec3 axle{1.3f, -1.01f, -0.4f};
    // Wheels and fairings find their leg as left_leg + side, so the right leg has to follow the
    // left directly. An index also stays valid when the vector grows. The left leg is mirrored
    // before the right one takes the mesh by move.
    const std::size_t left_leg = parts.size();
    ModelPart ll = part("left main leg", mirror_x(leg), 6, ROLE_GEAR, 1);
    ll.pivot = mirror_point(axle);
    ll.axis = {0, -1, 0};
    ll.motion = sliding(1);
    parts.push_back(std::move(ll));
    ModelPart rl = part("right main leg", std::move(leg), 6, ROLE_GEAR, 2);
    rl.pivot = axle;
    rl.axis = {0, 1, 0};
    rl.motion = sliding(2);
    parts.push_back(std::move(rl));

    PartMesh wheel_mesh;
    wheel(wheel_mesh, axle, {1, 0, 0}, 0.19f, 0.065f, 0.075f, true);
    for (std::uint8_t side = 0; side < 2; ++side) {
        ModelPart w = part(side == 0 ? "left main wheel" : "right main wheel", side == 0 ? mirror_x(wheel_mesh) : wheel_mesh, 6,
                           ROLE_GEAR, static_cast<std::uint8_t>(side + 1));
        w.parent = left_leg + side;
        w.pivot = side == 0 ? mirror_point(axle) : axle;
        w.motion = turning(linear_drive(13, -1.0f, 0, static_cast<std::uint8_t>(side + 1)));
        parts.push_back(std::move(w));
    }
    PartMesh spat;
    wheel_fairing(spat, axle, 0.82f, 0.24f, 0.42f);
    for (std::uint8_t side = 0; side < 2; ++side) {
        ModelPart f = part(side == 0 ? "left wheel fairing" : "right wheel fairing", side == 0 ? mirror_x(spat) : spat, 6,
                           ROLE_GEAR, static_cast<std::uint8_t>(side + 1));
        // Hung from the leg, not the wheel, and given no motion of its own here, so the fairing
        // slides with the leg but doesn't spin.
        f.parent = left_leg + side;
        f.pivot = side == 0 ? mirror_point(axle) : axle;
        parts.push_back(std::move(f));
    }

    const Vec3 nose_axle{0, -1.035f, -1.98f};
    PartMesh nose;
    {
        std::array<Vec3, 2> strut{Vec3{0, -0.52f, -1.8f}, Vec3{0, -0.8f, -1.98f}};
        sweep_tube(nose, WHITE, strut, [](float f) { return 0.036f - 0.004f * f; }, 16, true);
        std::array<Vec3, 2> oleo{Vec3{0, -0.78f, -1.98f}, Vec3{0, -0.975f, -1.98f}};
        sweep_tube(nose, CHROME, oleo, fixed_radius(0.026f), 12, true);
        for (float x : {-0.07f, 0.07f}) rounded_box(nose, WHITE, {x, -0.985f, -1.98f}, {0.007f, 0.06f, 0.022f}, 0.006f, Quat{});
    }
    const std::size_t nose_leg = parts.size();
    ModelPart nl = part("nose leg", std::move(nose), 6, ROLE_GEAR, 0);
    nl.pivot = nose_axle;
    nl.axis = {0, 1, 0};
    // Unlike the main legs, this one is also given a turn drive about y; the wheel and fairing
    // have it as parent and follow.
    nl.motion = sliding(0, linear_drive(14, 1.0f));
    parts.push_back(std::move(nl));
    PartMesh nose_wheel;
    wheel(nose_wheel, nose_axle, {1, 0, 0}, 0.165f, 0.055f, 0.06f, false);
    ModelPart nw = part("nose wheel", std::move(nose_wheel), 6, ROLE_GEAR, 0);
    nw.parent = nose_leg;
    nw.pivot = nose_axle;
    nw.motion = turning(linear_drive(13, -1.0f, 0, 0));
    parts.push_back(std::move(nw));
    PartMesh nose_spat;
    wheel_fairing(nose_spat, nose_axle, 0.66f, 0.2f, 0.4f);
    ModelPart nf = part("nose fairing", std::move(nose_spat), 6, ROLE_GEAR, 0);
    nf.parent = nose_leg;
    nf.pivot = nose_axle;
    parts.push_back(std::move(nf));
}

}  // namespace vz::aircraft::dr400
