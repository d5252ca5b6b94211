// Live traffic: decoding the ADS-B answer, the request address, the rounds of the thread and
// its enabled flag, and the frame's tracks (dead reckoning, jump hiding, fading, hits).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <numbers>
#include <thread>

#include "weather/livetraffic.h"

using namespace vz;
using namespace std::chrono_literals;
using live::LiveTrack;
using live::LiveTrafficLink;
using live::LiveTrafficState;
using live::SteadyTime;
using live::TrafficContact;
using live::Vec3;

namespace {

constexpr double R = 6371008.8;

// A trimmed-down answer of the kind the service sends: a few airliners, a business jet, one
// aircraft on the ground and a few broken entries.
const std::string answer_body = R"({
  "ac": [
    {"hex": "4ca7b5", "type": "adsb_icao", "flight": "BAW123  ", "r": "G-EUPT", "t": "A319", "category": "A3",
     "alt_baro": 35000, "alt_geom": 35625, "gs": 450.2, "track": 92.5, "baro_rate": -64, "geom_rate": 128,
     "squawk": "4521", "lat": 51.512345, "lon": -0.223456, "nic": 8, "seen_pos": 0.8, "seen": 0.2, "rssi": -21.4},
    {"hex": "406b90", "flight": "EZY45GH ", "t": "A320", "alt_baro": "ground", "alt_geom": 250, "gs": 12,
     "lat": 51.47, "lon": -0.45},
    {"hex": "~2d0f1a", "type": "tisb_other", "flight": "    ", "r": "TC-JJU", "t": "B77W", "alt_baro": 4200,
     "true_heading": 181.5, "lat": 51.3, "lon": 0.1},
    {"hex": "3c6444", "flight": "DLH4AB", "t": "A21N", "alt_baro": 12000, "gs": 300},
    {"hex": " 3c4b26 ", "category": "A5", "alt_geom": 9000, "baro_rate": -1500, "gs": 250, "lat": 51, "lon": 1},
    42,
    {"hex": "", "lat": 50, "lon": 0, "alt_baro": 1000},
    {"hex": "c0ffee", "r": "N12AB", "t": "C56X", "lat": 50.5, "lon": -1.5},
    {"hex": "a1b2c3", "t": "C56X", "alt_baro": 15000.5, "lat": 50.5, "lon": -1.5, "gs": 0}
  ],
  "msg": "No error", "now": 1718000000123, "total": 9, "ctime": 1718000000120, "ptime": 4
}
)";

SteadyTime at(double s) {
    return SteadyTime{} + std::chrono::duration_cast<SteadyTime::duration>(std::chrono::duration<double>(s));
}

TrafficContact contact(std::string hex, double lat, double lon, double alt, double gs, double track, double age = 0) {
    TrafficContact c;
    c.hex = hex;
    c.callsign = hex + "-cs";
    c.lat = lat;
    c.lon = lon;
    c.altitude = alt;
    c.ground_speed = gs;
    c.track = track;
    c.position_age = age;
    return c;
}

void answer(LiveTrafficLink& link, std::vector<TrafficContact> list, SteadyTime when) {
    std::lock_guard lock(link.mutex);
    link.contacts = std::move(list);
    link.answer_time = when;
}

live::TrafficFrameInputs flying_at(double now) {
    live::TrafficFrameInputs in;
    in.now = at(now);
    in.flying = true;
    in.enabled = true;
    in.aircraft_position = Vec3{R, 0, 0};
    return in;
}

// Runs frames every 0.1 s from `from` up to and including `to`.
void run_frames(LiveTrafficState& st, LiveTrafficLink& link, double from, double to) {
    for (double t = from; t <= to + 1e-9; t += 0.1) live::traffic_frame(st, link, flying_at(t));
}

Vec3 on_sphere(double lat_deg, double lon_deg, double alt) {
    double la = lat_deg * std::numbers::pi / 180, lo = lon_deg * std::numbers::pi / 180;
    return Vec3{std::cos(la) * std::cos(lo), std::cos(la) * std::sin(lo), std::sin(la)} * (R + alt);
}

}  // namespace

TEST(WeatherLiveTraffic, DecodesARealisticAnswer) {
    auto list = live::decode_answer(answer_body);
    ASSERT_TRUE(list) << list.error();
    // Left out: on the ground, no position, not an object, empty hex, no altitude.
    ASSERT_EQ(list->size(), 4u);
    const TrafficContact& baw = (*list)[0];
    EXPECT_EQ(baw.hex, "4ca7b5");
    EXPECT_EQ(baw.callsign, "BAW123");
    EXPECT_EQ(baw.type, "A319");
    EXPECT_EQ(baw.size_class, 3);
    EXPECT_DOUBLE_EQ(baw.lat, 51.512345);
    EXPECT_DOUBLE_EQ(baw.lon, -0.223456);
    EXPECT_NEAR(baw.altitude, 35625 / 3.28084, 1e-9);      // geometric altitude first
    EXPECT_NEAR(baw.ground_speed, 450.2 / 1.94384, 1e-9);
    EXPECT_DOUBLE_EQ(baw.track, 92.5);
    EXPECT_NEAR(baw.vertical_speed, 128 / 196.85, 1e-12);  // geometric rate first
    EXPECT_DOUBLE_EQ(baw.position_age, 0.8);

    const TrafficContact& tisb = (*list)[1];
    EXPECT_EQ(tisb.hex, "~2d0f1a");
    EXPECT_EQ(tisb.callsign, "TC-JJU");  // blank flight: the registration
    EXPECT_EQ(tisb.size_class, 4);
    EXPECT_NEAR(tisb.altitude, 4200 / 3.28084, 1e-9);
    EXPECT_DOUBLE_EQ(tisb.track, 181.5);
    EXPECT_EQ(tisb.ground_speed, 0);
    EXPECT_EQ(tisb.vertical_speed, 0);
    EXPECT_EQ(tisb.position_age, 0);

    const TrafficContact& heavy = (*list)[2];
    EXPECT_EQ(heavy.hex, "3c4b26");
    EXPECT_EQ(heavy.callsign, "3c4b26");  // neither flight nor registration
    EXPECT_EQ(heavy.type, "");
    EXPECT_EQ(heavy.size_class, 4);      // from the category
    EXPECT_NEAR(heavy.vertical_speed, -1500 / 196.85, 1e-12);
    EXPECT_DOUBLE_EQ(heavy.lat, 51);     // integers are numbers too

    EXPECT_EQ((*list)[3].hex, "a1b2c3");
    EXPECT_EQ((*list)[3].size_class, 1);
    EXPECT_NEAR((*list)[3].altitude, 15000.5 / 3.28084, 1e-9);
}

TEST(WeatherLiveTraffic, SizeClassFromTypeThenCategory) {
    struct Case {
        const char* type;
        const char* category;
        int expected;
    };
    const Case cases[] = {
        {"A319", "", 3}, {"A310", "", 4}, {"C56X", "", 1}, {"C5M", "", 4}, {"E75L", "", 2}, {"E50P", "", 1},
        {"B77W", "", 4}, {"B38M", "A5", 3}, {"CRJ9", "", 2}, {"A388", "", 4}, {"GLF6", "", 1}, {"ZZZZ", "A3", 3},
        {"ZZZZ", "B1", 0}, {"", "A2", 1}, {"", "A4", 3}, {"B", "A5", 4}, {"P28A", "A1", 0}, {"", "", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(live::size_class(c.type, c.category), c.expected) << c.type << " / " << c.category;
}

TEST(WeatherLiveTraffic, UnreadableAnswersAreErrorsAndKeepTheLastList) {
    for (const char* body : {"", "{}", R"({"ac": null})", R"({"ac": {}})", "[1, 2]", R"({"ac": []} x)", "<html>"}) {
        auto r = live::decode_answer(body);
        ASSERT_FALSE(r) << body;
        EXPECT_EQ(r.error(), "unreadable answer") << body;
    }
    auto empty = live::decode_answer("{\"ac\": []}  \n\t");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    LiveTrafficLink link;
    live::publish(link, std::vector{contact("abc123", 1, 2, 3000, 100, 0)}, at(100));
    live::publish(link, std::unexpected(std::string("unreadable answer")), at(105));
    ASSERT_TRUE(link.contacts);
    EXPECT_EQ(link.contacts->size(), 1u);
    EXPECT_EQ(link.answer_time, at(100));
    EXPECT_EQ(link.error, "unreadable answer");
    live::publish(link, std::unexpected(std::string("offline")), at(110));
    EXPECT_EQ(link.error, "offline");
    EXPECT_EQ(link.contacts->size(), 1u);
    // An empty list is a success: it replaces the old one and clears the error.
    live::publish(link, std::move(*empty), at(115));
    EXPECT_EQ(link.error, "");
    EXPECT_EQ(link.answer_time, at(115));
    ASSERT_TRUE(link.contacts);
    EXPECT_TRUE(link.contacts->empty());
}

// Answers found by fuzzing: refused or held within range, and a throwing reader costs one round.
TEST(WeatherLiveTraffic, BrokenAnswersAndValuesBeyondRange) {
    for (std::string body : {R"({"ac": )" + std::string(60000, '[') + std::string(60000, ']') + "}",
                             R"({"ac": [)" + std::string(60000, '[') + std::string(60000, ']') + "]}"}) {
        auto r = live::decode_answer(body);
        ASSERT_FALSE(r) << body.substr(0, 40);
        EXPECT_EQ(r.error(), "unreadable answer");
    }
    // A contact with a number beyond the double range is one that does not read: it is left out.
    auto beyond = live::decode_answer(R"({"ac": [{"hex": "a", "lat": 1e400, "lon": 0, "alt_baro": 100}]})");
    ASSERT_TRUE(beyond);
    EXPECT_TRUE(beyond->empty());
    auto r = live::decode_answer(R"({"ac": [
        {"hex": "off", "lat": 91, "lon": 0, "alt_baro": 100},
        {"hex": "off2", "lat": 0, "lon": -180.5, "alt_baro": 100},
        {"hex": "big", "lat": 10, "lon": 20, "alt_geom": 1e300, "gs": 1e300, "track": -90, "geom_rate": -1e300,
         "seen_pos": -4}]})");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 1u);
    const auto& c = r->front();
    EXPECT_EQ(c.hex, "big");
    EXPECT_DOUBLE_EQ(c.altitude, 100000 / 3.28084);
    EXPECT_DOUBLE_EQ(c.ground_speed, 4000 / 1.94384);
    EXPECT_DOUBLE_EQ(c.track, 270);
    EXPECT_DOUBLE_EQ(c.vertical_speed, -60000 / 196.85);
    EXPECT_DOUBLE_EQ(c.position_age, 0);

    LiveTrafficLink link;
    {
        std::lock_guard lock(link.mutex);
        link.request = std::pair{51.5, -0.2};
    }
    std::atomic<bool> enabled = true;
    live::Fetch throws = [](const std::string&) -> std::expected<std::string, std::string> {
        throw std::runtime_error("reader broke");
    };
    EXPECT_TRUE(live::traffic_round(link, enabled, throws, live::TrafficService{}));
    EXPECT_EQ(link.error, "reader broke");
}

// One contact that does not read costs that contact alone; the rest of the answer must still
// be sound for any of it to count.
TEST(WeatherLiveTraffic, AContactThatDoesNotReadIsLeftOut) {
    const std::string good = R"({"hex": "good", "flight": "ABC1", "lat": 1, "lon": 2, "alt_baro": 3000})";
    struct Case {
        std::string body;
        std::vector<std::string> hexes;  // empty with `readable` false: the whole answer refused
        bool readable = true;
    } cases[] = {
        {R"({"now": 1, "ac": [{"hex": "bad", "flight": "X\q1", "lat": 1, "lon": 2, "alt_baro": 3000}, )" + good + "]}",
         {"good"}},
        {R"({"ac": [)" + good + R"(, {"hex": "s", "flight": "\ud800", "lat": 1, "lon": 2, "alt_baro": 1}], "msg": "ok"})",
         {"good"}},
        {R"({"ac": [)" + good + R"(, {"hex": "s", "flight": "\u12"}]})", {"good"}},
        {R"({"ac": [)" + good + R"(, {"hex": "x\q"}], "msg": "\q"})", {}, false},
        {R"({"ac": [)" + good + R"(, {"hex": "x\q"}] )", {}, false},
        {R"({"ac": [)" + good + R"(, {"hex": "x\q"}]} trailing)", {}, false},
    };
    for (const Case& c : cases) {
        auto r = live::decode_answer(c.body);
        ASSERT_EQ(r.has_value(), c.readable) << c.body;
        if (!r) continue;
        std::vector<std::string> hexes;
        for (const auto& contact : *r) hexes.push_back(contact.hex);
        EXPECT_EQ(hexes, c.hexes) << c.body;
    }
}

TEST(WeatherLiveTraffic, RequestAddressAndFetch) {
    EXPECT_EQ(live::TrafficService{}.host, live::default_traffic_host);
    live::TrafficService s{"https://adsb.test"};
    EXPECT_EQ(live::traffic_url(s, 51.47, -0.45431), "https://adsb.test/v2/point/51.4700/-0.4543/60");
    EXPECT_EQ(live::traffic_url(s, -33.94612, 151.17725), "https://adsb.test/v2/point/-33.9461/151.1772/60");

    std::vector<std::string> asked;
    live::Fetch ok = [&](const std::string& url) -> std::expected<std::string, std::string> {
        asked.push_back(url);
        return answer_body;
    };
    auto r = live::fetch_traffic(ok, s, 51.5, -0.2);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), 4u);
    EXPECT_EQ(asked, std::vector<std::string>{"https://adsb.test/v2/point/51.5000/-0.2000/60"});
    live::Fetch down = [](const std::string&) -> std::expected<std::string, std::string> {
        return std::unexpected(std::string("offline"));
    };
    auto d = live::fetch_traffic(down, s, 0, 0);
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error(), "offline");
}

TEST(WeatherLiveTraffic, FiveSecondRhythmAndTheEnabledFlag) {
    EXPECT_EQ(live::round_pause(0s), 5s);
    EXPECT_EQ(live::round_pause(1200ms), 3800ms);
    EXPECT_EQ(live::round_pause(4800ms), 500ms);
    EXPECT_EQ(live::round_pause(6s), 500ms);

    int calls = 0;
    live::Fetch fetch = [&](const std::string&) -> std::expected<std::string, std::string> {
        ++calls;
        return answer_body;
    };
    live::TrafficService s;
    LiveTrafficLink link;
    std::atomic<bool> enabled = false;
    {
        std::lock_guard lock(link.mutex);
        link.request = std::pair{51.5, -0.2};
    }
    EXPECT_FALSE(live::traffic_round(link, enabled, fetch, s));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(link.answer_time);
    EXPECT_FALSE(link.contacts);
    enabled = true;
    EXPECT_TRUE(live::traffic_round(link, enabled, fetch, s));
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(link.contacts);
    EXPECT_EQ(link.contacts->size(), 4u);
    link.request.reset();
    EXPECT_FALSE(live::traffic_round(link, enabled, fetch, s));
    EXPECT_EQ(calls, 1);
}

// Privacy: once live traffic is off the aircraft's position leaves the link, a request that
// was already out keeps nothing of its answer, and the frames while off write no position.
TEST(WeatherLiveTraffic, SwitchedOffNothingIsSentOrKept) {
    LiveTrafficState st;
    LiveTrafficLink link;
    std::atomic<bool> enabled = true;
    live::traffic_frame(st, link, flying_at(10));
    ASSERT_TRUE(link.request);
    live::set_enabled(st, link, enabled, false);
    EXPECT_FALSE(link.request);

    int calls = 0;
    live::Fetch fetch = [&](const std::string&) -> std::expected<std::string, std::string> {
        ++calls;
        return answer_body;
    };
    auto off = flying_at(11);
    off.enabled = false;
    live::traffic_frame(st, link, off);
    EXPECT_FALSE(link.request);
    EXPECT_FALSE(live::traffic_round(link, enabled, fetch, live::TrafficService{}));
    EXPECT_EQ(calls, 0);

    // Switched off while a request is out: the answer is dropped.
    enabled = true;
    live::traffic_frame(st, link, flying_at(12));
    live::Fetch switching_off = [&](const std::string&) -> std::expected<std::string, std::string> {
        live::set_enabled(st, link, enabled, false);
        return answer_body;
    };
    live::traffic_round(link, enabled, switching_off, live::TrafficService{});
    EXPECT_FALSE(link.contacts);
    EXPECT_FALSE(link.answer_time);
    EXPECT_FALSE(link.request);
}

TEST(WeatherLiveTraffic, ThreadAsksOnlyWhileEnabledAndStopsPromptly) {
    std::mutex m;
    std::vector<std::string> asked;
    live::Fetch fetch = [&](const std::string& url) -> std::expected<std::string, std::string> {
        std::lock_guard lock(m);
        asked.push_back(url);
        return answer_body;
    };
    auto link = std::make_shared<LiveTrafficLink>();
    auto enabled = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard lock(link->mutex);
        link->request = std::pair{40.0, 28.0};
    }
    std::jthread worker(live::traffic_worker, link, enabled, fetch, live::TrafficService{"http://adsb.test"},
                        live::Rhythm{20ms, 5ms});
    std::this_thread::sleep_for(80ms);
    {
        std::lock_guard lock(m);
        EXPECT_TRUE(asked.empty());
    }
    *enabled = true;
    bool got = false;
    for (int i = 0; i < 200 && !got; ++i) {
        std::this_thread::sleep_for(5ms);
        std::lock_guard lock(link->mutex);
        got = link->contacts.has_value();
    }
    ASSERT_TRUE(got);
    {
        std::lock_guard lock(m);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked[0], "http://adsb.test/v2/point/40.0000/28.0000/60");
    }
    auto before = std::chrono::steady_clock::now();
    worker.request_stop();
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
}

TEST(WeatherLiveTraffic, TracksAreDeadReckonedFromEachAnswerTakenOnce) {
    LiveTrafficState st;
    LiveTrafficLink link;
    // 200 m/s eastward at the equator; the position is 90 s old.
    answer(link, {contact("4ca7b5", 0, 0, 10000, 200, 90, 90)}, at(1000));
    live::traffic_frame(st, link, flying_at(1000));
    ASSERT_EQ(st.tracks.size(), 1u);
    const LiveTrack& t = st.tracks[0];
    EXPECT_EQ(t.position_time, at(940));  // the age is clamped to 60 s
    EXPECT_NEAR(t.base.x, R + 10000, 1e-6);
    EXPECT_NEAR(t.velocity.y, 200, 1e-9);
    EXPECT_NEAR(t.shown.y, 200 * 25, 1e-6);  // at most 25 s ahead
    EXPECT_NEAR(t.heading.y, 1, 1e-12);
    EXPECT_NEAR(t.altitude_ft, 10000 * 3.28084, 1e-6);
    EXPECT_NEAR(t.speed_kt, 200 * 1.94384, 1e-9);
    EXPECT_EQ(t.callsign, "4ca7b5-cs");
    auto [a, b] = live::livery_colours("4ca7b5");
    EXPECT_EQ(t.colour_a, a);
    EXPECT_EQ(t.colour_b, b);
    EXPECT_EQ(st.taken_answer_time, at(1000));
    {
        std::lock_guard lock(link.mutex);
        ASSERT_TRUE(link.request);
        EXPECT_NEAR(link.request->first, 0, 1e-12);
        EXPECT_NEAR(link.request->second, 0, 1e-12);
    }

    // The same answer time again, even with another list, is not taken over.
    answer(link, {contact("4ca7b5", 10, 10, 500, 0, 0), contact("zzzzzz", 0, 1, 100, 0, 0)}, at(1000));
    live::traffic_frame(st, link, flying_at(1000.4));
    ASSERT_EQ(st.tracks.size(), 1u);
    EXPECT_NEAR(st.tracks[0].shown.y, 200 * 25, 1e-6);

    // A fresh position moves on with the clock.
    answer(link, {contact("4ca7b5", 0, 0, 10000, 200, 90, 0)}, at(1001));
    live::traffic_frame(st, link, flying_at(1001));
    live::traffic_frame(st, link, flying_at(1003));
    EXPECT_NEAR(st.tracks[0].base.y, 0, 1e-6);
    // The jump back of 5 km is too big to hide: the track is where the report says, 2 s on.
    EXPECT_NEAR(st.tracks[0].shown.y, 400, 1e-6);
    EXPECT_NEAR(length(st.tracks[0].correction), 0, 1e-9);
}

TEST(WeatherLiveTraffic, NewTrackDetails) {
    LiveTrafficState st;
    LiveTrafficLink link;
    // Early in the clock the age cannot reach before its start; standing still points north.
    answer(link, {contact("a", 45, 0, 300, 0, 90, 30), contact("b", 0, 0, 300, 0, 0),
                  [] { auto c = contact("b", 0, 0, 300, 0, 0); c.callsign = "LATER"; return c; }()},
           at(10));
    live::traffic_frame(st, link, flying_at(10));
    ASSERT_EQ(st.tracks.size(), 2u);  // the repeated id updates one track
    EXPECT_EQ(st.tracks[0].position_time, at(10));
    Vec3 north{-std::sin(std::numbers::pi / 4), 0, std::cos(std::numbers::pi / 4)};
    EXPECT_NEAR(dot(st.tracks[0].heading, north), 1, 1e-12);
    EXPECT_EQ(st.tracks[1].callsign, "LATER");
    // FNV-1a of "a" is 0xE40C292C.
    EXPECT_EQ(st.tracks[0].colour_a, 4);
    EXPECT_EQ(st.tracks[0].colour_b, 0xE40C29 % 12);
}

TEST(WeatherLiveTraffic, SmallJumpsAreBlendedOutLargeOnesTakenAtOnce) {
    struct Case {
        double jump_m;
        bool hidden;
    };
    for (Case c : {Case{2000, true}, Case{3000.01, false}}) {
        LiveTrafficState st;
        LiveTrafficLink link;
        answer(link, {contact("abc", 0, 0, 1000, 0, 0)}, at(100));
        live::traffic_frame(st, link, flying_at(100));
        Vec3 before = st.tracks[0].shown;
        double dlon = c.jump_m / (R + 1000) * 180 / std::numbers::pi;
        answer(link, {contact("abc", 0, dlon, 1000, 0, 0)}, at(101));
        live::traffic_frame(st, link, flying_at(100));  // same clock: no decay yet
        Vec3 reported = on_sphere(0, dlon, 1000);
        if (c.hidden) {
            EXPECT_NEAR(length(st.tracks[0].shown - before), 0, 1e-6) << c.jump_m;
            run_frames(st, link, 100.1, 101.5);  // 1.5 s: one time constant
            EXPECT_NEAR(length(st.tracks[0].shown - reported), c.jump_m * std::exp(-1.0), 0.5);
        } else {
            EXPECT_NEAR(length(st.tracks[0].shown - reported), 0, 1e-6) << c.jump_m;
        }
    }
}

TEST(WeatherLiveTraffic, UnreportedTracksFadeAfterTwentySeconds) {
    LiveTrafficState st;
    LiveTrafficLink link;
    answer(link, {contact("old", 0, 0, 1000, 100, 0), contact("kept", 1, 1, 1000, 100, 0)}, at(100));
    live::traffic_frame(st, link, flying_at(100));
    answer(link, {contact("kept", 1, 1, 1000, 100, 0)}, at(110));
    run_frames(st, link, 100.5, 119.9);
    ASSERT_EQ(st.tracks.size(), 2u);
    live::traffic_frame(st, link, flying_at(120));
    ASSERT_EQ(st.tracks.size(), 1u);
    EXPECT_EQ(st.tracks[0].hex, "kept");
    live::traffic_frame(st, link, flying_at(130));
    EXPECT_TRUE(st.tracks.empty());
}

TEST(WeatherLiveTraffic, SwitchedOffTracksFreezeAndSwitchingOffEmptiesThem) {
    LiveTrafficState st;
    LiveTrafficLink link;
    answer(link, {contact("abc", 0, 0, 1000, 100, 0)}, at(100));
    live::traffic_frame(st, link, flying_at(100));
    auto off = flying_at(105);
    off.enabled = false;
    answer(link, {contact("def", 0, 0, 1000, 100, 0)}, at(104));
    {
        std::lock_guard lock(link.mutex);
        link.request.reset();
    }
    Vec3 shown = st.tracks[0].shown;
    live::traffic_frame(st, link, off);
    ASSERT_EQ(st.tracks.size(), 1u);
    EXPECT_EQ(st.tracks[0].hex, "abc");
    EXPECT_NEAR(length(st.tracks[0].shown - shown), 0, 1e-9);
    EXPECT_FALSE(link.request);

    std::atomic<bool> enabled = true;
    live::bring_down(st, 0, at(105));
    live::set_enabled(st, link, enabled, false);
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(st.tracks.empty());
    EXPECT_TRUE(st.downed.empty());
    EXPECT_FALSE(link.contacts);
}

TEST(WeatherLiveTraffic, ThreadStartsOnceWhenFlying) {
    LiveTrafficState st;
    LiveTrafficLink link;
    int starts = 0;
    bool can_start = false;
    auto in = flying_at(100);
    in.flying = false;
    in.start_thread = [&] {
        ++starts;
        return can_start;
    };
    live::traffic_frame(st, link, in);
    EXPECT_EQ(starts, 0);
    EXPECT_FALSE(link.request);
    in.flying = true;
    live::traffic_frame(st, link, in);  // no client yet: tried again later
    EXPECT_FALSE(st.thread_started);
    can_start = true;
    live::traffic_frame(st, link, in);
    live::traffic_frame(st, link, in);
    EXPECT_EQ(starts, 2);
    EXPECT_TRUE(st.thread_started);
    auto off = in;
    off.enabled = false;
    st.thread_started = false;
    live::traffic_frame(st, link, off);
    EXPECT_EQ(starts, 2);
}

TEST(WeatherLiveTraffic, HitAircraftFallAndStayOutForFiveMinutes) {
    LiveTrafficState st;
    LiveTrafficLink link;
    answer(link, {contact("hit", 0, 0, 3000, 150, 0)}, at(100));
    live::traffic_frame(st, link, flying_at(100));
    live::bring_down(st, 0, at(100));
    EXPECT_EQ(st.downed.at("hit"), at(100));
    double h0 = length(st.tracks[0].shown) - R;
    run_frames(st, link, 100.1, 102);
    ASSERT_EQ(st.tracks.size(), 1u);
    const LiveTrack& t = st.tracks[0];
    EXPECT_LT(length(t.shown) - R, h0 - 10);  // falling
    EXPECT_NEAR(length(t.heading), 1, 1e-9);
    EXPECT_GT(t.falling, 1.9);
    // Reports of the downed aircraft are ignored while it falls and after.
    answer(link, {contact("hit", 0, 0, 3000, 150, 0)}, at(102));
    run_frames(st, link, 102.1, 114.5);
    EXPECT_TRUE(st.tracks.empty());  // 14 s of falling
    answer(link, {contact("hit", 0, 0, 3000, 150, 0)}, at(300));
    live::traffic_frame(st, link, flying_at(300));
    EXPECT_TRUE(st.tracks.empty());
    // 300 s after the hit the id is released; the next answer brings it back as a new track.
    answer(link, {contact("hit", 0, 0, 3000, 150, 0)}, at(400));
    live::traffic_frame(st, link, flying_at(400));
    EXPECT_TRUE(st.downed.empty());
    answer(link, {contact("hit", 0, 0, 3000, 150, 0)}, at(405));
    live::traffic_frame(st, link, flying_at(405));
    ASSERT_EQ(st.tracks.size(), 1u);
    EXPECT_EQ(st.tracks[0].falling, 0);
}

TEST(WeatherLiveTraffic, FallingAircraftStopAtTheGround) {
    // Over the sea (no ground known): removed once below the sphere.
    {
        LiveTrafficState st;
        LiveTrafficLink link;
        answer(link, {contact("sea", 0, 0, 60, 0, 0), contact("flier", 1, 0, 60, 0, 0)}, at(100));
        live::traffic_frame(st, link, flying_at(100));
        live::bring_down(st, 0, at(100));
        double t = 100;
        while (st.tracks.size() == 2 && t < 110) {
            t += 0.1;
            live::traffic_frame(st, link, flying_at(t));
            if (st.tracks.size() == 2) {
                EXPECT_GE(length(st.tracks[0].shown) - R, 0);
            }
        }
        ASSERT_EQ(st.tracks.size(), 1u);
        EXPECT_EQ(st.tracks[0].hex, "flier");
        EXPECT_LT(t, 104);  // 60 m take about 3.5 s
    }
    // High ground under it: removed as soon as it is within 2 m of it, not before.
    {
        LiveTrafficState st;
        LiveTrafficLink link;
        answer(link, {contact("hill", 10, 10, 1000, 0, 0)}, at(100));
        live::traffic_frame(st, link, flying_at(100));
        live::bring_down(st, 0, at(100));
        auto in = flying_at(100.1);
        in.ground_height = [](double lat, double lon) -> std::optional<double> {
            EXPECT_NEAR(lat, 10, 0.01);
            EXPECT_NEAR(lon, 10, 0.01);
            return 990.0;
        };
        live::traffic_frame(st, link, in);
        ASSERT_EQ(st.tracks.size(), 1u);  // fallen a few cm
        in.ground_height = [](double, double) -> std::optional<double> { return 999.0; };
        in.now = at(100.2);
        live::traffic_frame(st, link, in);
        EXPECT_TRUE(st.tracks.empty());
    }
}

TEST(WeatherLiveTraffic, WhatATrackContributesToTheDrawing) {
    LiveTrack t;
    t.shown = Vec3{R + 3000, 0, 0};
    t.heading = normalize(Vec3{0.5, 1, 0});  // climbing east
    auto pose = live::track_pose(t, Vec3{R, 0, 0});
    ASSERT_TRUE(pose);
    EXPECT_NEAR(pose->forward.y, 1, 1e-12);
    EXPECT_NEAR(pose->offset.x, 3000, 1e-9);
    EXPECT_FALSE(live::track_pose(t, Vec3{R, 60001, 0}));
    t.heading = Vec3{1, 0, 0};  // straight up: no forward direction
    EXPECT_FALSE(live::track_pose(t, Vec3{R, 0, 0}));

    EXPECT_EQ(live::instance_kinds(2), (std::array<std::uint16_t, 3>{32, 33, 34}));
    struct Gear {
        double ft, fpm;
        bool out;
    };
    for (Gear g : {Gear{2499, 0, true}, Gear{2500, 0, false}, Gear{4999, -301, true}, Gear{4999, -300, false},
                   Gear{5000, -2000, false}}) {
        t.altitude_ft = g.ft;
        t.vertical_fpm = g.fpm;
        EXPECT_EQ(live::gear_shown(t), g.out) << g.ft << " " << g.fpm;
    }

    auto lights = live::track_lights(4);
    EXPECT_EQ(lights[3].blink, (std::array<std::uint8_t, 4>{12, 212, 25, 1}));
    EXPECT_EQ(lights[4].blink, (std::array<std::uint8_t, 4>{11, 16, 7, 1}));
    EXPECT_EQ(lights[5].place, live::LightPlace::right_wing_tip);
    EXPECT_EQ(lights[0].rgb, (std::array<std::uint8_t, 3>{255, 28, 20}));
    EXPECT_EQ(live::track_lights(5)[3].blink[1], 10);  // 265 mod 255
}
