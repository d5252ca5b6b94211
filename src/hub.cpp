#include "hub.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <random>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/files.h"
#include "core/json_read.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/num.h"
#include "core/utf8.h"
#include "net/credentials.h"
#include "net/http.h"
#include "settings.h"

namespace vz::hub {

namespace {

using json = nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

std::shared_ptr<spdlog::logger> logger() { return log::get("verozeraz::hub"); }

std::string percent_encode(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                     c == '.' || c == '~';
        if (plain) out += static_cast<char>(c);
        else out += fmt::format("%{:02X}", c);
    }
    return out;
}

std::string text_of(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

// A document-store field of a string value.
std::string field_text(const json& doc, const char* key) {
    auto f = doc.find("fields");
    if (f == doc.end() || !f->is_object()) return {};
    auto v = f->find(key);
    if (v == f->end() || !v->is_object()) return {};
    return text_of(*v, "stringValue");
}

json score_fields(const scores::ScoreRow& r) {
    auto text = [](const std::string& s) { return json{{"stringValue", s}}; };
    return json{{"fields",
                 {{"student", text(r.student)},
                  {"date", text(r.date)},
                  {"time", text(r.time)},
                  {"lesson", {{"integerValue", std::to_string(r.lesson)}}},
                  {"points", {{"doubleValue", r.points}}},
                  {"passed", {{"booleanValue", r.passed}}},
                  {"duration_s", {{"doubleValue", r.duration_s}}},
                  {"points_lost", text(r.points_lost)},
                  {"unfinished_reason", text(r.unfinished_reason)}}}};
}

json row_json(const scores::ScoreRow& r) {
    return json{{"student", r.student}, {"date", r.date},       {"time", r.time},
                {"lesson", r.lesson},   {"points", r.points},   {"passed", r.passed},
                {"duration_s", r.duration_s}, {"points_lost", r.points_lost}, {"unfinished_reason", r.unfinished_reason}};
}

std::optional<scores::ScoreRow> row_from(const json& j) {
    if (!j.is_object()) return std::nullopt;
    scores::ScoreRow r;
    r.student = text_of(j, "student");
    r.date = text_of(j, "date");
    r.time = text_of(j, "time");
    auto num = [&](const char* k) { auto it = j.find(k); return it != j.end() && it->is_number() ? it->get<double>() : -1.0; };
    double lesson = num("lesson");
    if (lesson < 0 || lesson >= scores::lesson_count) return std::nullopt;
    r.lesson = static_cast<unsigned>(lesson);
    r.points = std::max(0.0, num("points"));
    r.duration_s = std::max(0.0, num("duration_s"));
    auto p = j.find("passed");
    r.passed = p != j.end() && p->is_boolean() && p->get<bool>();
    r.points_lost = text_of(j, "points_lost");
    r.unfinished_reason = text_of(j, "unfinished_reason");
    return r;
}

// The end of the object that starts at text[i] (braces counted outside strings), or npos when
// the text ends first. Rows are small; a stretch longer than `max_row` is no row of ours.
constexpr std::size_t max_row = 16 * 1024;
std::size_t object_end(std::string_view text, std::size_t i) {
    std::size_t depth = 0;
    bool quoted = false, escaped = false;
    const std::size_t stop = std::min(text.size(), i + max_row);
    for (std::size_t end = i; end < stop; ++end) {
        const char c = text[end];
        if (quoted) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return end;
        }
    }
    return std::string_view::npos;
}

// The objects of the waiting list's text: all of its array when it reads, else every object
// in it that reads on its own, wherever the damage is (a row garbled in the middle, a file cut
// short, a broken start): each is a flight a pupil made. `whole` turns false when the text is
// not a readable array.
std::vector<json> queue_items(std::string_view text, bool& whole) {
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return {};
    if (auto j = json_read::parse(text); j && j->is_array()) return std::vector<json>(j->begin(), j->end());
    whole = false;
    std::vector<json> out;
    for (std::size_t i = text.find('{'); i != std::string_view::npos;) {
        const std::size_t end = object_end(text, i);
        if (end != std::string_view::npos) {
            std::string_view candidate = text.substr(i, end + 1 - i);
            auto item = json_read::parse(candidate);
            // A byte that is not UTF-8 in a name should not cost the flight: it reads with the
            // byte replaced (the file as it was is kept aside).
            if (!item && !utf8::valid(candidate)) item = json_read::parse(utf8::lossy(candidate));
            if (item && item->is_object()) {
                out.push_back(std::move(*item));
                i = text.find('{', end + 1);
                continue;
            }
        }
        // Not an object that reads: the next one may start inside what was taken for this one.
        i = text.find('{', i + 1);
    }
    return out;
}

struct Tokens {
    std::string id, refresh, account;
    SteadyClock::time_point expiry{};
};

class Worker {
  public:
    Worker(HubConfig config, std::optional<std::filesystem::path> folder, net::Agent system_agent, net::Agent builtin_agent,
           std::shared_ptr<HubShared> shared, std::shared_ptr<net::CredentialStore> credentials, WorkerOptions options)
        : config_(std::move(config)),
          folder_(std::move(folder)),
          agents_{std::move(system_agent), std::move(builtin_agent)},
          shared_(std::move(shared)),
          credentials_(std::move(credentials)),
          options_(options) {
        for (net::Agent& a : agents_) a.config.status_errors = false;
        std::random_device rd;
        session_id_ = fmt::format("{:08x}{:08x}", rd(), rd());
    }

    void run(Channel<HubCommand>::Receiver& commands) {
        load_queue();
        resume_kept_sign_in();
        auto last_sync = SteadyClock::now();
        for (;;) {
            HubCommand cmd;
            auto got = commands.recv_for(cmd, std::chrono::milliseconds(200));
            if (got == Channel<HubCommand>::Status::Disconnected) break;
            if (got == Channel<HubCommand>::Status::Ok) std::visit([&](auto& c) { handle(c); }, cmd);
            if (tokens_ && SteadyClock::now() - last_sync >= options_.sync_every) {
                sync();
                last_sync = SteadyClock::now();
            }
        }
    }

  private:
    bool configured() const {
        return !config_.api_key.empty() && !config_.sign_in_url.empty() && !config_.token_url.empty() &&
               !config_.store_url.empty() && !config_.project.empty();
    }

    template <class F>
    void with_shared(F f) {
        std::lock_guard l(shared_->lock);
        f(*shared_);
    }
    void set_status(HubStatus s) {
        with_shared([&](HubShared& h) { h.status = std::move(s); });
    }

    struct Call {
        std::string method, url;
        std::optional<std::string> token;
        std::string content_type = "application/json";
        std::optional<std::string> body;
    };

    std::expected<net::Response, net::Error> send_with(const net::Agent& agent, const Call& c) {
        net::Request req;
        req.method = c.method;
        req.url = c.url;
        if (c.token) req.headers.emplace_back("Authorization", "Bearer " + *c.token);
        if (c.body) {
            req.body = c.body;
            req.headers.emplace_back("Content-Type", c.content_type);
        }
        auto r = net::send(agent, req);
        // The hub's refusals carry their reason in the body: it goes into the error's detail
        // (never into a log line, since it may echo what was sent).
        if (r && r->status >= 400)
            return std::unexpected(net::Error{fmt::format("HTTP status {} for {}", r->status, net::redact_url(c.url)),
                                              r->body, r->status});
        return r;
    }

    // One request with the certificate store that works; a certificate failure tries the other
    // store and, when that one works, makes it the program's.
    std::expected<net::Response, net::Error> send(const Call& c) {
        if (options_.offline) return std::unexpected(net::Error{"offline", "offline", std::nullopt});
        unsigned first = net::working_store().load() == 1 ? 1 : 0;
        auto r = send_with(agents_[first], c);
        if (!r && net::is_certificate_error(r.error())) {
            auto other = send_with(agents_[1 - first], c);
            if (other) net::working_store().store(1 - first);
            return other;
        }
        return r;
    }

    std::string key_query() const { return "?key=" + percent_encode(config_.api_key); }
    std::string documents() const {
        return fmt::format("{}/projects/{}/databases/(default)/documents", config_.store_url, percent_encode(config_.project));
    }

    // The hub's own error code as the pupil should read it.
    static std::string sign_in_failure(const net::Error& e) {
        std::string code;
        json j = json_read::parse_object(e.detail);
        if (j.is_object() && j.contains("error") && j["error"].is_object()) code = text_of(j["error"], "message");
        if (code.starts_with("INVALID_PASSWORD") || code.starts_with("EMAIL_NOT_FOUND") ||
            code.starts_with("INVALID_LOGIN_CREDENTIALS") || code.starts_with("INVALID_EMAIL"))
            return std::string(pick("Wrong e-mail address or password", "Adresse e-mail ou mot de passe erroné",
                                    "E-posta adresi ya da şifre yanlış"));
        if (code.starts_with("USER_DISABLED"))
            return std::string(pick("This account is disabled", "Ce compte est désactivé", "Bu hesap kapatılmış"));
        if (code.starts_with("TOO_MANY_ATTEMPTS"))
            return std::string(pick("Too many attempts: try again later", "Trop d'essais : réessayez plus tard",
                                    "Çok fazla deneme: daha sonra tekrar deneyin"));
        if (e.status)
            return fmt::format(fmt::runtime(pick("The club refused the sign-in ({})", "Le club a refusé la connexion ({})",
                                                 "Kulüp girişi reddetti ({})")),
                               *e.status);
        return std::string(pick("The club cannot be reached", "Le club est injoignable", "Kulübe ulaşılamıyor"));
    }

    static std::optional<Tokens> tokens_from(const json& j, const char* id_key, const char* refresh_key,
                                             const char* account_key, const char* expiry_key) {
        Tokens t;
        t.id = text_of(j, id_key);
        t.refresh = text_of(j, refresh_key);
        t.account = text_of(j, account_key);
        if (t.id.empty() || t.refresh.empty() || t.account.empty()) return std::nullopt;
        double seconds = 3600;
        std::string e = text_of(j, expiry_key);
        if (!e.empty()) {
            try {
                // "nan" and "inf" read as numbers; no lifetime is one (a NaN cast to whole seconds
                // is undefined).
                if (const double v = std::stod(e); std::isfinite(v)) seconds = v;
            } catch (...) {
            }
        }
        t.expiry = SteadyClock::now() + std::chrono::seconds(static_cast<long>(std::clamp(seconds, 60.0, 86400.0)) - 30);
        return t;
    }

    std::expected<Tokens, net::Error> refresh(const std::string& refresh_token) {
        auto r = send(Call{"POST", config_.token_url + "/token" + key_query(), std::nullopt,
                           "application/x-www-form-urlencoded",
                           "grant_type=refresh_token&refresh_token=" + percent_encode(refresh_token)});
        if (!r) return std::unexpected(r.error());
        json j = json_read::parse_object(r->body);
        auto t = j.is_object() ? tokens_from(j, "id_token", "refresh_token", "user_id", "expires_in") : std::nullopt;
        if (!t) return std::unexpected(net::Error{"the token service's answer has no tokens", {}, r->status});
        return *t;
    }

    // The current id token, refreshed when it has expired; none when the sign-in is lost.
    std::optional<std::string> id_token() {
        if (!tokens_) return std::nullopt;
        if (SteadyClock::now() < tokens_->expiry) return tokens_->id;
        auto t = refresh(tokens_->refresh);
        if (!t) {
            logger()->warn("hub: the sign-in could not be renewed: {}", t.error().message);
            if (t.error().status && *t.error().status >= 400 && *t.error().status < 500) lose_sign_in();
            return std::nullopt;
        }
        tokens_ = *t;
        keep_refresh_token();
        return tokens_->id;
    }

    // A document-store request with the id token; a refused token is renewed once.
    std::expected<net::Response, net::Error> store_request(std::string method, std::string url, json body) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto token = id_token();
            if (!token) return std::unexpected(net::Error{"not signed in", {}, std::nullopt});
            auto r = send(Call{method, url, *token, "application/json",
                               body.is_null() ? std::nullopt : std::optional(body.dump())});
            if (r || !r.error().status || *r.error().status != 401 || attempt == 1) return r;
            tokens_->expiry = SteadyClock::now();  // renew and try again
        }
        return std::unexpected(net::Error{"not signed in", {}, std::nullopt});
    }

    Profile profile_of(const Tokens& t, const std::string& name_hint, const std::string& email) {
        Profile p;
        p.account = t.account;
        p.name = name_hint;
        p.email = email;
        auto doc = store_request("GET", fmt::format("{}/users/{}", documents(), percent_encode(t.account)), nullptr);
        if (doc) {
            json j = json_read::parse_object(doc->body);
            if (j.is_object()) {
                if (auto n = field_text(j, "name"); !n.empty()) p.name = n;
                p.class_name = field_text(j, "class");
            }
        }
        if (p.name.empty()) p.name = email.empty() ? t.account : email.substr(0, email.find('@'));
        return p;
    }

    void signed_in(Profile p) {
        logger()->info("hub: signed in");
        with_shared([&](HubShared& h) {
            h.status = SignedIn{std::move(p)};
            h.session_open = true;
        });
        sync();
    }

    void keep_refresh_token() {
        if (!keep_ || !credentials_ || !tokens_) return;
        if (auto r = credentials_->store(std::string(credential_target), tokens_->refresh); !r)
            logger()->warn("hub: the sign-in is not kept on this computer: {}", r.error());
    }

    void lose_sign_in() {
        tokens_.reset();
        set_status(SignedOut{std::string(pick("The club sign-in has ended: sign in again", "La connexion au club a pris fin : reconnectez-vous",
                                              "Kulüp oturumu sona erdi: yeniden giriş yapın"))});
        with_shared([](HubShared& h) { h.session_open = false; });
    }

    void resume_kept_sign_in() {
        if (!credentials_ || !configured()) return;
        auto kept = credentials_->load(std::string(credential_target));
        if (!kept || !*kept || (*kept)->empty()) return;
        set_status(SigningIn{});
        auto t = refresh(**kept);
        if (!t) {
            logger()->warn("hub: the kept sign-in was not accepted: {}", t.error().message);
            if (t.error().status) (void)credentials_->erase(std::string(credential_target));
            set_status(SignedOut{});
            return;
        }
        keep_ = true;
        tokens_ = *t;
        keep_refresh_token();
        signed_in(profile_of(*tokens_, {}, {}));
    }

    void handle(command::SignIn& c) {
        if (!configured()) {
            set_status(Message{std::string(pick("The club's hub is not set up on this computer",
                                                "Le hub du club n'est pas configuré sur cet ordinateur",
                                                "Kulüp merkezi bu bilgisayarda ayarlanmamış"))});
            return;
        }
        set_status(SigningIn{});
        json body{{"email", c.email}, {"password", c.password}, {"returnSecureToken", true}};
        Call call{"POST", config_.sign_in_url + "/accounts:signInWithPassword" + key_query(), std::nullopt,
                  "application/json", body.dump()};
        // The password is not needed past this request.
        std::fill(c.password.begin(), c.password.end(), '\0');
        c.password.clear();
        body = nullptr;
        auto r = send(call);
        if (!r) {
            logger()->info("hub: sign-in refused: {}", r.error().message);
            set_status(Message{sign_in_failure(r.error())});
            return;
        }
        json j = json_read::parse_object(r->body);
        auto t = j.is_object() ? tokens_from(j, "idToken", "refreshToken", "localId", "expiresIn") : std::nullopt;
        if (!t) {
            set_status(Message{std::string(pick("The club's answer could not be read", "La réponse du club est illisible",
                                                "Kulübün yanıtı okunamadı"))});
            return;
        }
        tokens_ = *t;
        keep_ = c.keep;
        if (keep_) keep_refresh_token();
        else if (credentials_) (void)credentials_->erase(std::string(credential_target));
        signed_in(profile_of(*tokens_, text_of(j, "displayName"), c.email.empty() ? text_of(j, "email") : c.email));
    }

    void handle(command::SignOut&) {
        if (tokens_) sync();
        tokens_.reset();
        keep_ = false;
        if (credentials_) (void)credentials_->erase(std::string(credential_target));
        with_shared([](HubShared& h) {
            h.status = SignedOut{};
            h.session_open = false;
        });
        logger()->info("hub: signed out");
    }

    void handle(command::Upload& c) {
        queue_.push_back(std::move(c.row));
        save_queue();
        if (tokens_) upload_waiting();
    }

    void handle(command::Quit& c) {
        if (tokens_) sync();
        (void)c.reply.send(Empty{});
        c.reply.reset();
    }

    void upload_waiting() {
        while (!queue_.empty()) {
            auto r = store_request("POST", fmt::format("{}/users/{}/scores", documents(), percent_encode(tokens_->account)),
                                   score_fields(queue_.front()));
            if (!r) {
                logger()->info("hub: a lesson result waits for the next try: {}", r.error().message);
                break;
            }
            queue_.erase(queue_.begin());
            save_queue();
            with_shared([](HubShared& h) { h.last_upload = std::chrono::system_clock::now(); });
            if (!tokens_) break;
        }
    }

    void sync() {
        if (!tokens_) return;
        upload_waiting();
        if (!tokens_) return;
        double seconds = 0;
        with_shared([&](HubShared& h) { seconds = h.session_seconds; });
        json body{{"fields", {{"seconds", {{"doubleValue", seconds}}}}}};
        auto r = store_request("PATCH",
                               fmt::format("{}/users/{}/sessions/{}", documents(), percent_encode(tokens_->account), session_id_),
                               body);
        if (!r) logger()->info("hub: the session time waits for the next try: {}", r.error().message);
    }

    void load_queue() {
        if (!folder_) return;
        const auto path = *folder_ / queue_file;
        if (auto text = files::read_all(path)) {
            bool whole = true;
            for (const json& e : queue_items(*text, whole)) {
                if (auto r = row_from(e)) queue_.push_back(std::move(*r));
                else whole = false;
            }
            // The pupils' results: a damaged file is kept as it is, and the rows that read go on
            // waiting in a new one.
            if (!whole) {
                if (auto aside = files::set_aside(path)) {
                    logger()->warn("hub: {} could not all be read; it is kept as {}, and {} result(s) wait to be sent",
                                   queue_file, aside->filename().string(), queue_.size());
                    files::tell_kept_aside({std::string(queue_file), aside->filename().string()});
                    save_queue();
                } else {
                    logger()->warn("hub: {} could not all be read nor kept aside; {} result(s) wait to be sent",
                                   path.string(), queue_.size());
                }
            }
        }
        publish_waiting();
    }

    void save_queue() {
        publish_waiting();
        if (!folder_) return;
        json j = json::array();
        for (const auto& r : queue_) j.push_back(row_json(r));
        std::error_code ec;
        std::filesystem::create_directories(*folder_, ec);
        if (auto w = files::write_replace_ext(*folder_ / queue_file, "json.tmp", j.dump()); !w)
            logger()->warn("hub: the waiting results were not saved: {}", w.error());
    }

    void publish_waiting() {
        auto n = static_cast<std::uint32_t>(queue_.size());
        with_shared([&](HubShared& h) { h.results_waiting = n; });
    }

    HubConfig config_;
    std::optional<std::filesystem::path> folder_;
    std::array<net::Agent, 2> agents_;
    std::shared_ptr<HubShared> shared_;
    std::shared_ptr<net::CredentialStore> credentials_;
    WorkerOptions options_;
    std::optional<Tokens> tokens_;
    bool keep_ = false;
    std::vector<scores::ScoreRow> queue_;
    std::string session_id_;
};

}  // namespace

HubConfig default_config(const settings::ServiceSettings& services) {
    return HubConfig{services.hub_sign_in_url, services.hub_token_url, services.hub_store_url, services.hub_api_key,
                     services.hub_project};
}

bool is_loopback_address(std::string_view address) {
    std::string_view host = address;
    if (host.starts_with('[')) {
        auto close = host.find(']');
        if (close == std::string_view::npos) return false;
        host = host.substr(1, close - 1);
        return host == "::1";
    }
    if (auto colon = host.rfind(':'); colon != std::string_view::npos) host = host.substr(0, colon);
    if (host.size() == 9 && std::ranges::equal(host, std::string_view("localhost"), [](char a, char b) {
            return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
        }))
        return true;
    // 127.0.0.0/8, written as four decimal parts.
    int parts = 0, first = -1;
    std::size_t i = 0;
    while (i <= host.size()) {
        std::size_t end = host.find('.', i);
        if (end == std::string_view::npos) end = host.size();
        std::string_view part = host.substr(i, end - i);
        if (part.empty() || part.size() > 3 || !std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        int v = 0;
        for (char c : part) v = v * 10 + (c - '0');
        if (v > 255) return false;
        if (parts == 0) first = v;
        ++parts;
        i = end + 1;
        if (end == host.size()) break;
    }
    return parts == 4 && first == 127;
}

std::optional<HubConfig> emulator_config(std::string_view all, const char* project, std::string* refused) {
    std::size_t comma = all.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    std::string_view auth = num::trim_ascii(all.substr(0, comma)), store = num::trim_ascii(all.substr(comma + 1));
    if (auth.empty() || store.empty()) return std::nullopt;
    for (std::string_view a : {auth, store})
        if (!is_loopback_address(a)) {
            if (refused) *refused = fmt::format("the hub emulator at {} is not on this computer (plain HTTP is used only over the loopback interface)", a);
            return std::nullopt;
        }
    HubConfig c;
    c.sign_in_url = fmt::format("http://{}/sign-in/v1", auth);
    c.token_url = fmt::format("http://{}/token/v1", auth);
    c.store_url = fmt::format("http://{}/v1", store);
    c.api_key = "fake-key";
    c.project = project != nullptr ? project : "demo-local";
    return c;
}

void worker_loop(HubConfig config, std::optional<std::filesystem::path> folder, net::Agent system_agent,
                 net::Agent builtin_agent, Channel<HubCommand>::Receiver commands, std::shared_ptr<HubShared> shared,
                 std::shared_ptr<net::CredentialStore> credentials, WorkerOptions options) {
    Worker w(std::move(config), std::move(folder), std::move(system_agent), std::move(builtin_agent), std::move(shared),
             std::move(credentials), options);
    w.run(commands);
}

HubStatus clone_status(HubShared& shared) {
    std::lock_guard l(shared.lock);
    return shared.status;
}

}  // namespace vz::hub
