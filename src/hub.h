#pragma once
// The club's hub: a pupil signs in with the name and password the teacher gave, and the hub
// thread keeps the time flown in this session and the lesson results in the club's document
// store. Everything that touches the network runs on the thread "hub"; the frame only copies
// in and out of the shared record, never waiting for it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/channel.h"
#include "scores.h"

#include "net/http.h"

namespace vz::net {
class CredentialStore;
}
namespace vz::settings {
struct ServiceSettings;
}

namespace vz::hub {

struct HubConfig {
    std::string sign_in_url;  // the password sign-in service
    std::string token_url;    // the token refresh service
    std::string store_url;    // the document store
    std::string api_key;      // the club's web API key (a setting; empty: no hub)
    std::string project;      // the club's project in the document store
};
// The configuration of the club's own services, from the settings.
HubConfig default_config(const settings::ServiceSettings& services);

// True when an emulator's address ("host:port", "[::1]:port") names this computer. The emulators
// speak plain HTTP, so the program talks to them only over the loopback interface.
bool is_loopback_address(std::string_view address);
// The configuration for the local emulators of the club's services, from `QUORL_HUB_EMULATOR`'s
// value ("sign-in and token address,store address") and `QUORL_HUB_PROJECT`'s (null when unset).
// None when the value does not hold two addresses, or when either is not on this computer
// (then `refused` says why), so the club's own services are used.
std::optional<HubConfig> emulator_config(std::string_view addresses, const char* project, std::string* refused = nullptr);

struct Profile {
    std::string account;  // the account id
    std::string name;     // display name
    std::string email;
    std::string class_name;  // possibly empty
    std::uint32_t flags = 0;
};

struct SignedOut {
    std::optional<std::string> message;
};
struct SigningIn {};
struct SignedIn {
    Profile profile;
};
struct Message {
    std::string text;
};
using HubStatus = std::variant<SignedOut, SigningIn, SignedIn, Message>;

// Shared between the hub thread and the frame; each side holds the lock for one copy.
struct HubShared {
    std::mutex lock;
    std::optional<std::string> notice;  // taken by the frame for the message line
    HubStatus status = SignedOut{};
    bool session_open = false;
    double session_seconds = 0;  // time flown in this session; the frame adds to it
    std::uint32_t results_waiting = 0;
    std::optional<std::chrono::system_clock::time_point> last_upload;
};

struct Empty {};
namespace command {
struct SignIn {
    std::string email, password;
    bool keep = false;
};
struct SignOut {};
struct Upload {
    scores::ScoreRow row;
};
struct Quit {
    Channel<Empty>::Sender reply;
};
}  // namespace command
using HubCommand = std::variant<command::SignIn, command::SignOut, command::Upload, command::Quit>;

// Where the worker keeps what it must not lose between runs (never a secret): the results
// not uploaded yet.
inline constexpr std::string_view queue_file = "waiting.json";
// The credential store entry of a kept sign-in.
inline constexpr std::string_view credential_target = "verozeraz-hub";

struct WorkerOptions {
    // How often a signed-in worker writes the session time and tries the waiting results.
    std::chrono::milliseconds sync_every{60000};
    bool offline = false;  // --offline: nothing leaves the computer; results wait
};

// The thread body: serves commands until every sender is gone.
void worker_loop(HubConfig config, std::optional<std::filesystem::path> folder, net::Agent system_agent,
                 net::Agent builtin_agent, Channel<HubCommand>::Receiver commands, std::shared_ptr<HubShared> shared,
                 std::shared_ptr<net::CredentialStore> credentials, WorkerOptions options = {});

// A copy of the status, taken under the lock.
HubStatus clone_status(HubShared& shared);

}  // namespace vz::hub
