// Live weather fetching: addresses, the refresh rule, METAR with the forecast as fallback,
// publishing into the shared record, the thread over a loopback service, and the frame's
// exchange with it.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "fake_service.h"
#include "main/app.h"
#include "main/frame/flight.h"
#include "main/frame/weather_frame.h"
#include "main/screens/weather_pickers.h"
#include "net/http.h"
#include "test_env.h"
#include "weather/livewx_fetch.h"

using namespace vz;
using namespace std::chrono_literals;
using livewx::LiveWeather;

namespace {

// Seen from 40, 28, NEAR is about 1.4 km away and FAR about 54 km. FAR comes first, so taking the
// first entry instead of the nearest would be noticed.
const std::string metar_answer = R"([
  {"icaoId": "FAR", "lat": 40.30, "lon": 28.50, "wspd": 3, "wdir": 90, "rawOb": "FAR 090003KT"},
  {"icaoId": "NEAR", "lat": 40.01, "lon": 28.01, "wspd": 12, "wdir": 270, "altim": 1002, "rawOb": "NEAR 27012KT Q1002"}
])";
const std::string forecast_answer =
    R"({"current": {"wind_speed_10m": 6.5, "wind_direction_10m": 180, "pressure_msl": 1020, "cloud_cover_low": 40}})";

// Answers by the address's path: the METAR service and the forecast service.
livewx::Fetch fake(std::string metar, std::string forecast, std::vector<std::string>* asked = nullptr) {
    // The bodies are copied into the callable, but asked is kept as a pointer, so the vector has
    // to outlive the returned fetch.
    return [=](const std::string& url) -> std::expected<std::string, std::string> {
        if (asked) asked->push_back(url);
        const std::string& body = url.find("/api/data/metar") != std::string::npos ? metar : forecast;
        // A body that starts with "error:" stands for a failed request. The six characters are cut
        // off and the rest becomes the error text, so "error:HTTP 503" fails with "HTTP 503".
        if (body.rfind("error:", 0) == 0) return std::unexpected(body.substr(6));
        return body;
    };
}

}  // namespace

TEST(WeatherLive, AddressesOfBothServices) {
    livewx::Services s{"https://metar.test", "https://forecast.test"};
    // Near the pole the box widens only up to 1/0.2 of its height.
    EXPECT_EQ(livewx::metar_url(s, 85, 10), "https://metar.test/api/data/metar?bbox=84.459,7.297,85.541,12.703&format=json");
    // On the equator the box is square, 0.541 degrees each way. At 85 degrees the cosine is only
    // 0.087, so the divisor stops at 0.2 and the half width is about 2.703, giving 7.297 to 12.703
    // around 10.
    EXPECT_EQ(livewx::metar_url(s, 0, 0), "https://metar.test/api/data/metar?bbox=-0.541,-0.541,0.541,0.541&format=json");
    // Coordinates are written with three decimals. The address asks for wind in m/s, whereas METAR
    // wind arrives in knots and has to be converted.
    EXPECT_EQ(livewx::forecast_url(s, 40.5, -3.25),
              "https://forecast.test/v1/forecast?latitude=40.500&longitude=-3.250&current=temperature_2m,dew_point_2m,"
              "cloud_cover_low,cloud_cover_mid,wind_speed_10m,wind_direction_10m,wind_gusts_10m,visibility,weather_code,"
              "rain,showers,pressure_msl&wind_speed_unit=ms");
}

TEST(WeatherLive, AnswersThatAreNotJsonSayWhere) {
    // The second line is two spaces, the 2, a space and then the x, which puts the offending
    // character in column 5.
    auto r = livewx::get_text(fake("[1,\n  2 x]", ""), "http://x/api/data/metar");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find(" at line 2 column 5"), std::string::npos) << r.error();
    // A failed fetch has no body to parse, so its own text comes back unchanged, without a
    // position.
    auto down = livewx::get_text(fake("error:offline", ""), "http://x/api/data/metar");
    ASSERT_FALSE(down);
    EXPECT_EQ(down.error(), "offline");
}

TEST(WeatherLive, RefreshEveryTenMinutesOrAfterThirtyKilometres) {
    // The start lies well after the clock's epoch, so the case that goes back 5000 s still gives a
    // positive time.
    auto t0 = livewx::SteadyTime{} + 100000s;
    livewx::Attempts a;
    // An empty last_time means that no attempt was made yet, which is due whatever the position.
    EXPECT_TRUE(livewx::due(a, {40, 28}, t0));  // never tried
    a.last_time = t0;
    a.last_position = {40, 28};
    struct Case {
        const char* what;
        std::pair<double, double> at;
        std::chrono::seconds later;
        bool due;
    };
    // 0.27 degrees of latitude is about 30.0 km.
    const Case cases[] = {
        {"same place soon", {40, 28}, 10s, false},
        {"31 km away", {40 + 31 / 111.195, 28}, 10s, true},
        {"29 km away", {40 + 29 / 111.195, 28}, 10s, false},
        {"600 s", {40, 28}, 600s, false},
        {"601 s", {40, 28}, 601s, true},
        {"clock went back", {40, 28}, -5000s, false},
    };
    // The limits are exclusive: 600 s is not due and 601 s is. A negative elapsed time counts as
    // not due, so a clock that steps back does not trigger a fetch.
    for (const Case& c : cases) EXPECT_EQ(livewx::due(a, c.at, t0 + c.later), c.due) << c.what;
}

TEST(WeatherLive, NearestMetarOrTheForecast) {
    livewx::Services s;
    std::vector<std::string> asked;
    auto r = livewx::fetch_report(fake(metar_answer, forecast_answer, &asked), s, 40, 28);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->source, "NEAR");
    EXPECT_NEAR(r->wind_speed_ms, 12 * 0.514444, 0.01);
    // One address asked means that the forecast service is left alone when a METAR in range was
    // found.
    EXPECT_EQ(asked.size(), 1u);

    // An empty error means that the fallback has to succeed and name Open-Meteo as its source;
    // otherwise the text has to match exactly.
    struct Case {
        const char* what;
        std::string metar, forecast;
        std::optional<std::string> error;
    };
    // The station at latitude 41 is about 111 km away, so it is passed over even though the
    // service returned it. An empty list, a station out of range and a failed request all lead to
    // the forecast.
    const Case cases[] = {
        {"no station", "[]", forecast_answer, std::nullopt},
        {"stations too far", R"([{"icaoId":"X","lat":41.0,"lon":28.0}])", forecast_answer, std::nullopt},
        {"service down", "error:HTTP 503", forecast_answer, std::nullopt},
        {"forecast without wind", "[]", R"({"current": {"pressure_msl": 1020}})", "unreadable Open-Meteo answer"},
        {"both down", "error:offline", "error:offline", "offline"},
    };
    for (const Case& c : cases) {
        auto f = livewx::fetch_report(fake(c.metar, c.forecast), s, 40, 28);
        if (c.error) {
            ASSERT_FALSE(f) << c.what;
            EXPECT_EQ(f.error(), *c.error) << c.what;
        } else {
            ASSERT_TRUE(f) << c.what << ": " << f.error();
            EXPECT_EQ(f->source, "Open-Meteo") << c.what;
        }
    }
}

TEST(WeatherLive, FailureKeepsTheLastReportAndRetriesAMinuteLater) {
    livewx::LiveWeatherLink link;
    livewx::Attempts a;
    // The position is set by hand and stays the same below, so only the time rule decides whether
    // the next attempt is due.
    a.last_position = {40, 28};
    auto t0 = livewx::SteadyTime{} + 100000s;
    LiveWeather good;
    good.source = "NEAR";
    livewx::publish(link, a, good, t0);
    EXPECT_EQ(link.weather_time, t0);
    EXPECT_TRUE(link.error.empty());

    // The failure replaces the error text only. The report and its time stay those of the last
    // success, so the age of the data remains visible.
    livewx::publish(link, a, std::unexpected(std::string("HTTP 503")), t0 + 600s);
    ASSERT_TRUE(link.weather);
    EXPECT_EQ(link.weather->source, "NEAR");
    EXPECT_EQ(link.weather_time, t0);
    EXPECT_EQ(link.error, "HTTP 503");
    // The failure came at 600 s, and the next attempt is due after 660 s. A success at that moment
    // would have held it back until after 1200 s.
    EXPECT_FALSE(livewx::due(a, {40, 28}, t0 + 659s));
    EXPECT_TRUE(livewx::due(a, {40, 28}, t0 + 661s));

    // A success clears the error, so an old failure is not shown beside a fresh report.
    livewx::publish(link, a, good, t0 + 700s);
    EXPECT_TRUE(link.error.empty());
}

TEST(WeatherLive, ThreadFetchesFromTheServicesOnceAPositionIsAsked) {
    test::TempHome home;
    test::FakeService service;
    // Only the METAR path gets an answer here, since the station list already holds one in range.
    service.script("metar", "GET", "/api/data/metar", {{200, metar_answer, "application/json"}});
    auto client = net::new_client(home.root() / "cache", false);
    // Adapts the HTTP client to the fetch signature: the body on success, and only the message of
    // the error on failure.
    livewx::Fetch fetch = [client](const std::string& url) -> std::expected<std::string, std::string> {
        auto body = net::get(*client, url);
        if (!body) return std::unexpected(body.error().message);
        return *body;
    };
    auto link = std::make_shared<livewx::LiveWeatherLink>();
    livewx::Services s{service.base_url("metar"), service.base_url("forecast")};
    // Declared after everything it captures by reference, so it is destroyed first. Its destructor
    // requests the stop and joins, which also covers an early return from a failed assertion.
    std::jthread worker([&](std::stop_token stop) { livewx::weather_worker(stop, link, fetch, s); });
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(service.count("metar"), 0u);  // nothing asked yet
    {
        // The worker reads the request under the same mutex. The inner scope releases the lock
        // before the polling starts, or the worker could not publish.
        std::lock_guard lock(link->mutex);
        link->request = std::pair{40.0, 28.0};
    }
    bool got = false;
    // Waits up to 300 times 10 ms, about 3 s, and leaves as soon as a report is there. The lock is
    // taken after the sleep, so the worker has time to publish in between.
    for (int i = 0; i < 300 && !got; ++i) {
        std::this_thread::sleep_for(10ms);
        std::lock_guard lock(link->mutex);
        got = link->weather.has_value();
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(link->weather->source, "NEAR");
    auto asked = service.requests("metar");
    // After the success neither the ten minutes nor the 30 km have passed, so the worker asks no
    // second time.
    ASSERT_EQ(asked.size(), 1u);
    // At 40 degrees the half width is 0.541 divided by the cosine 0.766, about 0.706, which gives
    // 27.294 to 28.706.
    EXPECT_EQ(asked[0].query, "bbox=39.459,27.294,40.541,28.706&format=json");
    worker.request_stop();
}

namespace {
// A flight at 40° N 28° E with live weather on.
void fly_with_live_weather(main::AppState& s) {
    main::StartConfig c;
    c.lat = 40;
    c.lon = 28;
    main::start_aircraft(s, c);
    s.flying = true;
    s.weather.live_weather = true;
}
}  // namespace

TEST(WeatherLive, FrameTakesEachReportOnceAndShowsTheFailure) {
    main::AppState s;
    fly_with_live_weather(s);
    {
        std::lock_guard lock(s.live_link->mutex);
        s.live_link->error = "offline";
    }
    main::live_weather_frame(s);
    {
        std::lock_guard lock(s.live_link->mutex);
        ASSERT_TRUE(s.live_link->request);
        EXPECT_NEAR(s.live_link->request->first, 40, 1e-9);
        EXPECT_NEAR(s.live_link->request->second, 28, 1e-9);
    }
    // The raw error text is not shown as it is; it is turned into a message that names the command
    // line switch.
    EXPECT_EQ(s.weather.live_status, main::live_weather_trouble("offline", false));
    EXPECT_NE(s.weather.live_status.find("--offline"), std::string::npos) << s.weather.live_status;
    EXPECT_FALSE(s.live_weather_thread.joinable());  // no client here, no thread

    LiveWeather r;
    r.source = "LTBA";
    r.raw_report = "LTBA 12005KT";
    {
        std::lock_guard lock(s.live_link->mutex);
        s.live_link->weather = r;
        // The time stamp is what marks a report as new to the frame; its value only has to differ
        // from the one taken last.
        s.live_link->weather_time = livewx::SteadyTime{} + 5s;
    }
    main::live_weather_frame(s);
    ASSERT_TRUE(s.weather.live_report);
    EXPECT_EQ(s.weather.live_source, "LTBA");
    // The link still holds the error "offline", yet the status now shows the report, so a report
    // just taken wins over an older failure.
    EXPECT_EQ(s.weather.live_status, "LTBA 12005KT");
    // The same report is not taken again.
    s.weather.live_report.reset();
    main::live_weather_frame(s);
    EXPECT_FALSE(s.weather.live_report);
    // With the switch off the record is left alone.
    s.weather.live_weather = false;
    {
        std::lock_guard lock(s.live_link->mutex);
        // Cleared so that any request written by the next frame would show up in the final check.
        s.live_link->request.reset();
    }
    main::live_weather_frame(s);
    std::lock_guard lock(s.live_link->mutex);
    EXPECT_FALSE(s.live_link->request);
}

TEST(WeatherLive, OnTheStartScreenTheWeatherIsAskedWhereTheNextFlightStarts) {
    main::AppState s;
    // The flying flag stays unset, which is what makes the frame look at the menu instead of the
    // aircraft.
    s.weather.live_weather = true;
    main::live_weather_frame(s);
    {
        std::lock_guard lock(s.live_link->mutex);
        EXPECT_FALSE(s.live_link->request);  // nothing chosen yet
    }
    s.menu.start_point = std::pair{45.5, 7.25};
    main::live_weather_frame(s);
    std::lock_guard lock(s.live_link->mutex);
    ASSERT_TRUE(s.live_link->request);
    // The chosen point is handed on unchanged, so exact equality holds here, unlike for a position
    // taken from the aircraft.
    EXPECT_EQ(*s.live_link->request, (std::pair{45.5, 7.25}));
}

// The two workers run for the whole program; one that ended all the same (it threw) is
// started again, though not sooner than a minute after its last start.
TEST(WeatherLive, AWorkerThatEndedIsStartedAgain) {
    test::TempHome home;
    main::AppState s;
    fly_with_live_weather(s);
    // With a client present the frame starts both workers, the report's and the radar's.
    s.http = net::new_client(home.root() / "cache", true);
    s.wall_clock = 1000;
    main::live_weather_frame(s);
    ASSERT_TRUE(s.live_weather_thread.joinable());
    ASSERT_TRUE(s.radar_thread.joinable());
    // Both end, as a worker whose body threw does.
    for (std::jthread* t : {&s.live_weather_thread, &s.radar_thread}) {
        t->request_stop();
        t->join();
        *t = std::jthread([] {});
    }
    *s.live_weather_ended = true;
    *s.radar_ended = true;
    // Only 30 s after the start at 1000, so the frame must leave the flag and the start time as
    // they are.
    s.wall_clock = 1030;
    main::live_weather_frame(s);
    EXPECT_TRUE(s.live_weather_ended->load());  // within the minute: not yet
    EXPECT_EQ(s.live_weather_started, 1000);
    s.wall_clock = 1061;
    main::live_weather_frame(s);
    // Starting again clears the flag. At 1061 the last start is 61 s back, just beyond the minute.
    EXPECT_FALSE(s.live_weather_ended->load());
    EXPECT_FALSE(s.radar_ended->load());
    EXPECT_EQ(s.live_weather_started, 1061);
    EXPECT_EQ(s.radar_started, 1061);
    EXPECT_TRUE(s.live_weather_thread.joinable());
    // A worker that runs is left alone.
    s.wall_clock = 5000;
    // Long past the minute, but the flag is clear, so the elapsed time alone does not start
    // another worker.
    main::live_weather_frame(s);
    EXPECT_EQ(s.live_weather_started, 1061);
}

namespace {

// A flight with calm, known weather to which radar scans can be handed directly, without link or
// worker. Each test changes the one thing it is about.
struct RadarFrame {
    main::AppState s;
    RadarFrame() {
        fly_with_live_weather(s);
        s.weather.wind_from = 0;  // across the wind: east-west
        s.weather.wind_speed = 0;
        s.weather.drift = {};
        // Must not be zero, because a frame without elapsed time resets the tracker.
        s.frame_dt = 1.0 / 60;
    }
    static radar::RadarEcho cell(double lat, double lon, double radius = 4, double maturity = 0.5) {
        radar::RadarEcho e;
        e.lat = lat;
        e.lon = lon;
        e.radius = radius;
        e.maturity = maturity;
        e.peak_dbz = 50;
        return e;
    }
    // Covers the aircraft and the whole area by default, so a test that needs a gap has to take
    // the coverage away. The default time equals that of take, which makes the scan's age zero.
    static std::shared_ptr<radar::RadarScan> scan(std::vector<radar::RadarEcho> echoes, std::int64_t time = 1000) {
        auto sc = std::make_shared<radar::RadarScan>();
        sc->echoes = std::move(echoes);
        sc->frame_time = static_cast<std::uint64_t>(time);
        sc->centre_covered = true;
        sc->coverage.columns = sc->coverage.rows = 2;
        // One fraction for each of the 2 by 2 grid points.
        sc->coverage.fractions = {1, 1, 1, 1};
        return sc;
    }
    // The age of the scan is now minus its frame time, and at is the aircraft position that the
    // tracker compares with the previous one.
    void take(std::shared_ptr<radar::RadarScan> sc, std::pair<double, double> at = {40, 28}, std::int64_t now = 1000) {
        main::take_radar_result(s, std::move(sc), false, at, now);
    }
};

double km_between(const weather::Vec3& a, const weather::Vec3& b) { return plane::length(a - b); }

}  // namespace

TEST(WeatherLiveRadar, EchoesAreCarriedDownwindForTheirAgeUpToFortyFiveMinutes) {
    RadarFrame f;
    f.s.weather.wind_from = 270;  // from the west
    f.s.weather.wind_speed = 10;
    auto still = main::point_behind(f.s.weather, 0, 40, 28);
    auto moved = main::point_behind(f.s.weather, 600, 40, 28);
    // Covering 19.2 km in 600 s takes 32 m/s, so echoes are carried faster than the 10 m/s in
    // wind_speed.
    EXPECT_NEAR(km_between(still, moved), 19.2, 0.05);
    EXPECT_GT(moved.y - still.y, 0);  // toward the east at longitude 28
    // A picture 50 minutes old counts as 45 minutes old.
    f.take(RadarFrame::scan({RadarFrame::cell(40, 28)}, 1000), {40, 28}, 1000 + 3000);
    ASSERT_EQ(f.s.weather.tracked.size(), 1u);
    // The scan is 3000 s old, but the age is held at 45 times 60, or 2700 s, so the echo is not
    // carried further on an old picture.
    EXPECT_NEAR(km_between(f.s.weather.tracked[0].target_centre, main::point_behind(f.s.weather, 2700, 40, 28)), 0, 1e-9);
}

TEST(WeatherLiveRadar, SquallLinesAcrossTheWindStayWholeOthersSplit) {
    struct Case {
        double bearing;
        std::size_t observations;
        double length;
    };
    // The across-wind axis is 90 degrees with the wind from the north.
    for (Case c : {Case{120, 1, 100 * std::cos(30 * 0.017453292519943295)}, Case{130, 3, 0}, Case{140, 3, 0},
                   Case{60, 1, 100 * std::cos(30 * 0.017453292519943295)}}) {
        RadarFrame f;
        radar::RadarEcho line = RadarFrame::cell(40, 28, 6, 0.9);
        line.length = 100;
        line.bearing = c.bearing;
        // When the line is split, these three are tracked in its place, each with a length of
        // zero.
        line.members = {RadarFrame::cell(40, 27.5), RadarFrame::cell(40, 28), RadarFrame::cell(40, 28.5)};
        f.take(RadarFrame::scan({line}));
        ASSERT_EQ(f.s.weather.tracked.size(), c.observations) << c.bearing;
        EXPECT_NEAR(f.s.weather.tracked[0].target_length, c.length, 1e-6) << c.bearing;
    }
}

TEST(WeatherLiveRadar, TrackerResetsAfterALongJumpAndOnTheStartScreen) {
    // A jump of 200 km resets the tracker and one of 100 km does not. A frame time of zero and the
    // start screen each reset it without any movement.
    for (auto [jump_deg, dt, kept, flying] :
         {std::tuple{200 / 111.195, 1.0 / 60, false, true}, std::tuple{100 / 111.195, 1.0 / 60, true, true},
          std::tuple{0.0, 0.0, false, true}, std::tuple{0.0, 1.0 / 60, false, false}}) {
        RadarFrame f;
        f.s.frame_dt = dt;
        f.s.flying = flying;
        f.take(RadarFrame::scan({RadarFrame::cell(40, 28)}), {40, 28});
        // The second cell is about 140 km from the first, too far to be taken for the same one, so
        // a kept tracker ends with two entries.
        f.take(RadarFrame::scan({RadarFrame::cell(41, 29)}), {40 + jump_deg, 28});
        // Kept: the first cell is still tracked (fading) beside the new one.
        EXPECT_EQ(f.s.weather.tracked.size(), kept ? 2u : 1u) << jump_deg << " " << dt << " " << flying;
    }
}

TEST(WeatherLiveRadar, DeckTargetNeedsCoverageAndALostResultClearsEverything) {
    RadarFrame f;
    auto sc = RadarFrame::scan({RadarFrame::cell(40, 28)});
    sc->rain_area = radar::RainArea{40.2, 28.1, 0.5f, 0.6f};
    f.take(sc);
    EXPECT_TRUE(f.s.weather.deck_target);
    EXPECT_TRUE(f.s.weather.radar_field);
    auto uncovered = RadarFrame::scan({});
    // The same rain area as before, so only the lack of coverage can explain why the target goes
    // away.
    uncovered->rain_area = radar::RainArea{40.2, 28.1, 0.5f, 0.6f};
    uncovered->centre_covered = false;
    f.take(uncovered);
    EXPECT_FALSE(f.s.weather.deck_target);

    // Through the frame: a result is taken once, and its loss is handed on.
    RadarFrame g;
    {
        std::lock_guard lock(g.s.live_link->mutex);
        g.s.live_link->radar_time = livewx::SteadyTime{} + 7s;
        g.s.live_link->radar_result = RadarFrame::scan({RadarFrame::cell(40, 28)}, 0);
    }
    main::live_weather_frame(g.s);
    EXPECT_TRUE(g.s.radar_applied);
    EXPECT_TRUE(g.s.weather.radar_field);
    g.s.weather.radar_field.reset();
    main::live_weather_frame(g.s);
    EXPECT_FALSE(g.s.weather.radar_field);  // not taken twice
    {
        std::lock_guard lock(g.s.live_link->mutex);
        // This is how the link reports a lost radar: both the time and the result are empty.
        g.s.live_link->radar_time.reset();
        g.s.live_link->radar_result.reset();
    }
    // Put back by hand, so the next check proves that the loss clears the field and not that it
    // was empty already.
    g.s.weather.radar_field = radar::RadarCoverage{};
    main::live_weather_frame(g.s);
    EXPECT_FALSE(g.s.radar_applied);
    EXPECT_FALSE(g.s.weather.radar_field);
    EXPECT_FALSE(g.s.weather.deck_target);
    ASSERT_EQ(g.s.weather.tracked.size(), 1u);  // not reset: the cell fades out
    // The lost cell counts as unseen from now on, which is what lets it fade.
    EXPECT_FALSE(g.s.weather.tracked[0].seen);
}

// Under live weather the rain deck sits where the radar shows rain over the aircraft, with its
// intensity, whatever the report says; where the radar does not reach, the report decides.
TEST(WeatherLiveRadar, TheRadarDrivesTheRainWhereItCoversTheAircraft) {
    // The third value of the rain area, 0.6, is the intensity expected when the radar decides. The
    // dry radar case has to override a report of 0.5 and end at zero.
    struct Case {
        const char* what;
        bool covered, rain_area;
        float report_rain, want_rain;
    } cases[] = {
        {"rain on the radar", true, true, 0, 0.6f},
        {"a dry radar", true, false, 0.5f, 0},
        {"no radar here", false, true, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        RadarFrame f;
        main::AppState& s = f.s;
        LiveWeather report;
        report.rain = c.report_rain;
        auto sc = RadarFrame::scan({});
        sc->centre_covered = c.covered;
        if (c.rain_area) sc->rain_area = radar::RainArea{40, 28, 0.6f, 0.8f};
        {
            std::lock_guard lock(s.live_link->mutex);
            s.live_link->weather = report;
            s.live_link->weather_time = livewx::SteadyTime{} + 1s;
            s.live_link->radar_time = livewx::SteadyTime{} + 2s;
            s.live_link->radar_result = sc;
        }
        s.sim_dt = 0.5;
        // 400 steps of 0.5 s give the eased rain 200 s to settle within 1e-3. Taking the results
        // comes first in each pass, so the weather step works on the current targets.
        for (int i = 0; i < 400; ++i) {
            main::live_weather_frame(s);
            main::weather_frame(s);
        }
        const weather::Weather& w = s.weather;
        EXPECT_NEAR(w.rain, c.want_rain, 1e-3) << c.what;
        EXPECT_EQ(w.deck_target.has_value(), c.covered && c.rain_area) << c.what;
        if (c.want_rain > 0) {
            // A deck is expected for the report's rain too, in the case where the radar does not
            // reach and there is no target.
            ASSERT_TRUE(w.rain_deck) << c.what;
            // Below the deck's base at its middle the aircraft flies in its rain.
            EXPECT_NEAR(w.rain_here, c.want_rain, 1e-3) << c.what;
        }
        if (w.deck_target) {
            // After the 200 s the deck has to lie on the target itself, not merely on its way
            // there.
            ASSERT_TRUE(w.rain_deck) << c.what;
            EXPECT_NEAR(km_between(*w.rain_deck, *w.deck_target), 0, 1e-6) << c.what;
        }
    }
}

// A report and a radar result count in the frame that takes them over.
TEST(WeatherLiveRadar, NewResultsCountInTheFrameThatTakesThemOver) {
    test::TempHome home;  // the frame's autosave writes the settings
    RadarFrame f;
    main::AppState& s = f.s;
    LiveWeather report;
    report.wind_speed_ms = 12;
    auto sc = RadarFrame::scan({});
    sc->rain_area = radar::RainArea{40, 28, 0.6f, 0.8f};
    {
        std::lock_guard lock(s.live_link->mutex);
        s.live_link->weather = report;
        s.live_link->weather_time = livewx::SteadyTime{} + 1s;
        s.live_link->radar_time = livewx::SteadyTime{} + 2s;
        s.live_link->radar_result = sc;
    }
    // A single whole frame, so the checks below fail if the weather step inside it runs before the
    // new results are taken.
    main::run_frame(s);
    EXPECT_DOUBLE_EQ(s.weather.wind_speed, 12);  // the first frame after the switch-on eases at once
    // The target is set at once, while the rain itself eases toward it over later frames.
    EXPECT_EQ(s.weather.rain_target, 0.6f);
    EXPECT_TRUE(s.weather.deck_target);
}

// Answers found by fuzzing: each is refused with its reader's text, the thread goes on and the
// last good report stays.
TEST(WeatherLive, BrokenAnswersFailTheAttemptNotTheThread) {
    // The brackets are balanced, so the depth is the only reason to refuse this station.
    std::string deep_station = R"([{"icaoId":"X","lat":40,"lon":28,"x":)" + std::string(60000, '[') +
                               std::string(60000, ']') + "}]";
    struct Case {
        const char* what;
        std::string metar, forecast;
        std::string error_part;
    };
    // A failed METAR request falls back to the forecast, so both answers have to be broken for the
    // attempt to fail.
    const Case cases[] = {
        {"number beyond the double range", R"([{"icaoId":"X","lat":40,"lon":28,"wspd":1e400}])",
         R"({"current": {"wind_speed_10m": 1e400}})", "number overflow"},
        {"a station nested 60,000 deep", deep_station, R"({"current":)" + std::string(60000, '[') + "}", "nested deeper"},
    };
    for (const Case& c : cases) {
        auto r = livewx::fetch_report(fake(c.metar, c.forecast), livewx::Services{}, 40, 28);
        ASSERT_FALSE(r) << c.what;
        EXPECT_NE(r.error().find(c.error_part), std::string::npos) << c.what << ": " << r.error();
    }
    // A reader that throws costs the attempt only.
    livewx::Fetch throws = [](const std::string&) -> std::expected<std::string, std::string> {
        throw std::runtime_error("reader broke");
    };
    auto thrown = livewx::fetch_report(throws, livewx::Services{}, 40, 28);
    ASSERT_FALSE(thrown);
    EXPECT_EQ(thrown.error(), "reader broke");

    // The thread keeps its last good report through a broken answer and takes the next good one.
    auto link = std::make_shared<livewx::LiveWeatherLink>();
    std::atomic<int> round{0};
    livewx::Fetch changing = [&](const std::string& url) -> std::expected<std::string, std::string> {
        bool metar = url.find("/api/data/metar") != std::string::npos;
        int n = metar ? round++ : round.load();
        if (n == 1) return metar ? std::string(R"([{"icaoId":"X","lat":40,"lon":28,"wspd":1e400}])")
                                 : std::string("[") + std::string(60000, '[');
        return metar_answer;
    };
    {
        std::lock_guard lock(link->mutex);
        link->request = std::pair{40.0, 28.0};
    }
    livewx::Attempts a;
    // Round 0 stores a good report, round 1 fails and leaves it in place with an error beside it,
    // and round 2 succeeds and clears the error.
    for (int i = 0; i < 3; ++i) {
        a.last_time.reset();  // due at once
        auto outcome = livewx::fetch_report(changing, livewx::Services{}, 40, 28);
        livewx::publish(*link, a, std::move(outcome), livewx::SteadyTime{} + std::chrono::seconds(i));
        std::lock_guard lock(link->mutex);
        ASSERT_TRUE(link->weather);
        EXPECT_EQ(link->weather->source, "NEAR");
        EXPECT_EQ(link->error.empty(), i != 1) << i;
    }
}

TEST(WeatherLive, PhysicalValuesAreHeldWithinRange) {
    auto metar = [](std::string members) {
        return livewx::decode_metar(nlohmann::json::parse(R"({"icaoId":"X",)" + members + "}"));
    };
    struct Case {
        const char* members;
        double wind, from;
    };
    // Speeds are limited to between zero and the maximum, while directions wrap around: -90
    // becomes 270 and 450 becomes 90. Knots are divided by 1.94384, so 20 becomes about 10.29 m/s.
    for (const Case& c : {Case{R"("wspd": 1e100, "wdir": 1e300)", livewx::max_wind_speed_ms, std::fmod(1e300, 360.0)},
                          Case{R"("wspd": -40, "wdir": -90)", 0, 270}, Case{R"("wspd": 20, "wdir": 450)", 20 / 1.94384, 90}}) {
        auto w = metar(c.members);
        ASSERT_TRUE(w);
        EXPECT_DOUBLE_EQ(w->wind_speed_ms, c.wind) << c.members;
        EXPECT_DOUBLE_EQ(*w->wind_from_deg, c.from) << c.members;
    }
    // Both the station height and the cloud base are absurd here, and the result still has to be
    // the upper limit of 4000 m. The gust has no wind speed beside it and ends at the factor's
    // limit of 1.
    auto clouds = metar(R"("elev": 1e300, "clouds": [{"cover": "BKN", "base": 1e300}], "wgst": 1e300)");
    ASSERT_TRUE(clouds);
    EXPECT_FLOAT_EQ(*clouds->cloud_base_m, 4000.0f);
    EXPECT_DOUBLE_EQ(clouds->gust_factor, 1.0);

    // The two temperatures are 2e308 apart, which overflows a double to infinity, and the cloud
    // base still has to come out at its limit. Cover arrives in percent and is held between 0 and
    // 1.
    auto f = livewx::decode_forecast(nlohmann::json::parse(
        R"({"elevation": -1e300, "current": {"wind_speed_10m": 1e300, "wind_gusts_10m": 1e300,
            "cloud_cover_low": 1e300, "cloud_cover_mid": -5, "temperature_2m": 1e308, "dew_point_2m": -1e308}})"));
    ASSERT_TRUE(f);
    EXPECT_DOUBLE_EQ(f->wind_speed_ms, livewx::max_wind_speed_ms);
    EXPECT_FLOAT_EQ(f->low_cover, 1.0f);
    EXPECT_FLOAT_EQ(f->mid_cover, 0.0f);
    EXPECT_FLOAT_EQ(*f->cloud_base_m, 4000.0f);
    // A NaN would fail both comparisons, so the pair also proves that the factor is a real number.
    EXPECT_GE(f->gust_factor, 0.0);
    EXPECT_LE(f->gust_factor, 1.0);
}
