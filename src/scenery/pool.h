#pragma once
// The scenery worker pool: a fixed set of threads that always run the queued job with the
// smallest priority value, and hand the products back over one result channel.
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/channel.h"
#include "scenery/tile_id.h"

namespace vz::buildings { struct BuildingTile; }
namespace vz::airports { struct AirportLayout; }
namespace vz::airfield { struct AirfieldMeshes; }

namespace vz::sources {

struct Sources;
struct TerrainTile;

struct TileJob {
    float priority = 0;
    // 0 terrain, 1 building, 3 a terrain tile built again for the map features or heights it
    // lacked, anything else an airfield (x = airport index)
    std::uint32_t kind = 0;
    TileId tile;
};
inline constexpr std::uint32_t complete_terrain_job = 3;

// The key that orders f32 priorities totally: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
std::int32_t priority_key(float f);
// Removes and returns the job with the smallest priority (the first of equals in list order);
// the last job fills its place. The list must not be empty.
TileJob take_next_job(std::vector<TileJob>& jobs);

// The builds that hold a whole tile's mesh while they make it (a town's building tile: tens of
// megabytes) run at most `heavy_build_slots()` at a time, half the processors this process may
// run on (at least two): the many workers are there to wait for downloads side by side, and more
// builds at once than processors only hold more tiles half made without making them sooner.
int heavy_build_slots();
// Holds one of those slots for its lifetime. It waits its turn unless the worker it runs on is
// told to stop (the pool is closing, nobody takes the tile any more): then it holds none.
class HeavyBuild {
public:
    HeavyBuild();
    ~HeavyBuild();
    HeavyBuild(const HeavyBuild&) = delete;
    HeavyBuild& operator=(const HeavyBuild&) = delete;
    bool held() const { return held_; }

private:
    bool held_ = false;
};

struct TileJobQueue {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::vector<TileJob> jobs;
    bool held = false;  // the workers take no job meanwhile (`hold_tile_jobs`)
};
// While held, the workers take no new job (the queue keeps them); on release they take them
// again. The start holds them until its first frame is shown, which on two cores they made
// twice as long: that frame has no scenery to draw yet.
void hold_tile_jobs(TileJobQueue& queue, bool held);

struct AirfieldProduct {
    std::shared_ptr<const airports::AirportLayout> layout;
    std::shared_ptr<const airfield::AirfieldMeshes> mesh;  // none while no pavement builder is given
};

struct TerrainResult {
    TileId tile;
    std::expected<std::shared_ptr<TerrainTile>, std::string> outcome;
    // A failure because the service has no imagery for the tile: an answer, not a fault to retry.
    bool absent = false;
};
struct BuildingResult {
    TileId tile;
    std::expected<std::shared_ptr<buildings::BuildingTile>, std::string> outcome;
};
struct AirfieldResult {
    std::uint32_t airport = 0;
    std::expected<AirfieldProduct, std::string> outcome;
};
using TileResult = std::variant<TerrainResult, BuildingResult, AirfieldResult>;

// The builders a worker runs for each kind of job; the building and airfield families
// provide theirs, terrain tiles default to build_terrain_tile. A kind without a builder
// fails with a display text.
struct TileJobRunners {
    std::function<std::expected<std::shared_ptr<TerrainTile>, std::string>(Sources&, TileId)> terrain;
    std::function<std::expected<std::shared_ptr<buildings::BuildingTile>, std::string>(Sources&, TileId)> building;
    std::function<std::expected<std::shared_ptr<const airports::AirportLayout>, std::string>(Sources&, std::uint32_t)>
        airfield_layout;
    std::function<std::shared_ptr<const airfield::AirfieldMeshes>(const airports::AirportLayout&)> airfield_pavement;
};

// The handle the World keeps. Dropping it disconnects the results, lets busy workers finish
// their current job, stops the idle ones and joins them all.
struct TilePool {
    Channel<TileResult>::Receiver results;
    std::shared_ptr<TileJobQueue> queue;
    std::shared_ptr<Sources> sources;
    std::vector<std::jthread> workers;

    TilePool() = default;
    TilePool(TilePool&&) = default;
    TilePool& operator=(TilePool&&) = default;
    ~TilePool();
};

TilePool start_tile_workers(std::shared_ptr<Sources> sources, int count, TileJobRunners runners = {});
void push_tile_job(TileJobQueue& queue, float priority, std::uint32_t kind, TileId tile);
void tile_worker(std::stop_token stop, Channel<TileResult>::Sender out, std::shared_ptr<TileJobQueue> queue,
                 std::shared_ptr<Sources> sources, std::shared_ptr<const TileJobRunners> runners);

}  // namespace vz::sources
