/*
 * Fetches vector and imagery tiles, from the disk cache where it can and else over the network,
 * and builds the Sources record that holds their shared state. vector_tile_bytes works under a
 * FetchTurn, which lets one caller at a time ask for a tile and answers recent failures from the
 * FailureBook. The vector tiles' address template is looked up under a separate turn and then kept
 * in Sources. imagery_tile tries the map-tiles service first when it is switched on, and falls
 * back to the XYZ template when that fails.
 */
#include "scenery/sources.h"

#include <nlohmann/json.hpp>

#include "core/files.h"
#include "core/log.h"
#include "scenery/airport_lookup.h"
#include "mvt/mvt.h"
#include "scenery/body_check.h"
#include "scenery/tilejson.h"

namespace vz::sources {

namespace {
auto logger() { return log::get("verozeraz::sources"); }

std::filesystem::path cache_file(const net::HttpClient& c, const std::string& rel) {
    // Without a cache folder the path is relative to the working directory.
    return c.cache_dir.empty() ? std::filesystem::path(rel) : c.cache_dir / rel;
}
}  // namespace

std::shared_ptr<Sources> new_sources(std::shared_ptr<net::HttpClient> client, std::string imagery_template,
                                     std::shared_ptr<maptiles::MapTilesState> map_tiles) {
    auto s = std::make_shared<Sources>();
    s->client = std::move(client);
    s->imagery_template = std::move(imagery_template);
    s->map_tiles = std::move(map_tiles);
    s->airports = std::make_shared<DbAirportLookup>();
    return s;
}

std::shared_ptr<Sources> new_without_maptiles(std::shared_ptr<net::HttpClient> client,
                                              std::string imagery_template) {
    // With no state file, no key and both switches off, imagery_tile goes straight to the XYZ
    // template.
    auto state = maptiles::new_state(std::nullopt, "", false, false, {});
    return new_sources(std::move(client), std::move(imagery_template), std::move(state));
}

// Replaces each {z}, {x} and {y}, however often it occurs, and copies everything else, unknown
// braces included. For z 3 and x 5, "a/{z}/{x}" becomes "a/3/5".
std::string fill_template(std::string_view tmpl, TileId t) {
    std::string out;
    out.reserve(tmpl.size() + 16);
    for (std::size_t i = 0; i < tmpl.size();) {
        if (tmpl.substr(i, 3) == "{z}") { out += std::to_string(t.z); i += 3; }
        else if (tmpl.substr(i, 3) == "{x}") { out += std::to_string(t.x); i += 3; }
        else if (tmpl.substr(i, 3) == "{y}") { out += std::to_string(t.y); i += 3; }
        else out += tmpl[i++];
    }
    return out;
}

FetchTurn::FetchTurn(FailureBook& book, TileId t, retry::Clock::time_point now) : book_(book), tile_(t), now_(now) {
    std::unique_lock l(book.mutex);
    // Blocks while another turn holds this tile, so the caller then sees the failure that turn may
    // have recorded.
    book.settled.wait(l, [&] { return !book.fetching.contains(t); });
    auto it = book.entries.find(t);
    // The order matters: a probe is asked for only when the tile has failed before and its wait is
    // still running. If one is granted, the turn opens in spite of the wait.
    if (it != book.entries.end() && it->second.backoff.waiting(now, book.health) && !book.health.take_probe(now)) {
        // A refused turn never enters the fetching set, so it has nothing to release.
        refused_ = it->second.error;
        return;
    }
    book.fetching.insert(t);
    open_ = true;
}

// Frees the tile when neither outcome was reported, as after an early return or an exception;
// otherwise later callers would wait forever. Nothing is recorded in that case.
FetchTurn::~FetchTurn() {
    if (!open_) return;
    std::lock_guard l(book_.mutex);
    end();
}

// Under the book's lock.
void FetchTurn::end() {
    // Reporting an outcome already ends the turn. Without this test the destructor could erase the
    // mark of the next turn on the same tile.
    if (!open_) return;
    open_ = false;
    book_.fetching.erase(tile_);
    // Waiters for different tiles share this condition, so waking just one could pick a thread
    // whose tile is still being fetched.
    book_.settled.notify_all();
}

// Returns true when the tile had no entry, that is on its first failure since it last succeeded.
// The backoff is given the health as it stood before this failure is added.
bool FetchTurn::failed(std::string error) {
    std::lock_guard l(book_.mutex);
    auto [it, first] = book_.entries.try_emplace(tile_);
    it->second.backoff.failed(now_, book_.health);
    it->second.error = std::move(error);
    book_.health.failed(now_);
    end();
    return first;
}

void FetchTurn::succeeded() {
    std::lock_guard l(book_.mutex);
    // Dropping the entry forgets the backoff, so a later failure starts afresh and counts as a
    // first one.
    book_.entries.erase(tile_);
    book_.health.succeeded(now_);
    end();
}

namespace {
// The same string names the cache file and asks the client whether the tile is missing, so both
// uses must build it here.
std::string vector_path(TileId t) { return fmt::format("vec/{}/{}/{}.pbf", t.z, t.x, t.y); }
}  // namespace

bool vector_tile_absent(const Sources& s, TileId t) { return s.client && s.client->is_missing(vector_path(t)); }

std::expected<std::string, std::string> vector_tile_bytes(Sources& s, TileId t) {
    std::string rel = vector_path(t);
    // Only a body that is a vector tile goes into the cache, and one kept from before that is
    // not is fetched again: a service that answered 200 with bad bytes once would otherwise
    // leave that tile wrong in every later run.
    const net::BodyCheck check = [](std::string_view body) {
        return mvt::validate_tile(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
    };
    const auto path = cache_file(*s.client, rel);
    if (auto data = files::read_all(path); data && !data->empty()) {
        // The check returns something only for a bad body; nothing means the cached bytes can be
        // used.
        if (!check(*data)) return std::move(*data);
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }

    // What failed a moment ago fails again at once for every caller until its wait is over.
    const auto now = retry::now(s.clock);
    // Taken after the disk lookup, so a good cached tile is returned even while its last fetch is
    // in its wait.
    FetchTurn turn(s.vector_failures, t, now);
    if (turn.refused()) return std::unexpected(*turn.refused());
    std::optional<std::string> endpoint;
    {
        std::lock_guard l(s.vector_endpoint_mutex);
        endpoint = s.vector_endpoint;
    }
    if (!endpoint) {
        // The tile's turn stays open during this one. Turns are taken in this order here, tile
        // first and document second, so that callers do not wait on each other in a circle. A
        // refusal here records no failure against the tile itself.
        FetchTurn document(s.vector_failures, endpoint_key, now);
        if (document.refused()) return std::unexpected(*document.refused());
        {
            std::lock_guard l(s.vector_endpoint_mutex);
            endpoint = s.vector_endpoint;  // found by the turn before this one
        }
        if (!endpoint) {
            auto doc = net::get(*s.client, s.tilejson_url);
            if (doc)
                if (auto tiles = tilejson_endpoint(*doc)) endpoint = std::move(*tiles);
            // A failed download and a document without a usable endpoint end alike, with the same
            // error text.
            if (!endpoint) {
                const std::string why = "no vector tile endpoint";
                // Off line nothing is recorded, so being off line puts no wait on the document.
                if (!s.client->offline) document.failed(why);
                return std::unexpected(why);
            }
            document.succeeded();
            std::lock_guard l(s.vector_endpoint_mutex);
            s.vector_endpoint = endpoint;
        }
    }
    auto body = net::download_cached(*s.client, rel, fill_template(*endpoint, t), check);
    if (!body) {
        // A tile the service does not have is known missing for the run already.
        if (!s.client->offline && !s.client->is_missing(rel)) turn.failed(body.error().message);
        return std::unexpected(body.error().message);
    }
    turn.succeeded();
    return std::move(*body);
}

namespace {

// The map-tiles service's tile, from "gimg/" or the service; any failure is the caller's
// cue to fall back to the XYZ service.
std::expected<RgbaImage, std::string> service_tile(Sources& s, TileId t) {
    auto& mt = *s.map_tiles;
    std::string rel = fmt::format("gimg/{}/{}/{}.jpg", t.z, t.x, t.y);
    auto path = cache_file(*s.client, rel);
    // The disk copy comes before the switch and the session, so a hit costs no request.
    if (auto data = files::read_all(path); data && !data->empty()) {
        if (auto img = decode_image(*data)) {
            std::lock_guard l(mt.usage_mutex);
            ++mt.usage.run_imagery_hits;
            return img;
        }
        std::error_code ec;
        std::filesystem::remove(path, ec);  // a bad file kept from before is fetched again
    }
    // Checked again because the switch may have gone off since imagery_tile read it.
    if (!mt.imagery_enabled.load()) return std::unexpected(std::string("google imagery off"));
    // The second round is there for a session the service no longer accepts: a first 400 or 401
    // drops it and asks session() again. A second such answer is returned as an error.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto token = maptiles::session(mt);
        if (!token) return std::unexpected(token.error());
        net::Request req;
        req.url = fmt::format("{}/v1/2dtiles/{}/{}/{}?session={}&key={}", mt.base_url, t.z, t.x, t.y, *token,
                              maptiles::api_key(mt));
        req.body_limit = 16777216;
        auto resp = net::send(mt.agent, req);
        if (!resp) {
            maptiles::count_request(mt, 0, false);
            return std::unexpected(resp.error().message);
        }
        // Counted before the answer is looked at, so a 401 followed by a 200 makes two requests,
        // the first of them a failure.
        maptiles::count_request(mt, maptiles::bytes_of(*resp), resp->status == 200);
        if ((resp->status == 400 || resp->status == 401) && attempt == 0) {
            // The guard ends with the continue, so the mutex is free again before session() is
            // called.
            std::lock_guard l(mt.session_mutex);
            mt.session.reset();
            continue;
        }
        if (resp->status == 200 && !resp->body.empty()) {
            // Only a tile that decodes is kept on disk.
            auto img = decode_image(resp->body);
            if (img) net::write_cache_file(path, resp->body);
            {
                std::lock_guard l(mt.usage_mutex);
                // Counts the download even when the picture did not decode; the decode error then
                // goes back to the caller, which falls back.
                ++mt.usage.run_imagery_downloads;
            }
            return img;
        }
        return std::unexpected(maptiles::error_text(mt, resp->status, resp->body));
    }
    return std::unexpected(std::string("google imagery refused"));
}

}  // namespace

namespace {
// Kept apart from "gimg/", so the two services' pictures of one tile never overwrite each other.
std::string imagery_path(TileId t) { return fmt::format("img/{}/{}/{}.jpg", t.z, t.x, t.y); }
}  // namespace

// Speaks for the XYZ service alone; a refusal by the map-tiles service does not make a tile
// absent.
bool imagery_absent(const Sources& s, TileId t) { return s.client && s.client->is_missing(imagery_path(t)); }

std::expected<RgbaImage, std::string> imagery_tile(Sources& s, TileId t) {
    // Off line this branch is skipped whole, its disk copies included.
    if (s.map_tiles && s.map_tiles->imagery_enabled.load() && !s.client->offline) {
        auto img = service_tile(s, t);
        if (img) return img;
        logger()->debug("google tile {}: {}", t, img.error());
    }
    const std::string rel = imagery_path(t);
    // Holds an error until the download's check decodes the body into it, which spares a second
    // decode on return.
    std::expected<RgbaImage, std::string> img = std::unexpected(std::string("no body"));
    auto body = net::download_cached(*s.client, rel, fill_template(s.imagery_template, t),
                                     decoded_into(img, decode_image));
    if (!body) return std::unexpected(body.error().message);
    return img;
}

}  // namespace vz::sources
