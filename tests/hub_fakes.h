/*
 * Answers the hub's sign-in, token and store requests from canned JSON and runs the real worker
 * loop against them on its own thread. A test makes a Club, passes its config() to
 * HubWorker::start, sends commands through tx, then waits on the shared status or on quit() before
 * it reads the logged requests. The Club has to be declared before the worker: destruction runs in
 * reverse, so the thread is joined while the fake and its trust roots still exist.
 */
#pragma once
// The club's three services on one loopback HTTPS fake, and a hub thread over them with an
// in-memory credential store.
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_service.h"
#include "hub.h"
#include "net/credentials.h"
#include "net/http.h"
#include "test_env.h"

namespace vz::test {

using namespace std::chrono_literals;

// The project in this path has to be the one config() hands out, or the worker's requests miss the
// scripted answers.
inline const std::string docs = "/projects/school-1/databases/(default)/documents";

inline FakeResponse json_answer(int status, std::string body) { return FakeResponse{status, std::move(body), "application/json"}; }

// The club's three services on one fake, trusted through the test's certificate authority.
struct Club {
    FakeService fake{FakeService::Scheme::Https};
    Club() {
        const auto& certs = vz::test::TestCertificates::get();
        net::set_trust_roots({certs.ca_cert, vz::test::read_file(certs.ca_cert)});
        // Sign-in hands out id-1 and renewal id-2, so the Authorization header of a later request
        // tells which token was in use.
        fake.script("auth", "POST", "/accounts:signInWithPassword",
                    {json_answer(200, R"({"idToken":"id-1","refreshToken":"refresh-1","localId":"u7",)"
                                      R"("displayName":"ada","email":"ada@school.example","expiresIn":"3600"})")});
        fake.script("token", "POST", "/token",
                    {json_answer(200, R"({"id_token":"id-2","refresh_token":"refresh-2","user_id":"u7","expires_in":"3600"})")});
        // The name differs from the sign-in's "ada", which lets a test see that the store's name
        // wins.
        fake.script("store", "GET", docs + "/users/u7",
                    {json_answer(200, R"({"fields":{"name":{"stringValue":"Ada Yılmaz"},"class":{"stringValue":"8-B"}}})")});
        // Takes the store requests that have no script, such as uploads; tests replace it to play
        // a store that is down or refuses a token.
        fake.route("store", [](const FakeRequest&) { return json_answer(200, "{}"); });
    }
    // Both settings live outside this object, so they are put back for the next test in the
    // process.
    ~Club() {
        net::working_store().store(0);
        net::set_trust_roots({});
    }
    hub::HubConfig config() const {
        return {fake.base_url("auth"), fake.base_url("token"), fake.base_url("store"), "web-key-1", "school-1"};
    }
    // The path is compared whole and without the query, which a request keeps in a field of its
    // own.
    std::vector<FakeRequest> to(const std::string& service, const std::string& path) const {
        std::vector<FakeRequest> out;
        for (auto& r : fake.requests(service))
            if (r.path == path) out.push_back(r);
        return out;
    }
};

struct HubWorker {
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
        // The thread owns the receiving end and holds its own references to the shared state and
        // the credentials. The lambda is mutable so that the receiver can be moved on into the
        // loop.
        thread = std::thread([=, rx = std::move(rx), a = std::move(a), b = std::move(b), s = shared,
                              c = credentials]() mutable {
            hub::worker_loop(config, folder, a, b, std::move(rx), s, c, options);
        });
    }
    // Quit and wait for its answer: the queue has been tried by then.
    bool quit() {
        // Quit does not end the thread, so commands can still be sent afterwards. The result is
        // false if no answer comes within 20 seconds.
        auto [reply_tx, reply_rx] = Channel<hub::Empty>::make(1);
        tx->send(hub::command::Quit{std::move(reply_tx)});
        hub::Empty e;
        return reply_rx.recv_for(e, 20s) == Channel<hub::Empty>::Status::Ok;
    }
    // The sender has to go before the join, which would otherwise wait for a loop that never ends.
    // A worker that was never started has nothing to join.
    ~HubWorker() {
        tx.reset();  // the worker ends when its last sender goes
        if (thread.joinable()) thread.join();
    }
    template <class T>
    std::optional<T> wait_for_status(std::chrono::milliseconds limit = 20000ms) {
        // Polls a copy of the status every 10 ms. A status that already holds T returns at once,
        // so it may date from before the last command.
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

}  // namespace vz::test
