#include "scenery/pool.h"

#include <algorithm>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <semaphore>

#include "core/heap.h"
#include "core/log.h"
#include "core/priority.h"
#include "net/http.h"
#include "scenery/sources.h"
#include "scenery/terrain_tile.h"

namespace vz::sources {

namespace {
auto pool_logger() { return log::get("verozeraz::sources"); }

constexpr auto give_back_gap = std::chrono::seconds(5);

// The stop token of the worker running on this thread (none elsewhere).
thread_local std::stop_token worker_stop;

std::counting_semaphore<>& heavy_gate() {
    static std::counting_semaphore<> gate(heavy_build_slots());
    return gate;
}

TileResult run_job(const TileJob& job, Sources& s, const TileJobRunners& r) {
    if (job.kind == 0) {
        if (!r.terrain) return TerrainResult{job.tile, std::unexpected(std::string("no terrain builder"))};
        TerrainResult out{job.tile, r.terrain(s, job.tile)};
        // Off line a tile that is not in the cache will not come this run: no such tile.
        out.absent = !out.outcome && (imagery_absent(s, job.tile) || (s.client && s.client->offline));
        return out;
    }
    if (job.kind == complete_terrain_job) {
        if (!r.terrain) return TerrainResult{job.tile, std::unexpected(std::string("no terrain builder"))};
        // Built again only once what it lacked can be had; until then the tile stays as it is.
        if (auto missing = missing_terrain_parts(s, job.tile)) return TerrainResult{job.tile, std::unexpected(std::move(*missing))};
        return TerrainResult{job.tile, r.terrain(s, job.tile)};
    }
    if (job.kind == 1) {
        if (!r.building) return BuildingResult{job.tile, std::unexpected(std::string("no building builder"))};
        return BuildingResult{job.tile, r.building(s, job.tile)};
    }
    std::uint32_t airport = job.tile.x;
    if (!r.airfield_layout) return AirfieldResult{airport, std::unexpected(std::string("no airfield builder"))};
    auto layout = r.airfield_layout(s, airport);
    if (!layout) return AirfieldResult{airport, std::unexpected(std::move(layout.error()))};
    std::shared_ptr<const airfield::AirfieldMeshes> mesh;
    if (r.airfield_pavement) mesh = r.airfield_pavement(**layout);
    return AirfieldResult{airport, AirfieldProduct{std::move(*layout), std::move(mesh)}};
}

TileResult failed(const TileJob& job, std::string text) {
    if (job.kind == 0 || job.kind == complete_terrain_job) return TerrainResult{job.tile, std::unexpected(std::move(text))};
    if (job.kind == 1) return BuildingResult{job.tile, std::unexpected(std::move(text))};
    return AirfieldResult{job.tile.x, std::unexpected(std::move(text))};
}
}  // namespace

int heavy_build_slots() {
    static const int slots = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
        if (cpus <= 0) cpus = static_cast<int>(std::thread::hardware_concurrency());
        return std::max(2, cpus / 2);
    }();
    return slots;
}

HeavyBuild::HeavyBuild() {
    while (!heavy_gate().try_acquire_for(std::chrono::milliseconds(20)))
        if (worker_stop.stop_requested()) return;
    held_ = true;
}

HeavyBuild::~HeavyBuild() {
    if (!held_) return;
    heavy_gate().release();
    // A town's tile leaves tens of megabytes of freed scratch in the heap as its build ends:
    // given back now (at most every quarter second), not when the keeper next sees the climb.
    heap::give_back_freed(std::chrono::milliseconds(250));
}

std::int32_t priority_key(float f) {
    std::int32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(b >> 31) >> 1);
}

TileJob take_next_job(std::vector<TileJob>& jobs) {
    std::size_t best = 0;
    std::int32_t best_key = priority_key(jobs[0].priority);
    for (std::size_t i = 1; i < jobs.size(); ++i) {
        std::int32_t k = priority_key(jobs[i].priority);
        if (k < best_key) { best = i; best_key = k; }
    }
    TileJob job = jobs[best];
    jobs[best] = jobs.back();
    jobs.pop_back();
    return job;
}

void push_tile_job(TileJobQueue& q, float priority, std::uint32_t kind, TileId tile) {
    {
        std::lock_guard l(q.mutex);
        q.jobs.push_back(TileJob{priority, kind, tile});
    }
    q.wake.notify_one();
}

void tile_worker(std::stop_token stop, Channel<TileResult>::Sender out, std::shared_ptr<TileJobQueue> queue,
                 std::shared_ptr<Sources> sources, std::shared_ptr<const TileJobRunners> runners) {
    worker_stop = stop;
    // The frame's own threads come first: on two cores fourteen builds at the same priority as
    // the main thread took it from its frame step for longer than the step's own work.
    priority::run_behind();
    while (true) {
        TileJob job;
        {
            std::unique_lock l(queue->mutex);
            if (!queue->wake.wait(l, stop, [&] { return !queue->held && !queue->jobs.empty(); })) return;
            if (stop.stop_requested()) return;
            job = take_next_job(queue->jobs);
        }
        TileResult result = failed(job, "job failed");
        try {
            result = run_job(job, *sources, *runners);
        } catch (const std::exception& e) {
            result = failed(job, e.what());
        } catch (...) {
            result = failed(job, "job failed with an unknown exception");
        }
        if (out.send(std::move(result)) == Channel<TileResult>::Status::Disconnected) return;
        // A burst of tiles is over: what its builds freed goes back to the system, at most
        // every few seconds, so that the resident set follows what the tiles still hold.
        bool idle = false;
        {
            std::lock_guard l(queue->mutex);
            idle = queue->jobs.empty();
        }
        if (idle) heap::give_back_freed(give_back_gap);
    }
}

void hold_tile_jobs(TileJobQueue& queue, bool held) {
    {
        std::lock_guard l(queue.mutex);
        queue.held = held;
    }
    if (!held) queue.wake.notify_all();
}

TilePool start_tile_workers(std::shared_ptr<Sources> sources, int count, TileJobRunners runners) {
    TilePool pool;
    pool.queue = std::make_shared<TileJobQueue>();
    pool.sources = sources;
    auto [tx, rx] = Channel<TileResult>::make();
    pool.results = std::move(rx);
    // Terrain tiles are this family's own product; the other kinds come from their builders.
    if (!runners.terrain) runners.terrain = build_terrain_tile;
    auto shared_runners = std::make_shared<const TileJobRunners>(std::move(runners));
    for (int i = 0; i < count; ++i) {
        pool.workers.emplace_back(tile_worker, tx, pool.queue, sources, shared_runners);
        std::string name = fmt::format("scenery-{}", i);
        pthread_setname_np(pool.workers.back().native_handle(), name.c_str());
    }
    pool_logger()->debug("sources: {} scenery workers", count);
    return pool;
}

TilePool::~TilePool() {
    results.reset();  // busy workers end when they try to send
    for (auto& w : workers) w.request_stop();
    // jthread joins on destruction
    workers.clear();
}

}  // namespace vz::sources
