#include "tiles3d/fetch.h"

#include <chrono>

#include "core/log.h"
#include "net/http.h"
#include "scenery/maptiles.h"
#include "scenery/pool.h"
#include "scenery/sources.h"
#include "tiles3d/disk_cache.h"
#include "tiles3d/glb.h"

namespace vz::tiles3d {

namespace {

auto logger() { return log::get("verozeraz::tiles3d"); }

std::uint64_t now_seconds() {
    auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

PhotoError failure(std::string text) { return PhotoError{std::move(text)}; }

}  // namespace

PhotoRequest take_best(std::vector<PhotoRequest>& pending) {
    std::size_t best = 0;
    std::int32_t best_key = sources::priority_key(pending[0].priority);
    for (std::size_t i = 1; i < pending.size(); ++i) {
        const std::int32_t k = sources::priority_key(pending[i].priority);
        if (k < best_key) best = i, best_key = k;
    }
    PhotoRequest r = std::move(pending[best]);
    if (best + 1 != pending.size()) pending[best] = std::move(pending.back());
    pending.pop_back();
    return r;
}

PhotoPayload fetch_one(const FetchContext& ctx, const PhotoRequest& rq) {
    maptiles::MapTilesState& mt = *ctx.maptiles;
    if (!mt.photoreal_enabled.load()) return failure("google 3d tiles off");
    const bool root = rq.url.starts_with(root_path);
    std::optional<std::filesystem::path> file;
    if (mt.photo_cache_dir) file = cache_file(*mt.photo_cache_dir, rq.url);
    const std::uint64_t now = now_seconds();

    std::optional<std::string> body;
    bool from_disk = false;
    std::uint64_t keep_until = 0;  // above 0: the body goes into the disk cache once it decodes
    if (file) {
        body = read_cached(*file, now);
        if (body) {
            from_disk = true;
            std::lock_guard l(mt.usage_mutex);
            ++mt.usage.run_photo_hits;
        }
    }
    if (!body) {
        // Off line a file that is not on disk cannot come this run: not worth asking again.
        if (ctx.offline) return PhotoError{"offline", true};
        net::Request req;
        req.url = mt.base_url + rq.url + (rq.url.find('?') == std::string::npos ? "?key=" : "&key=") +
                  maptiles::api_key(mt);
        req.body_limit = max_body;
        auto resp = net::send(mt.agent, req);
        if (!resp) {
            maptiles::count_request(mt, 0, false);
            return failure(resp.error().message);
        }
        const std::uint64_t max_age = net::max_age_seconds(resp->header("cache-control"));
        const bool too_large = !resp->body_ok;
        if (too_large) resp->body.clear();
        // Every byte that came counts, those of an answer cut at the size limit too.
        maptiles::count_request(mt, maptiles::bytes_of(*resp), resp->status == 200);
        if (resp->status == 200 && file && max_age > 0 && !resp->body.empty()) keep_until = now + max_age;
        const bool good = resp->status == 200 && !resp->body.empty();
        if (root) {
            {
                std::lock_guard l(mt.usage_mutex);
                ++mt.usage.run_roots;
                ++mt.usage.month_roots;
                ++mt.usage.total_roots;
            }
            maptiles::save_state(mt);
            if (!good && (resp->status == 400 || resp->status == 403)) maptiles::set_photoreal_enabled(mt, false);
        } else if (good) {
            std::lock_guard l(mt.usage_mutex);
            ++mt.usage.run_photo_downloads;
        }
        // Refused for what it is: the same answer would come, and be refused, again.
        if (too_large) return PhotoError{fmt::format("answer larger than {} MiB", max_body >> 20), true};
        if (!good) return failure(maptiles::error_text(mt, resp->status, resp->body));
        body = std::move(resp->body);
    }
    if (rq.is_tileset & 1) {
        auto t = read_tileset_document(*body, rq.url);
        if (!t) return std::move(t.error());
        return std::move(*t);
    }
    auto mesh = decode_glb_tile(*body, ctx.sources);
    if (!mesh) {
        // A tile that does not decode never stays on disk, or it would fail again at every start.
        // One the service sent is refused for good; one from the disk is asked of the service.
        if (from_disk) {
            std::error_code ec;
            std::filesystem::remove(*file, ec);
        }
        return PhotoError{std::move(mesh.error()), !from_disk};
    }
    if (keep_until > 0) store_cached(*file, keep_until, *body);
    return std::make_unique<PhotoMesh>(std::move(*mesh));
}

void fetch_thread(FetchContext ctx) {
    try {
        PhotoFetchQueue& q = *ctx.queue;
        while (true) {
            PhotoRequest rq;
            {
                std::unique_lock l(q.mutex);
                q.cv.wait(l, [&] { return q.closed || (!q.pending.empty() && q.active < q.max_active); });
                if (q.closed) return;
                rq = take_best(q.pending);
                ++q.active;
            }
            PhotoPayload payload;
            try {
                payload = fetch_one(ctx, rq);
            } catch (const std::exception& e) {
                payload = failure(e.what());
            }
            {
                std::lock_guard l(q.mutex);
                --q.active;
            }
            q.cv.notify_one();
            if (ctx.replies.send(PhotoReply{std::move(payload), rq.generation, rq.node}) != Channel<PhotoReply>::Status::Ok)
                return;
        }
    } catch (const std::exception& e) {
        logger()->error("3D tile fetch thread: {}", e.what());
    } catch (...) {
        logger()->error("3D tile fetch thread: unknown failure");
    }
}

}  // namespace vz::tiles3d
