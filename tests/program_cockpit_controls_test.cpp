// The fighter cockpits' and the airliners' flight decks' moving parts seen by the running
// program: with the stick or yoke, the pedals and the throttle held deflected, the pictures show
// the pilot's control and the throttle lever where the cockpit's own poses put them, against
// pictures at the same speed and in the same bank with the controls neutral; with more speed
// and a bank, the airspeed needle and the attitude indicator moved against the wings level.
#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "aircraft/b747/deck/deck_parts.h"
#include "aircraft/b747/mod.h"
#include "aircraft/concorde/pit.h"
#include "aircraft/f22/pit.h"
#include "aircraft/f4/pit.h"
#include "aircraft/fa18/pit.h"
#include "aircraft/sr71/pit.h"
#include "airframe/poses.h"
#include "cabin_view.h"
#include "gui/image.h"
#include "main/frame/camera.h"
#include "mesh_ray.h"
#include "process.h"
#include "program_fixture.h"

using namespace vz::test;
using vz::airframe::Vec3;

namespace {

// Pictures are 320x180 with a 50 degree field of view unless a type asks for more detail (a 16:9
// width and a narrower field).
constexpr int W = 320;
int height_of(int w) { return w * 9 / 16; }
constexpr double FOV = 50;
constexpr double PI = 3.14159265358979;
// Pixels per degree across the view, against those of the 320-wide picture.
double detail_of(int w, double fov) { return w / std::tan(fov * PI / 360.0) / (W / std::tan(FOV * PI / 360.0)); }
// The first shot, and the time between two. The controls, the needle and the horizon stand
// where they are held from the first frame on, and a shot's look is put in place on the frame
// before it, so one frame apart is enough. The shots' clock starts once the screens are up,
// with the cockpit's exposure and the head's lean into the bank where they settle, alike in the
// two banked programs: the first shot is on the clock's first frame, and two banked pictures at
// one speed differ only in what the controls move.
constexpr double FIRST_SHOT = 0, NEXT_SHOT = 0.05;

// The head's lean into a bank of `bank` degrees, right wing down, for a look from the body
// (the nose is taken as level): the program turns the picture's up by it about the view's axis.
// The first shot's lean is settled; a later one's has eased from the look before for a frame,
// which the windows read round each point take up.
double lean_of(Look l, double bank) {
    const double cy = std::cos(l.yaw), sy = std::sin(l.yaw), cp = std::cos(l.pitch), sp = std::sin(l.pitch);
    const vz::V3 forward{sy * cp, -sp, -cy * cp}, top{0, 1, 0};
    const vz::V3 screen_up = vz::normalize(top - forward * vz::dot(top, forward));
    const double b = bank * PI / 180;
    return vz::main::head_tilt_target(forward, screen_up, {-std::sin(b), std::cos(b), 0});
}
// The pixel of a body-frame point in a picture of the type's width, turned about its centre by
// the head's lean.
Pixel pixel_of(Vec3 p, Vec3 eye, Look l, int w, double fov, double lean) {
    const Pixel c = look_pixel(p, eye, l, w, height_of(w), fov);
    const double x = c.x - w / 2.0, y = height_of(w) / 2.0 - c.y;
    const double x1 = x * std::cos(lean) + y * std::sin(lean), y1 = y * std::cos(lean) - x * std::sin(lean);
    return {static_cast<int>(std::lround(w / 2.0 + x1)), static_cast<int>(std::lround(height_of(w) / 2.0 - y1))};
}
bool inside(Pixel p, int margin, int w) { return p.x >= margin && p.x < w - margin && p.y >= margin && p.y < height_of(w) - margin; }

vz::airframe::Mat4 pose_of(const std::vector<vz::airframe::ModelPart>& parts, std::size_t i, double pitch, double roll, double yaw,
                           double throttle) {
    vz::airframe::PoseInputs in;
    in.pitch_cmd = pitch, in.roll_cmd = roll, in.yaw_cmd = yaw, in.throttle_lever = throttle;
    in.gear = 1, in.gear_down_cmd = true;
    return vz::airframe::part_poses(in, parts)[i];
}

// A moving part of that name nearest the eye (the captain's, not the first officer's), and the
// point of its mesh farthest from its pivot: the top of the grip or the yoke's horn.
struct Handle {
    std::size_t part = 0;
    Vec3 tip;
};
std::optional<Handle> handle(const std::vector<vz::airframe::ModelPart>& parts, const char* name, Vec3 eye) {
    std::optional<Handle> best;
    float nearest = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto& p = parts[i];
        if (p.name != name || p.mesh.vertices.empty()) continue;
        if (const float d = vz::airframe::length(p.pivot - eye); d < nearest) {
            nearest = d;
            Handle h{i, p.pivot};
            float far = -1;
            for (const auto& v : p.mesh.vertices)
                if (const float r = vz::airframe::length(v.pos - p.pivot); r > far) far = r, h.tip = v.pos;
            best = h;
        }
    }
    return best;
}

// The centre and radius of an instrument face: for a round dial, the disc of the gauge material
// whose detail is the dial's number nearest the eye, of those ahead of it (a two-seater's rear
// cockpit has its own).
struct Face {
    Vec3 centre;
    float radius = 0;
};
std::optional<Face> dial_face(const std::vector<vz::airframe::ModelPart>& parts, int dial, Vec3 eye) {
    std::optional<Vec3> seed;
    float nearest = std::numeric_limits<float>::infinity();
    auto is_face = [&](const vz::airframe::ModelVertex& v) {
        return static_cast<int>(v.mat.x) == vz::airframe::M_GAUGE && static_cast<int>(v.mat.w) == dial && v.pos.z < eye.z;
    };
    for (const auto& p : parts)
        for (const auto& v : p.mesh.vertices)
            if (is_face(v))
                if (const float d = vz::airframe::length(v.pos - eye); d < nearest) nearest = d, seed = v.pos;
    if (!seed) return std::nullopt;
    Vec3 sum{0, 0, 0};
    int n = 0;
    for (const auto& p : parts)
        for (const auto& v : p.mesh.vertices)
            if (is_face(v) && vz::airframe::length(v.pos - *seed) < 0.12f) sum = sum + v.pos, ++n;
    Face f{sum * (1.0f / static_cast<float>(n)), 0};
    for (const auto& p : parts)
        for (const auto& v : p.mesh.vertices)
            if (is_face(v) && vz::airframe::length(v.pos - *seed) < 0.12f)
                f.radius = std::max(f.radius, vz::airframe::length(v.pos - f.centre));
    return f;
}

// The airliner's speed readout and attitude window on the captain's primary flight display, at
// (u, v) of its screen (-1..1 across), and a size round each.
Face captains_display(bool attitude) {
    const auto& F = vz::aircraft::b747::deck::forward_panel;
    constexpr float a = -0.55f, s = 0.11f;
    auto at = [&](float u, float v) { return F.point(a + 0.74f * s * u, 0.74f * s * v) + 0.0168f * F.normal(); };
    return attitude ? Face{at(0, 0.06f), 0.34f * 0.74f * s} : Face{at(-0.75f, 0.04f), 0.12f * 0.74f * s};
}

// The Hornet's attitude page on its left display, the aircraft symbol at its centre: the
// standby attitude indicator of its lower panel lies behind the panel's edge from the eye.
Face hornet_display(bool attitude) {
    return attitude ? Face{{-0.205f, 0.635f, -5.262f}, 0.06f} : Face{{}, 0};
}

// Where one picture of the gauges finds the airspeed and the attitude: a glass display's
// places, or the round dials 0 and 1 nearest the eye; a display with no airspeed (a zero
// radius) leaves it to the round dial. A set whose airspeed the eye cannot see is probed for
// its attitude alone.
struct GaugeSet {
    const char* what;
    Face (*display)(bool attitude) = nullptr;
    bool airspeed = true;
};

struct ControlsType {
    const char* alias;
    Vec3 eye;
    void (*build)(std::vector<vz::airframe::ModelPart>&);
    const char* control;
    const char* throttle;
    std::vector<GaugeSet> gauges = {{"round dials"}};
    int width = W;
    double fov = FOV;
    // The still and the moved speeds, kt, far apart on the jets' airspeed faces (50 to 850 kt,
    // the airliner's standby one 60 to 450) and within the displays' speed tapes.
    std::array<const char*, 2> speeds = {"120", "320"};
};

vz::gui::Image decode(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto img = vz::gui::decode_png_rgba(bytes);
    return img ? std::move(*img) : vz::gui::Image{};
}

// One held program: a shot looking at the control, one at the throttle, then one at each set
// of gauges, one frame after another; only the looks from `first` to before `end`, each at its
// own time.
std::vector<vz::gui::Image> held_shots(const ControlsType& type, const std::string& controls, const char* speed,
                                       const std::vector<Look>& looks, std::size_t first, std::size_t end) {
    TempHome home;
    quiet_settings(home);
    std::vector<std::string> args = {"--headless", "--no-mcp", "--offline", "--no-hud", "--width", fmt::format("{}", type.width),
                                     "--height", fmt::format("{}", height_of(type.width)), "--graphics", "low", "--no-taa",
                                     "--aircraft", type.alias, "--cockpit", "--weather", "clear", "--time", "12", "--day", "172",
                                     "--alt", "1500", "--speed", speed, "--fov", fmt::format("{}", type.fov), "--hold", "600",
                                     "--hold-controls", controls};
    std::vector<std::filesystem::path> shots;
    for (std::size_t i = first; i < end; ++i) {
        shots.push_back(home.root() / fmt::format("shot{}.png", i));
        args.push_back("--shot");
        args.push_back(fmt::format("{}@{}@{},{},5", shots.back().string(), FIRST_SHOT + NEXT_SHOT * static_cast<double>(i),
                                   looks[i].yaw * 180 / PI, looks[i].pitch));
    }
    Child child = spawn(home.root(), args, offscreen_env);
    EXPECT_EQ(child.wait(report_deadline), 0) << type.alias << ": " << child.stderr_text();
    std::vector<vz::gui::Image> out;
    for (const auto& s : shots) out.push_back(decode(s));
    return out;
}

const ControlsType types[] = {
    {"fa18", {vz::aircraft::fa18::pit::eye[0], vz::aircraft::fa18::pit::eye[1], vz::aircraft::fa18::pit::eye[2]},
     &vz::aircraft::fa18::pit::build, "stick", "throttle", {{"airspeed dial and attitude page", &hornet_display}},
     // Its airspeed dial, 26 mm in radius 1.09 m from the eye, is 9 px across in a 320-wide
     // picture and its needle under a pixel wide: its pictures have twice the pixels per degree
     // (a third of the pixels of a 640-wide picture at 50 degrees).
     368, 30},
    {"f4", {vz::aircraft::f4::pit::eye[0], vz::aircraft::f4::pit::eye[1], vz::aircraft::f4::pit::eye[2]}, &vz::aircraft::f4::pit::build,
     "stick", "throttle"},
    {"sr71", {vz::aircraft::sr71::pit::eye[0], vz::aircraft::sr71::pit::eye[1], vz::aircraft::sr71::pit::eye[2]},
     &vz::aircraft::sr71::pit::build, "stick", "throttle"},
    {"f22", {vz::aircraft::f22::pit::eye[0], vz::aircraft::f22::pit::eye[1], vz::aircraft::f22::pit::eye[2]},
     &vz::aircraft::f22::pit::build, "stick", "throttle"},
    {"concorde", {vz::aircraft::concorde::pit::eye[0], vz::aircraft::concorde::pit::eye[1], vz::aircraft::concorde::pit::eye[2]},
     &vz::aircraft::concorde::pit::build, "yoke", "thrust lever"},
    // The captain's primary flight display, and the standby instruments beside it: the standby
    // airspeed dial lies behind the glareshield's edge from the captain's eye, so only their
    // attitude indicator is probed. The display's speed readout is 4 px wide in a 320-wide
    // picture: its pictures have twice the pixels per degree.
    {"747", vz::aircraft::b747::deck::captain_eye, &vz::aircraft::b747::deck::build, "yoke", "thrust lever",
     {{"primary flight display", &captains_display}, {"standby attitude indicator", nullptr, false}}, 368, 30},
};

class CockpitControlsProgram : public ::testing::TestWithParam<ControlsType> {};

}  // namespace

TEST_P(CockpitControlsProgram, HeldControlsSpeedAndBankMoveTheControlsTheNeedleAndTheHorizon) {
    const ControlsType& type = GetParam();
    std::vector<vz::airframe::ModelPart> parts;
    type.build(parts);
    const auto stick = handle(parts, type.control, type.eye), lever = handle(parts, type.throttle, type.eye);
    ASSERT_TRUE(stick && lever) << "no " << type.control << " or " << type.throttle;
    struct Gauges {
        const char* what;
        std::optional<Face> airspeed;
        Face attitude;
    };
    std::vector<Gauges> gauges;
    for (const GaugeSet& g : type.gauges) {
        auto airspeed = g.display ? std::optional<Face>(g.display(false)) : std::nullopt;
        if (!airspeed || airspeed->radius == 0) airspeed = dial_face(parts, 0, type.eye);
        const auto attitude = g.display ? g.display(true) : dial_face(parts, 1, type.eye);
        ASSERT_TRUE(airspeed && attitude) << g.what << ": no airspeed or attitude indicator";
        if (!g.airspeed) {
            // Left out only while hidden: the sight line to the dial's centre meets the deck first.
            const Vec3 d = vz::airframe::normalized(airspeed->centre - type.eye);
            float nearest = std::numeric_limits<float>::infinity();
            for (const auto& p : parts) nearest = std::min(nearest, ray_distance(p.mesh, type.eye, d));
            EXPECT_LT(nearest, vz::airframe::length(airspeed->centre - type.eye) - 0.05f) << g.what << ": the airspeed dial is in sight";
        }
        gauges.push_back({g.what, g.airspeed ? airspeed : std::nullopt, *attitude});
    }

    // Neutral: stick and pedals centred, throttle closed. Deflected: stick forward and full
    // right, full right rudder, full throttle. Banked 30 degrees right, or wings level.
    constexpr double P = 0.8, R = 1, Y = 1, T = 1, BANK = 30;
    auto tip = [&](const Handle& h, bool deflected) {
        return vz::airframe::mat_apply(deflected ? pose_of(parts, h.part, P, R, Y, T) : pose_of(parts, h.part, 0, 0, 0, 0), h.tip);
    };
    const Vec3 grip0 = tip(*stick, false), grip1 = tip(*stick, true), knob0 = tip(*lever, false), knob1 = tip(*lever, true);
    EXPECT_GT(vz::airframe::length(grip1 - grip0), 0.02f) << "the pose does not move the " << type.control;
    EXPECT_GT(vz::airframe::length(knob1 - knob0), 0.02f) << "the pose does not move the " << type.throttle;
    // The control and the throttle each in a picture of its own: a side-stick and its throttle
    // lie on the two consoles, too far apart for one.
    std::vector<Look> looks = {look_at(type.eye, (grip0 + grip1) * 0.5f), look_at(type.eye, (knob0 + knob1) * 0.5f)};
    for (const Gauges& g : gauges)
        looks.push_back(look_at(type.eye, g.airspeed ? (g.airspeed->centre + g.attitude.centre) * 0.5f : g.attitude.centre));

    // One program after the other: two at once cost more than twice one. The controls are read
    // against a program at the same speed and in the same bank with the controls neutral; the
    // airspeed and the attitude indicator against one slower with the wings level.
    const auto level = held_shots(type, "0,0,0,0,0", type.speeds[0], looks, 2, looks.size());
    const auto still = held_shots(type, fmt::format("0,0,0,0,{}", BANK), type.speeds[1], looks, 0, 2);
    const auto moved = held_shots(type, fmt::format("{},{},{},{},{}", P, R, Y, T, BANK), type.speeds[1], looks, 0, looks.size());
    ASSERT_EQ(level.size(), looks.size() - 2);
    ASSERT_EQ(still.size(), 2u);
    ASSERT_EQ(moved.size(), looks.size());
    for (std::size_t i = 0; i < looks.size(); ++i) {
        ASSERT_EQ(moved[i].width, type.width) << "picture " << i;
        ASSERT_EQ((i < 2 ? still[i] : level[i - 2]).width, type.width) << "picture " << i;
    }

    // Windows and counts are those of a 320-wide picture at 50 degrees, grown with a more
    // detailed one's scale (the counts with its area), so that it asks as much of each part.
    const double scale = detail_of(type.width, type.fov), area = scale * scale;
    auto grown = [&](int n) { return static_cast<int>(std::lround(n * scale)); };
    auto changed = [&](const vz::gui::Image& before, std::size_t shot, Vec3 p, int half) {
        const Pixel c = pixel_of(p, head_eye(type.eye, looks[shot]), looks[shot], type.width, type.fov, lean_of(looks[shot], BANK));
        EXPECT_TRUE(inside(c, half, type.width)) << "off the picture at " << c.x << ", " << c.y;
        // By 20 of the three channels' sum: the airliner's dark yoke over its dark panel differs
        // by little more than that at the full-day exposure of 0.5 (opened in the cockpit).
        return changed_around(before.rgba, moved[shot].rgba, type.width, height_of(type.width), c, half, 20);
    };
    EXPECT_GT(changed(still[0], 0, grip0, grown(4)), 6 * area) << "the " << type.control << " left its place";
    EXPECT_GT(changed(still[0], 0, grip1, grown(4)), 6 * area) << "the " << type.control << " came here";
    EXPECT_GT(changed(still[1], 1, knob0, grown(4)), 6 * area) << "the " << type.throttle << " left its place";
    EXPECT_GT(changed(still[1], 1, knob1, grown(4)), 6 * area) << "the " << type.throttle << " came here";

    // A needle sweeps across part of its face; the horizon turns across the whole face.
    for (std::size_t i = 0; i < gauges.size(); ++i) {
        SCOPED_TRACE(gauges[i].what);
        auto face_half = [&](const Face& f) {
            const Look& l = looks[i + 2];
            const Pixel c = pixel_of(f.centre, head_eye(type.eye, l), l, type.width, type.fov, lean_of(l, BANK));
            const Pixel e = pixel_of(f.centre + Vec3{f.radius * 0.7f, 0, 0}, head_eye(type.eye, l), l, type.width, type.fov, lean_of(l, BANK));
            return std::max(std::abs(e.x - c.x), grown(2));
        };
        if (gauges[i].airspeed) {
            EXPECT_GT(changed(level[i], i + 2, gauges[i].airspeed->centre, face_half(*gauges[i].airspeed)), 3 * area) << "airspeed";
        }
        EXPECT_GT(changed(level[i], i + 2, gauges[i].attitude.centre, face_half(gauges[i].attitude)), 6 * area) << "attitude indicator";
    }
}

INSTANTIATE_TEST_SUITE_P(Types, CockpitControlsProgram, ::testing::ValuesIn(types),
                         [](const ::testing::TestParamInfo<ControlsType>& info) { return std::string(info.param.alias); });
