#pragma once
// The one shared entry point to the map data of the whole Earth: the downloader for map
// tiles, the imagery template, the map-tiles state, the in-memory tile caches and the
// vector-tile endpoint once resolved.
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/retry.h"
#include "net/http.h"
#include "scenery/elevation.h"
#include "scenery/features.h"
#include "scenery/image.h"
#include "scenery/maptiles.h"
#include "scenery/tile_id.h"
#include "scenery/tile_lru.h"

namespace vz::airports { struct AirportLayout; }

namespace vz::sources {

// The terrarium elevation tile service's base address (a setting).
inline constexpr std::string_view default_elevation_base_url = "https://s3.amazonaws.com";

// The geocoder's base address, for place search and reverse geocoding (a setting).
inline constexpr std::string_view default_geocoder_base_url = "https://nominatim.openstreetmap.org";

// The vector tile service's TileJSON document (a setting).
inline constexpr std::string_view default_tilejson_url = "https://tiles.openfreemap.org/planet";

// Downloads that failed, by tile: until its wait is over a tile's failure is every caller's at
// once, without asking the service again, so that the many users of one tile (the terrain tiles
// below it, the building tile, the airfield checks) share a single fetch. Thread-safe.
struct FailureBook {
    struct Entry {
        retry::Backoff backoff;
        std::string error;
    };
    mutable std::mutex mutex;
    std::condition_variable settled;
    std::unordered_map<TileId, Entry> entries;
    std::unordered_set<TileId> fetching;
    retry::Health health;
};

// One caller's turn at a tile: the callers of a tile take turns, each waiting for the fetch
// before it, and a turn during the tile's wait is answered with its failure instead of a fetch
// (unless it is the failing service's probe).
class FetchTurn {
public:
    FetchTurn(FailureBook& book, TileId t, retry::Clock::time_point now);
    ~FetchTurn();
    FetchTurn(const FetchTurn&) = delete;
    FetchTurn& operator=(const FetchTurn&) = delete;
    // The failure to answer with; none: this caller fetches, and says how it went.
    const std::optional<std::string>& refused() const { return refused_; }
    // True for the tile's first failure in a row.
    bool failed(std::string error);
    void succeeded();

private:
    void end();
    FailureBook& book_;
    TileId tile_;
    retry::Clock::time_point now_;
    std::optional<std::string> refused_;
    bool open_ = false;
};
// The key under which the vector tile endpoint's own failures are kept.
inline constexpr TileId endpoint_key{255, 0, 0};

struct Sources {
    std::shared_ptr<net::HttpClient> client;
    std::string imagery_template;
    std::shared_ptr<maptiles::MapTilesState> map_tiles;
    // About 11 MB of bordered grids: enough for a tile's terrain and buildings and the
    // airfields on it to share one; a grid asked for again later is read from the disk's cache.
    LockedLru<ElevationGrid> elevation_grids{48};
    // Decoded tiles whose own grid is not cached (a cached grid answers for its tile): mostly
    // the ring of neighbours around the grids just made, which the next grids read.
    LockedLru<ElevationGrid> terrarium_tiles{24};
    std::mutex airport_layouts_mutex;
    std::map<std::uint32_t, std::shared_ptr<const airports::AirportLayout>> airport_layouts;
    LockedLru<TileFeatures> features{96};
    std::mutex vector_endpoint_mutex;
    std::optional<std::string> vector_endpoint;
    // Vector tiles (and their endpoint) and terrarium tiles that failed or did not decode.
    FailureBook vector_failures, elevation_failures;
    // The clock of those waits (tests set their own; none: the computer's).
    retry::TimeSource clock;

    // Settings fixed at start-up, before the object is shared.
    std::string tilejson_url{default_tilejson_url};
    std::string elevation_base_url{default_elevation_base_url};
    std::string geocoder_base_url{default_geocoder_base_url};
    // The airport database by default; none: runways and taxiways get default widths.
    std::shared_ptr<AirportLookup> airports;
};

std::shared_ptr<Sources> new_sources(std::shared_ptr<net::HttpClient> client, std::string imagery_template,
                                     std::shared_ptr<maptiles::MapTilesState> map_tiles);
std::shared_ptr<Sources> new_without_maptiles(std::shared_ptr<net::HttpClient> client,
                                              std::string imagery_template);

// Every "{z}", "{x}" and "{y}" of the template replaced by the tile's numbers.
std::string fill_template(std::string_view tmpl, TileId t);

std::expected<std::string, std::string> vector_tile_bytes(Sources& s, TileId t);
std::expected<RgbaImage, std::string> imagery_tile(Sources& s, TileId t);
// Whether the imagery service has answered that it has no such tile (404, 403, 204 or an
// empty body): asking again this run would bring nothing.
bool imagery_absent(const Sources& s, TileId t);
std::expected<std::shared_ptr<const TileFeatures>, std::string> tile_features(Sources& s, TileId t);
// Whether the services have answered that they have no such tile: no vector tile, no terrarium
// tile (a tile over the open sea, say), which no later try would bring.
bool vector_tile_absent(const Sources& s, TileId t);
bool elevation_absent(const Sources& s, TileId t);

}  // namespace vz::sources
