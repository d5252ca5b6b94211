// The map-tiles service state: loading and saving "google_maps.json" with the key in the
// credential store, counting, sessions and refusals against a loopback fake service.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <thread>

#include <nlohmann/json.hpp>
#include <spdlog/sinks/ostream_sink.h>

#include "core/log.h"
#include "core/utf8.h"

#include "fake_service.h"
#include "main/frame/world_frame.h"
#include "main/shell/cmdline.h"
#include "scenery/maptiles.h"
#include "startup_files.h"
#include "test_env.h"

namespace {

using namespace vz;
using vz::test::FakeResponse;
using vz::test::FakeService;
namespace fs = std::filesystem;

struct SceneryMaptiles : ::testing::Test {
    vz::test::TempHome home;
    std::shared_ptr<net::MemoryCredentialStore> store = std::make_shared<net::MemoryCredentialStore>();
    std::uint64_t now = 1'800'000'000;
    std::string month = "2027-01";
    FakeService svc;
    fs::path path = home.roaming() / "google_maps.json";

    maptiles::Environment env() {
        maptiles::Environment e;
        e.credentials = store;
        e.base_url = svc.base_url("gm");
        e.now = [this] { return now; };
        e.current_month = [this] { return month; };
        return e;
    }
    std::shared_ptr<maptiles::MapTilesState> load(const std::string& text, std::optional<std::string> start = {}) {
        auto file = startup::parse_maptiles(text, month, std::nullopt);
        return maptiles::load_state(path, maptiles::file_fields(file), start, env());
    }
    nlohmann::json saved() { return nlohmann::json::parse(vz::test::read_file(path)); }
};

TEST_F(SceneryMaptiles, KeyComesFromStartThenStoreThenFile) {
    auto s = load(R"({"enabled": true})");
    EXPECT_EQ(maptiles::api_key(*s), "");
    EXPECT_FALSE(s->imagery_enabled);  // on only with a key

    auto f = load(R"({"enabled": true, "key": " FILEKEY ", "photoreal": true, "photoreal_detail": "Ultra"})", "   ");
    EXPECT_EQ(maptiles::api_key(*f), "FILEKEY");  // a blank start key hides nothing
    EXPECT_TRUE(f->imagery_enabled);
    EXPECT_TRUE(f->photoreal_enabled);
    EXPECT_EQ(f->photoreal_detail, 3);
    EXPECT_FALSE(fs::exists(path));  // loading never writes

    // The next save moves the key into the credential store and writes "key" empty.
    maptiles::save_state(*f);
    EXPECT_EQ(*store->load(std::string(maptiles::credential_target)), "FILEKEY");
    auto j = saved();
    EXPECT_EQ(j["key"], "");
    EXPECT_EQ(vz::test::read_file(path).find("FILEKEY"), std::string::npos);
    EXPECT_EQ(j["photoreal_detail"], "ultra");
    EXPECT_EQ(j["enabled"], true);
    EXPECT_FALSE(fs::exists(home.roaming() / "google_maps.json.tmp"));
    // Keys in alphabetical order, two-space indentation.
    EXPECT_EQ(vz::test::read_file(path).substr(0, 20), "{\n  \"enabled\": true,");

    auto again = load(vz::test::read_file(path));
    EXPECT_EQ(maptiles::api_key(*again), "FILEKEY");
    EXPECT_EQ(maptiles::api_key(*load(vz::test::read_file(path), "CMDKEY")), "CMDKEY");
}

// Options on the command line hold for that run only: "--google-key KEY --photoreal" and a
// detail level are in force at once, and every save keeps what the user had.
TEST_F(SceneryMaptiles, CommandLineValuesAreNeverSaved) {
    store = nullptr;  // no credential store: a saved key would land in google_maps.key
    auto s = load(R"({"photoreal": false, "photoreal_detail": "low"})", "CMDKEY");
    maptiles::apply_run_options(*s, std::nullopt, true, std::uint8_t{3});
    EXPECT_EQ(maptiles::api_key(*s), "CMDKEY");
    EXPECT_TRUE(s->photoreal_enabled);
    EXPECT_EQ(s->photoreal_detail, 3);
    maptiles::save_state(*s);
    EXPECT_EQ(saved()["photoreal"], false);
    EXPECT_EQ(saved()["photoreal_detail"], "low");
    EXPECT_FALSE(fs::exists(maptiles::key_file_path(path)));
    // The next run without the options finds the user's own values.
    auto next = load(vz::test::read_file(path));
    EXPECT_EQ(maptiles::api_key(*next), "");
    EXPECT_FALSE(next->photoreal_enabled);
    // What the user sets during the run is the user's, and is kept.
    maptiles::set_api_key(*s, "MINE");
    maptiles::set_photoreal_detail(*s, 2);
    maptiles::set_photoreal_enabled(*s, true);
    auto after = load(vz::test::read_file(path));
    EXPECT_EQ(maptiles::api_key(*after), "MINE");
    EXPECT_TRUE(after->photoreal_enabled);
    EXPECT_EQ(after->photoreal_detail, 2);
}

// The same through the program's start: a key on the command line was once taken for the
// user's own when the store held none, and every save put it away.
TEST_F(SceneryMaptiles, TheStartKeepsACommandLineKeyForTheRunOnly) {
    setenv("QUORL_NO_3D_CACHE", "1", 1);
    main::StartConfig config;
    config.google_key = "CMDKEY";
    for (bool store_works : {false, true}) {
        SCOPED_TRACE(store_works);
        store->set_unavailable(!store_works);
        auto s = main::start_map_tiles(config, home.local(), svc.base_url("gm"), store);
        EXPECT_EQ(maptiles::api_key(*s), "CMDKEY");
        maptiles::save_state(*s);
        EXPECT_FALSE(fs::exists(maptiles::key_file_path(path)));
        EXPECT_EQ(saved()["key"], "");
        store->set_unavailable(false);
        EXPECT_EQ(store->load(std::string(maptiles::credential_target)).value(), std::nullopt);
    }
    // A key of the user's own stays the one kept.
    ASSERT_TRUE(store->store(std::string(maptiles::credential_target), "MINE"));
    auto s = main::start_map_tiles(config, home.local(), svc.base_url("gm"), store);
    EXPECT_EQ(maptiles::api_key(*s), "CMDKEY");
    maptiles::save_state(*s);
    EXPECT_EQ(store->load(std::string(maptiles::credential_target)).value(), "MINE");
    unsetenv("QUORL_NO_3D_CACHE");
}

TEST_F(SceneryMaptiles, MonthRollsOverAndCountingSavesEvery51st) {
    auto s = load(R"({"month": "2026-12", "month_requests": 9, "total_requests": 40, "total_bytes": 7, "key": "K"})");
    EXPECT_EQ(s->usage.month, "2027-01");
    EXPECT_EQ(s->usage.month_requests, 0u);
    EXPECT_EQ(s->usage.total_requests, 40u);
    for (int i = 0; i < 50; ++i) maptiles::count_request(*s, 10, i % 2 == 0);
    EXPECT_FALSE(fs::exists(path));
    maptiles::count_request(*s, 10, true);
    ASSERT_TRUE(fs::exists(path));
    auto j = saved();
    EXPECT_EQ(j["total_requests"], 91);
    EXPECT_EQ(j["month_requests"], 51);
    EXPECT_EQ(j["total_bytes"], 517);
    EXPECT_EQ(s->usage.run_failures, 25u);
    EXPECT_EQ(j.size(), 11u);
    // A request counted in a new month starts the month's counters again.
    month = "2027-02";
    maptiles::count_request(*s, 5, true);
    EXPECT_EQ(s->usage.month_requests, 1u);
    EXPECT_EQ(s->usage.month, "2027-02");
}

TEST_F(SceneryMaptiles, SessionsAreReusedUntilAnHourBeforeExpiry) {
    int made = 0;
    svc.route("gm", [&](const vz::test::FakeRequest& r) {
        EXPECT_EQ(r.path, "/v1/createSession");
        EXPECT_EQ(r.query, "key=K1");
        EXPECT_EQ(r.header("Content-Type"), "application/json");
        EXPECT_EQ(nlohmann::json::parse(r.body),
                  nlohmann::json::parse(R"({"language":"en-US","mapType":"satellite","region":"US"})"));
        ++made;
        // expiry 61 minutes ahead the first time, 59 minutes the second
        std::uint64_t exp = now + (made == 1 ? 61 : 59) * 60;
        return FakeResponse{200, fmt::format(R"({{"session":"S{}","expiry":"{}"}})", made, exp)};
    });
    auto s = load(R"({"enabled": true, "key": "K1"})");
    EXPECT_EQ(*maptiles::session(*s), "S1");
    EXPECT_EQ(*maptiles::session(*s), "S1");  // 61 minutes left: reused
    EXPECT_EQ(made, 1);
    s->session.reset();
    EXPECT_EQ(*maptiles::session(*s), "S2");
    EXPECT_EQ(*maptiles::session(*s), "S3");  // 59 minutes left: replaced
    EXPECT_EQ(s->usage.run_requests, 3u);
}

TEST_F(SceneryMaptiles, ExpiryFormsAndBadReplies) {
    svc.script("gm", "POST", "/v1/createSession",
               {FakeResponse{200, R"({"session":"A","expiry":1900000000})"},
                FakeResponse{200, R"({"session":"B","expiry":"1900000000"})"}, FakeResponse{200, R"({"session":"C"})"},
                FakeResponse{200, R"({"expiry":"5"})"}, FakeResponse{200, "not json"}});
    auto s = load(R"({"enabled": true, "key": "K"})");
    std::vector<std::uint64_t> expiries;
    for (int i = 0; i < 3; ++i) {
        s->session.reset();
        ASSERT_TRUE(maptiles::session(*s));
        expiries.push_back(s->session->expiry);
    }
    EXPECT_EQ(expiries, (std::vector<std::uint64_t>{1900000000, 1900000000, now + 86400}));
    s->session.reset();
    EXPECT_EQ(maptiles::session(*s).error(), "no session in reply");
    EXPECT_FALSE(maptiles::session(*s));
}

TEST_F(SceneryMaptiles, RefusedSessionTurnsImageryOff) {
    svc.script("gm", "POST", "/v1/createSession",
               {FakeResponse{403, R"({"error":{"code":403,"message":"API key not valid."}})"}});
    auto s = load(R"({"enabled": true, "key": "BADKEY"})");
    auto gen = s->imagery_generation.load();
    auto r = maptiles::session(*s);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "HTTP 403: API key not valid.");
    EXPECT_FALSE(s->imagery_enabled);
    EXPECT_EQ(s->imagery_generation.load(), gen + 1);
    EXPECT_EQ(s->last_error, "HTTP 403: API key not valid.");
    EXPECT_EQ(saved()["enabled"], false);
    EXPECT_EQ(maptiles::session(*s).error(), "google imagery off");
    EXPECT_EQ(s->usage.run_failures, 1u);
}

TEST_F(SceneryMaptiles, ErrorTextAndSwitches) {
    auto s = load(R"({"key": "K"})");
    EXPECT_EQ(maptiles::error_text(*s, 404, "no tile"), "HTTP 404: no tile");
    EXPECT_EQ(s->last_error, "");  // a 404 leaves the last error alone
    EXPECT_EQ(maptiles::error_text(*s, 500, std::string(300, 'e') + "tail").size(), std::string("HTTP 500: ").size() + 200);
    EXPECT_EQ(maptiles::error_text(*s, 500, "  spaced  "), "HTTP 500: spaced");
    // Overlong forms and encoded surrogates are no UTF-8 either: the text shown is always valid.
    for (const char* bad : {"a\xC0\x80z", "a\xED\xA0\x80z", "a\xF8\x88\x80\x80\x80z"})
        EXPECT_TRUE(utf8::valid(maptiles::error_text(*s, 500, bad))) << bad;

    maptiles::set_imagery_enabled(*s, true);
    EXPECT_TRUE(s->imagery_enabled);
    EXPECT_EQ(s->imagery_generation, 1u);
    EXPECT_EQ(s->last_error, "");
    maptiles::set_photoreal_enabled(*s, true);
    // An empty key turns both switches off and saves; the same key again changes nothing.
    fs::remove(path);
    maptiles::set_api_key(*s, "  ");
    EXPECT_FALSE(s->imagery_enabled);
    EXPECT_FALSE(s->photoreal_enabled);
    EXPECT_EQ(s->imagery_generation, 2u);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(*store->load(std::string(maptiles::credential_target)), std::nullopt);
    fs::remove(path);
    maptiles::set_api_key(*s, "");
    EXPECT_FALSE(fs::exists(path));
    maptiles::set_imagery_enabled(*s, true);  // no key: stays off
    EXPECT_FALSE(s->imagery_enabled);
}

TEST_F(SceneryMaptiles, WithoutCredentialStoreTheKeyIsKeptForTheUserAlone) {
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    sink->set_pattern("%v");
    auto logger = log::get("verozeraz::maptiles");
    logger->sinks().push_back(sink);

    store->set_unavailable(true);
    auto s = load(R"({"enabled": true, "key": "FILEKEY"})");
    EXPECT_EQ(maptiles::api_key(*s), "FILEKEY");
    maptiles::save_state(*s);
    maptiles::save_state(*s);
    EXPECT_EQ(saved()["key"], "");
    EXPECT_EQ(vz::test::read_file(path).find("FILEKEY"), std::string::npos);
    fs::path key_file = home.roaming() / "google_maps.key";
    ASSERT_TRUE(fs::exists(key_file));
    EXPECT_EQ(fs::status(key_file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(vz::test::read_file(key_file), "FILEKEY\n");
    logger->sinks().pop_back();
    // Said once, with where the key is, never the key itself.
    std::string said = out.str();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("google_maps.key"), std::string::npos) << said;
    EXPECT_EQ(said.find("FILEKEY"), std::string::npos) << said;

    // The next start, the store still down: the key is back.
    auto next = load(vz::test::read_file(path));
    EXPECT_EQ(maptiles::api_key(*next), "FILEKEY");
    EXPECT_TRUE(next->imagery_enabled);

    // Once the store works the key moves into it and the file goes.
    store->set_unavailable(false);
    auto later = load(vz::test::read_file(path));
    maptiles::save_state(*later);
    EXPECT_EQ(*store->load(std::string(maptiles::credential_target)), "FILEKEY");
    EXPECT_FALSE(fs::exists(key_file));
    EXPECT_EQ(maptiles::api_key(*load(vz::test::read_file(path))), "FILEKEY");
}

// A credential store that answers only when the test lets it, and counts its calls.
struct SlowStore final : net::CredentialStore {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    std::atomic<int> calls{0};
    std::expected<std::optional<std::string>, std::string> load(const std::string&) override {
        return std::optional<std::string>();
    }
    std::expected<void, std::string> store(const std::string&, const std::string&) override {
        ++calls;
        std::unique_lock l(m);
        cv.wait(l, [&] { return open; });
        return {};
    }
    std::expected<void, std::string> erase(const std::string&) override { return {}; }
    void let_go() {
        {
            std::lock_guard l(m);
            open = true;
        }
        cv.notify_all();
    }
};

TEST_F(SceneryMaptiles, ASlowCredentialStoreHoldsUpNoSession) {
    svc.script("gm", "POST", "/v1/createSession", {FakeResponse{200, R"({"session":"S","expiry":"1900000000"})"}});
    auto slow = std::make_shared<SlowStore>();
    auto e = env();
    e.credentials = slow;
    auto file = startup::parse_maptiles(R"({"enabled": true, "key": "K"})", month, std::nullopt);
    auto s = maptiles::load_state(path, maptiles::file_fields(file), std::nullopt, e);
    s->saves_pending = 50;  // the session's own request is the 51st: it owes a save
    std::thread first([&] { EXPECT_EQ(*maptiles::session(*s), "S"); });
    while (slow->calls.load() == 0) std::this_thread::yield();
    // The first caller is inside the store; another one gets the session all the same.
    auto second = std::async(std::launch::async, [&] { return maptiles::session(*s); });
    bool answered = second.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    slow->let_go();
    first.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(*second.get(), "S");
    // Later saves with the same key leave the store alone.
    maptiles::save_state(*s);
    maptiles::save_state(*s);
    EXPECT_EQ(slow->calls.load(), 1);
}

TEST_F(SceneryMaptiles, NoPathNeverSaves) {
    auto s = maptiles::new_state(std::nullopt, "K", true, false, {}, env());
    maptiles::save_state(*s);
    maptiles::set_imagery_enabled(*s, false);
    EXPECT_TRUE(!fs::exists(home.roaming()) || fs::is_empty(home.roaming()));
    EXPECT_EQ(*store->load(std::string(maptiles::credential_target)), std::nullopt);
}

}  // namespace
