// The hub thread against a loopback HTTPS fake of the club's services: sign-in, the kept
// sign-in, token renewal, the lesson results and the session time in the store, results that
// wait while the hub is away, and the frame's side of the link.
#include <gtest/gtest.h>

#include <thread>

#include "fake_service.h"
#include "hub.h"
#include "main/app.h"
#include "net/credentials.h"
#include "net/http.h"
#include "test_env.h"

namespace {

using namespace vz;
using namespace std::chrono_literals;
using vz::test::FakeRequest;
using vz::test::FakeResponse;
using vz::test::FakeService;

const std::string docs = "/projects/school-1/databases/(default)/documents";

FakeResponse json_answer(int status, std::string body) { return FakeResponse{status, std::move(body), "application/json"}; }

// The club's three services on one fake, trusted through the test's certificate authority.
struct Club {
    FakeService fake{FakeService::Scheme::Https};
    Club() {
        const auto& certs = vz::test::TestCertificates::get();
        net::set_trust_roots({certs.ca_cert, vz::test::read_file(certs.ca_cert)});
        fake.script("auth", "POST", "/accounts:signInWithPassword",
                    {json_answer(200, R"({"idToken":"id-1","refreshToken":"refresh-1","localId":"u7",)"
                                      R"("displayName":"ada","email":"ada@school.example","expiresIn":"3600"})")});
        fake.script("token", "POST", "/token",
                    {json_answer(200, R"({"id_token":"id-2","refresh_token":"refresh-2","user_id":"u7","expires_in":"3600"})")});
        fake.script("store", "GET", docs + "/users/u7",
                    {json_answer(200, R"({"fields":{"name":{"stringValue":"Ada Yılmaz"},"class":{"stringValue":"8-B"}}})")});
        fake.route("store", [](const FakeRequest&) { return json_answer(200, "{}"); });
    }
    ~Club() {
        net::working_store().store(0);
        net::set_trust_roots({});
    }
    hub::HubConfig config() const {
        return {fake.base_url("auth"), fake.base_url("token"), fake.base_url("store"), "web-key-1", "school-1"};
    }
    std::vector<FakeRequest> to(const std::string& service, const std::string& path) const {
        std::vector<FakeRequest> out;
        for (auto& r : fake.requests(service))
            if (r.path == path) out.push_back(r);
        return out;
    }
};

struct Worker {
    std::shared_ptr<hub::HubShared> shared = std::make_shared<hub::HubShared>();
    std::shared_ptr<net::MemoryCredentialStore> credentials = std::make_shared<net::MemoryCredentialStore>();
    std::optional<Channel<hub::HubCommand>::Sender> tx;
    std::thread thread;

    void start(hub::HubConfig config, std::optional<std::filesystem::path> folder = std::nullopt) {
        auto [t, rx] = Channel<hub::HubCommand>::make();
        tx = std::move(t);
        auto [a, b] = net::build_agents(5);
        hub::WorkerOptions options;
        options.sync_every = std::chrono::hours(1);  // only the commands sync here
        thread = std::thread([=, rx = std::move(rx), a = std::move(a), b = std::move(b), s = shared,
                              c = credentials]() mutable {
            hub::worker_loop(config, folder, a, b, std::move(rx), s, c, options);
        });
    }
    // Quit and wait for its answer: the queue has been tried by then.
    bool quit() {
        auto [reply_tx, reply_rx] = Channel<hub::Empty>::make(1);
        tx->send(hub::command::Quit{std::move(reply_tx)});
        hub::Empty e;
        return reply_rx.recv_for(e, 20s) == Channel<hub::Empty>::Status::Ok;
    }
    ~Worker() {
        tx.reset();  // the worker ends when its last sender goes
        if (thread.joinable()) thread.join();
    }
    template <class T>
    std::optional<T> wait_for_status(std::chrono::milliseconds limit = 20000ms) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            hub::HubStatus st = hub::clone_status(*shared);
            if (auto* v = std::get_if<T>(&st)) return *v;
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }
    std::uint32_t waiting() {
        std::lock_guard l(shared->lock);
        return shared->results_waiting;
    }
};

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

TEST(HubLink, TheFrameNeverWaitsAndHandsOverWhatItHas) {
    main::AppState s;
    s.hub_shared = std::make_shared<hub::HubShared>();
    s.flying = true;
    s.running = 1;
    s.frame_dt = 0.5;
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
