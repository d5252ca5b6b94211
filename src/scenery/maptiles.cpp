/*
 * Keeps the shared state of the map-tiles service: API key, switches, usage counters, session
 * token and attribution text. load_state settles which key counts and builds the state; the
 * setters change it and write changes out through save_state. Requests get their token from
 * session, are counted, and turn error replies into last_error through error_text. Groups of
 * values have their own mutexes and the switches are atomic. No function here calls save_state
 * while holding one of those mutexes, since saving locks several itself and may wait on the
 * credential store.
 */
#include "scenery/maptiles.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/files.h"
#include "core/json_read.h"
#include "core/log.h"
#include "core/num.h"
#include "core/paths.h"
#include "core/utf8.h"

namespace vz::maptiles {

namespace {

auto logger() { return log::get("verozeraz::maptiles"); }

std::uint64_t system_now() {
    auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    return s.count() > 0 ? static_cast<std::uint64_t>(s.count()) : 0;
}

std::string system_month() {
    // Flooring to whole days gives the UTC date, so the monthly counters roll over at midnight
    // UTC, not local time. Zero padding keeps the text uniform: month 3 is written 03.
    auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    std::chrono::year_month_day ymd{today};
    return fmt::format("{:04}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()));
}

void tell_store_failure(MapTilesState& s, const std::string& why, const std::string& kept_where) {
    // The exchange lets only the first failure through, so repeated saves do not fill the log.
    if (!s.store_failure_told.exchange(true))
        logger()->warn("maptiles: no credential store ({}); the map-tiles key is kept {}", why, kept_where);
}

std::optional<std::string> read_key_file(const std::optional<std::filesystem::path>& state_path) {
    if (!state_path) return std::nullopt;
    auto text = files::read_all(key_file_path(*state_path));
    if (!text) return std::nullopt;
    std::string key(num::trim_ascii(*text));
    // A blank file counts as no key, which lets load_state go on to the credential store.
    if (key.empty()) return std::nullopt;
    return key;
}

void remove_key_file(const std::filesystem::path& state_path) {
    std::error_code ec;
    // The error code overload keeps a missing or locked file from throwing.
    std::filesystem::remove(key_file_path(state_path), ec);
}

// Puts the key away: the credential store when it works, else the key file (0600). Called
// under the save lock; an unchanged key touches neither, so a slow store costs one call per key.
void put_key_away(MapTilesState& s, const std::string& key) {
    // key_put_away starts without a value and so differs even from an empty key: the first save
    // acts unless load_state found the same key in the store.
    if (s.key_put_away == key) return;
    // Needs a state path; save_state has already returned when there is none.
    const std::filesystem::path& path = *s.state_path;
    std::string why = "none configured";
    if (s.credentials) {
        auto r = key.empty() ? s.credentials->erase(std::string(credential_target))
                             : s.credentials->store(std::string(credential_target), key);
        if (r) {
            // read_key_file is asked before the store at the next start, so a leftover file would
            // override the key just stored.
            remove_key_file(path);
            s.key_put_away = key;
            return;
        }
        why = r.error();
    }
    if (key.empty()) {
        remove_key_file(path);
        s.key_put_away = key;
        return;
    }
    auto file = key_file_path(path);
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    auto tmp = file;
    tmp.replace_extension("key.tmp");
    if (auto w = files::write_replace_private(file, tmp, key + "\n")) {
        tell_store_failure(s, why, fmt::format("in {} (readable by you alone)", file.string()));
        s.key_put_away = key;
    } else {
        // key_put_away is left as it was, so the next save tries the store and the file again.
        tell_store_failure(s, why, fmt::format("in memory for this run ({}: {})", file.string(), w.error()));
    }
}

// Counting without the save it may owe: true when the file is due.
bool count_only(MapTilesState& s, std::uint64_t bytes, bool ok) {
    {
        std::lock_guard l(s.usage_mutex);
        std::string month = s.current_month();
        auto& u = s.usage;
        // Any difference starts a new month, including the empty month of a first run or a clock
        // set back. The run and total counters carry on.
        if (month != u.month) {
            u.month = month;
            u.month_requests = u.month_bytes = u.month_roots = 0;
        }
        ++u.month_requests;
        ++u.run_requests;
        ++u.total_requests;
        u.month_bytes += bytes;
        u.run_bytes += bytes;
        u.total_bytes += bytes;
        if (!ok) ++u.run_failures;
    }
    // fetch_add returns the value before adding, so the 51st count after a save is the first to
    // report true. Later counts do too until save_state sets the counter back to 0.
    return s.saves_pending.fetch_add(1) >= 50;
}

void clear_last_error(MapTilesState& s) {
    std::lock_guard l(s.last_error_mutex);
    s.last_error.clear();
}

void clear_viewport(MapTilesState& s) {
    std::lock_guard l(s.last_viewport_mutex);
    // Without a remembered viewport, the next spawn_attribution_thread cannot skip its request as
    // too close to the last one.
    s.last_viewport.reset();
}

bool key_empty(const MapTilesState& s) {
    std::lock_guard l(s.key_mutex);
    return s.key.empty();
}

// The imagery switch turned off after a refusal or an emptied key.
void imagery_off(MapTilesState& s) {
    // When several workers are refused together, only the one that finds the switch on clears and
    // saves. The photoreal switch is left alone.
    if (s.imagery_enabled.exchange(false)) {
        s.imagery_generation.fetch_add(1);
        clear_last_error(s);
        clear_viewport(s);
        save_state(s);
    }
}

}  // namespace

std::string_view detail_name(std::uint8_t level) {
    switch (level) {
        case 0: return "low";
        case 1: return "medium";
        case 3: return "ultra";
        // Level 2 lands here, as does any number without a name of its own, so the saved text is
        // always one of four.
        default: return "high";
    }
}

std::shared_ptr<MapTilesState> new_state(std::optional<std::filesystem::path> state_path, std::string key,
                                         bool imagery, bool photoreal, MapTilesUsage usage, Environment env) {
    auto s = std::make_shared<MapTilesState>();
    s->state_path = std::move(state_path);
    s->agent.config = net::agent_config(net::working_store().load() == 0);
    s->agent.config.timeout_s = 20;
    s->agent.config.status_errors = false;  // the service's error bodies are read
    s->base_url = env.base_url;
    s->key = std::string(num::trim_ascii(key));
    s->usage = std::move(usage);
    // Neither switch can start on without a key, whatever the file says. The setters and
    // apply_run_options keep the same rule.
    s->imagery_enabled = imagery && !s->key.empty();
    s->photoreal_enabled = photoreal && !s->key.empty();
    s->credentials = env.credentials;
    s->now = env.now ? env.now : system_now;
    s->current_month = env.current_month ? env.current_month : system_month;
    return s;
}

std::filesystem::path key_file_path(const std::filesystem::path& state_path) {
    // The key file sits in the state file's folder, so moving the state path moves both.
    return state_path.parent_path() / "google_maps.key";
}

std::optional<std::filesystem::path> default_state_path() {
    auto dir = paths::roaming_app();
    // Without a folder there is no state path; save_state then does nothing and settings last for
    // the run.
    if (!dir) return std::nullopt;
    return *dir / "google_maps.json";
}

std::shared_ptr<MapTilesState> load_state(std::optional<std::filesystem::path> state_path, const FileFields& file,
                                          std::optional<std::string_view> start_key, Environment env) {
    MapTilesUsage u;
    u.month = file.month;
    u.month_requests = file.month_requests;
    u.month_bytes = file.month_bytes;
    u.month_roots = file.month_roots;
    u.total_requests = file.total_requests;
    u.total_bytes = file.total_bytes;
    u.total_roots = file.total_roots;

    // The start key, else the key file (written only when the store failed, so it is the newer),
    // else the credential store, else the file's own (from before the key moved out of it). The
    // kept one is found either way: a start key holds for this run only.
    const std::string start(start_key ? num::trim_ascii(*start_key) : std::string_view{});
    std::string kept;
    std::optional<std::string> stored_key;
    if (auto in_file = read_key_file(state_path)) kept = *in_file;
    if (kept.empty() && env.credentials) {
        auto stored = env.credentials->load(std::string(credential_target));
        if (stored && *stored) kept = std::string(num::trim_ascii(**stored));
        // Set whenever the store answered, even with nothing. An empty store and no other key thus
        // give an empty stored_key equal to kept, and the first save need not call the store to
        // erase.
        if (stored) stored_key = kept;
    }
    if (kept.empty()) kept = std::string(num::trim_ascii(file.key));
    auto s = new_state(std::move(state_path), start.empty() ? kept : start, file.enabled, file.photoreal,
                       std::move(u), std::move(env));
    // With start key A and stored key B, requests use A while kept_for_run.key holds B, and
    // save_state writes B. If nothing was stored, the kept key is empty and A is still not
    // written.
    if (!start.empty() && start != kept) s->kept_for_run.key = kept;
    // A key read back from the store is already put away; any other is put away by the next save.
    if (stored_key && *stored_key == kept) s->key_put_away = stored_key;
    if (file.photoreal_detail) s->photoreal_detail = *file.photoreal_detail;
    return s;
}

void save_state(MapTilesState& s) {
    if (!s.state_path) return;
    // Reset before the counters are copied, so requests counted during a slow save go towards the
    // next one.
    s.saves_pending = 0;
    MapTilesUsage u;
    {
        std::lock_guard l(s.usage_mutex);
        u = s.usage;
    }
    bool enabled = s.imagery_enabled.load(), photoreal = s.photoreal_enabled.load();
    std::uint8_t detail = s.photoreal_detail.load();
    std::string key;
    {
        std::lock_guard l(s.key_mutex);
        // Values set for this run only are replaced by the kept ones, so the file goes on holding
        // the user's own choices.
        const MapTilesState::Kept& k = s.kept_for_run;
        key = k.key.value_or(s.key);
        enabled = k.imagery.value_or(enabled);
        photoreal = k.photoreal.value_or(photoreal);
        detail = k.detail.value_or(detail);
    }
    // Saves take turns because they share key_put_away and the temporary file names. The key lock
    // is already released, so api_key callers do not wait for a slow store.
    std::lock_guard l(s.save_mutex);
    put_key_away(s, key);
    nlohmann::json j = {
        {"enabled", enabled},
        {"key", ""},  // the key lives in the credential store, never here
        {"month", u.month},
        {"month_bytes", u.month_bytes},
        {"month_requests", u.month_requests},
        {"month_roots", u.month_roots},
        {"photoreal", photoreal},
        {"photoreal_detail", detail_name(detail)},
        {"total_bytes", u.total_bytes},
        {"total_requests", u.total_requests},
        {"total_roots", u.total_roots},
    };
    std::error_code ec;
    std::filesystem::create_directories(s.state_path->parent_path(), ec);
    auto tmp = *s.state_path;
    tmp.replace_extension("json.tmp");
    // A failed write is not reported; the temporary file is removed and the counters stay in
    // memory for a later save.
    if (!files::write_replace(*s.state_path, tmp, j.dump(2))) std::filesystem::remove(tmp, ec);
}

std::string api_key(const MapTilesState& s) {
    std::lock_guard l(s.key_mutex);
    return s.key;
}

namespace {
// Lets go of a value kept while the command line's was in force: true when there was one, and
// the user's choice is then saved even where it equals the run's.
template <class T>
bool release(MapTilesState& s, std::optional<T> MapTilesState::Kept::*field) {
    std::lock_guard l(s.key_mutex);
    // Takes the value out and empties the field in one step under the lock, so of two callers only
    // one gets true.
    return std::exchange(s.kept_for_run.*field, std::nullopt).has_value();
}
}  // namespace

void set_imagery_enabled(MapTilesState& s, bool on) {
    const bool released = release(s, &MapTilesState::Kept::imagery);
    bool v = on && !key_empty(s);
    if (s.imagery_enabled.exchange(v) == v) {
        // Example: the file says on, the command line said off, and the user now picks off. The
        // switch does not change, but the kept on is gone and off must be written.
        if (released) save_state(s);
        return;
    }
    // The counter moves on each switch of imagery, and when the key is replaced while imagery is
    // on.
    s.imagery_generation.fetch_add(1);
    clear_last_error(s);
    clear_viewport(s);
    save_state(s);
}

void set_photoreal_enabled(MapTilesState& s, bool on) {
    const bool released = release(s, &MapTilesState::Kept::photoreal);
    bool v = on && !key_empty(s);
    if (s.photoreal_enabled.exchange(v) == v) {
        if (released) save_state(s);
        return;
    }
    clear_last_error(s);
    save_state(s);
}

void set_photoreal_detail(MapTilesState& s, std::uint8_t level) {
    const bool released = release(s, &MapTilesState::Kept::detail);
    if (s.photoreal_detail.exchange(level) != level || released) save_state(s);
}

void apply_run_options(MapTilesState& s, std::optional<bool> imagery, std::optional<bool> photoreal,
                       std::optional<std::uint8_t> detail) {
    bool has_key = false;
    {
        std::lock_guard l(s.key_mutex);
        MapTilesState::Kept& k = s.kept_for_run;
        // The current value is kept before it is overwritten below, and only if none is kept yet;
        // a second call would otherwise record the first call's run value as the user's choice.
        // Nothing is saved here.
        if (imagery && !k.imagery) k.imagery = s.imagery_enabled.load();
        if (photoreal && !k.photoreal) k.photoreal = s.photoreal_enabled.load();
        if (detail && !k.detail) k.detail = s.photoreal_detail.load();
        has_key = !s.key.empty();
    }
    if (imagery) {
        const bool v = *imagery && has_key;
        if (s.imagery_enabled.exchange(v) != v) {
            s.imagery_generation.fetch_add(1);
            clear_last_error(s);
            clear_viewport(s);
        }
    }
    if (photoreal) {
        const bool v = *photoreal && has_key;
        if (s.photoreal_enabled.exchange(v) != v) clear_last_error(s);
    }
    if (detail) s.photoreal_detail = *detail;
}

void set_api_key(MapTilesState& s, std::string_view key) {
    std::string k(num::trim_ascii(key));
    {
        std::lock_guard l(s.key_mutex);
        if (k == s.key) return;
        s.key = k;
        s.kept_for_run.key.reset();  // the user's own key: the one to keep
    }
    {
        std::lock_guard l(s.session_mutex);
        // The token was obtained with the old key, so the next session call must request a new
        // one.
        s.session.reset();
    }
    clear_last_error(s);
    if (k.empty()) {
        // The key is already empty here, and its lock released, as the setters lock it again
        // through release and key_empty.
        if (s.imagery_enabled.load()) set_imagery_enabled(s, false);
        if (s.photoreal_enabled.load()) set_photoreal_enabled(s, false);
    } else if (s.imagery_enabled.load()) {
        s.imagery_generation.fetch_add(1);
    }
    save_state(s);
}

void count_request(MapTilesState& s, std::uint64_t bytes, bool ok) {
    if (count_only(s, bytes, ok)) save_state(s);
}

std::string error_text(MapTilesState& s, long status, std::string_view body) {
    std::string message;
    auto parsed = json_read::parse(body);
    const nlohmann::json j = parsed ? std::move(*parsed) : nlohmann::json();
    // Operator[] on a const json needs the key to exist, hence contains before each access. A body
    // that failed to parse is null here and falls through to the raw text.
    if (j.is_object() && j.contains("error") && j["error"].is_object() && j["error"].contains("message") &&
        j["error"]["message"].is_string()) {
        message = j["error"]["message"].get<std::string>();
    } else {
        // Invalid UTF-8 (also a sequence cut at byte 200) becomes U+FFFD.
        message = utf8::lossy(body.substr(0, 200));
    }
    std::string text(num::trim_ascii(fmt::format("HTTP {}: {}", status, num::trim_ascii(message))));
    // A 404 is returned to the caller but does not replace last_error. Status 403 with the message
    // "key not valid" gives "HTTP 403: key not valid" in both places.
    if (status != 404) {
        std::lock_guard l(s.last_error_mutex);
        s.last_error = text;
    }
    return text;
}

namespace {

// The session under its lock; a save that the counting owes is left to the caller, which makes
// it after the lock is released (a slow credential store must not hold up the other workers).
std::expected<std::string, std::string> session_locked(MapTilesState& s, bool& save_due) {
    // Held across the request, so workers arriving together wait and reuse the one new token
    // instead of each creating a session.
    std::unique_lock l(s.session_mutex);
    std::uint64_t now = s.now();
    // A token is reused only while more than an hour remains; with the default expiry of 86400
    // seconds that is just under 23 hours. The imagery switch matters only when a new session is
    // needed.
    if (s.session && now + 3600 < s.session->expiry) return s.session->token;
    if (!s.imagery_enabled.load()) return std::unexpected(std::string("google imagery off"));
    net::Request req;
    req.method = "POST";
    req.url = fmt::format("{}/v1/createSession?key={}", s.base_url, api_key(s));
    req.headers.emplace_back("Content-Type", "application/json");
    req.body = R"({"language":"en-US","mapType":"satellite","region":"US"})";
    req.body_limit = 16777216;
    auto resp = net::send(s.agent, req);
    if (!resp) {
        // A request that got no reply still counts, as a failure with no bytes.
        save_due = count_only(s, 0, false);
        return std::unexpected(resp.error().message);
    }
    save_due = count_only(s, bytes_of(*resp), resp->status == 200);
    if (resp->status == 400 || resp->status == 403) {
        l.unlock();
        // Must come after the unlock, because it saves, and before error_text, because it clears
        // last_error and would wipe the refusal's message.
        imagery_off(s);
        return std::unexpected(error_text(s, resp->status, resp->body));
    }
    if (resp->status != 200) return std::unexpected(error_text(s, resp->status, resp->body));
    auto parsed = json_read::parse(resp->body);
    if (!parsed) return std::unexpected(parsed.error().message);
    nlohmann::json& j = *parsed;
    if (!j.is_object() || !j.contains("session") || !j["session"].is_string())
        return std::unexpected(std::string("no session in reply"));
    // Used when the reply has no expiry or one that cannot be read, such as a negative number or a
    // text that is no number. Both digits in a string and plain integers are accepted.
    std::uint64_t expiry = now + 86400;
    if (j.contains("expiry")) {
        auto& e = j["expiry"];
        if (e.is_string()) {
            if (auto v = num::parse_u64(e.get<std::string>())) expiry = *v;
        } else if (e.is_number_unsigned()) {
            expiry = e.get<std::uint64_t>();
        } else if (e.is_number_integer() && e.get<std::int64_t>() >= 0) {
            expiry = static_cast<std::uint64_t>(e.get<std::int64_t>());
        }
    }
    s.session = MapTilesSession{j["session"].get<std::string>(), expiry};
    clear_last_error(s);
    return s.session->token;
}

}  // namespace

std::expected<std::string, std::string> session(MapTilesState& s) {
    bool save_due = false;
    auto token = session_locked(s, save_due);
    if (save_due) save_state(s);
    return token;
}

std::pair<std::uint8_t, double> viewport_for_height(double h) {
    // Each doubling of the height lowers the zoom by one: 1600 gives 25 - 5 = 20, 12800 gives 25 -
    // 8 = 17. The cast below drops the fraction.
    double z = std::clamp(25.0 - std::log2(std::max(h, 100.0) / 50.0), 3.0, 20.0);
    // NaN passes through max and clamp unchanged, and casting it to an integer would be undefined.
    // The fallbacks equal the result for a height of 500.
    if (std::isnan(z)) z = 20;
    // Height in metres to degrees, at about 111000 metres per degree: 12800 gives about 0.23.
    // Heights under 500 count as 500, and the span stops at 60 degrees.
    double span = std::min(2 * std::max(h, 500.0) / 111000.0, 60.0);
    if (std::isnan(span)) span = 1000.0 / 111000.0;
    return {static_cast<std::uint8_t>(z), span};
}

std::string viewport_url(const MapTilesState& s, const ViewportRequest& r, std::string_view token) {
    // The span reaches out both ways from the centre, so the box is up to twice as wide. At
    // latitude 84.9 with span 0.23, north stops at 85 and south is 84.67.
    double north = std::min(r.lat + r.span, 85.0), south = std::max(r.lat - r.span, -85.0);
    double east = std::min(r.lon + r.span, 180.0), west = std::max(r.lon - r.span, -180.0);
    return fmt::format("{}/tile/v1/viewport?session={}&key={}&zoom={}&north={:.5f}&south={:.5f}&east={:.5f}&west={:.5f}",
                       s.base_url, token, api_key(s), r.zoom, north, south, east, west);
}

void spawn_attribution_thread(const std::shared_ptr<MapTilesState>& s, double lat, double lon, double height) {
    if (!s || !s->imagery_enabled.load() || s->attribution_running.load()) return;
    auto [zoom, span] = viewport_for_height(height);
    {
        std::lock_guard l(s->last_viewport_mutex);
        if (s->last_viewport) {
            auto [la, lo, z] = *s->last_viewport;
            // With a span of 0.23 degrees, a move under 0.115 in both directions and at most one
            // zoom step asks for nothing new.
            if (std::abs(lat - la) < span / 2 && std::abs(lon - lo) < span / 2 && std::abs(int(zoom) - int(z)) <= 1)
                return;
        }
        // Remembered before the request is made, so a failed one is not repeated for the same
        // place until the view moves or the viewport is cleared.
        s->last_viewport = std::make_tuple(lat, lon, zoom);
    }
    s->attribution_running.store(true);
    // The detached thread owns a share of the state through the request, so the state outlives it.
    std::thread(attribution_thread, ViewportRequest{s, lat, lon, span, zoom}).detach();
}

void attribution_thread(ViewportRequest r) {
    MapTilesState& s = *r.state;
    if (auto token = session(s)) {
        net::Request req;
        req.url = viewport_url(s, r, *token);
        req.body_limit = 16777216;
        auto resp = net::send(s.agent, req);
        if (!resp) {
            count_request(s, 0, false);
        } else {
            count_request(s, bytes_of(*resp), resp->status == 200);
            if (resp->status == 200) {
                auto j = json_read::parse_object(resp->body);
                if (j.is_object()) {
                    auto c = j.is_object() ? j.find("copyright") : j.end();
                    std::string text = j.is_object() && c != j.end() && c->is_string() ? c->get<std::string>() : "";
                    std::lock_guard l(s.attribution_mutex);
                    s.attribution = std::move(text);
                }
            } else {
                error_text(s, resp->status, resp->body);
            }
        }
    }
    // Failed sessions, failed sends and bad statuses all lead here, as nothing above returns
    // early. If the flag stayed set, no further attribution request would start.
    s.attribution_running.store(false);
}

std::optional<std::string> shown_attribution(const MapTilesState& s) {
    // No value means imagery is off; an empty text means it is on but no attribution has been
    // received.
    if (!s.imagery_enabled.load()) return std::nullopt;
    std::lock_guard l(s.attribution_mutex);
    return s.attribution;
}

}  // namespace vz::maptiles
