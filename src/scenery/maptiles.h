#pragma once
// The map-tiles service's shared state: the user's key (kept in the credential store, never
// in "google_maps.json"; where no store works, in "google_maps.key" beside it, readable by the
// user alone), the imagery and photoreal switches, the 2D tiles' session, the usage
// counters of "google_maps.json", the last error and the attribution text.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "net/credentials.h"
#include "net/http.h"

namespace vz::maptiles {

inline constexpr std::string_view default_base_url = "https://tile.googleapis.com";
inline constexpr std::string_view credential_target = "verozeraz/google-maps-api-key";

struct MapTilesSession {
    std::string token;
    std::uint64_t expiry = 0;  // seconds since 1970 (UTC)
};

struct MapTilesUsage {
    std::string month;
    std::uint64_t run_requests = 0, run_bytes = 0, run_imagery_downloads = 0, run_imagery_hits = 0,
                  run_failures = 0;
    std::uint64_t month_requests = 0, month_bytes = 0, total_requests = 0, total_bytes = 0;
    std::uint64_t run_roots = 0, run_photo_downloads = 0, run_photo_hits = 0, month_roots = 0, total_roots = 0;
};

// What the state needs from outside: where the key lives, the service's address and the
// clock (seconds since 1970; tests set their own).
struct Environment {
    std::shared_ptr<net::CredentialStore> credentials;
    std::string base_url{default_base_url};
    std::function<std::uint64_t()> now;             // default: the system clock
    std::function<std::string()> current_month;     // default: "YYYY-MM" of the system clock, UTC
};

struct MapTilesState {
    std::optional<std::filesystem::path> state_path;
    std::optional<std::filesystem::path> photo_cache_dir;
    net::Agent agent;
    std::string base_url;

    mutable std::mutex key_mutex;
    std::string key;
    mutable std::mutex session_mutex;
    std::optional<MapTilesSession> session;
    mutable std::mutex usage_mutex;
    MapTilesUsage usage;
    mutable std::mutex last_error_mutex;
    std::string last_error;
    mutable std::mutex attribution_mutex;
    std::string attribution;
    mutable std::mutex last_viewport_mutex;
    std::optional<std::tuple<double, double, std::uint8_t>> last_viewport;

    std::atomic<std::uint32_t> imagery_generation{0};
    std::atomic<std::uint32_t> saves_pending{0};
    std::atomic<bool> imagery_enabled{false};
    std::atomic<bool> photoreal_enabled{false};
    std::atomic<std::uint8_t> photoreal_detail{2};
    std::atomic<bool> attribution_running{false};

    // What the file and the credential store keep while the command line sets other values for
    // this run only (its key, switches and detail level); each is let go when the user sets
    // that value. Under key_mutex.
    struct Kept {
        std::optional<std::string> key;
        std::optional<bool> imagery, photoreal;
        std::optional<std::uint8_t> detail;
    } kept_for_run;

    // Internal: one save at a time; the credential store and whether its absence was told; the
    // key as last put away (in the store or the key file), so that unchanged keys cost nothing.
    std::mutex save_mutex;
    std::shared_ptr<net::CredentialStore> credentials;
    std::atomic<bool> store_failure_told{false};
    std::optional<std::string> key_put_away;  // under save_mutex
    std::function<std::uint64_t()> now;
    std::function<std::string()> current_month;
};

std::shared_ptr<MapTilesState> new_state(std::optional<std::filesystem::path> state_path, std::string key,
                                         bool imagery, bool photoreal, MapTilesUsage usage,
                                         Environment env = {});
// The fields of "google_maps.json" as its reader gives them (month already rolled over).
struct FileFields {
    std::string key;  // trimmed; empty when the file holds none
    bool enabled = false, photoreal = false;
    std::optional<std::uint8_t> photoreal_detail;
    std::string month;
    std::uint64_t month_requests = 0, month_bytes = 0, month_roots = 0;
    std::uint64_t total_requests = 0, total_bytes = 0, total_roots = 0;
};

// The reader's record (startup::MapTilesFile, read without a key override) as FileFields.
template <class File>
FileFields file_fields(const File& f) {
    return FileFields{f.key, f.enabled, f.photoreal, f.photoreal_detail, f.month,
                      f.month_requests, f.month_bytes, f.month_roots,
                      f.total_requests, f.total_bytes, f.total_roots};
}

// The state from the file's fields; the key is `start_key` when it is not blank, else the
// one in the credential store, else the file's (a file from before the key moved to the store).
// A start key is for this run only: saves keep the key found in the store or the files.
std::shared_ptr<MapTilesState> load_state(std::optional<std::filesystem::path> state_path, const FileFields& file,
                                          std::optional<std::string_view> start_key, Environment env = {});
// roaming folder / "google_maps.json", none when there is no roaming folder.
std::optional<std::filesystem::path> default_state_path();
// Where the key is kept when no credential store works: "google_maps.key" beside the state file.
std::filesystem::path key_file_path(const std::filesystem::path& state_path);

void save_state(MapTilesState& s);
std::string api_key(const MapTilesState& s);
void set_imagery_enabled(MapTilesState& s, bool on);
void set_photoreal_enabled(MapTilesState& s, bool on);
void set_api_key(MapTilesState& s, std::string_view key);
// The detail level the user chose; saved when it changes.
void set_photoreal_detail(MapTilesState& s, std::uint8_t level);
// The command line's switches and detail level, for this run only: in force at once, while
// every save keeps writing the values they replaced.
void apply_run_options(MapTilesState& s, std::optional<bool> imagery, std::optional<bool> photoreal,
                       std::optional<std::uint8_t> detail);
std::expected<std::string, std::string> session(MapTilesState& s);
void count_request(MapTilesState& s, std::uint64_t bytes, bool ok);
// What an answer cost: every byte that came, an error page's and those of a body cut at the
// size limit (and so not kept) included.
inline std::uint64_t bytes_of(const net::Response& r) { return std::max<std::uint64_t>(r.received, r.body.size()); }
std::string error_text(MapTilesState& s, long status, std::string_view body);

std::string_view detail_name(std::uint8_t level);

// The imagery owners' text for the view, asked of the service's viewport endpoint.
struct ViewportRequest {
    std::shared_ptr<MapTilesState> state;
    double lat = 0, lon = 0;  // degrees
    double span = 0;          // degrees, half the rectangle's side
    std::uint8_t zoom = 0;
};
// The zoom and half-span the attribution asks for at a height (m).
std::pair<std::uint8_t, double> viewport_for_height(double height);
// The viewport request's address for a session token.
std::string viewport_url(const MapTilesState& s, const ViewportRequest& r, std::string_view token);
// Called every frame: while Google imagery is on and no request runs, starts one thread when
// the view has moved half a span or two zoom levels since the last request.
void spawn_attribution_thread(const std::shared_ptr<MapTilesState>& s, double lat, double lon, double height);
// The thread's body: the text replaces `attribution` on a good answer; it clears the running flag.
void attribution_thread(ViewportRequest r);
// The attribution to show: the text while Google imagery is on, else none.
std::optional<std::string> shown_attribution(const MapTilesState& s);

}  // namespace vz::maptiles
