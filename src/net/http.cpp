/*
 * Sends HTTP requests through libcurl and builds the program's downloads on top of that. An
 * agent's configuration picks the certificate store, proxy and limits; send runs one transfer,
 * with callbacks that fill the response or feed the request's reader. Above it, get tries the
 * other store after a certificate failure and remembers which one worked, and download_cached adds
 * the disk cache, the list of missing paths and the sharing of one download between threads. The
 * trust roots and proxy setting are process-wide behind a mutex, and the choice of store is an
 * atomic.
 */
#include "net/http.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <cstdlib>
#include <sstream>
#include <thread>

#include <curl/curl.h>

#include "core/files.h"
#include "core/log.h"
#include "core/num.h"

extern "C" const unsigned char vz_builtin_roots_pem[];
extern "C" const unsigned long long vz_builtin_roots_pem_size;
extern "C" const unsigned char vz_builtin_roots_date[];
extern "C" const unsigned long long vz_builtin_roots_date_size;

namespace vz::net {

namespace {

auto logger() { return log::get("verozeraz::net"); }

// The roots and the proxy every request reads. Never destroyed: a detached worker (an airport's
// preparation, a tile download) may still be in a request while the process runs its exit
// handlers, and must not find them freed.
struct Config {
    // Guards both fields below; hold it only to copy or replace them, never during a transfer.
    std::mutex mutex;
    TrustRoots trust;
    std::string proxy;
};
Config& config() {
    static Config* const c = new Config;
    return *c;
}

// libcurl needs its global setup before the first handle; call_once makes concurrent first callers
// wait for it.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the body callback and send share during one transfer. The pointers refer to the caller's
// request and to locals of send, so a Sink must not outlive that call.
struct Sink {
    std::string* body;
    std::size_t limit;
    const Request* request = nullptr;  // its on_body takes the pieces
    const Response* response = nullptr;
    bool status_errors = true;
    std::size_t streamed = 0;
    std::uint64_t received = 0;  // every byte handed over, kept or not
    bool over = false;
    bool stopped = false;
};

// Returning fewer bytes than were offered makes libcurl end the transfer with a write error. The
// flags over and stopped then tell send which of the two reasons it was.
std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
    auto* s = static_cast<Sink*>(user);
    std::size_t len = size * n;
    s->received += len;
    if (s->request && s->request->on_body) {
        if (s->status_errors && s->response->status >= 400) return len;  // an error page is not the body
        // Tested before the piece is handed on, so the reader never gets more than the limit; a
        // body of exactly the limit passes.
        if (s->streamed + len > s->limit) {
            s->over = true;
            return 0;
        }
        s->streamed += len;
        if (!s->request->on_body(std::string_view(data, len), *s->response)) {
            s->stopped = true;
            return 0;
        }
        return len;
    }
    if (s->body->size() + len > s->limit) {
        s->over = true;
        return 0;  // stops the transfer
    }
    s->body->append(data, len);
    return len;
}

std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user) {
    auto* r = static_cast<Response*>(user);
    std::string_view line(data, size * n);
    if (line.starts_with("HTTP/")) {
        r->headers.clear();  // a new answer after a redirect
        // "HTTP/1.1 200 OK": the status, for a body handed over while it comes.
        if (auto sp = line.find(' '); sp != std::string_view::npos)
            r->status = static_cast<long>(num::parse_u64(num::trim_ascii(line.substr(sp + 1, 3))).value_or(0));
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        // Names are stored in lower case because Response::header compares them that way. A
        // repeated header is kept each time, and the lookup returns the first.
        std::string name = num::lower_ascii(num::trim_ascii(line.substr(0, colon)));
        r->headers.emplace_back(std::move(name), std::string(num::trim_ascii(line.substr(colon + 1))));
    }
    return size * n;
}

// Removes anything of the URL's query that the transport may have quoted in its text.
std::string scrub(std::string text, std::string_view url) {
    auto q = url.find('?');
    if (q == std::string_view::npos) return text;
    std::string_view query = url.substr(q + 1);
    // An empty query would be found at every position and the loop below would never end.
    if (query.empty()) return text;
    for (auto p = text.find(query); p != std::string::npos; p = text.find(query)) text.erase(p, query.size());
    return text;
}

bool allowed_scheme(std::string_view url) {
    std::string lower = num::lower_ascii(url.substr(0, 8));
    return lower.starts_with("http://") || lower.starts_with("https://");
}

}  // namespace

std::optional<std::string> Response::header(std::string_view name) const {
    std::string n = num::lower_ascii(name);
    for (auto& [k, v] : headers)
        if (k == n) return v;
    return std::nullopt;
}

std::string redact_url(std::string_view url) {
    auto cut = url.find_first_of("?#");
    return std::string(url.substr(0, cut));
}

std::expected<Response, Error> send(const Agent& agent, const Request& req) {
    global_init();
    if (!allowed_scheme(req.url))
        return std::unexpected(Error{fmt::format("unsupported address {}", redact_url(req.url)), "scheme", {}});
    CURL* h = curl_easy_init();
    if (h == nullptr) return std::unexpected(Error{"cannot start a request", "curl_easy_init", {}});
    const AgentConfig& c = agent.config;
    Response resp;
    Sink sink{&resp.body, req.body_limit, &req, &resp, agent.config.status_errors};
    // Zeroed so that an empty buffer later means libcurl gave no text of its own. It must live as
    // long as the handle.
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_slist* headers = nullptr;
    // libcurl copies each line, so the temporary string may go, but the list itself must stay
    // until the transfer has ended.
    for (auto& [k, v] : req.headers) headers = curl_slist_append(headers, (k + ": " + v).c_str());

    curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are held to the same two schemes, so a server cannot send the request on to a
    // local file.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, c.max_redirects);
    curl_easy_setopt(h, CURLOPT_USERAGENT, c.user_agent.c_str());
    // Requests run on many threads, where libcurl must not use signals for its timeouts.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &resp);
    // Refuses a body whose declared length is over the limit before it is read; on_body catches
    // the ones that declare none.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(req.body_limit));
    // The proxy is always set explicitly, so libcurl never picks one up on its own.
    curl_easy_setopt(h, CURLOPT_PROXY, c.proxy.c_str());
    if (!c.no_proxy.empty()) curl_easy_setopt(h, CURLOPT_NOPROXY, c.no_proxy.c_str());
    if (c.timeout_s > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(c.timeout_s));
    if (c.connect_timeout_s > 0) curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(c.connect_timeout_s));
    if (c.receive_timeout_s > 0) {
        // Less than a byte a second over that long: a peer that stopped sending.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(c.receive_timeout_s));
    }
    if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);

    // A copy taken under the lock, so set_trust_roots may replace the list while this transfer
    // runs. It is declared out here because libcurl reads it until the handle is done.
    std::string builtin;
    {
        std::lock_guard l(config().mutex);
        if (c.system_store) {
            if (config().trust.system_ca_file) {
                curl_easy_setopt(h, CURLOPT_CAINFO, config().trust.system_ca_file->c_str());
                curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
            }
        } else {
            builtin = config().trust.builtin_pem;
        }
    }
    curl_blob blob{};
    if (!c.system_store) {
        // Only the carried list: never the system's bundle or folder.
        std::string_view pem = builtin.empty() ? builtin_roots().pem : std::string_view(builtin);
        blob.data = const_cast<char*>(pem.data());
        blob.len = pem.size();
        // libcurl keeps only the pointer, which is good here: the bytes are in the copy above or
        // in the program's own data.
        blob.flags = CURL_BLOB_NOCOPY;
        curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
        curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }

    if (req.method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (req.method == "POST") {
        // libcurl reads the body during the transfer: point it at the request's own bytes
        static const char empty[1] = {0};
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        // With a null pointer libcurl would ask its read callback for the body, so a POST without
        // one points at an empty string.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body ? req.body->data() : empty);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(req.body ? req.body->size() : 0));
    } else {
        // Setting post fields makes libcurl send a POST; the custom name replaces that word in the
        // request line.
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
        if (req.body) {
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body->data());
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body->size()));
        }
    }

    CURLcode rc = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t downloaded = 0;
    curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &downloaded);
    // The larger of what reached on_body and what libcurl counted, so neither count alone can make
    // the figure too small.
    resp.received = std::max<std::uint64_t>(sink.received, downloaded > 0 ? static_cast<std::uint64_t>(downloaded) : 0);
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
    resp.status = status;

    // The limit is noticed in two places: on_body for bytes that came, libcurl for a declared
    // length.
    bool over = sink.over || rc == CURLE_FILESIZE_EXCEEDED;
    if (rc == CURLE_WRITE_ERROR && sink.stopped)
        return std::unexpected(Error{"stopped by its reader", "stopped", status ? std::optional<long>(status) : std::nullopt});
    // Only a request with a reader accepts a body that ended early; for a collected body it stays
    // an error.
    if (rc == CURLE_PARTIAL_FILE && req.on_body && status != 0) {
        resp.cut_short = true;  // the reader compares what it has with what was declared
        rc = CURLE_OK;
    }
    // Too large a body with a known status is not an error here: the caller gets the response with
    // body_ok false and an empty body.
    if (rc != CURLE_OK && !(over && status != 0)) {
        std::string detail = errbuf[0] ? errbuf : curl_easy_strerror(rc);
        std::string msg = scrub(fmt::format("{}: {}", curl_easy_strerror(rc), detail), req.url);
        // The start of this detail text, "curl code" and the number, is what is_timeout_error
        // looks for, so the wording must not change alone.
        return std::unexpected(Error{std::move(msg), fmt::format("curl code {} {}", static_cast<int>(rc),
                                                                 scrub(detail, req.url)),
                                     status ? std::optional<long>(status) : std::nullopt});
    }
    if (over) {
        resp.body.clear();
        resp.body_ok = false;
    }
    // Comes after the size check, so an error page that was too large is still reported by its
    // status.
    if (c.status_errors && status >= 400)
        return std::unexpected(Error{fmt::format("HTTP status {} for {}", status, redact_url(req.url)),
                                     "status", status});
    return resp;
}

// 0 is the system's store and 1 the built-in list. Every get and every network probe starts from
// this choice, and the one that finds the other store working writes it for all.
std::atomic<unsigned>& working_store() {
    static std::atomic<unsigned> store{0};
    return store;
}

std::string_view store_name(unsigned index) {
    return index == 0 ? "the system's store" : "the built-in list";
}

const BuiltinRoots& builtin_roots() {
    static const BuiltinRoots roots = [] {
        BuiltinRoots r;
        r.pem = {reinterpret_cast<const char*>(vz_builtin_roots_pem), static_cast<std::size_t>(vz_builtin_roots_pem_size)};
        r.date = {reinterpret_cast<const char*>(vz_builtin_roots_date),
                  static_cast<std::size_t>(vz_builtin_roots_date_size)};
        // Counts the opening markers. Searching on from p + 1 steps past the marker just found.
        for (auto p = r.pem.find("-----BEGIN CERTIFICATE-----"); p != std::string_view::npos;
             p = r.pem.find("-----BEGIN CERTIFICATE-----", p + 1))
            ++r.certificates;
        return r;
    }();
    return roots;
}

// Each send reads the roots as it starts, so a change holds from the next request, also for agents
// that already exist.
void set_trust_roots(TrustRoots roots) {
    std::lock_guard l(config().mutex);
    config().trust = std::move(roots);
}

// Read only when an agent's configuration is made; existing agents keep the proxy they were given.
void set_proxy_setting(std::string proxy) {
    std::lock_guard l(config().mutex);
    config().proxy = std::move(proxy);
}

std::optional<EnvProxy> env_proxy() {
    for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) {
        // The first name that is set wins, even with an empty value, which then means no proxy at
        // all.
        if (const char* v = std::getenv(name)) {
            EnvProxy p{v, {}};
            if (const char* np = std::getenv("NO_PROXY")) p.no_proxy = np;
            else if (const char* np2 = std::getenv("no_proxy")) p.no_proxy = np2;
            return p;
        }
    }
    return std::nullopt;
}

AgentConfig agent_config(bool system_store) {
    AgentConfig c;
    c.system_store = system_store;
    // The environment comes first, then the user's setting, then the system's proxy. The no-proxy
    // list is taken from the environment alone.
    if (auto p = env_proxy()) {
        c.proxy = p->proxy;
        c.no_proxy = p->no_proxy;
        return c;
    }
    std::string setting;
    {
        std::lock_guard l(config().mutex);
        setting = config().proxy;
    }
    if (!setting.empty()) c.proxy = setting;
    else if (auto sp = system_proxy()) c.proxy = *sp;
    return c;
}

// The pair follows the numbering of store_name: the system's store first, the built-in list
// second.
std::pair<Agent, Agent> build_agents(unsigned timeout_s) {
    Agent a{agent_config(true)}, b{agent_config(false)};
    a.config.timeout_s = b.config.timeout_s = timeout_s;
    return {std::move(a), std::move(b)};
}

bool HttpClient::is_missing(const std::string& path) const {
    std::lock_guard l(missing_mutex);
    return missing.contains(path);
}

std::shared_ptr<HttpClient> new_client(std::filesystem::path cache_dir, bool offline) {
    auto c = std::make_shared<HttpClient>();
    c->cache_dir = std::move(cache_dir);
    c->agents = build_agents(20);
    c->offline = offline;
    static std::once_flag told;
    std::call_once(told, [] {
        const auto& r = builtin_roots();
        logger()->info("net: the built-in list holds {} root certificates, the build machine's bundle of {}",
                       r.certificates, r.date);
    });
    return c;
}

std::expected<std::string, Error> get(const HttpClient& client, const std::string& url) {
    if (client.offline) return std::unexpected(Error{"offline", "offline", {}});
    unsigned i = working_store().load() & 1u;
    Request req;
    req.url = url;
    logger()->debug("net: GET {}", redact_url(url));
    auto to_body = [](std::expected<Response, Error> r) -> std::expected<std::string, Error> {
        if (!r) return std::unexpected(std::move(r.error()));
        // send has emptied a body that was too large, so without this test the caller would take
        // it for an empty answer.
        if (!r->body_ok) return std::unexpected(Error{"answer larger than 64 MiB", "body limit", r->status});
        return std::move(r->body);
    };
    auto first = to_body(send(client.agent(i), req));
    // Other failures would be the same with either store, so only a certificate error is worth a
    // second request.
    if (first || !is_certificate_error(first.error())) return first;
    auto second = to_body(send(client.agent(1 - i), req));
    // When both stores fail, the error of the preferred one is returned and the choice stays as it
    // was.
    if (!second) return first;
    working_store().store(1 - i);
    logger()->warn("net: certificates: {} failed ({}), {} works", store_name(i), first.error().message,
                   store_name(1 - i));
    return second;
}

// The thread's id in the extension keeps two threads that write the same target from sharing a
// temporary file: "a/b.png" becomes "a/b.tmp" and the id.
std::filesystem::path temp_beside(const std::filesystem::path& target) {
    std::ostringstream id;
    id << std::this_thread::get_id();
    std::filesystem::path tmp = target;
    tmp.replace_extension("tmp" + id.str());
    return tmp;
}

bool write_cache_file(const std::filesystem::path& target, std::string_view data) {
    // The error is not looked at, because a folder that could not be made shows up as a failed
    // write below.
    std::error_code ec;
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    auto tmp = temp_beside(target);
    auto r = files::write_replace(target, tmp, data);
    if (!r) {
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

namespace {
// The cache files being downloaded now: a second thread that wants one waits for the first and
// takes its outcome, so a file is asked for once however many want it, even when the cache
// cannot keep it (a full disk).
using Outcome = std::expected<std::string, Error>;
// Held by shared pointer, since finish takes the entry out of the map while waiters still have to
// read it.
struct Download {
    std::optional<Outcome> outcome;  // set once the download has ended
};
struct Downloads {
    std::mutex mutex;
    // One condition serves all downloads: every end wakes all waiters, and each looks at its own
    // slot.
    std::condition_variable done;
    std::map<std::filesystem::path, std::shared_ptr<Download>> running;
};
Downloads& downloads() {
    static Downloads d;
    return d;
}
// Hands the outcome to the waiters however the download ends.
struct DownloadClaim {
    std::filesystem::path path;
    std::shared_ptr<Download> slot;
    void finish(const Outcome& outcome) {
        auto& d = downloads();
        {
            std::lock_guard l(d.mutex);
            // The first outcome stands. Erasing the path lets a later call start a new download.
            if (!slot->outcome) slot->outcome = outcome;
            d.running.erase(path);
        }
        d.done.notify_all();
    }
    // Covers an exception on the way: without it the waiters would sleep for ever and the path
    // would stay claimed.
    ~DownloadClaim() {
        if (!slot->outcome) finish(std::unexpected(Error{"the download stopped", "stopped", {}}));
    }
};
}  // namespace

std::expected<std::string, Error> download_cached(HttpClient& client, const std::string& path,
                                                  const std::string& url, const BodyCheck& check) {
    std::filesystem::path full = client.cache_dir.empty() ? std::filesystem::path(path) : client.cache_dir / path;
    auto& d = downloads();
    std::shared_ptr<Download> slot;
    while (true) {
        // An empty file counts as not there, so it is downloaded again.
        if (auto data = files::read_all(full); data && !data->empty()) {
            if (!check || !check(*data)) return std::move(*data);
            std::error_code ec;
            std::filesystem::remove(full, ec);  // a bad file kept from before is fetched again
        }
        if (client.is_missing(path)) return std::unexpected(Error{fmt::format("missing {}", path), "missing", {}});
        std::unique_lock l(d.mutex);
        // Inserting under the lock decides which thread downloads. The null placeholder is
        // replaced before the lock is released, so no other thread sees it.
        auto [it, claimed] = d.running.try_emplace(full, nullptr);
        if (claimed) {
            it->second = slot = std::make_shared<Download>();
            break;
        }
        // Another thread is downloading it: its outcome is this one's too.
        std::shared_ptr<Download> theirs = it->second;
        d.done.wait(l, [&] { return theirs->outcome.has_value(); });
        Outcome taken = *theirs->outcome;
        l.unlock();
        // The check belongs to the caller, so a waiter applies its own to a body that the
        // downloading thread may have accepted.
        if (taken && check)
            if (auto refused = check(*taken)) return std::unexpected(Error{*refused, std::string(refused_body), {}});
        return taken;
    }
    // Leaving the loop has released the mutex. The download runs without it, and finish can take
    // it again.
    DownloadClaim claim{full, slot};
    auto body = get(client, url);
    if (!body) {
        // Only the statuses themselves mark a path missing, never words in an error text.
        auto st = body.error().status;
        // Other failures, such as a timeout, leave the path unmarked, so a later call asks again.
        if (st && (*st == 404 || *st == 403 || *st == 204)) {
            std::lock_guard l(client.missing_mutex);
            client.missing.insert(path);
        }
        claim.finish(body);
        return body;
    }
    // An empty body is remembered as missing; kept as a file it would be read as absent and asked
    // for each time.
    if (body->empty()) {
        {
            std::lock_guard l(client.missing_mutex);
            client.missing.insert(path);
        }
        Outcome empty = std::unexpected(Error{fmt::format("empty {}", path), "empty", {}});
        claim.finish(empty);
        return empty;
    }
    if (check)
        if (auto refused = check(*body)) {
            // A refused body is neither written nor marked missing, so the next call tries again.
            Outcome out = std::unexpected(Error{*refused, std::string(refused_body), {}});
            claim.finish(out);
            return out;
        }
    // A failed write costs only the cache: the caller and the waiters still get the body. It comes
    // before finish so that a thread arriving after the claim has gone finds the file.
    if (!write_cache_file(full, *body)) logger()->debug("net: cache write failed for {}", path);
    claim.finish(body);
    return body;
}

bool is_certificate_error(const Error& e) {
    // Both texts are lowered, so the words below must be in lower case. libcurl's "SSL peer
    // certificate or SSH remote key was not OK" matches by its second word group.
    std::string text = num::lower_ascii(e.message + " " + e.detail);
    for (std::string_view w : {"certificate", "unknownissuer", "badsignature", "invalid peer", "notvalidforname"})
        if (text.find(w) != std::string::npos) return true;
    return false;
}

// "public, max-age=600" gives 600 and "max-age=600, no-store" gives 0. A missing header or an
// unreadable number also gives 0, and of several max-age values the last one counts.
std::uint64_t max_age_seconds(std::optional<std::string_view> cache_control) {
    if (!cache_control) return 0;
    std::uint64_t result = 0;
    std::string_view rest = *cache_control;
    while (true) {
        auto comma = rest.find(',');
        std::string d = num::lower_ascii(num::trim_ascii(rest.substr(0, comma)));
        if (d == "no-store" || d == "no-cache") return 0;
        if (d.starts_with("max-age=")) {
            std::string_view v = std::string_view(d).substr(8);
            while (!v.empty() && v.front() == '"') v.remove_prefix(1);
            while (!v.empty() && v.back() == '"') v.remove_suffix(1);
            result = num::parse_u64(v).value_or(0);
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return result;
}

namespace {

// The third white-space piece of the first line that begins with `name`.
std::optional<std::string> reg_value(std::string_view out, std::string_view name) {
    while (!out.empty()) {
        auto nl = out.find('\n');
        std::string_view line = out.substr(0, nl);
        // Windows tools end lines with a carriage return and a newline; the former would otherwise
        // stick to the last piece.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        auto a = line.find_first_not_of(" \t");
        std::string_view t = a == std::string_view::npos ? std::string_view{} : line.substr(a);
        if (t.size() >= name.size() && t.starts_with(name)) {
            std::vector<std::string_view> pieces;
            std::size_t p = 0;
            while (p < t.size()) {
                auto s = t.find_first_not_of(" \t", p);
                if (s == std::string_view::npos) break;
                auto e = t.find_first_of(" \t", s);
                pieces.push_back(t.substr(s, e == std::string_view::npos ? std::string_view::npos : e - s));
                p = e == std::string_view::npos ? t.size() : e;
            }
            // A matching line with too few pieces ends the search; later lines are not tried.
            if (pieces.size() < 3) return std::nullopt;
            return std::string(pieces[2]);
        }
        if (nl == std::string_view::npos) break;
        out.remove_prefix(nl + 1);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> proxy_from_reg_output(std::string_view output) {
    auto enable = reg_value(output, "ProxyEnable");
    // The value is compared as text, so "0x0" or any other form means no proxy.
    if (!enable || *enable != "0x1") return std::nullopt;
    auto server = reg_value(output, "ProxyServer");
    if (!server) return std::nullopt;
    std::vector<std::string_view> parts;
    std::string_view s = *server;
    for (std::size_t p = 0;;) {
        auto q = s.find(';', p);
        parts.push_back(s.substr(p, q == std::string_view::npos ? std::string_view::npos : q - p));
        if (q == std::string_view::npos) break;
        p = q + 1;
    }
    std::string addr;
    auto pick = [&](std::string_view prefix) {
        for (auto part : parts)
            if (part.starts_with(prefix)) { addr = std::string(part.substr(prefix.size())); return true; }
        return false;
    };
    if (!pick("https=") && !pick("http=")) addr = *server;
    logger()->info("net: Windows proxy {}", addr);
    if (addr.find("://") == std::string::npos) addr = "http://" + addr;
    return addr;
}

std::optional<std::string> system_proxy() {
    // Only Windows keeps a system-wide proxy in its registry; elsewhere the settings and the
    // environment name it.
    return std::nullopt;
}

std::expected<Response, Error> send_json_bearer(const Agent& agent, const JsonBearerRequest& r) {
    Request req;
    req.url = r.url;
    if (r.token) req.headers.emplace_back("Authorization", fmt::format("Bearer {}", *r.token));
    if (r.method == "GET") {
        req.method = "GET";
    } else {
        req.method = "POST";
        // Every method other than GET goes out as a POST, with an empty body when there is none.
        // The pair holds the content type first and the bytes second.
        req.body = r.body ? r.body->second : std::string();
        if (r.body) req.headers.emplace_back("Content-Type", r.body->first);
    }
    return send(agent, req);
}

}  // namespace vz::net
