// The hub thread against a loopback HTTPS fake of the club's services: sign-in, the kept
// sign-in, token renewal, the lesson results and the session time in the store, results that
// wait while the hub is away, and the frame's side of the link.
#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "core/files.h"
#include "fake_service.h"
#include "hub.h"
#include "hub_fakes.h"
#include "main/app.h"
#include "net/credentials.h"
#include "net/http.h"
#include "test_env.h"

namespace {

using namespace vz;
using namespace std::chrono_literals;
using vz::test::Club;
using vz::test::docs;
using vz::test::FakeRequest;
using vz::test::FakeResponse;
using vz::test::FakeService;
using vz::test::json_answer;
using Worker = vz::test::HubWorker;

scores::ScoreRow row(unsigned lesson, double points) {
    scores::ScoreRow r;
    r.student = "Ada Yılmaz";
    r.date = "2026-12-16";
    r.time = "14:05";
    r.lesson = lesson;
    r.points = points;
    r.passed = points >= 70;
    r.duration_s = 95;
    r.points_lost = "Sert iniş -15";
    return r;
}

TEST(Hub, SignInUploadsResultsAndSessionTime) {
    Club club;
    Worker w;
    w.start(club.config());
    w.tx->send(hub::command::SignIn{"ada@school.example", "s3cret-pass", true});
    auto in = w.wait_for_status<hub::SignedIn>();
    ASSERT_TRUE(in);
    EXPECT_EQ(in->profile.account, "u7");
    EXPECT_EQ(in->profile.name, "Ada Yılmaz");  // the store's name over the sign-in's
    EXPECT_EQ(in->profile.class_name, "8-B");

    auto sign_in = club.to("auth", "/accounts:signInWithPassword");
    ASSERT_EQ(sign_in.size(), 1u);
    EXPECT_EQ(sign_in[0].query, "key=web-key-1");
    auto body = nlohmann::json::parse(sign_in[0].body);
    EXPECT_EQ(body["email"], "ada@school.example");
    EXPECT_EQ(body["password"], "s3cret-pass");
    // Kept for the next start in the credential store, never in a file.
    EXPECT_EQ(w.credentials->load(std::string(hub::credential_target)).value(), std::optional<std::string>("refresh-1"));

    {
        std::lock_guard l(w.shared->lock);
        w.shared->session_seconds = 125.5;
    }
    w.tx->send(hub::command::Upload{row(3, 88)});
    ASSERT_TRUE(w.quit());
    auto uploads = club.to("store", docs + "/users/u7/scores");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].method, "POST");
    EXPECT_EQ(uploads[0].header("Authorization"), "Bearer id-1");
    auto f = nlohmann::json::parse(uploads[0].body)["fields"];
    EXPECT_EQ(f["lesson"]["integerValue"], "3");
    EXPECT_EQ(f["points"]["doubleValue"], 88.0);
    EXPECT_EQ(f["passed"]["booleanValue"], true);
    EXPECT_EQ(f["student"]["stringValue"], "Ada Yılmaz");
    EXPECT_EQ(f["points_lost"]["stringValue"], "Sert iniş -15");
    EXPECT_EQ(w.waiting(), 0u);

    bool session_sent = false;
    for (auto& r : club.fake.requests("store"))
        if (r.method == "PATCH" && r.path.starts_with(docs + "/users/u7/sessions/"))
            session_sent |= nlohmann::json::parse(r.body)["fields"]["seconds"]["doubleValue"] == 125.5;
    EXPECT_TRUE(session_sent);

    // Signing out forgets the kept sign-in.
    w.tx->send(hub::command::SignOut{});
    EXPECT_TRUE(w.wait_for_status<hub::SignedOut>());
    EXPECT_FALSE(w.credentials->load(std::string(hub::credential_target)).value().has_value());
}

// The sign-in's lifetime is a text of the answer: one that is no number of seconds, a NaN or
// an infinity included, gives the hour an unreadable one gives, so the token is used and not
// renewed before each request (or kept past its end).
TEST(Hub, ALifetimeThatIsNotANumberIsAnHour) {
    for (const char* lifetime : {"nan", "-nan", "NaN", "soon", "1e999"}) {
        Club club;
        club.fake.script("auth", "POST", "/accounts:signInWithPassword",
                         {json_answer(200, fmt::format(R"({{"idToken":"id-1","refreshToken":"refresh-1","localId":"u7",)"
                                                       R"("expiresIn":"{}"}})", lifetime))});
        Worker w;
        w.start(club.config());
        w.tx->send(hub::command::SignIn{"ada@school.example", "pw", false});
        ASSERT_TRUE(w.wait_for_status<hub::SignedIn>()) << lifetime;
        for (unsigned lesson : {1u, 2u, 3u}) w.tx->send(hub::command::Upload{row(lesson, 80)});
        ASSERT_TRUE(w.quit()) << lifetime;
        EXPECT_EQ(club.to("token", "/token").size(), 0u) << lifetime << ": renewed at once";
        std::size_t with_first = 0;
        for (auto& r : club.to("store", docs + "/users/u7/scores")) with_first += r.header("Authorization") == "Bearer id-1";
        EXPECT_EQ(with_first, 3u) << lifetime;
    }
}

TEST(Hub, RefusedSignInsSayWhy) {
    std::uint8_t before = language_byte();
    set_language(Language::English);
    struct Case {
        FakeResponse answer;
        std::string message;
    };
    const Case cases[] = {
        {json_answer(400, R"({"error":{"code":400,"message":"INVALID_PASSWORD"}})"), "Wrong e-mail address or password"},
        {json_answer(400, R"({"error":{"message":"TOO_MANY_ATTEMPTS_TRY_LATER"}})"), "Too many attempts: try again later"},
        {json_answer(503, "busy"), "The club refused the sign-in (503)"},
        {json_answer(200, R"({"idToken":"x"})"), "The club's answer could not be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Club club;
        club.fake.script("auth", "POST", "/accounts:signInWithPassword", {c.answer});
        Worker w;
        w.start(club.config());
        w.tx->send(hub::command::SignIn{"ada@school.example", "wrong", false});
        auto m = w.wait_for_status<hub::Message>();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->text, c.message);
        EXPECT_FALSE(w.credentials->load(std::string(hub::credential_target)).value().has_value());
    }
    // Without the club's key there is no hub to ask.
    Club club;
    hub::HubConfig none = club.config();
    none.api_key.clear();
    Worker w;
    w.start(none);
    w.tx->send(hub::command::SignIn{"ada@school.example", "pw", false});
    auto m = w.wait_for_status<hub::Message>();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->text, "The club's hub is not set up on this computer");
    EXPECT_TRUE(club.fake.requests("auth").empty());
    set_language_byte(before);
}

TEST(Hub, KeptSignInResumesAndARefusedTokenIsRenewed) {
    Club club;
    // The store refuses the first token it sees once, as after its expiry.
    int refused = 0;
    club.fake.route("store", [&](const FakeRequest& r) {
        if (r.header("Authorization") == "Bearer id-2" && refused++ == 0) return json_answer(401, "{}");
        return json_answer(200, "{}");
    });
    Worker w;
    ASSERT_TRUE(w.credentials->store(std::string(hub::credential_target), "kept-refresh"));
    w.start(club.config());
    ASSERT_TRUE(w.wait_for_status<hub::SignedIn>());
    auto renew = club.to("token", "/token");
    ASSERT_GE(renew.size(), 1u);
    EXPECT_NE(renew[0].body.find("refresh_token=kept-refresh"), std::string::npos);
    // The renewed refresh token replaces the kept one.
    EXPECT_EQ(w.credentials->load(std::string(hub::credential_target)).value(), std::optional<std::string>("refresh-2"));

    w.tx->send(hub::command::Upload{row(0, 100)});
    ASSERT_TRUE(w.quit());
    EXPECT_EQ(w.waiting(), 0u);
    EXPECT_GE(club.to("token", "/token").size(), 2u);  // renewed after the refusal
    bool uploaded = false;
    for (auto& r : club.to("store", docs + "/users/u7/scores")) uploaded |= r.method == "POST";
    EXPECT_TRUE(uploaded);
}

TEST(Hub, ResultsWaitInTheHubFolderWhileTheHubIsAway) {
    vz::test::TempHome home;
    std::filesystem::path folder = home.root() / "hub";
    Club club;
    {
        // The store is down: the result waits, on disk, without a token or password in it.
        club.fake.route("store", [](const FakeRequest&) { return json_answer(503, "{}"); });
        Worker w;
        w.start(club.config(), folder);
        w.tx->send(hub::command::SignIn{"ada@school.example", "s3cret-pass", false});
        ASSERT_TRUE(w.wait_for_status<hub::SignedIn>());
        w.tx->send(hub::command::Upload{row(5, 64)});
        ASSERT_TRUE(w.quit());
        EXPECT_EQ(w.waiting(), 1u);
        std::string kept = vz::test::read_file(folder / hub::queue_file);
        EXPECT_NE(kept.find("\"lesson\":5"), std::string::npos) << kept;
        for (const char* secret : {"s3cret-pass", "id-1", "refresh-1"}) EXPECT_EQ(kept.find(secret), std::string::npos);
    }
    // The next run finds it and uploads it once signed in.
    club.fake.route("store", [](const FakeRequest&) { return json_answer(200, "{}"); });
    club.fake.clear_log();
    Worker w;
    w.start(club.config(), folder);
    auto end = std::chrono::steady_clock::now() + 20s;
    while (w.waiting() != 1u && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(w.waiting(), 1u);
    w.tx->send(hub::command::SignIn{"ada@school.example", "s3cret-pass", false});
    ASSERT_TRUE(w.wait_for_status<hub::SignedIn>());
    ASSERT_TRUE(w.quit());
    EXPECT_EQ(w.waiting(), 0u);
    EXPECT_EQ(club.to("store", docs + "/users/u7/scores").size(), 1u);
}

// A waiting list cut short (or holding a row that does not read) once came back empty and was
// written over at the next save, and a garbled row lost every row after it: the file is kept
// aside, said, and every row that reads waits on.
TEST(Hub, ADamagedWaitingListKeepsItsRowsAndIsKeptAside) {
    const std::string a = R"({"student":"Ada","date":"2026-12-16","time":"14:05","lesson":5,"points":64,"passed":false,"duration_s":95})";
    const std::string b = R"({"student":"Can","date":"2026-12-16","time":"14:09","lesson":2,"points":88,"passed":true,"duration_s":70})";
    struct Case {
        std::string text;
        std::uint32_t kept;
        std::vector<std::string> students;
    };
    const Case cases[] = {
        {"[" + a + "," + b + R"(,{"student":"Deniz","date":"2026-12-)", 2, {"Ada", "Can"}},  // cut short
        {"[" + a + R"(,{"lesson":99},)" + b + "]", 2, {"Ada", "Can"}},                     // a row beyond the lessons
        {"[" + a + ",garbage", 1, {"Ada"}},
        {"\x01\x02", 0, {}},
        // A garbled row in the middle: the rows after it are the pupils' flights too.
        {"[" + a + R"(,{"student":"Ece","date":2026-12-16"},)" + b + "]", 2, {"Ada", "Can"}},
        {"[" + a + ",garbage," + b + "]", 2, {"Ada", "Can"}},
        {"[" + a + R"(,{"student":"Ece,"lesson":1,"points":{"},)" + b + "]", 2, {"Ada", "Can"}},  // quotes awry
        {"\x7f" + a.substr(1) + "," + b + "]", 1, {"Can"}},                                  // its start is gone
        // A byte that is not UTF-8 in a name costs nothing but that byte.
        {"[" + a + R"(,{"student":"Ec)" + std::string("\xFF") + R"(e","lesson":1,"points":70,"passed":true})" + "," + b + "]",
         3, {"Ada", "Ec\uFFFDe", "Can"}},
    };
    Club club;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        vz::test::TempHome home;
        const std::filesystem::path folder = home.root() / "hub";
        home.write(folder / hub::queue_file, c.text);
        (void)files::take_kept_aside();
        Worker w;
        w.start(club.config(), folder);
        ASSERT_TRUE(w.quit());
        EXPECT_EQ(w.waiting(), c.kept);
        std::vector<std::filesystem::path> aside;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().filename().string().starts_with("waiting.json.bad-")) aside.push_back(e.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(vz::test::read_file(aside[0]), c.text);
        const auto told = files::take_kept_aside();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].file, "waiting.json");
        EXPECT_EQ(told[0].kept, aside[0].filename().string());
        // What read is on disk again, for the next run.
        auto again = nlohmann::json::parse(vz::test::read_file(folder / hub::queue_file));
        EXPECT_EQ(again.size(), c.kept);
        std::vector<std::string> students;
        for (const auto& r : again) students.push_back(r.value("student", ""));
        EXPECT_EQ(students, c.students);
    }
    // A sound list, or an empty file, is left as it is.
    for (const std::string& text : {"[" + a + "]", std::string()}) {
        vz::test::TempHome home;
        const std::filesystem::path folder = home.root() / "hub";
        home.write(folder / hub::queue_file, text);
        Worker w;
        w.start(club.config(), folder);
        ASSERT_TRUE(w.quit());
        EXPECT_EQ(w.waiting(), text.empty() ? 0u : 1u);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
        EXPECT_TRUE(files::take_kept_aside().empty());
    }
}

TEST(HubLink, TheFrameNeverWaitsAndHandsOverWhatItHas) {
    main::AppState s;
    s.hub_shared = std::make_shared<hub::HubShared>();
    s.flying = true;
    s.running = 1;
    s.raw_dt = 0.5;
    {
        // The hub thread has the lock: the frame keeps its time for the next one.
        std::lock_guard l(s.hub_shared->lock);
        main::hub_frame(s);
    }
    EXPECT_EQ(s.hub_shared->session_seconds, 0);
    {
        std::lock_guard l(s.hub_shared->lock);
        s.hub_shared->notice = "Kulüp: sonuçlar gönderildi";
        s.hub_shared->status = hub::SignedIn{hub::Profile{"u7", "Ada Yılmaz", "", "", 0}};
    }
    main::hub_frame(s);
    EXPECT_EQ(s.hub_shared->session_seconds, 1.0);
    EXPECT_EQ(s.message.text, "Kulüp: sonuçlar gönderildi");
    EXPECT_FALSE(s.hub_shared->notice);
    EXPECT_EQ(s.scores.current, "Ada Yılmaz");  // the signed-in pupil becomes the current one
    // Paused: no flying time.
    s.running = 0;
    main::hub_frame(s);
    EXPECT_EQ(s.hub_shared->session_seconds, 1.0);
}

TEST(HubLink, ExitMessageReturnsWhenTheWorkerIsGone) {
    auto [tx, rx] = Channel<hub::HubCommand>::make();
    {
        auto gone = std::move(rx);
    }
    auto start = std::chrono::steady_clock::now();
    main::send_exit_message(tx);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

}  // namespace

// The emulators speak plain HTTP: the program talks to them only on this computer.
TEST(HubEmulator, OnlyAddressesOnThisComputerAreUsed) {
    const struct {
        const char* address;
        bool loopback;
    } cases[] = {
        {"127.0.0.1:9099", true},   {"127.3.4.5:80", true},      {"localhost:8080", true}, {"LocalHost:1", true},
        {"[::1]:9099", true},       {"10.0.0.7:9099", false},    {"0.0.0.0:9099", false},  {"192.168.1.2", false},
        {"127.0.0.1.evil.example:80", false}, {"127.0.0:80", false}, {"127.0.0.256:80", false},
        {"localhost.example:80", false}, {"[::2]:80", false},    {"[::1:80", false},       {"example.org:9099", false},
    };
    for (const auto& c : cases) EXPECT_EQ(vz::hub::is_loopback_address(c.address), c.loopback) << c.address;

    std::string refused;
    auto local = vz::hub::emulator_config(" 127.0.0.1:9099 , localhost:8080", nullptr, &refused);
    ASSERT_TRUE(local);
    EXPECT_TRUE(refused.empty());
    EXPECT_EQ(local->sign_in_url, "http://127.0.0.1:9099/sign-in/v1");
    EXPECT_EQ(local->store_url, "http://localhost:8080/v1");
    EXPECT_EQ(local->project, "demo-local");
    EXPECT_EQ(vz::hub::emulator_config("127.0.0.1:1,127.0.0.1:2", "school-7")->project, "school-7");

    EXPECT_FALSE(vz::hub::emulator_config("127.0.0.1:9099,hub.example.org:443", nullptr, &refused));
    EXPECT_NE(refused.find("hub.example.org:443"), std::string::npos) << refused;
    refused.clear();
    EXPECT_FALSE(vz::hub::emulator_config("127.0.0.1:9099", nullptr, &refused));
    EXPECT_TRUE(refused.empty()) << "one address is not the emulator switch";
}
