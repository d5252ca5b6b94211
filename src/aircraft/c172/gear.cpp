// The light single's exhaust and propeller, its retracting main gear with the belly doors,
// and its steerable nose gear with the torque link and the nose-well doors.
#include "aircraft/c172/mod.h"
#include "aircraft/light_kit.h"

namespace vz::aircraft::c172 {

using namespace airframe;
using namespace light;
using airframe::WingStation;

namespace {

constexpr Finish SCREW{M_SCREW, 0, {0.55f, 0.56f, 0.58f}, 0};
constexpr Finish CALIPER{M_SATIN, 0, {0.08f, 0.08f, 0.09f}, 0};
constexpr Finish BRAKE_LINE{M_RUBBER, 0, {0.018f, 0.018f, 0.02f}, 0};
constexpr Finish DAMPER{M_SATIN, 0, {0.1f, 0.1f, 0.11f}, 0};
constexpr Finish CUT{M_SATIN, 0, {0.2f, 0.23f, 0.19f}, 0};

// Drive for the main gear's doors. Its breakpoints 0, 0.12, 0.88 and 1 are symmetric, so they read
// the same from either end of the travel, unlike the one-sided ramp of the nose doors.
ControlTerm gear_window(float gain) {
    ControlTerm t = linear_drive(10, gain);
    t.curve = 2;
    t.a = 0;
    t.b = 0.12f;
    t.c = 0.88f;
    t.d = 1;
    return t;
}

Vec3 hinge_axis(Vec3 h0, Vec3 h1) { return unit_or_zero(h1 - h0); }

// A right-side door and its left twin, left first.
void append_doors(std::vector<ModelPart>& parts, const char* left, const char* right, const PartMesh& mesh,
                  std::uint8_t group, Vec3 pivot, Vec3 axis, ControlTerm drive) {
    append_mirrored(parts, left, right, mesh, group, group, pivot, axis, drive, ROLE_NONE, 0, 0, false);
}

}  // namespace

// Section of the upright blade at radius s from the hub, which lies at y -0.03 and z -3.3.
// build_propeller turns the finished blade about that same point, so the figures there must match.
WingStation blade_station(float s) {
    // Blends the root into the blade: 1 up to radius 0.12, 0.5 at 0.18 and 0 from 0.24 outwards.
    float e = smoothstep((0.24f - s) / 0.12f);
    float f = (s - 0.55f) / 0.42f;
    // The chord is widest, 0.155, at radius 0.55 and falls to 0.045 at 0.97; the root blends to a
    // 0.055 shank.
    float c = (1.0f - e) * (0.155f - 0.11f * f * f) + 0.055f * e;
    // A multiple of the 0.1 thickness given to the Wing in build_propeller: 18 percent at radius
    // 0.22 thinning to 7 at 0.97. At the root it becomes 9, so the shank is nearly as thick as it
    // is wide.
    float k = (1.0f - e) * (0.18f - 0.11f * (s - 0.22f) / 0.75f) / 0.1f + 9.0f * e;
    // Rounds the tip along a quarter circle between 0.93 and 0.965. The chord keeps 40 percent and
    // the thickness 5, so the end section does not collapse to a point.
    if (s > 0.93f) {
        float v = std::min((s - 0.93f) / 0.035f, 1.0f);
        float q = std::sqrt(std::max(1.0f - v * v, 0.0f));
        c *= 0.4f + 0.6f * q;
        k *= std::max(q, 0.05f);
    }
    // Angle of a screw that advances 1.55 m a turn, plus 0.035 rad. At radius 0.75 that is 18.2 +
    // 2 = 20.2 degrees. The floor of 0.1 keeps the division finite at the hub.
    float beta = std::atan(1.55f / (2.0f * pi * std::max(s, 0.1f))) + 0.035f;
    Vec3 d{-std::cos(beta), 0, std::sin(beta)};
    Vec3 u{-std::sin(beta), 0, -std::cos(beta)};
    // Steps back from the blade's radial line by 35 percent of the chord, so sections of different
    // width and twist stay threaded on one straight line.
    Vec3 le = Vec3{0, s - 0.03f, -3.3f} - d * (0.35f * c) - u * (0.03f * c);
    return {le, c, d, u, k};
}

void build_propeller(std::vector<ModelPart>& parts) {
    PartMesh exhaust;
    {
        std::array<Vec3, 4> pipe{Vec3{0.18f, -0.45f, -2.35f}, Vec3{0.28f, -0.6f, -2.26f}, Vec3{0.32f, -0.7f, -2.17f},
                                 Vec3{0.335f, -0.75f, -2.1f}};
        sweep_tube(exhaust, EXHAUST, pipe, [](float t) { return 0.03f + 0.006f * smoothstep((t - 0.85f) / 0.15f); }, 16, false);
        Vec3 P = pipe[3], w = normalized(pipe[3] - pipe[2]);
        // A thinner tube inside the pipe, closed at its ends and 1 mm proud of the pipe's end, so
        // the opening looks dark and the two surfaces do not coincide.
        std::array<Vec3, 2> mouth{P - w * 0.05f, P + w * 0.001f};
        sweep_tube(exhaust, MOUTH, mouth, fixed_radius(0.029f), 16, true);
        float y = section_at(4, -2.12f) + 0.015f;
        for (float x : {-0.17f, 0.17f})
            rounded_box(exhaust, PLAIN, {x, y, -2.12f}, {0.13f, 0.004f, 0.055f}, 0.003f, Quat{0.0898786f, 0, 0, 0.9959527f});
    }
    PartMesh spinner;
    {
        std::vector<Vec2> profile;
        for (int k = 0; k <= 16; ++k) {
            float f = static_cast<float>(k) / 16.0f;
            // A blunt nose: full radius 0.205 at the back, 0.181 at half length, and exactly 0 at
            // the tip, where the surface closes.
            profile.push_back({0.205f * std::sqrt(1.0f - std::pow(f, 2.2f)), 0.42f * f});
        }
        // On the propeller's axis, so that it turns true rather than wobbling round it.
        const Vec3 origin{0, -0.03f, -3.18f}, axis{0, 0, -1};
        lathe(spinner, PLAIN, origin, axis, profile, 40, true);
        static constexpr std::array<Vec2, 3> back{{{0.21f, -0.012f}, {0.21f, 0}, {0, 0}}};
        lathe(spinner, BRACKET, origin, axis, back, 40, false);
        for (int k = 0; k < 6; ++k) {
            float th = 0.5f + static_cast<float>(k) * pi / 3.0f;
            dome(spinner, SCREW, {0.196f * std::cos(th), -0.03f + 0.196f * std::sin(th), -3.2f},
                 {std::cos(th), std::sin(th), -0.15f}, 0.005f, 0.0016f, 8, hash_angle(static_cast<float>(k)));
        }
    }
    PartMesh blades;
    {
        const Wing bw{blade_station, 0.1f, 0.035f};
        for (float phi : {0.0f, pi}) {
            PartMesh one;
            wing_skin(bw, one, BLADE, 0.1f, 0.965f, 36, constant(0), constant(1), 14, false);
            // turn_mesh changes the mesh in place, which is why a fresh blade is built for each
            // angle.
            turn_mesh(one, {0, -0.03f, -3.3f}, {0, 0, 1}, phi);
            append_mesh(blades, one);
        }
    }
    PartMesh disc_mesh;
    // Reaches 1 cm past the blades, which end at 0.965.
    disc(disc_mesh, PROP_DISC, {0, -0.03f, -3.295f}, {0, 0, 1}, {0, 1, 0}, 0.975f, 64);

    parts.push_back(part("exhaust", std::move(exhaust), 4));
    append_propeller(parts, std::move(spinner), std::move(blades), std::move(disc_mesh), {0, -0.03f, -3.3f});
}

// Builds a door about 6 mm thick that follows the belly, from an outline of z and x pairs. z0 and
// z1 must lie within the outline: at a station that crosses no edge, lo and hi would keep their
// starting values.
PartMesh gear_door_panel(const std::vector<Vec2>& outline, float z0, float z1) {
    constexpr float margin = 0.004f;
    auto G = [&](float u, float v, float delta) {
        float z = z0 + u * (z1 - z0);
        float lo = 3.4028235e38f, hi = -3.4028235e38f;
        for (std::size_t i = 0; i < outline.size(); ++i) {
            Vec2 a = outline[i], b = outline[(i + 1) % outline.size()];
            // Skips edges that run straight across, which would divide by zero, and edges lying
            // wholly to one side of z. A corner exactly on z counts for both its edges, which does
            // no harm to a minimum and maximum.
            if (a.x == b.x || (a.x - z) * (b.x - z) > 0.0f) continue;
            float x = a.y + (z - a.x) * (b.y - a.y) / (b.x - a.x);
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        // Pulls both sides in by 4 mm. The trough at z 0.372 starts at 0.37 - 0.157 * 0.2 =
        // 0.3386, so the panel starts at 0.3426.
        float x = lo + margin + v * ((hi - lo) - 2.0f * margin);
        float y = lower_surface_height(z, x) + delta;
        return LoftPoint{{z, x}, {x, y, z}, 0};
    };
    auto grid = [&](float delta) {
        std::vector<std::vector<LoftPoint>> rows;
        for (int r = 0; r <= 16; ++r) {
            auto& row = rows.emplace_back();
            for (int i = 0; i <= 8; ++i) row.push_back(G(static_cast<float>(r) / 16.0f, static_cast<float>(i) / 8.0f, delta));
        }
        return rows;
    };
    PartMesh m;
    // The outer face lies 2 mm below the skin line and the inner one 4 mm above it. Both grids run
    // in the same order, so one of them needs the opposite flag to face the other way.
    loft(m, PLAIN, grid(-0.002f), false, true);
    loft(m, CUT, grid(0.004f), false, false);
    auto edge = [&](auto at) {
        std::vector<std::vector<LoftPoint>> rows;
        for (int r = 0; r <= 16; ++r) {
            float t = static_cast<float>(r) / 16.0f;
            rows.push_back({at(t, -0.002f), at(t, 0.004f)});
        }
        loft(m, CUT, rows, false, false);
    };
    edge([&](float t, float d) { return G(t, 0, d); });
    edge([&](float t, float d) { return G(t, 1, d); });
    edge([&](float t, float d) { return G(0, t, d); });
    edge([&](float t, float d) { return G(1, t, d); });
    return m;
}

void build_main_gear(std::vector<ModelPart>& parts) {
    PartMesh leg;
    {
        std::array<Vec3, 3> spring{Vec3{0.45f, -0.6f, 0.3f}, Vec3{0.801f, -0.935f, 0.3f}, Vec3{1.152f, -1.29f, 0.3f}};
        sweep_tube(leg, WHITE, spring, [](float t) { return 0.036f - 0.01f * t; }, 14, true);
        rounded_box(leg, WHITE, {1.147f, -1.29f, 0.3f}, {0.012f, 0.045f, 0.035f}, 0.01f, Quat{});
        static constexpr std::array<Vec2, 3> boot{{{0.05f, -0.02f}, {0.05f, 0.05f}, {0.04f, 0.07f}}};
        // The axis is the unit vector from the top of the spring to its foot, (0.702, -0.69) /
        // 0.98434, and must be worked out again if the leg moves.
        lathe(leg, BRACKET, {0.45f, -0.6f, 0.3f}, {0.71318f, -0.70098f, 0}, boot, 16, false);
        rounded_box(leg, CALIPER, {1.163f, -1.235f, 0.345f}, {0.014f, 0.03f, 0.022f}, 0.006f, Quat{-0.2474f, 0, 0, 0.96891f});
        for (float y : {-1.223f, -1.247f}) bolt_head(leg, {1.149f, y, 0.345f}, {-1, 0, 0}, 1.0f);
        // Runs up the back of the leg, 4 cm behind its centre line. Eight steps of (-0.08775,
        // 0.08625) lead from the foot at (1.152, -1.29) to the top at (0.45, -0.6).
        std::vector<Vec3> line{{1.132f, -1.25f, 0.34f}};
        for (int k = 1; k <= 8; ++k)
            line.push_back({1.152f - 0.08775f * static_cast<float>(k), -1.29f + 0.08625f * static_cast<float>(k), 0.34f});
        sweep_tube(leg, BRAKE_LINE, line, fixed_radius(0.0045f), 6, false);
    }
    PartMesh wheel_mesh;
    wheel(wheel_mesh, {1.25f, -1.31f, 0.3f}, {1, 0, 0}, 0.19f, 0.075f, 0.08f, true);

    const std::size_t left_leg = parts.size();
    // The mirrored copy has to be taken here, before the right leg moves the mesh away. The last
    // argument numbers the leg as in the Spec's gear_legs: 0 nose, 1 left, 2 right.
    ModelPart ll = part("left main leg", mirror_x(leg), 6, ROLE_GEAR, 1);
    ll.motion = Mechanism{8, -1.0f};
    ll.pivot = {-0.45f, -0.6f, 0.3f};
    ll.axis = mirror_axis({0, 0, 1});
    ModelPart rl = part("right main leg", std::move(leg), 6, ROLE_GEAR, 2);
    rl.motion = Mechanism{8, 1.0f};
    rl.pivot = {0.45f, -0.6f, 0.3f};
    rl.axis = {0, 0, 1};
    parts.push_back(std::move(ll));
    parts.push_back(std::move(rl));
    for (int side = 0; side < 2; ++side) {
        auto index = static_cast<std::uint8_t>(side + 1);
        ModelPart w = part(side == 0 ? "left main wheel" : "right main wheel", side == 0 ? mirror_x(wheel_mesh) : wheel_mesh,
                           6, ROLE_GEAR, index);
        // Relies on the left leg having been pushed first and the right one straight after it.
        w.parent = left_leg + static_cast<std::size_t>(side);
        w.motion = turning(linear_drive(13, -1.0f, 0, index));
        w.pivot = {side == 0 ? -1.25f : 1.25f, -1.31f, 0.3f};
        w.axis = {1, 0, 0};
        parts.push_back(std::move(w));
    }

    // The same outlines as in skin_mask. The hole is cut 5 mm inside them and the doors 4 mm, so a
    // closed door laps the skin by about a millimetre.
    const std::vector<Vec2> trough{{0.215f, 0.37f}, {1.15f, 0.183f}, {1.15f, 0.427f}, {0.215f, 0.55f}};
    const std::vector<Vec2> bay{{1.14f, 0.03f}, {1.545f, 0.03f}, {1.545f, 0.43f}, {1.27f, 0.505f}, {1.14f, 0.44f}};
    // Hinge points on the panel's inner edge: the outline's x plus the 4 mm margin, 0.1856 + 0.004
    // = 0.1896 at the rear. The door starts at z 0.372, which leaves the trough open around the
    // leg at 0.3.
    Vec3 t0{0.3426f, lower_surface_height(0.372f, 0.3426f), 0.372f};
    Vec3 t1{0.1896f, lower_surface_height(1.137f, 0.1896f), 1.137f};
    append_doors(parts, "left trough door", "right trough door", gear_door_panel(trough, 0.372f, 1.137f), 6, t0,
                 hinge_axis(t0, t1), gear_window(-1.75f));
    Vec3 b0{0.034f, lower_surface_height(1.143f, 0.034f), 1.143f};
    Vec3 b1{0.034f, lower_surface_height(1.541f, 0.034f), 1.541f};
    // Negative gains swing these doors down because they hang from their inner edge; the nose
    // doors hang from the outer edge and need a positive one.
    append_doors(parts, "left bay door", "right bay door", gear_door_panel(bay, 1.143f, 1.541f), 6, b0, hinge_axis(b0, b1),
                 gear_window(-1.5f));
}

// Builds a chain of parents: the leg carries the fork and the upper link, and the fork carries the
// wheel and the lower link. Each index is noted just before its part is pushed.
void build_nose_gear(std::vector<ModelPart>& parts) {
    const Vec3 trunnion{0, -0.5f, -2.95f};
    PartMesh leg;
    {
        std::array<Vec3, 2> oleo{Vec3{0, -0.46f, -2.95f}, Vec3{0, -0.97f, -2.95f}};
        sweep_tube(leg, WHITE, oleo, [](float t) { return 0.044f - 0.004f * t; }, 18, true);
        std::array<Vec3, 2> pin{Vec3{-0.1f, -0.5f, -2.95f}, Vec3{0.1f, -0.5f, -2.95f}};
        sweep_tube(leg, STEEL, pin, fixed_radius(0.02f), 12, true);
        rounded_box(leg, WHITE, {0, -0.52f, -2.95f}, {0.06f, 0.04f, 0.032f}, 0.012f, Quat{});
        static constexpr std::array<Vec2, 3> collar{{{0.058f, 0}, {0.058f, 0.035f}, {0.045f, 0.045f}}};
        lathe(leg, BRACKET, {0, -0.66f, -2.95f}, {0, 1, 0}, collar, 20, false);
        std::array<Vec3, 2> body{Vec3{0.064f, -0.62f, -2.93f}, Vec3{0.064f, -0.79f, -2.93f}};
        sweep_tube(leg, DAMPER, body, fixed_radius(0.016f), 10, true);
        std::array<Vec3, 2> rod{Vec3{0.064f, -0.79f, -2.93f}, Vec3{0.064f, -0.86f, -2.93f}};
        sweep_tube(leg, CHROME, rod, fixed_radius(0.006f), 8, true);
        for (float y : {-0.64f, -0.86f}) {
            std::array<Vec3, 2> bracket{Vec3{0.04f, y, -2.93f}, Vec3{0.064f, y, -2.93f}};
            sweep_tube(leg, BRACKET, bracket, fixed_radius(0.008f), 8, true);
        }
        rounded_box(leg, BRACKET, {0, -0.94f, -2.906f}, {0.03f, 0.012f, 0.012f}, 0.004f, Quat{});
    }
    const std::size_t leg_index = parts.size();
    ModelPart l = part("nose leg", std::move(leg), 6, ROLE_GEAR, 0);
    l.motion = Mechanism{5, 0};
    l.pivot = trunnion;
    parts.push_back(std::move(l));

    PartMesh fork;
    {
        // Reaches 25 cm up inside the leg's tube, so no gap opens when the fork slides.
        std::array<Vec3, 2> piston{Vec3{0, -0.72f, -2.95f}, Vec3{0, -1.09f, -2.95f}};
        sweep_tube(fork, CHROME, piston, fixed_radius(0.031f), 16, true);
        rounded_box(fork, WHITE, {0, -1.105f, -2.94f}, {0.105f, 0.022f, 0.05f}, 0.012f, Quat{});
        for (float x : {-0.088f, 0.088f}) {
            // Each arm joins the crown to the axle, 0.23 down and 0.07 back: a tilt of 16.9
            // degrees and a half length of 0.12021, plus 2 cm to overlap both ends.
            rounded_box(fork, WHITE, {x, -1.22f, -2.905f}, {0.008f, 0.14021f, 0.025f}, 0.006f, Quat{-0.14718f, 0, 0, 0.98911f});
            float sx = std::copysign(1.0f, x);
            bolt_head(fork, {x + 0.008f * sx, -1.335f, -2.87f}, {sx, 0, 0}, 1.75f);
        }
        rounded_box(fork, BRACKET, {0, -1.1f, -2.906f}, {0.03f, 0.012f, 0.012f}, 0.004f, Quat{});
    }
    PartMesh wheel_mesh;
    wheel(wheel_mesh, {0, -1.335f, -2.87f}, {1, 0, 0}, 0.165f, 0.062f, 0.065f, false);

    const std::size_t fork_index = parts.size();
    ModelPart f = part("nose fork", std::move(fork), 6, ROLE_GEAR, 0);
    f.parent = leg_index;
    // The fork moves along the strut instead of turning, and its children, the wheel and the lower
    // link, go with it.
    Driven slide;
    slide.slide = linear_drive(12, 1.0f, 0, 0);
    slide.slide_axis = {0, 1, 0};
    f.motion = slide;
    f.pivot = trunnion;
    f.axis = {0, 1, 0};
    parts.push_back(std::move(f));
    ModelPart w = part("nose wheel", std::move(wheel_mesh), 6, ROLE_GEAR, 0);
    w.parent = fork_index;
    w.motion = turning(linear_drive(13, -1.0f, 0, 0));
    w.pivot = {0, -1.335f, -2.87f};
    parts.push_back(std::move(w));

    for (int arm = 0; arm < 2; ++arm) {
        float yp = arm == 0 ? -0.94f : -1.1f, sg = arm == 0 ? 1.0f : -1.0f;
        PartMesh m;
        // An arm runs from its lug to the knee, 0.08 in height and 0.05123 in z. That gives 57.4
        // degrees, tilted the other way for the lower arm, and a half length of 0.0475 plus 8 mm
        // for the eye.
        for (float x : {-0.018f, 0.018f})
            rounded_box(m, BRACKET, {x, (yp - 1.02f) / 2.0f, -2.874385f}, {0.004f, 0.012f, 0.0555f}, 0.004f,
                        Quat{0.47994f * sg, 0, 0, 0.8773f});
        std::array<Vec3, 2> pin{Vec3{-0.026f, yp, -2.9f}, Vec3{0.026f, yp, -2.9f}};
        sweep_tube(m, STEEL, pin, fixed_radius(0.006f), 8, true);
        // Both arms draw this pin in the same place, halfway between the lugs at -0.94 and -1.1,
        // so their rest poses meet at the knee.
        std::array<Vec3, 2> knee{Vec3{-0.026f, -1.02f, -2.84877f}, Vec3{0.026f, -1.02f, -2.84877f}};
        sweep_tube(m, STEEL, knee, fixed_radius(0.006f), 8, true);
        ModelPart p = part(arm == 0 ? "upper torque link" : "lower torque link", std::move(m), 6, ROLE_GEAR, 0);
        p.parent = arm == 0 ? leg_index : fork_index;
        p.motion = Mechanism{static_cast<std::uint8_t>(arm == 0 ? 6 : 7), 0};
        p.pivot = {0, yp, -2.9f};
        parts.push_back(std::move(p));
    }

    PartMesh door;
    auto grid = [&](float delta) {
        std::vector<std::vector<LoftPoint>> rows;
        for (int r = 0; r <= 16; ++r) {
            // The door stops 1 cm short of the well's outline at both ends, and starting at x
            // 0.002 leaves a 4 mm slit between the twins.
            float z = -2.99f + 1.065f * static_cast<float>(r) / 16.0f;
            auto& row = rows.emplace_back();
            for (int i = 0; i <= 6; ++i) {
                float x = 0.002f + 0.128f * static_cast<float>(i) / 6.0f;
                row.push_back(LoftPoint{{z, x}, {x, lower_surface_height(z, x) + delta, z}, 0});
            }
        }
        return rows;
    };
    loft(door, PLAIN, grid(-0.002f), false, true);
    loft(door, CUT, grid(0.004f), false, false);
    Vec3 h0{0.13f, lower_surface_height(-2.99f, 0.13f), -2.99f};
    Vec3 h1{0.13f, lower_surface_height(-1.925f, 0.13f), -1.925f};
    ControlTerm ramp = linear_drive(10, 1.45f);
    ramp.curve = 1;
    ramp.a = 0;
    ramp.b = 0.12f;
    // Filed under zone 4, as the cowling is, whereas the main gear's doors are under 6 with the
    // legs.
    append_doors(parts, "left nose door", "right nose door", door, 4, h0, hinge_axis(h0, h1), ramp);
}

}  // namespace vz::aircraft::c172
