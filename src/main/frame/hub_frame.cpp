// The club's hub in the running program: its thread started at the start, the frame's link
// with it (flying time in, notices and the signed-in pupil out), and the last word at the end.
#include <pthread.h>

#include <cstdlib>
#include <thread>
#include <utility>

#include "core/log.h"
#include "core/num.h"
#include "core/paths.h"
#include "hub.h"
#include "main/app.h"
#include "net/credentials.h"
#include "net/http.h"

namespace vz::main {

namespace {

// Local emulators of the hub's services when the environment names them.
std::optional<hub::HubConfig> emulator_config() {
    const char* v = std::getenv("QUORL_HUB_EMULATOR");
    if (v == nullptr) return std::nullopt;
    std::string refused;
    auto c = hub::emulator_config(v, std::getenv("QUORL_HUB_PROJECT"), &refused);
    if (!refused.empty()) log::get("verozeraz::hub")->warn("{}: the club's own services are used", refused);
    return c;
}

}  // namespace

void start_hub(AppState& s, const settings::ServiceSettings& services) {
    hub::HubConfig config = emulator_config().value_or(hub::default_config(services));
    std::optional<std::filesystem::path> folder;
    if (const char* d = std::getenv("QUORL_HUB_DIR")) folder = std::filesystem::path(d);
    else if (auto r = paths::roaming_app()) folder = *r / "hub";
    auto [tx, rx] = Channel<hub::HubCommand>::make();
    s.hub_shared = std::make_shared<hub::HubShared>();
    auto [system_agent, builtin_agent] = net::build_agents(20);
    hub::WorkerOptions options;
    options.offline = s.config.offline;
    std::thread t([=, rx = std::move(rx), shared = s.hub_shared, a = std::move(system_agent),
                   b = std::move(builtin_agent)]() mutable {
        pthread_setname_np(pthread_self(), "hub");
        hub::worker_loop(std::move(config), std::move(folder), std::move(a), std::move(b), std::move(rx), shared,
                         net::system_credential_store(), options);
    });
    t.detach();
    s.hub_tx = std::move(tx);
}

void hub_frame(AppState& s) {
    if (!s.hub_shared) return;
    // The time flown on the computer's clock, while the window has the focus and nothing is
    // recorded; a frame that comes more than 5 s after the last (a stall) adds nothing.
    const bool counting = s.window_focused && !s.recording && !s.recording_started;
    if (counting && s.flying && !s.crashed && s.running > 0 && s.raw_dt <= 5.0) s.hub_unsent_seconds += s.raw_dt;
    std::optional<std::string> notice, name;
    {
        // The hub thread holds the lock only for a copy; when it has it now, the frame goes on
        // and tries again next time.
        std::unique_lock l(s.hub_shared->lock, std::try_to_lock);
        if (!l.owns_lock()) return;
        s.hub_shared->session_seconds += s.hub_unsent_seconds;
        s.hub_unsent_seconds = 0;
        notice = std::exchange(s.hub_shared->notice, std::nullopt);
        if (const auto* in = std::get_if<hub::SignedIn>(&s.hub_shared->status)) name = in->profile.name;
    }
    if (notice) s.message.set(std::move(*notice), s.real_clock, 8);
    if (name != s.hub_pupil) {
        s.hub_pupil = name;
        if (name) scores::select_student(s.scores, *name);
    }
}

void hub_upload(AppState& s, const scores::ScoreRow& row) {
    if (s.hub_tx) (void)s.hub_tx->send(hub::command::Upload{row});
}

void send_exit_message(Channel<hub::HubCommand>::Sender& hub_tx) {
    if (!hub_tx) return;
    auto [reply_tx, reply_rx] = Channel<hub::Empty>::make(1);
    if (hub_tx.send(hub::command::Quit{std::move(reply_tx)}) != Channel<hub::HubCommand>::Status::Ok) return;
    hub::Empty answer;
    (void)reply_rx.recv_for(answer, std::chrono::seconds(3));
}

}  // namespace vz::main
