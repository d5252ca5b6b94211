#pragma once
// The photoreal fetch threads: they take requests from the tile set's shared queue (smallest
// priority first, at most `max_active` at once), download the document or mesh (the disk cache
// first for meshes), read or decode it on their own thread and send the result back.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "core/channel.h"
#include "tiles3d/mesh.h"
#include "tiles3d/tileset_json.h"

namespace vz::maptiles { struct MapTilesState; }
namespace vz::sources { struct Sources; }

namespace vz::tiles3d {

inline constexpr std::uint32_t root_node = 0xffffffffu;
inline constexpr std::string_view root_path = "/v1/3dtiles/root.json";
inline constexpr std::size_t max_body = 16777216;

struct PhotoRequest {
    float priority = 0;
    std::string url;
    std::uint32_t generation = 0;
    std::uint32_t node = root_node;
    std::uint8_t is_tileset = 0;  // bit 0: a tileset document
};

using PhotoPayload = std::variant<TilesetNode, std::unique_ptr<PhotoMesh>, PhotoError>;

struct PhotoReply {
    PhotoPayload payload;
    std::uint32_t generation = 0;
    std::uint32_t node = 0;
};

struct PhotoFetchQueue {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<PhotoRequest> pending;
    std::uint64_t active = 0;
    std::uint64_t max_active = 8;
    bool closed = false;  // the tile set is gone: idle threads end
};

using ReplySender = Channel<PhotoReply>::Sender;

struct FetchContext {
    ReplySender replies;
    std::shared_ptr<PhotoFetchQueue> queue;
    std::shared_ptr<maptiles::MapTilesState> maptiles;
    std::shared_ptr<sources::Sources> sources;
    bool offline = false;  // nothing is downloaded; the disk cache still serves
};

// The next request to serve: the smallest priority by the IEEE total order, the earliest among
// equals; taken out by moving the last request into its place. The list must not be empty.
PhotoRequest take_best(std::vector<PhotoRequest>& pending);
// What one request gives, without the queue bookkeeping.
PhotoPayload fetch_one(const FetchContext& ctx, const PhotoRequest& request);
// The body of one fetch thread; it ends when the reply channel or the queue is closed.
void fetch_thread(FetchContext ctx);

}  // namespace vz::tiles3d
