// The airliner's four engine pods: nacelle and pylon, reverser sleeve and fan, built on the
// right wing and mirrored to the left.
#include <array>
#include <cmath>

#include "aircraft/b747/mod.h"
#include "aircraft/b747/parts.h"
#include "airframe/mesh_ops.h"
#include "airframe/primitives.h"

namespace vz::aircraft::b747 {

using namespace airframe;
using airframe::WingStation;

namespace {

constexpr Finish INLET{M_SATIN, 0, {0.62f, 0.63f, 0.64f}, 0};
constexpr Finish LIP{M_ALU, 0, {0.8f, 0.81f, 0.83f}, 0};
constexpr Finish COWL{M_LIVERY, P_NACELLE, {0.8f, 0.8f, 0.78f}, 0};
constexpr Finish BLACK = FLAT_BLACK;
constexpr Finish HUB_RING{M_ALU, 0, {0.6f, 0.61f, 0.63f}, 0};
constexpr Finish VANE{M_SATIN, 0, {0.22f, 0.22f, 0.23f}, 0};
constexpr Finish DUCT{M_SATIN, 0, {0.15f, 0.15f, 0.16f}, 0};
constexpr Finish CORE{M_SATIN, 0, {0.42f, 0.43f, 0.45f}, 0};
constexpr Finish EXHAUST{M_EXHAUST, 0, {0.3f, 0.28f, 0.26f}, 0};
constexpr Finish LATCH{M_SATIN, 0, {0.55f, 0.55f, 0.56f}, 0};
constexpr Finish REVERSER_LIP{M_SATIN, 0, {0.5f, 0.5f, 0.52f}, 0};
constexpr Finish SPINNER{M_SATIN, P_SPINNER, {0.2f, 0.2f, 0.21f}, 0};
constexpr Finish SPINNER_BACK{M_SATIN, 0, {0.2f, 0.2f, 0.21f}, 0};
constexpr Finish BLADE{M_STEEL, 0, {0.5f, 0.5f, 0.52f}, 0};
// The engine axis runs aft along +z. Profile points below pair a radius with a distance aft of the
// engine origin, so {1.18, 0} is the foremost ring of the inlet lip.
constexpr Vec3 AXIS{0, 0, 1};

// N is spelled out at each call because a nested brace list gives the compiler nothing to deduce
// it from.
template <std::size_t N>
void ring(PartMesh& m, const Finish& f, Vec3 e, const std::array<Vec2, N>& profile, std::uint32_t segments, bool smooth) {
    lathe(m, f, e, AXIS, profile, segments, smooth);
}

// The unit vectors (0, 1, 0) and (-1, 0, 0) turned right-handed about the engine axis.
std::pair<Vec3, Vec3> radial(float angle) {
    float s = std::sin(angle), c = std::cos(angle);
    // The second vector is the derivative of the first by angle, so it points the way the angle
    // grows: at a quarter turn the pair is (-1, 0, 0) and (0, -1, 0).
    return {{-s, c, 0}, {-c, -s, 0}};
}

float smoothstep01(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Inlet, lip and cowl are chained by shared end points, {1.088, 0.12} and {1.27, 0.2}, so both
// copies must move together. The inlet and duct walls, seen from inside, run forward while the
// cowl and core run aft; lathe gets no facing argument, so keep the point order.
PartMesh nacelle(Vec3 E) {
    PartMesh m;
    ring<5>(m, INLET, E, {{{1.195f, 1.3f}, {1.19f, 1.0f}, {1.16f, 0.6f}, {1.1f, 0.22f}, {1.088f, 0.12f}}}, 48, true);
    ring<7>(m, LIP, E, {{{1.088f, 0.12f}, {1.1f, 0.035f}, {1.135f, 0.004f}, {1.18f, 0}, {1.225f, 0.025f}, {1.255f, 0.09f}, {1.27f, 0.2f}}},
            48, true);
    ring<4>(m, COWL, E, {{{1.27f, 0.2f}, {1.285f, 0.45f}, {1.292f, 0.9f}, {1.292f, 1.9f}}}, 48, true);
    // Stops the view through the nacelle behind the vanes; radius and depth match the duct's front
    // point {1.19, 1.48}.
    disc(m, BLACK, E + Vec3{0, 0, 1.48f}, {0, 0, -1}, {0, 1, 0}, 1.19f, 40);
    ring<5>(m, HUB_RING, E, {{{0.7f, 1.47f}, {0.68f, 1.4f}, {0.655f, 1.385f}, {0.63f, 1.4f}, {0.62f, 1.47f}}}, 40, true);
    for (int i = 0; i < 44; ++i) {
        auto [r, t] = radial(2.0f * pi * (static_cast<float>(i) + 0.5f) / 44.0f);
        // Two sheets 4 mm either side of the vane's middle surface make it 8 mm thick; the second
        // is flipped to face the other way.
        for (float offset : {0.004f, -0.004f}) {
            std::vector<std::vector<LoftPoint>> rows;
            for (int k = 0; k <= 2; ++k) {
                float R = 0.7f + 0.485f * static_cast<float>(k) / 2.0f;
                auto& row = rows.emplace_back();
                for (int j = 0; j <= 4; ++j) {
                    float a = 1.28f + 0.14f * static_cast<float>(j) / 4.0f;
                    // The square makes the sideways offset fade from 5 cm at the front edge
                    // through 1.25 cm at mid-chord to zero, so the vane ends parallel to the axis.
                    float bend = 1.0f - static_cast<float>(j) / 4.0f;
                    row.push_back({{R, a}, E + r * R + t * (0.05f * bend * bend + offset) + Vec3{0, 0, a}, 0});
                }
            }
            loft(m, VANE, rows, false, offset < 0.0f);
        }
    }
    // Fills the gap the reverser opens: at a slide of 0.55 the sleeve's front edge goes from 1.9
    // to 2.45, still short of this band's end at 2.5. A longer slide needs a longer band.
    ring<2>(m, BLACK, E, {{{1.27f, 1.88f}, {1.27f, 2.5f}}}, 48, false);
    ring<3>(m, DUCT, E, {{{1.15f, 2.95f}, {1.17f, 2.2f}, {1.19f, 1.48f}}}, 48, true);
    ring<6>(m, CORE, E, {{{0.62f, 1.5f}, {0.86f, 2.2f}, {0.88f, 2.97f}, {0.82f, 3.8f}, {0.7f, 4.8f}, {0.56f, 5.94f}}}, 40, true);
    ring<3>(m, EXHAUST, E, {{{0.56f, 5.94f}, {0.53f, 5.96f}, {0.5f, 5.8f}}}, 40, false);
    ring<6>(m, EXHAUST, E, {{{0.47f, 5.7f}, {0.47f, 5.94f}, {0.38f, 6.4f}, {0.2f, 6.95f}, {0.02f, 7.27f}, {0, 7.28f}}}, 40, true);
    for (float a : {0.5f, 0.8f, 1.1f, 1.4f, 1.7f})
        rounded_box(m, LATCH, E + Vec3{0, -1.292f, a}, {0.06f, 0.006f, 0.03f}, 0.004f, Quat{});

    // The qualifier matters: plain WingStation here is airframe's, through the using-declaration
    // above.
    aircraft::WingStation w = wing_station(E.x);
    float c = w.chord, k = w.thickness_scale;
    float y0 = E.y + 1.1f, z0 = E.z + 0.85f, e0 = E.z + 6.0f;
    // The pylon's top is set from the wing's quarter-chord point; a larger thickness scale lowers
    // it, and the final 0.35 is along y, not along the section's up vector.
    float y1 = w.leading_edge[1] + 0.25f * c * w.chord_dir[1] + (0.01546875f - 0.06633838f * k) * c * w.up[1] + 0.35f;
    float z1 = w.leading_edge[2] - 0.6f, e1 = w.leading_edge[2] + 0.62f * c;
    // Captures by value, so the station function keeps no reference to this function's locals.
    Wing pylon{[=](float t) { return pylon_station(t, E.x, y0, z0, e0, y1, z1, e1); }, 0.11f, 0.0f};
    wing_skin(pylon, m, COWL, 0.0f, 1.0f, 10, [](float) { return 0.0f; }, [](float) { return 1.0f; }, 18, false);
    return m;
}

PartMesh reverser(Vec3 E) {
    PartMesh m;
    ring<4>(m, COWL, E, {{{1.292f, 1.9f}, {1.29f, 2.3f}, {1.265f, 2.7f}, {1.225f, 2.97f}}}, 48, true);
    ring<3>(m, REVERSER_LIP, E, {{{1.225f, 2.97f}, {1.2f, 2.98f}, {1.15f, 2.95f}}}, 48, false);
    return m;
}

PartMesh fan(Vec3 E) {
    PartMesh m;
    ring<15>(m, SPINNER, E,
             {{{0, 0.72f}, {0.17066143f, 0.75f}, {0.23596935f, 0.78f}, {0.2823287f, 0.81f}, {0.31820244f, 0.84f},
               {0.34692723f, 0.87f}, {0.37023973f, 0.9f}, {0.3891855f, 0.93f}, {0.40445489f, 0.96f}, {0.41653544f, 0.99f},
               {0.42579171f, 1.02f}, {0.43251282f, 1.05f}, {0.43694708f, 1.08f}, {0.43933737f, 1.11f}, {0.44f, 1.14f}}},
             32, true);
    disc(m, SPINNER_BACK, E + Vec3{0, 0, 1.14f}, {0, 0, 1}, {0, 1, 0}, 0.44f, 32);
    for (int i = 0; i < 38; ++i) {
        auto [r, t] = radial(2.0f * pi * static_cast<float>(i) / 38.0f);
        std::vector<std::vector<LoftPoint>> rows;
        for (int k = 0; k <= 6; ++k) {
            float R = 0.45f + 0.725f * static_cast<float>(k) / 6.0f;
            // Chord and stagger follow u, which is 0 at the spinner's radius 0.44 and about 0.99
            // at the blade tip, R = 1.175. The tip thus stays 1.5 cm inside the inlet's 1.19 at z
            // = 1.0.
            float u = std::clamp((R - 0.44f) / 0.74f, 0.0f, 1.0f);
            float c = 0.22f + 0.06f * u;
            float A = (30.0f + 32.0f * u) * pi / 180.0f;
            // Chord direction and its normal are perpendicular unit vectors. A is measured from
            // the axis, so the blade turns from about 30 degrees at the root to 62, nearly
            // crosswise, at the tip.
            Vec3 cd = t * std::sin(A) + AXIS * std::cos(A);
            Vec3 nd = t * std::cos(A) - AXIS * std::sin(A);
            Vec3 S = E + Vec3{0, 0, 1.06f} + r * R;
            auto& row = rows.emplace_back();
            // Runs from the trailing edge (j = 0, x = 1) over one face to the leading edge (j = 6,
            // x = 0) and back along the other. Cosine spacing crowds points at the nose: the step
            // there is 0.034 of the chord, against 0.26 at the tail.
            for (int j = 0; j <= 12; ++j) {
                float x, f;
                if (j <= 6) x = 1.0f - std::cos(pi / 2.0f * (1.0f - static_cast<float>(j) / 6.0f)), f = 1.0f;
                else x = 1.0f - std::cos(pi / 2.0f * static_cast<float>(j - 6) / 6.0f), f = -1.0f;
                x = std::clamp(x, 0.0f, 1.0f);
                // The NACA four-digit half-thickness for a 6 percent section. With 0.1036 as last
                // coefficient the sum is zero at x = 1, closing the trailing edge; the max below
                // absorbs rounding under zero.
                float yt = 0.3f * (0.2969f * std::sqrt(x) - 0.126f * x - 0.3516f * x * x + 0.2843f * x * x * x -
                                   0.1036f * x * x * x * x);
                // Both camber branches give 0.03 at x = 0.4, so the line has no step there.
                float yc = x < 0.4f ? 0.1875f * (0.8f * x - x * x) : 0.0833333f * (0.2f + 0.8f * x - x * x);
                Vec3 p = S + cd * (c * (x - 0.5f)) + nd * (c * (yc + f * (1.0f - 0.5f * u) * std::max(yt, 0.0f)));
                row.push_back({{R, f * x * c}, p, 1.0f - smoothstep01(std::min(x / 0.1f, 1.0f))});
            }
        }
        loft(m, BLADE, rows, false, false);
    }
    return m;
}

}  // namespace

// Goes straight from the nacelle (t = 0) to the wing (t = 1). The chord is the trailing edge's z
// minus the leading edge's, 6.0 - 0.85 = 5.15 at the foot, and thickness lies along x, so the
// section stands upright.
WingStation pylon_station(float t, float x0, float y0, float z0, float e0, float y1, float z1, float e1) {
    t = std::clamp(t, 0.0f, 1.0f);
    float z = z0 + (z1 - z0) * t;
    return {{x0, y0 + (y1 - y0) * t, z}, e0 + (e1 - e0) * t - z, {0, 0, 1}, {1, 0, 0}, 1.0f};
}

void build_engines(std::vector<ModelPart>& parts) {
    struct Engine {
        Vec3 origin;
        std::array<const char*, 6> names;
    };
    // Origins are for the right wing, with 5 taken from the height and 31.6 from the station to
    // reach model axes. Names go in left, right pairs, which the index sums below rely on.
    static constexpr Engine engines[] = {
        {{11.68f, 2.5f - 5.0f, 23.24f - 31.6f},
         {"left inboard nacelle", "right inboard nacelle", "left inboard reverser", "right inboard reverser",
          "left inboard fan", "right inboard fan"}},
        {{21.0f, 3.42f - 5.0f, 32.41f - 31.6f},
         {"left outboard nacelle", "right outboard nacelle", "left outboard reverser", "right outboard reverser",
          "left outboard fan", "right outboard fan"}},
    };
    for (const Engine& e : engines) {
        PartMesh n = nacelle(e.origin), r = reverser(e.origin), f = fan(e.origin);
        // The mirrored copy must be made before the next line moves the mesh away.
        parts.push_back(part(e.names[0], mirror_x(n), 2));
        parts.push_back(part(e.names[1], std::move(n), 3));
        for (int side = 0; side < 2; ++side) {
            ModelPart p = part(e.names[2 + side], side == 0 ? mirror_x(r) : r, static_cast<std::uint8_t>(2 + side));
            p.motion = driven(inactive(), inactive(), linear_drive(18, 0.55f), {0, 0, 1});
            parts.push_back(std::move(p));
        }
        for (int side = 0; side < 2; ++side) {
            ModelPart p = part(e.names[4 + side], side == 0 ? mirror_x(f) : f, static_cast<std::uint8_t>(2 + side));
            p.motion = driven(linear_drive(15, -1.0f));
            p.pivot = side == 0 ? mirror_point(e.origin) : e.origin;
            // Mirroring reverses the blades' stagger, so the left fan turns about the opposite
            // axis under the same drive.
            p.axis = side == 0 ? Vec3{0, 0, -1} : Vec3{0, 0, 1};
            parts.push_back(std::move(p));
        }
    }
}

}  // namespace vz::aircraft::b747
