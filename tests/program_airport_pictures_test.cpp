// KSFO in the running program, offline over its hand-drawn map tiles and with no height or
// imagery tile at all: 320 x 180 pictures of runway 28L's threshold at noon and at night, and
// at noon close up over its markings, on a taxiway and behind a parked airliner, probed at the
// points where the airport's layout puts the pavement, the paint, the lights and the parked
// traffic. The picture is projected from the chase camera the program places behind the
// aircraft, so every probe lands where its feature must be drawn.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <set>
#include <tuple>

#include "airport_map_tiles.h"
#include "aircraft/aircraft.h"
#include "airfield/pavement.h"
#include "airports/layout.h"
#include "core/geo.h"
#include "frame_runner.h"
#include "main/frame/airfield_traffic.h"
#include "traffic.h"
#include "mcp_fakes.h"
#include "process.h"
#include "program_fixture.h"
#include "scenery/image.h"

using vz::V3;
using vz::airports::LocalPoint;
using vz::sources::RgbaImage;
namespace airports = vz::airports;

namespace {

const std::map<std::string, std::string> headless_env = {
    {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"LANG", "-"}, {"LC_ALL", "-"},
    {"LC_MESSAGES", "-"}, {"LANGUAGE", "-"}, {"QUORL_NO_PAD", "1"}, {"LP_NUM_THREADS", "2"}};

constexpr double ft = 0.3048, deg = std::numbers::pi / 180;
constexpr int W = 320, H = 180;

struct Rgb {
    double r = 0, g = 0, b = 0;
    double luma() const { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }
    double yellowness() const { return (r + g) / 2 - b; }
};

// The chase camera as the program sets it from `--cam yaw,pitch,distance`: behind the
// aircraft along its heading in the local horizon, raised by the pitch, looking at it, the
// local up at the top of the picture; 58 degrees high.
struct Camera {
    V3 eye, forward, right, up;
    // The chase boom of a standing aircraft: from a pivot lifted over it by 1.5/16 of the type's
    // chase size, looking at the aircraft.
    Camera(V3 aircraft, double heading_deg, double yaw_deg, double pitch, double distance, double size) {
        const vz::geo::LocalFrame f = vz::geo::local_frame(aircraft);
        const double h = heading_deg * deg, y = yaw_deg * deg;
        const V3 nose = f.east * std::sin(h) + f.north * std::cos(h), side = cross(nose, f.up);
        const V3 turned = nose * std::cos(y) + side * std::sin(y);
        eye = aircraft + f.up * (1.5 * size / 16) + (turned * -std::cos(pitch) + f.up * std::sin(pitch)) * distance;
        forward = normalize(aircraft - eye);
        right = normalize(cross(forward, f.up));
        up = cross(right, forward);
    }
    // The pixel of a point, or none behind the camera or outside the picture.
    std::optional<std::pair<int, int>> pixel(V3 p) const {
        const V3 d = p - eye;
        const double z = dot(d, forward);
        if (z < 1) return std::nullopt;
        const double t = std::tan(29 * deg);
        const double x = dot(d, right) / z / (t * W / H), y = dot(d, up) / z / t;
        const int px = static_cast<int>(std::floor((x + 1) / 2 * W)), py = static_cast<int>(std::floor((1 - y) / 2 * H));
        // Below row 120 the map credits' lines are written over the picture.
        if (px < 1 || py < 1 || px >= W - 1 || py >= 120) return std::nullopt;
        return std::pair{px, py};
    }
};

Rgb at(const RgbaImage& im, int x, int y) {
    const std::uint8_t* p = &im.pixels[(static_cast<std::size_t>(y) * im.width + static_cast<std::size_t>(x)) * 4];
    return {double(p[0]), double(p[1]), double(p[2])};
}

// The most of `score` over the pixel of p and its eight neighbours: a feature a pixel or two
// wide is found even where the projection is a pixel off. NaN when p is not in the picture.
double most_near(const RgbaImage& im, const Camera& cam, V3 p, const std::function<double(Rgb)>& score) {
    auto px = cam.pixel(p);
    if (!px) return std::nan("");
    double best = -1e9;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) best = std::max(best, score(at(im, px->first + dx, px->second + dy)));
    return best;
}

// One program over the cache, standing where `place` says, held still.
struct View {
    std::string name;
    std::vector<std::string> place;
    double time;
    std::array<double, 3> cam;  // yaw (deg), pitch (rad), distance (m)
};
struct Running {
    std::uint16_t port = 0;
    vz::test::Child child;
};
struct Shot {
    RgbaImage picture;
    std::optional<Camera> camera;
    V3 aircraft;            // where the aircraft stands
    double altitude_m = 0;  // its reference point over the sphere
};

Running start(const vz::test::Ksfo& k, const View& v) {
    const std::uint16_t port = vz::test::free_port();
    std::vector<std::string> args{"--headless", "--no-menu", "--offline", "--width", std::to_string(W), "--height",
                                  std::to_string(H), "--graphics", "low", "--no-taa", "--no-hud", "--weather", "clear", "--day",
                                  "172", "--aircraft", "c172", "--hold", "900", "--time", fmt::format("{}", v.time),
                                  "--cam", fmt::format("{},{},{}", v.cam[0], v.cam[1], v.cam[2]), "--mcp-port",
                                  std::to_string(port)};
    args.insert(args.end(), v.place.begin(), v.place.end());
    return Running{port, vz::test::spawn(k.home.root(), args, headless_env)};
}

// Waits for the scenery in view to have come and the airfield's pavement and objects to be
// drawn, then takes the picture through the copilot, and the camera that took it from where the
// aircraft stands.
void take(const View& v, Running& r, Shot& out) {
    auto& child = r.child;
    ASSERT_TRUE(child.wait_for_log(vz::test::report_deadline, vz::test::scenery_arrived)) << v.name << child.stderr_text();
    ASSERT_TRUE(child.wait_for_log(vz::test::report_deadline, "airfield pavement drawn")) << v.name << child.stderr_text();
    ASSERT_TRUE(child.wait_for_log(vz::test::report_deadline, "airfield objects drawn")) << v.name << child.stderr_text();
    vz::test::LineClient client(r.port);
    ASSERT_TRUE(client.connected()) << v.name;
    const auto s = vz::test::aircraft_state(client);
    ASSERT_TRUE(s.is_object()) << v.name << child.stderr_text();
    const V3 p = vz::geo::ecef_deg(s["position"]["latitude_deg"].get<double>(), s["position"]["longitude_deg"].get<double>(),
                                   s["position"]["altitude_msl_ft"].get<double>() * ft);
    out.camera.emplace(p, s["attitude"]["heading_deg"].get<double>(), v.cam[0], v.cam[1], v.cam[2],
                       vz::aircraft::find_spec("c172")->chase_distance);
    out.aircraft = p;
    out.altitude_m = s["position"]["altitude_msl_ft"].get<double>() * ft;
    const std::string reply = client.call_tool("take_screenshot", R"({"hud":false})");
    const auto saved = reply.find("saved to ");
    ASSERT_NE(saved, std::string::npos) << v.name << reply;
    out.picture = vz::test::read_picture(reply.substr(saved + 9, reply.find(';', saved) - saved - 9));
    ASSERT_EQ(out.picture.width, static_cast<std::uint32_t>(W)) << v.name << reply;
    ASSERT_EQ(out.picture.height, static_cast<std::uint32_t>(H)) << v.name;
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(vz::test::report_deadline), 0) << v.name;
}

// A runway end's frame: st metres past its threshold, x metres to the right of a pilot
// landing there.
struct EndFrame {
    LocalPoint T, d, right;
    EndFrame(const airports::LayoutRunway& r, bool end_b)
        : T(end_b ? r.end_b - r.direction * r.displaced_b : r.end_a + r.direction * r.displaced_a),
          d(end_b ? r.direction * -1.0f : r.direction),
          right{d.y, -d.x} {}
    LocalPoint operator()(float st, float x) const { return T + d * st + right * x; }
};

}  // namespace

// The runway on the bare sea-level sphere at noon, and its lights at night: one program each.
namespace {
const std::vector<std::string> on_28l{"--airport", "KSFO", "--runway", "28L"};
}  // namespace

TEST(ProgramAirportPictures, KsfosRunwayLiesOverTheBareSeaByDay) {
    vz::test::Ksfo k;
    ASSERT_TRUE(k.layout && k.r28l);
    const airports::LayoutRunway& r = *k.r28l;
    const EndFrame e(r, true);
    const float half = r.width / 2;
    auto ground = [&](LocalPoint p, float above = 0.1f) { return k.at(p, above); };
    // Points of a box st0..st1 by x0..x1 of the runway end, every metre.
    auto box = [&](float st0, float st1, float x0, float x1) {
        std::vector<V3> v;
        for (float st = st0; st <= st1; st += 1)
            for (float x = x0; x <= x1; x += 1) v.push_back(ground(e(st, x)));
        return v;
    };
    const View view{"28L at noon", on_28l, 12, {0, 0.3, 90}};
    Running running = start(k, view);
    Shot noon;
    ASSERT_NO_FATAL_FAILURE(take(view, running, noon));
    const Camera& c = *noon.camera;

    // By day the runway lies on the bare sea-level sphere (no height or imagery tile is
    // cached): its grey pavement is drawn where it lies, the sea only beside it.
    auto tint = [&](const std::vector<V3>& points) {
        std::set<std::pair<int, int>> seen;
        double blue = 0;
        for (V3 p : points)
            if (auto px = c.pixel(p); px && seen.insert(*px).second) {
                const Rgb q = at(noon.picture, px->first, px->second);
                blue += q.b - q.r;
            }
        return seen.empty() ? std::nan("") : blue / static_cast<double>(seen.size());
    };
    const double runway = tint(box(100, 160, 6, half - 4)), sea = tint(box(100, 160, half + 40, half + 60));
    ASSERT_FALSE(std::isnan(runway) || std::isnan(sea)) << "the runway and the sea beside it in the picture";
    // Both are seen through the same blue haze.
    EXPECT_LT(runway, 28) << "grey pavement on the runway";
    EXPECT_GT(sea, runway + 12) << "the sea beside the runway, bluer than the pavement";
}

TEST(ProgramAirportPictures, KsfosRunwayShowsItsLightsAtNight) {
    vz::test::Ksfo k;
    ASSERT_TRUE(k.layout && k.r28l);
    const airports::LayoutRunway& r = *k.r28l;
    const EndFrame e(r, true);
    const float half = r.width / 2;
    auto ground = [&](LocalPoint p, float above = 0.1f) { return k.at(p, above); };
    const View view{"28L at night", on_28l, 0, {0, 0.45, 230}};
    Running running = start(k, view);
    Shot night;
    ASSERT_NO_FATAL_FAILURE(take(view, running, night));

    // At night, from farther back over the approach: the runway's own lights where the layout
    // puts them (edge lights, the green threshold row, the approach bars' centres).
    const Camera& cn = *night.camera;
    auto bright = [](Rgb p) { return p.luma(); };
    auto green = [](Rgb p) { return p.g - p.r; };
    struct Lamp {
        const char* what;
        std::vector<V3> points;
        std::function<double(Rgb)> score;
        double above;
    };
    std::vector<V3> edge, threshold, approach;
    const int n = std::max(2, static_cast<int>(std::lround(r.length / 60)));
    for (int k2 = 1; k2 <= 6; ++k2) {
        const float st = r.length * static_cast<float>(k2) / static_cast<float>(n) - r.displaced_b;
        for (float side : {-1.0f, 1.0f}) edge.push_back(ground(e(st, side * (half + 2)), 0.45f));
    }
    const int m = std::clamp(static_cast<int>(r.width / 3), 6, 18);
    for (int i = 0; i < m; i += 3)
        threshold.push_back(ground(e(-1, (2.0f * static_cast<float>(i) / static_cast<float>(m - 1) - 1) * half), 0.25f));
    for (int j = 1; j <= 6; ++j) approach.push_back(ground(e(-30.0f * static_cast<float>(j), 0), 0.5f));
    // The night picture's median: the lights must stand out of the dark around them.
    std::vector<double> lumas;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < W; ++x) lumas.push_back(at(night.picture, x, y).luma());
    std::nth_element(lumas.begin(), lumas.begin() + lumas.size() / 2, lumas.end());
    const double median = lumas[lumas.size() / 2];
    EXPECT_LT(median, 60) << "a dark night";
    const Lamp lamps[] = {{"an edge light", edge, bright, median + 45},
                          {"a threshold light", threshold, green, 25},
                          {"an approach light", approach, bright, median + 60}};
    for (const Lamp& lamp : lamps) {
        int seen = 0;
        for (std::size_t i = 0; i < lamp.points.size(); ++i) {
            const double v = most_near(night.picture, cn, lamp.points[i], lamp.score);
            if (std::isnan(v)) continue;
            ++seen;
            EXPECT_GT(v, lamp.above) << lamp.what << " " << i << " at night";
        }
        EXPECT_GE(seen, 2) << lamp.what << " in the picture";
    }
}

// Noon close-ups at KSFO, each a program of its own started at a layout point by position: on
// 28L 30 m past its threshold, on 28L short of its aiming point, on the parallel taxiway, and on
// the apron behind and beside the airliner parked longest. Each starts held with its wheels on
// the layout's ground, where the program sets a start on the ground down (checked without a
// picture below), so that its picture need not wait the two seconds that start waits for its
// terrain.
namespace {
enum CloseUp { numbers, aiming_point, taxiway, airliner };

// A point halfway along the map's parallel taxiway and the taxiway's direction there.
std::pair<LocalPoint, LocalPoint> mid_taxiway(const vz::test::AirportMap& map) {
    const auto& taxi = map.taxiways[0];
    const LocalPoint t0 = taxi[taxi.size() / 2], t1 = taxi[taxi.size() / 2 + 1];
    return {t0, (t1 - t0) * (1.0f / airports::len(t1 - t0))};
}

// The light single's reference point over its wheels' lowest point, standing level.
double c172_wheels() {
    double wheels = 0;
    for (const auto& leg : vz::aircraft::find_spec("c172")->gear_legs) wheels = std::max(wheels, -leg.pos[1]);
    return wheels;
}

// Over a home with the layout and runway 28L (checked by the test).
struct KsfoNoon {
    explicit KsfoNoon(const vz::test::Ksfo& home) : k(home), l(*home.layout), r(*home.r28l), e(r, true) {}
    const vz::test::Ksfo& k;
    const airports::AirportLayout& l;
    const airports::LayoutRunway& r;
    const EndFrame e;
    LocalPoint t0{}, tdir{};
    const vz::traffic::ParkedAircraft* stay = nullptr;
    const airports::Stand* sd = nullptr;
    std::optional<View> view;
    Shot shot;

    V3 ground(LocalPoint p, float above = 0.1f) const { return k.at(p, above); }

    // The view of a close-up and its picture.
    void take_close_up(CloseUp which) {
        const airports::LayoutFrame frame{l.origin, l.east, l.north, l.up};
        // A start at a layout point facing `heading`, held with its wheels on the layout's ground.
        auto stand_at = [&](LocalPoint p, LocalPoint heading) {
            auto [lat, lon] = airports::local_to_lat_lon(frame, p);
            const double h = std::atan2(heading.x, heading.y) / deg;
            return std::vector<std::string>{"--lat", fmt::format("{:.8f}", lat), "--lon", fmt::format("{:.8f}", lon), "--alt",
                                            fmt::format("{:.2f}", airports::layout_height_at(l, p.x, p.y) + c172_wheels()),
                                            "--heading", fmt::format("{:.3f}", h < 0 ? h + 360 : h)};
        };
        std::tie(t0, tdir) = mid_taxiway(*k.map);
        // The airliner that stays longest at its stand (the program parks the same ones every run).
        const auto parking = vz::main::park_layout(l);
        for (const auto& p : parking.parked)
            if (!stay || p.delay > stay->delay) stay = &p;
        ASSERT_TRUE(stay && stay->delay > 300) << "an aircraft parked for minutes";
        sd = &l.stands[stay->stand];
        const LocalPoint side{-sd->heading.y, sd->heading.x};
        switch (which) {
            case numbers: view = View{"over 28L's numbers", stand_at(e(30, 0), e.d), 12, {0, 0.6, 30}}; break;
            case aiming_point: view = View{"short of 28L's aiming point", stand_at(e(330, 0), e.d), 12, {0, 0.6, 35}}; break;
            case taxiway: view = View{"on the parallel taxiway", stand_at(t0 + tdir * 20.0f, tdir), 12, {0, 0.4, 15}}; break;
            case airliner:
                view = View{"behind a parked airliner", stand_at(sd->position - sd->heading * 100.0f + side * 25.0f, sd->heading), 12,
                            {0, 0.25, 30}};
                break;
        }
        Running running = start(k, *view);
        ASSERT_NO_FATAL_FAILURE(take(*view, running, shot));
    }

    // The pixel of a point, scored; NaN when it is not in the picture.
    double exact(V3 p, const std::function<double(Rgb)>& score) const {
        auto px = shot.camera->pixel(p);
        return px ? score(at(shot.picture, px->first, px->second)) : std::nan("");
    }
};

// White paint against the asphalt beside it: the brightest pixel near a point of the paint
// against the pixel of a point clear of it.
struct Mark {
    const char* what;
    LocalPoint paint, bare;
    double brighter;  // the least the paint's pixel is brighter by
};
void expect_marks(const KsfoNoon& c, const std::vector<Mark>& marks) {
    auto luma = [](Rgb p) { return p.luma(); };
    for (const Mark& m : marks) {
        const double paint = most_near(c.shot.picture, *c.shot.camera, c.ground(m.paint), luma);
        const double bare = c.exact(c.ground(m.bare), luma);
        ASSERT_FALSE(std::isnan(paint) || std::isnan(bare)) << m.what << " in the picture " << c.view->name;
        EXPECT_GT(paint, bare + m.brighter) << m.what << " in the picture " << c.view->name;
    }
}
}  // namespace

// Runway 28L, 61 m wide: piano keys 1.8 m wide every 3.6 m from 3 m out, 6 to 51 m past the
// threshold; the letter L 63 m in (its stem 3 m left of the centreline), the digits 87 m in
// (6 m wide, 18 m long, 1.5 m strokes: the 2 from 8.25 m to 2.25 m left, the 8 from 2.25 m
// to 8.25 m right).
TEST(ProgramAirportPictures, KsfosThresholdStripesAndRunwayNumbersCloseUpByDay) {
    vz::test::Ksfo home;
    ASSERT_TRUE(home.layout && home.r28l);
    KsfoNoon c(home);
    ASSERT_NO_FATAL_FAILURE(c.take_close_up(numbers));
    const EndFrame& e = c.e;
    std::vector<Mark> marks;
    for (int n = 2; n <= 4; ++n)
        for (float x : {-1.0f, 1.0f}) {
            const float stripe = 3.9f + 3.6f * static_cast<float>(n);
            marks.push_back({"a threshold stripe", e(45, x * stripe), e(45, x * (stripe + 1.8f)), 30});
        }
    marks.push_back({"the L's stem", e(72, -3), e(72, 0), 30});
    marks.push_back({"the 2's upper right upright", e(100.8f, -2.25f), e(100.8f, -5.25f), 30});
    marks.push_back({"the 8's left upright", e(92, 2.25f), e(92, 5.25f), 30});
    marks.push_back({"the 8's right upright", e(92, 8.25f), e(92, 5.25f), 30});
    expect_marks(c, marks);
}

// The aiming point 400 to 445 m in, 11 to 20 m out, and the centreline dashes, 36 m of every 60 m
// counted from the runway's far end, 0.9 m wide: a pixel or so in the picture, so less bright.
TEST(ProgramAirportPictures, KsfosAimingPointAndCentrelineCloseUpByDay) {
    vz::test::Ksfo home;
    ASSERT_TRUE(home.layout && home.r28l);
    KsfoNoon c(home);
    ASSERT_NO_FATAL_FAILURE(c.take_close_up(aiming_point));
    const EndFrame& e = c.e;
    const airports::LayoutRunway& r = c.r;
    std::vector<Mark> marks;
    for (float x : {-1.0f, 1.0f}) marks.push_back({"the aiming point", e(422, x * 15.5f), e(422, x * 7), 30});
    for (float st = 360; st < 440; st += 1) {
        const float along = r.length - r.displaced_b - st, f = along / 60 - std::floor(along / 60);
        if (std::abs(f - 0.3f) < 0.01f) marks.push_back({"a centreline dash", e(st, 0), e(st + 30, 0), 15});
    }
    expect_marks(c, marks);
}

// The taxiway's yellow centreline ahead of the aircraft against the taxiway 4 m beside it.
TEST(ProgramAirportPictures, KsfosTaxiwayCentrelineCloseUpByDay) {
    vz::test::Ksfo home;
    ASSERT_TRUE(home.layout && home.r28l);
    KsfoNoon c(home);
    ASSERT_NO_FATAL_FAILURE(c.take_close_up(taxiway));
    auto yellow = [](Rgb p) { return p.yellowness(); };
    const LocalPoint across{-c.tdir.y, c.tdir.x};
    for (float ahead : {30.0f, 35.0f, 40.0f}) {
        const LocalPoint p = c.t0 + c.tdir * ahead;
        const double line = most_near(c.shot.picture, *c.shot.camera, c.ground(p), yellow);
        const double beside = c.exact(c.ground(p + across * 4.0f), yellow);
        ASSERT_FALSE(std::isnan(line) || std::isnan(beside)) << "the taxiway centreline in the picture";
        EXPECT_GT(line, beside + 10) << "the taxiway centreline " << ahead - 20 << " m ahead of the aircraft";
    }
}

// The parked airliner seen from behind and to the side: its tail fin in its trim colour, 10 to
// 16 m over the apron near its tail, darker than the bright sky over the fin's top. The airliner
// parked longest wears the grey trim, which the noon haze lifts to about 40 under the sky; the
// points lie above the camera, so without the airliner their pixels are sky.
TEST(ProgramAirportPictures, KsfosParkedAirlinerCloseUpByDay) {
    vz::test::Ksfo home;
    ASSERT_TRUE(home.layout && home.r28l);
    KsfoNoon c(home);
    ASSERT_NO_FATAL_FAILURE(c.take_close_up(airliner));
    auto luma = [](Rgb p) { return p.luma(); };
    const vz::traffic::AircraftClass& wide = vz::traffic::AIRCRAFT_CLASSES[c.stay->size_class];
    const LocalPoint tail = c.sd->position - c.sd->heading * (wide.v[vz::traffic::Length] - 4);
    const double sky = c.exact(c.ground(tail, 22), luma);
    auto darkness = [](Rgb p) { return -p.luma(); };
    double fin = std::nan("");
    for (float h = 10; h <= 16; h += 1)
        if (const double d = most_near(c.shot.picture, *c.shot.camera, c.ground(tail, h), darkness); !std::isnan(d))
            fin = std::isnan(fin) ? -d : std::min(fin, -d);
    ASSERT_FALSE(std::isnan(fin) || std::isnan(sky)) << "the parked airliner's tail in the picture";
    EXPECT_LT(fin, sky - 25) << "the parked airliner's tail fin against the sky";
}

// Read on the frame runner: a start by position on the ground at KSFO, offline over the same map,
// is set down standing on the layout's ground (4 m up where no height tile is), not on the bare
// sphere under it: the light single's reference point about a metre over it.
TEST(ProgramAirportPictures, KsfosStartOnTheTaxiwayIsSetDownOnTheLayoutsGround) {
    vz::test::Ksfo k;
    ASSERT_TRUE(k.layout && k.map);
    const airports::AirportLayout& l = *k.layout;
    const auto [t0, tdir] = mid_taxiway(*k.map);
    const LocalPoint at = t0 + tdir * 20.0f;
    auto [lat, lon] = airports::local_to_lat_lon({l.origin, l.east, l.north, l.up}, at);
    const double h = std::atan2(tdir.x, tdir.y) / deg;
    vz::test::FrameRunner r({.args = {"--no-menu", "--offline", "--weather", "clear", "--aircraft", "c172", "--lat",
                                      fmt::format("{:.8f}", lat), "--lon", fmt::format("{:.8f}", lon), "--agl", "0", "--heading",
                                      fmt::format("{:.3f}", h < 0 ? h + 360 : h)},
                             .width = 160,
                             .height = 90,
                             .log_filter = "warn,verozeraz=info",
                             .prepare = [](const vz::test::TempHome& home) { vz::test::write_airport_map(home.local(), "KSFO", "28L"); }});
    ASSERT_TRUE(r.started()) << r.failure();
    ASSERT_TRUE(r.wait_for([&] { return r.logged("set down on the ground at"); }, 120)) << r.log_text();
    const auto answer = r.call_tool("get_aircraft_state");
    ASSERT_TRUE(answer) << r.log_text();
    const auto s = vz::test::FrameRunner::answer_json(*answer);
    ASSERT_TRUE(s.is_object()) << r.log_text();
    const V3 p = vz::geo::ecef_deg(s["position"]["latitude_deg"].get<double>(), s["position"]["longitude_deg"].get<double>(),
                                   s["position"]["altitude_msl_ft"].get<double>() * ft);
    const LocalPoint stood = airports::to_local(l, p);
    EXPECT_NEAR(s["position"]["altitude_msl_ft"].get<double>() * ft - airports::layout_height_at(l, stood.x, stood.y), 1, 1)
        << s.dump();
}

// KSFO's apron at night from above: the floodlit apron glows and the ground beyond it is dark.
// (Its glow is spread over the whole apron, not gathered round the light masts.)
TEST(ProgramAirportPictures, KsfosApronIsFloodlitAtNight) {
    vz::test::Ksfo k;
    ASSERT_TRUE(k.layout && k.r28l && k.map);
    const auto& l = *k.layout;
    const auto& ring = k.map->apron;  // near edge along the runway, then the far edge back
    LocalPoint c{};
    for (auto p : ring) c = c + p * 0.25f;
    const LocalPoint along = ring[1] - ring[0], out = ring[2] - ring[1];
    const LocalPoint a = along * (1.0f / airports::len(along)), o = out * (1.0f / airports::len(out));
    const double heading = std::fmod(std::atan2(o.x, o.y) / deg + 360, 360);  // looking out over the far edge
    const airports::LayoutFrame frame{l.origin, l.east, l.north, l.up};
    auto [lat, lon] = airports::local_to_lat_lon(frame, c);
    const View view{"the apron at night",
                    {"--lat", fmt::format("{:.8f}", lat), "--lon", fmt::format("{:.8f}", lon), "--alt",
                     fmt::format("{:.2f}", airports::layout_height_at(l, c.x, c.y) + c172_wheels()), "--heading",
                     fmt::format("{:.3f}", heading)},
                    0,
                    {0, 1.2, 420}};
    Running running = start(k, view);
    Shot shot;
    ASSERT_NO_FATAL_FAILURE(take(view, running, shot));
    // The medians over points across the middle of the picture: on the apron (between its parked
    // aircraft) and on the ground 120 m beyond its far edge.
    auto median_at = [&](auto&& point) {
        std::vector<double> v;
        for (int i = 1; i < 20; ++i)
            if (auto px = shot.camera->pixel(k.at(point(static_cast<float>(i) / 20.0f), 0.1f)))
                v.push_back(at(shot.picture, px->first, px->second).luma());
        if (v.size() < 5) return std::nan("");
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const float depth = airports::len(out);
    const double apron = median_at([&](float f) { return c + a * (300 * f - 150) + o * (0.25f * depth); });
    const double outside = median_at([&](float f) { return c + a * (300 * f - 150) + o * (0.5f * depth + 120); });
    ASSERT_FALSE(std::isnan(apron) || std::isnan(outside)) << "the apron is not in the picture";
    EXPECT_GT(apron, outside + 80) << "the apron is not floodlit, or its glow spills over the ground beyond";
}
