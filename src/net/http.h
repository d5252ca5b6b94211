#pragma once
// The downloader every network user shares: two HTTP agents that differ only in the root
// certificates they trust (switching the whole program to the other one when a certificate
// check fails), proxy rules, a disk cache of files addressed by cache-relative paths, and the
// paths known to be missing for this run. Only http and https are spoken, redirects included.
#include <atomic>
#include <memory>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace vz::net {

inline constexpr std::string_view user_agent = "verozeraz-flightsim/0.1";
inline constexpr std::size_t get_body_limit = 67108864;  // 64 MiB

struct Error {
    std::string message;        // shown with "{}"
    std::string detail;         // the transport's own wording, for the certificate test
    std::optional<long> status; // the HTTP status when an answer arrived
};

struct AgentConfig {
    bool system_store = true;
    std::string user_agent{net::user_agent};
    std::string proxy;     // empty: direct
    std::string no_proxy;  // hosts that go direct
    bool status_errors = true;  // a status of 400 or more is an error
    long max_redirects = 10;
    unsigned timeout_s = 0;     // 0: no overall limit
    unsigned connect_timeout_s = 0;  // 0: the transport's own
    unsigned receive_timeout_s = 0;  // no byte for this long ends the request; 0: no limit
};

struct Agent {
    AgentConfig config;
};

struct Response;

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    std::size_t body_limit = get_body_limit;
    // When set, the body is handed over piece by piece as it comes (with the answer's status and
    // headers so far) instead of being kept; false stops the transfer. A body cut short then
    // still gives the Response, with `cut_short` set. Bodies of error statuses are not handed.
    std::function<bool(std::string_view piece, const Response& so_far)> on_body;
};

struct Response {
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string body;
    bool body_ok = true;  // false when the body ran over the limit (body is then empty)
    bool cut_short = false;  // a streamed body ended before the length its answer declared
    // Bytes of body that came over the wire, an error page's and those of a body cut at the
    // limit included: what the answer cost, whatever was kept of it.
    std::uint64_t received = 0;
    std::optional<std::string> header(std::string_view name) const;
};

// One request. With `status_errors`, an answer of 400 or more is an Error carrying the status.
std::expected<Response, Error> send(const Agent& agent, const Request& req);

// The index of the certificate store to try first (0 the system's, 1 the built-in list).
std::atomic<unsigned>& working_store();
std::string_view store_name(unsigned index);

// Root certificates. The system store is the operating system's bundle unless a file is
// named; the built-in list is a PEM bundle carried by the program (set once at start).
struct TrustRoots {
    std::optional<std::filesystem::path> system_ca_file;
    std::string builtin_pem;
};
// An empty `builtin_pem` means the list carried by the program (builtin_roots()).
void set_trust_roots(TrustRoots roots);

// The root certificates the program carries: the build machine's CA bundle, with its date.
struct BuiltinRoots {
    std::string_view pem;
    std::string_view date;  // "YYYY-MM-DD", the bundle's date on the build machine
    std::size_t certificates = 0;
};
const BuiltinRoots& builtin_roots();

// A proxy from the settings, used when the environment names none (the place of the
// Windows system proxy on other systems). Empty: none.
void set_proxy_setting(std::string proxy);

AgentConfig agent_config(bool system_store);
std::pair<Agent, Agent> build_agents(unsigned timeout_s);

struct HttpClient {
    std::filesystem::path cache_dir;
    std::pair<Agent, Agent> agents;
    mutable std::mutex missing_mutex;
    std::set<std::string> missing;
    bool offline = false;

    Agent& agent(unsigned i) { return i == 0 ? agents.first : agents.second; }
    const Agent& agent(unsigned i) const { return i == 0 ? agents.first : agents.second; }
    bool is_missing(const std::string& path) const;
};

std::shared_ptr<HttpClient> new_client(std::filesystem::path cache_dir, bool offline);
std::expected<std::string, Error> get(const HttpClient& client, const std::string& url);
// What a caller accepts of a body: nothing when it will do, else the reason it is refused.
using BodyCheck = std::function<std::optional<std::string>(std::string_view body)>;
// The `detail` of the error for a body that the check refused.
inline constexpr std::string_view refused_body = "refused body";
// With a check, a refused body is an error (the check's reason) and never enters the cache, and
// a cached file the check refuses is removed and fetched again.
std::expected<std::string, Error> download_cached(HttpClient& client, const std::string& path,
                                                  const std::string& url, const BodyCheck& check = {});

// The temporary file written beside `target` by the calling thread ("1510.tmp<thread>").
std::filesystem::path temp_beside(const std::filesystem::path& target);
// Writes `data` whole through temp_beside and a rename; the temporary is removed on failure.
bool write_cache_file(const std::filesystem::path& target, std::string_view data);

// The Windows proxy on Windows; elsewhere none.
std::optional<std::string> system_proxy();
// The proxy address of the output of "reg query ...\Internet Settings", with "http://" added
// when it names no scheme.
std::optional<std::string> proxy_from_reg_output(std::string_view output);

// The proxy the environment names, with the hosts that go direct.
struct EnvProxy {
    std::string proxy;
    std::string no_proxy;
};
std::optional<EnvProxy> env_proxy();

bool is_certificate_error(const Error& e);
std::uint64_t max_age_seconds(std::optional<std::string_view> cache_control);

struct JsonBearerRequest {
    std::string method;
    std::string url;
    std::optional<std::string> token;
    std::optional<std::pair<std::string, std::string>> body;  // content type, bytes
};
std::expected<Response, Error> send_json_bearer(const Agent& agent, const JsonBearerRequest& req);

// The URL without its query and fragment: the only form of a URL that goes into a log line
// or an error text (queries carry keys and sessions).
std::string redact_url(std::string_view url);

}  // namespace vz::net

template <>
struct fmt::formatter<vz::net::Error> : fmt::formatter<std::string_view> {
    template <class Ctx>
    auto format(const vz::net::Error& e, Ctx& ctx) const {
        return fmt::formatter<std::string_view>::format(e.message, ctx);
    }
};
