// The World in the running state: made at the start over the map-tiles state, the sources and
// the scenery workers; streamed every frame around the camera; the ground of the flight model.
#include "main/frame/world_frame.h"
#include "main/shell/helpers.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <tuple>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <thread>

#include <SDL.h>
#include <imgui.h>

#include "airfield/pavement.h"
#include "airports/layout.h"
#include "buildings/tile.h"
#include "core/geo.h"
#include "core/log.h"
#include "core/paths.h"
#include "main/app.h"
#include "main/screens/places.h"
#include "main/screens/menu.h"
#include "main/frame/photo_frame.h"
#include "main/frame/render_handoff.h"
#include "net/credentials.h"
#include "net/http.h"
#include "plane/world.h"
#include "render/impostors.h"
#include "render/render.h"
#include "scenery/maptiles.h"
#include "scenery/sources.h"
#include "startup_files.h"
#include "tiles3d/disk_cache.h"
#include "trees/models.h"

namespace vz::main {

namespace {
auto logger() { return log::get("verozeraz::world"); }

// The levelled ground of an airport layout under a point (radians), none outside its area.
std::optional<double> layout_ground(const airports::AirportLayout* l, double lat, double lon) {
    if (!l) return std::nullopt;
    const V3 p = tiles::sphere_point(lat, lon, 0);
    if (!(length(p - l->origin) < l->radius)) return std::nullopt;
    const airports::LocalPoint q = airports::to_local(*l, p);
    return airports::layout_height_at(*l, q.x, q.y);
}

// The flight model's ground: the World's terrain, or the sea-level sphere where no terrain
// is loaded (offline without a cache, or before the first tiles arrive), so that an aircraft
// never falls through a ground that is not known yet.
// On an airfield the ground is its layout's levelled grid: the World's airfields first, then
// the layout the aircraft was placed at while the World has not taken it in yet.
class WorldGround final : public plane::World {
public:
    WorldGround(const world::World& w, const std::shared_ptr<const airports::AirportLayout>& placed)
        : w_(w), placed_(placed) {}
    std::optional<plane::GroundSample> terrain_height(double lat, double lon) const override {
        if (auto h = world::airfield_height(w_, lat, lon)) return plane::GroundSample{*h, false};
        if (auto h = layout_ground(placed_.get(), lat, lon)) return plane::GroundSample{*h, false};
        auto g = world::terrain_height(w_, lat, lon);
        if (g.kind == 2) return plane::GroundSample{0.0, false};
        return plane::GroundSample{g.height, g.kind == 1};
    }
    std::optional<plane::BuildingFootprint> building_at(double lat, double lon) const override {
        return footprint(world::building_at(w_, lat, lon));
    }
    // Asked at the ground the point is below: where the photographed surface is that ground,
    // its height above the terrain says whether a building can stand there.
    std::optional<plane::BuildingFootprint> building_below(double lat, double lon) const override {
        const auto g = plane::ground_at(*this, lat, lon);
        if (!g) return std::nullopt;
        return footprint(world::building_below(w_, lat, lon, g->height));
    }
    // Inside the photoreal zone the photographed mesh is the ground, with the terrain as the hint.
    bool has_photoreal() const override { return w_.photoreal && w_.photoreal->active && w_.photoreal->zone_radius > 0; }
    std::optional<double> photoreal_height(double lat, double lon, bool use_hint, double hint) const override {
        return world::photo_height(w_, lat, lon, use_hint, hint);
    }
    void trees_within(V3 position, double radius, std::vector<plane::TreeHit>& out) const override {
        std::vector<world::TreeHit> hits;
        world::trees_within(w_, position, radius, hits);
        for (const auto& h : hits) out.push_back(plane_tree(h));
    }

private:
    static std::optional<plane::BuildingFootprint> footprint(const std::optional<world::BuildingHit>& b) {
        if (!b) return std::nullopt;
        return plane::BuildingFootprint{b->base, b->top, {b->key.x, b->key.y, b->key.z},
                                        static_cast<std::uint32_t>(b->index), b->flagged};
    }
    const world::World& w_;
    const std::shared_ptr<const airports::AirportLayout>& placed_;
};

}  // namespace

std::shared_ptr<maptiles::MapTilesState> start_map_tiles(const StartConfig& config, const std::filesystem::path& cache_root,
                                                          std::string base_url,
                                                          std::shared_ptr<net::CredentialStore> credentials) {
    // The file's own record: the start key is laid over it by the load, for this run only; read
    // into the record it would be taken for the user's key and put away by every save.
    auto file = startup::read_maptiles(std::nullopt);
    maptiles::Environment env;
    env.credentials = std::move(credentials);
    env.base_url = std::move(base_url);
    auto state = maptiles::load_state(maptiles::default_state_path(), maptiles::file_fields(file),
                                      config.google_key ? std::optional<std::string_view>(*config.google_key)
                                                        : std::nullopt,
                                      std::move(env));
    // The photoreal tiles' disk cache, trimmed once at the start on a thread of its own.
    if (std::getenv("QUORL_NO_3D_CACHE") == nullptr) {
        state->photo_cache_dir = cache_root / "g3d";
        tiles3d::start_trim_thread(*state->photo_cache_dir);
    }
    // Options on the command line hold for this run only: none of them is saved.
    maptiles::apply_run_options(*state, config.google, config.photoreal, config.photo_detail);
    return state;
}

sources::TileJobRunners job_runners() {
    sources::TileJobRunners r;
    r.building = buildings::build_tile;
    r.airfield_layout = airports::layout_cached;
    r.airfield_pavement = [](const airports::AirportLayout& l) {
        return std::make_shared<const airfield::AirfieldMeshes>(airfield::build_pavement(l));
    };
    return r;
}

plane::TreeHit plane_tree(const world::TreeHit& h) {
    plane::TreeHit t;
    t.key = {static_cast<std::int64_t>(h.index), static_cast<std::int32_t>(h.key.x), static_cast<std::int32_t>(h.key.y), h.key.z};
    t.base = h.position;
    t.trunk_radius = h.dims[0];
    t.trunk_top = h.dims[1];
    t.crown_radius = h.dims[2];
    t.crown_top = h.dims[3];
    return t;
}

std::vector<world::TreeHit> fell_trees(world::World& w, const std::vector<plane::TreeHit>& broken) {
    std::vector<world::TreeHit> felled, near;
    for (const plane::TreeHit& t : broken) {
        // Found again where it stands: a tree already taken (two contacts in one step) or one
        // whose tile has left the ring is not there any more.
        near.clear();
        world::trees_within(w, t.base, 0.5, near);
        const auto it = std::find_if(near.begin(), near.end(), [&](const world::TreeHit& h) {
            return h.index == static_cast<std::uint64_t>(t.key.a) && h.key.x == static_cast<std::uint32_t>(t.key.b) &&
                   h.key.y == static_cast<std::uint32_t>(t.key.c) && h.key.z == t.key.d;
        });
        if (it == near.end()) continue;
        world::remove_tree(w, *it);
        felled.push_back(*it);
    }
    return felled;
}

world::Frustum view_planes(const render::CameraView& cam, double aspect) {
    V3 forward = normalize(V3{cam.forward[0], cam.forward[1], cam.forward[2]});
    V3 right = normalize(cross(forward, V3{cam.up[0], cam.up[1], cam.up[2]}));
    V3 up = cross(right, forward);
    double ty = std::tan(cam.fov_y / 2);
    double tx = ty * (aspect > 0 ? aspect : 1.0);
    return {world::Plane{normalize(right + forward * tx), 0}, world::Plane{normalize(forward * tx - right), 0},
            world::Plane{normalize(up + forward * ty), 0}, world::Plane{normalize(forward * ty - up), 0}};
}

copilot::GroundHeight world_ground_height(const AppState& s, double lat, double lon) {
    if (!s.world) return {true, 0.0, copilot::Surface::Land};
    copilot::GroundSources src;
    src.terrain = [&s](double la, double lo) -> std::optional<copilot::GroundSources::Terrain> {
        auto g = world::terrain_height(*s.world, la, lo);
        if (g.kind == 2) return std::nullopt;
        return copilot::GroundSources::Terrain{g.height, g.kind == 1};
    };
    src.nearest_airfield = [&s](const airports::Vec3& p, double margin) -> std::optional<copilot::GroundSources::Airfield> {
        const world::AirfieldEntry* e = world::nearest_airfield(*s.world, {p[0], p[1], p[2]}, margin);
        if (!e) return std::nullopt;
        std::shared_ptr<const airports::AirportLayout> l = e->layout;
        return copilot::GroundSources::Airfield{{l->origin.x, l->origin.y, l->origin.z}, l->radius,
                                                [l](double x, double y) {
                                                    return static_cast<double>(airports::layout_height_at(
                                                        *l, static_cast<float>(x), static_cast<float>(y)));
                                                }};
    };
    if (s.world->photoreal && s.world->photoreal->zone_radius > 0) {
        src.photoreal = true;
        src.photoreal_height = [&s](double la, double lo, std::optional<double> hint) {
            return world::photo_height(*s.world, la, lo, hint.has_value(), hint.value_or(0));
        };
    }
    return copilot::ground_height_at(src, lat, lon);
}

void start_world(AppState& s, const StartConfig& config) {
    std::filesystem::path cache_root = paths::local_app().value_or(".");
    const settings::ServiceSettings& svc = s.last_saved.services;
    s.map_tiles = start_map_tiles(config, cache_root, svc.map_tiles_host, net::system_credential_store());
    // --imagery wins over the settings' imagery host.
    std::string imagery =
        config.imagery == default_imagery_template() ? imagery_template_at(svc.imagery_host) : config.imagery;
    s.sources = sources::new_sources(net::new_client(cache_root, config.offline), std::move(imagery), s.map_tiles);
    s.sources->elevation_base_url = svc.elevation_host;
    s.sources->tilejson_url = svc.vector_tiles_url;
    s.sources->geocoder_base_url = svc.geocoder_host;
    sources::TileJobRunners runners = job_runners();
    bool buildings = static_cast<bool>(runners.building);
    bool airfields = static_cast<bool>(runners.airfield_layout);
    auto pool = sources::start_tile_workers(s.sources, scenery_workers, std::move(runners));
    s.world = std::make_unique<world::World>(world::new_world(std::move(pool), config.max_zoom));
    // Failed tiles are asked again by the frames' own clock (the test's, in the frame runner).
    s.world->clock = [&s] { return s.last_frame_instant; };
    s.world->release_uploaded_copies = true;
    if (s.world->photoreal) s.world->photoreal->time_source = s.world->clock;
    // Without their builders these jobs could only fail, over and over.
    s.world->buildings_enabled = buildings;
    s.world->airfields_enabled = airfields;
    s.flight.world = std::make_unique<WorldGround>(*s.world, s.placed_layout);
}

StartConfig place_start(AppState& s, const StartConfig& config) {
    StartConfig placed = config;
    if (!config.place) return placed;
    std::optional<FoundPlace> found = s.sources ? search_place(*s.sources, *config.place) : std::nullopt;
    if (found) {
        placed.lat = found->lat;
        placed.lon = found->lon;
        s.message.set(found->name, s.real_clock, 8);
        logger()->info("start at {} ({:.4f}, {:.4f})", found->name, found->lat, found->lon);
    } else {
        s.message.set(place_not_found_text(*config.place), s.real_clock, 8);
        logger()->warn("{}", place_not_found_text(*config.place));
    }
    return placed;
}

double start_ground_height(AppState& s, double lat, double lon) {
    return s.sources ? ground_elevation_at(*s.sources, lat, lon) : 0.0;
}

void settle_on_ground(AppState& s) {
    auto& a = s.flight.aircraft;
    if (!a || !s.flight.spec) return;
    if (!s.world) {
        s.holding_for_terrain.reset();
        a->held = s.flight.spec->is_rocket();
        return;
    }
    auto ll = tiles::lat_lon_of({a->position.x, a->position.y, a->position.z});
    s.holding_for_terrain = AppState::TerrainHold{ll.lat, ll.lon, s.real_seconds + 30.0, s.real_clock + 2.0};
    a->held = true;
}

void hold_start_for_terrain(AppState& s, const StartConfig& config) {
    if (config.alt || !config.agl || *config.agl > 0.5) return;
    settle_on_ground(s);
}

void terrain_hold_frame(AppState& s) {
    if (!s.holding_for_terrain || !s.world) return;
    const auto hold = *s.holding_for_terrain;
    // On an airfield the ground is its layout's levelled grid, as for the flight model, whatever
    // terrain has come: the aircraft stands on the pavement, not on the terrain under it.
    std::optional<double> field = world::airfield_height(*s.world, hold.lat, hold.lon);
    if (!field) field = layout_ground(s.placed_layout.get(), hold.lat, hold.lon);
    // The wait ends once what can be had is in: a finer tile the service lacks is an answer.
    const bool fine = field || world::terrain_settled(*s.world, hold.lat, hold.lon, 16);
    if (!(fine && s.real_clock > hold.earliest) && s.real_seconds <= hold.deadline) return;
    s.holding_for_terrain.reset();
    auto& a = s.flight.aircraft;
    if (!a || !s.flight.spec) return;
    auto g = world::terrain_height(*s.world, hold.lat, hold.lon);
    if (field) g = {0, *field};
    if (g.kind != 2) {
        // Down the Earth's radius so that the lowest contact point touches the ground.
        V3 p{a->position.x, a->position.y, a->position.z};
        V3 up = normalize(p);
        double lowest = 0;
        if (const auto* rk = s.flight.spec->rocket()) {
            lowest = -rk->pad_height;
        } else {
            for (const auto& leg : s.flight.spec->gear_legs) {
                auto d = plane::rotate(a->attitude, plane::V3{leg.pos[0], leg.pos[1], leg.pos[2]});
                lowest = std::min(lowest, d.x * up.x + d.y * up.y + d.z * up.z);
            }
        }
        V3 q = up * (tiles::earth_radius + g.height - lowest);
        a->position = {q.x, q.y, q.z};
        logger()->info("set down on the ground at {:.1f} m", g.height);
    }
    a->held = s.flight.spec->is_rocket();
    a->age = 2.0;
}

void follow_refined_ground(AppState& s) {
    auto& a = s.flight.aircraft;
    // Only in flight: the menu's aircraft waits for its start, and a start still asking for its
    // ground places the aircraft itself.
    if (!s.flying || s.start_pending || !a || !s.flight.spec || !s.flight.world || !s.world || a->held ||
        s.holding_for_terrain || s.crashed) {
        s.ground_under_aircraft.reset();
        return;
    }
    const plane::World& ground = *s.flight.world;
    const bool standing = a->on_ground && plane::flight_data(*a).ground_speed < 2.0;
    if (const auto& mark = s.ground_under_aircraft;
        mark && standing && !mark->points.empty() && length(a->position - mark->position) < 100) {
        // The same point's ground asked again: only a change of the ground itself counts, not the
        // aircraft's own way over a slope. Water's waves move on their own.
        const auto& p = mark->points.front();
        const auto g = plane::ground_at(ground, p.lat, p.lon);
        const double step = g && !g->water ? g->height - p.height : 0.0;
        if (std::isfinite(step) && std::abs(step) > 0.02) {
            // A finer tile under a standing aircraft (its hold may have ended on a coarse one):
            // it waits again, held, for the rest of the finer ground, and is set down on it.
            logger()->info("the ground under the standing aircraft came finer ({:+.2f} m): it is held and set down again", step);
            s.ground_under_aircraft.reset();
            settle_on_ground(s);
            return;
        }
    }
    const auto ll = geo::lat_lon_h(a->position);
    const auto g = plane::ground_at(ground, ll.lat, ll.lon);
    if (g && !g->water) s.ground_under_aircraft = AppState::GroundMark{{{ll.lat, ll.lon, g->height}}, a->position};
    else s.ground_under_aircraft.reset();
}

bool request_start_elevation(AppState& s) {
    if (!s.sources || !s.flight.aircraft) return false;
    if (s.start_elevation) return true;  // already asked
    const auto& p = s.flight.aircraft->position;
    auto ll = tiles::lat_lon_of({p.x, p.y, p.z});
    auto [tx, rx] = Channel<double>::make();
    std::thread(start_elevation_thread, s.sources, ll.lat * 180 / std::numbers::pi, ll.lon * 180 / std::numbers::pi,
                std::move(tx))
        .detach();
    s.start_elevation = std::move(rx);
    s.airport_loading = true;
    return true;
}

void begin_loading(AppState& s) {
    LoadingOverlay o;
    o.start = s.real_clock;
    o.start_stamp = s.wall_clock >= 1.8e16 ? UINT64_MAX : static_cast<std::uint64_t>(std::max(s.wall_clock, 0.0) * 1000);
    o.tip_seed = static_cast<std::uint64_t>(Clock::now().time_since_epoch().count());
    o.real_start = s.real_seconds;
    s.loading = o;
}

namespace {
// The flight begins over the ground height that has come for its start point.
void start_over_ground(AppState& s, double z) {
    auto& a = s.flight.aircraft;
    if (!a || !s.flight.spec) return;
    const StartConfig& c = s.config;
    auto ll = tiles::lat_lon_of({a->position.x, a->position.y, a->position.z});
    // The menu's air start: its height over the ground and its heading.
    const MenuState& m = s.menu;
    double heading = m.air_start_heading;
    if (!c.alt && c.agl && *c.agl <= 0.5) {
        spawn_on_ground_at(s, ll.lat, ll.lon, z, heading, 0);
    } else {
        double alt = c.alt ? *c.alt : z + m.air_start_height;
        double speed = c.speed ? *c.speed / 1.94384 : s.flight.spec->cruise_speed;
        recreate_aircraft_at(s, ll.lat, ll.lon, alt, heading, speed);
    }
    begin_loading(s);
    s.flying = true;
    s.airport_loading = false;
    s.render_frame.camera_jumped = true;
    logger()->info("flight start over the ground at {:.1f} m", z);
}

void loading_overlay_frame(AppState& s) {
    if (!s.loading) return;
    std::uint64_t u = s.world ? world::pending_jobs(*s.world) : 0;
    bool ready = false;
    if (s.world && s.flight.aircraft) {
        const auto& p = s.flight.aircraft->position;
        auto ll = tiles::lat_lon_of({p.x, p.y, p.z});
        // The ground is resolved when it has a height, or when no terrain can be had at all
        // (offline, or every root tile failed): waiting longer would bring nothing.
        ready = world::terrain_height(*s.world, ll.lat, ll.lon).kind != 2 || no_terrain_to_be_had(*s.world);
    }
    const bool was_finished = s.loading->finished.has_value();
    if (!step_loading_overlay(*s.loading, s.real_clock, u, ready)) {
        s.loading.reset();
        return;
    }
    LoadingOverlay& o = *s.loading;
    o.ground_ready = ready;
    o.backlog = u;
    const double real = s.real_seconds - o.real_start;
    if (o.finished) {
        if (!was_finished) logger()->info("scenery loaded in {:.1f} s: the queue settled ({} pieces to come)", real, u);
        return;
    }
    // The deadline and the offline end run on the computer's clock: frames of seconds each
    // would stretch the flight's 25 s into many minutes. Offline, nothing more will come once
    // the ground is resolved, whatever the queue still holds.
    const bool offline = s.http && s.http->offline;
    if (real > 25.0 || (offline && ready && real > 1.2)) {
        o.progress = 1.0;
        o.finished = s.real_clock;
        // What the start waited for, when it ends on a deadline rather than a settled queue.
        if (offline) logger()->info("scenery loaded in {:.1f} s: offline, the ground resolved", real);
        else
            logger()->info("scenery loaded in {:.1f} s: the deadline, with {} pieces still to come and the ground {}", real, u,
                           ready ? "resolved" : "not yet resolved");
    }
}
}  // namespace

bool step_loading_overlay(LoadingOverlay& o, double now, std::uint64_t u, bool ready) {
    if (o.finished) return now - *o.finished <= 0.6;
    o.largest_backlog = std::max(o.largest_backlog, u);
    double e = now - o.start;
    double estimate =
        (o.largest_backlog > 0 ? (1.0 - static_cast<double>(u) / static_cast<double>(o.largest_backlog)) * 0.92 : 0.0) +
        e / 25.0 * 0.08;
    bool finish = false;
    if (!ready) {
        o.progress = std::max(o.progress, std::min(estimate, 0.9));
        o.settling = false;
    } else {
        o.progress = std::max(o.progress, std::min(estimate, 1.0));
        if (u >= 4) {
            o.settling = false;
        } else {
            if (!o.settling) {
                o.settling = true;
                o.settle_time = now;
            }
            if (e > 1.2 && (e > 25.0 || now - o.settle_time > 0.6)) finish = true;
        }
    }
    if (e > 25.0) finish = true;
    if (finish) {
        o.progress = 1.0;
        o.finished = now;
    }
    return true;
}

void start_requests_frame(AppState& s) {
    if (s.start_elevation) {
        if (auto z = s.start_elevation->try_recv()) {
            s.start_elevation.reset();
            start_over_ground(s, *z);
        }
    }
    loading_overlay_frame(s);
}

bool loading_holds(const AppState& s) { return s.loading && !s.loading->finished; }

render::CameraView frame_camera(const AppState& s) {
    return s.render_frame.flight_camera && s.flying ? *s.render_frame.flight_camera
                                                    : (s.flying ? start_position_camera(s) : start_screen_camera(s));
}

DetailFactors detail_factors(const settings::GraphicsSettings& g) {
    static constexpr std::array<float, 5> city = {0.45f, 0.45f, 0.7f, 1.0f, 1.4f};
    static constexpr std::array<float, 5> impostor = {0.5f, 0.5f, 0.75f, 1.0f, 1.0f};
    static constexpr std::array<float, 5> range = {1400.0f, 1400.0f, 2200.0f, 3200.0f, 4500.0f};
    static constexpr std::array<double, 5> terrain = {0.95, 0.95, 0.78, 0.62, 0.5};
    static constexpr std::array<double, 5> scenery = {0.6, 0.6, 0.8, 1.0, 1.3};
    static constexpr std::array<double, 5> car_distance = {0, 450, 750, 1100, 1100};
    static constexpr std::array<float, 5> car_share = {0.0f, 0.35f, 0.65f, 1.0f, 1.0f};
    static constexpr std::array<double, 5> car_range = {0, 900, 1500, 2200, 2200};
    auto at = [](settings::GraphicsLevel l) { return std::min<std::size_t>(static_cast<std::size_t>(l), 4); };
    return {city[at(g.city)],       impostor[at(g.trees)],    range[at(g.trees)],        terrain[at(g.terrain)],
            scenery[at(g.scenery)], car_distance[at(g.cars)], car_share[at(g.cars)],     car_range[at(g.cars)]};
}

void apply_detail_levels(world::World& w, const settings::GraphicsSettings& g) {
    const DetailFactors k = detail_factors(g);
    w.city_detail = k.city;
    w.tree_factor = k.tree_impostor;
    w.tree_distance = k.tree_range;
    w.split_threshold = k.terrain;
    w.building_range = k.scenery;
    w.car_range_near = k.car_distance;
    w.car_density = k.car_share;
    w.car_range = k.car_range;
}

void world_frame(AppState& s) {
    if (!s.world) return;
    // Before the streaming step, which picks the buildings' detail levels by the city factor.
    apply_detail_levels(*s.world, s.graphics);
    render::CameraView cam = frame_camera(s);
    const auto [w, h] = window_size(s);
    double aspect = w > 0 && h > 0 ? static_cast<double>(w) / h : 16.0 / 9.0;
    V3 eye{cam.position[0], cam.position[1], cam.position[2]};
    world::update_streaming(*s.world, eye, view_planes(cam, aspect), s.renderer ? &render::building_uploads(*s.renderer) : nullptr);
    photo_update(s);
    upload_world_tiles(s);
    terrain_hold_frame(s);
    follow_refined_ground(s);
    // The imagery owners' text for the view (asked only while Google imagery is on).
    if (s.flying) {
        auto ll = tiles::lat_lon_of({eye.x, eye.y, eye.z});
        auto g = world::terrain_height(*s.world, ll.lat, ll.lon);
        double above = length(eye) - tiles::earth_radius - (g.kind == 2 ? 0.0 : g.height);
        maptiles::spawn_attribution_thread(s.map_tiles, ll.lat * 180 / std::numbers::pi,
                                           ll.lon * 180 / std::numbers::pi, above);
    }

    // Say once why the ground stays bare where the aircraft is.
    if (!s.bare_ground_told && s.flying && !s.world->last_failure.empty()) {
        auto ll = tiles::lat_lon_of({eye.x, eye.y, eye.z});
        if (world::terrain_height(*s.world, ll.lat, ll.lon).kind == 2 && no_terrain_to_be_had(*s.world)) {
            logger()->warn("no terrain could be had ({}): the ground is the bare sea-level sphere", s.world->last_failure);
            s.bare_ground_told = true;
        }
    }
}

bool no_terrain_to_be_had(const world::World& w) {
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) {
            auto it = w.terrain.find(TileId{2, x, y});
            if (it == w.terrain.end() || it->second.state != world::SlotState::Failed) return false;
        }
    return true;
}

void upload_world_tiles(AppState& s) {
    if (!s.renderer || !s.world) return;
    world::World& w = *s.world;
    // Each tile's pictures and vertices are let go as soon as the GPU holds its copies: a step
    // takes in up to the budget's worth of tiles, which a software GPU would otherwise hold twice
    // (the tiles' own and the driver's) until the last of them is in.
    for (world::TerrainUpload& u : w.terrain_uploads) {
        if (!u.tile) continue;
        if (auto ok = render::upload_terrain_tile(*s.renderer, u.key, *u.tile); !ok)
            logger()->warn("terrain tile {} is not drawn: {}", tiles::to_string(u.key), ok.error());
        u.tile.reset();
    }
    w.terrain_uploads.clear();
    std::vector<std::pair<std::uint32_t, const airfield::AirfieldMeshes*>> fields;
    for (const auto& [index, slot] : w.airfields)
        if (slot.state == world::SlotState::Ready && slot.entry && slot.entry->mesh)
            fields.emplace_back(index, slot.entry->mesh.get());
    render::sync_airfields(*s.renderer, fields);
    // The building tiles come to the GPU through the streaming's intake; those the World has let
    // go of leave it.
    render::drop_building_tiles(*s.renderer, [&w](TileId key) {
        auto it = w.buildings.find(key);
        return (it != w.buildings.end() && it->second) || world::uploading(w, key);
    });
    for (const auto& [key, index] : w.removed_trees)
        if (auto g = render::tree_tile(*s.renderer, key)) render::zero_tree(*g, index);
    w.removed_trees.clear();
    render::drop_terrain_tiles(*s.renderer, [&w](TileId key) {
        auto it = w.terrain.find(key);
        return it == w.terrain.end() || it->second.state != world::SlotState::Ready;
    });
}

std::uint16_t blocks_in_view(TileId key, const world::TerrainEntry& e, V3 camera,
                             const std::optional<world::Frustum>& planes, BlockDistances* nearest) {
    constexpr std::uint32_t nb = render::terrain_blocks, side = render::terrain_side;
    constexpr std::uint32_t cells = render::terrain_cells / nb;
    if (nearest) nearest->fill(0.0f);
    if (!planes || e.heights.size() != static_cast<std::size_t>(side) * side) return render::all_blocks;
    // The ground hides what lies beyond the horizon of a sphere just below the lowest dry land.
    const double occluder = geo::earth_radius - 500, eye = length(camera);
    const double eye_horizon = eye > occluder ? std::acos(occluder / eye) : -1;
    // How far a sphere (centre relative to the camera) lies inside the four planes, and whether
    // all of it is out of sight below the horizon.
    auto inside_by = [&](V3 p, double r) {
        double least = 1e300;
        for (const world::Plane& pl : *planes) least = std::min(least, dot(pl.normal, p) + pl.offset + r);
        return least;
    };
    auto angles = [&](V3 p, double r) {  // nearest and farthest angle from the camera at the centre
        const V3 q = p + camera;
        const double l = length(q);
        if (!(r < l) || !(eye > 0)) return std::pair{0.0, std::numbers::pi};
        const double a = std::acos(std::clamp(dot(q, camera) / (l * eye), -1.0, 1.0)), s = std::asin(r / l);
        return std::pair{a - s, a + s};
    };
    // Hidden when its nearest point lies farther round the Earth than the horizon of the eye
    // plus that of its highest point, `top` from the Earth's centre.
    auto hidden = [&](V3 p, double r, double top) {
        if (eye_horizon < 0) return false;
        return angles(p, r).first > eye_horizon + (top > occluder ? std::acos(occluder / top) : 0.0);
    };
    // Above the highest sample: the waves and craters move the ground by less than this.
    constexpr double lift = 100;
    const V3 c = e.origin - camera;
    if (inside_by(c, e.radius) <= 0) return 0;
    // Each block's lowest and highest samples, kept with the entry; the tile's highest is the
    // highest of these.
    if (e.block_range.size() != nb * nb) {
        e.block_range.assign(nb * nb, {0.0f, 0.0f});
        for (std::uint32_t b = 0; b < nb * nb; ++b) {
            const std::uint32_t by = b / nb, bx = b % nb;
            float l = 1e30f, h = -1e30f;
            for (std::uint32_t r = by * cells; r <= (by + 1) * cells; ++r)
                for (std::uint32_t q = bx * cells; q <= (bx + 1) * cells; ++q) {
                    const float v = e.heights[static_cast<std::size_t>(r) * side + q];
                    l = std::min(l, v);
                    h = std::max(h, v);
                }
            e.block_range[b] = {l, h};
        }
    }
    std::array<float, nb * nb> lo{}, hi{};
    for (std::uint32_t b = 0; b < nb * nb; ++b) std::tie(lo[b], hi[b]) = e.block_range[b];
    const double tile_top = geo::earth_radius + *std::max_element(hi.begin(), hi.end()) + lift;
    if (hidden(c, e.radius, tile_top)) return 0;
    // Wholly inside every plane and on this side of the horizon: every block is seen.
    const bool all_seen = inside_by(c, -e.radius) > 0 && angles(c, e.radius).second < eye_horizon;
    if (all_seen && !nearest) return render::all_blocks;
    // Each block's sphere from its ground at 5 x 5 points, at its lowest sample less the skirts'
    // depth and at its highest. The Earth is a sphere here as in the tile builder; the margin
    // takes the arcs between the points, the waves, the craters and the view's sub-pixel jitter.
    constexpr std::uint32_t k = 4, pts = nb * k + 1;
    const double n = std::ldexp(1.0, key.z);
    const double skirt = std::max(0.04 * tiles::tile_ground_width(key.z, key.y), 4.0);
    std::array<double, pts> clat{}, slat{}, clon{}, slon{};
    for (std::uint32_t j = 0; j < pts; ++j) {
        const double lat = tiles::row_latitude((key.y + static_cast<double>(j) / (pts - 1)) / n);
        const double lon = (key.x + static_cast<double>(j) / (pts - 1)) / n * 2 * std::numbers::pi - std::numbers::pi;
        clat[j] = std::cos(lat);
        slat[j] = std::sin(lat);
        clon[j] = std::cos(lon);
        slon[j] = std::sin(lon);
    }
    std::uint16_t out = 0;
    for (std::uint32_t b = 0; b < nb * nb; ++b) {
        const std::uint32_t by = b / nb, bx = b % nb;
        std::array<V3, (k + 1) * (k + 1) * 2> p{};
        std::size_t m = 0;
        for (std::uint32_t j = by * k; j <= (by + 1) * k; ++j)
            for (std::uint32_t i = bx * k; i <= (bx + 1) * k; ++i) {
                const V3 u{clat[j] * clon[i], clat[j] * slon[i], slat[j]};
                p[m++] = u * (geo::earth_radius + lo[b] - skirt) - camera;
                p[m++] = u * (geo::earth_radius + hi[b]) - camera;
            }
        V3 mn = p[0], mx = p[0];
        for (const V3& q : p) {
            mn = {std::min(mn.x, q.x), std::min(mn.y, q.y), std::min(mn.z, q.z)};
            mx = {std::max(mx.x, q.x), std::max(mx.y, q.y), std::max(mx.z, q.z)};
        }
        const V3 mid = (mn + mx) * 0.5;
        double r2 = 0;
        for (const V3& q : p) r2 = std::max(r2, dot(q - mid, q - mid));
        double r = std::sqrt(r2);
        r += 0.02 * r + 0.01 * length(mid) + lift;
        if (nearest) (*nearest)[b] = static_cast<float>(std::max(length(mid) - r, 0.0));
        if (all_seen || (inside_by(mid, r) > 0 && !hidden(mid, r, geo::earth_radius + hi[b] + lift)))
            out |= static_cast<std::uint16_t>(1u << b);
    }
    return out;
}

TerrainFrame terrain_frame(const world::World& w, const GpuTileLookup& gpu_tile, V3 camera) {
    TerrainFrame f;
    auto ll = tiles::lat_lon_of(camera);
    auto under = world::terrain_height(w, ll.lat, ll.lon);
    const render::TerrainCamera c = render::terrain_camera(camera, under.kind == 2 ? 0.0 : under.height);
    // The tiles in view, then those out of view that the masks seen from above still take.
    auto list = [&](const std::vector<TileId>& keys, std::vector<render::TerrainDraw>& out, bool in_view) {
        if (keys.empty() || w.terrain.empty()) return;
        out.reserve(keys.size());
        for (TileId key : keys) {
            auto it = w.terrain.find(key);
            if (it == w.terrain.end() || it->second.state != world::SlotState::Ready || !it->second.entry) continue;
            auto gpu = gpu_tile(key);
            if (!gpu) continue;
            auto part = w.partial_tiles.find(key);
            const world::TerrainEntry& e = *it->second.entry;
            BlockDistances near{};
            out.push_back({std::move(gpu), render::tile_uniform(key, e.origin, camera, c),
                           part == w.partial_tiles.end() ? render::all_quadrants : part->second,
                           static_cast<float>(e.radius),
                           in_view ? blocks_in_view(key, e, camera, w.frustum, &near) : render::all_blocks});
            // The nearest of the blocks its G-buffer draw takes, which its grid's step goes by.
            if (!in_view) continue;
            render::TerrainDraw& d = out.back();
            const std::uint16_t drawn = render::gbuffer_blocks(d);
            float least = std::numeric_limits<float>::infinity();
            for (std::uint32_t b = 0; b < near.size(); ++b)
                if (drawn >> b & 1u) least = std::min(least, near[b]);
            d.nearest = std::isfinite(least) ? least : 0.0f;
        }
    };
    list(w.visible_tiles, f.draws, true);
    list(w.near_tiles, f.far, false);
    std::vector<render::CoverTile> built;
    if (w.buildings_enabled)
        for (TileId key : w.drawn_buildings) {
            auto it = w.buildings.find(key);
            if (it != w.buildings.end() && it->second && it->second->tile)
                built.push_back({key.x, key.y, it->second->mid_fade});
        }
    f.cover = render::light_cover(built, c.tx, c.ty);
    return f;
}

std::vector<render::BuildingDraw> building_draws(const world::World& w, const render::Renderer& r, V3 camera) {
    std::vector<std::pair<double, render::BuildingDraw>> near;
    if (!w.buildings_enabled) return {};
    for (std::size_t i = 0; i < w.drawn_buildings.size(); ++i) {
        // Tiles out of view still cast their shadows into the view.
        const bool in_view = i >= w.building_visible.size() || w.building_visible[i];
        auto it = w.buildings.find(w.drawn_buildings[i]);
        if (it == w.buildings.end() || !it->second || !it->second->tile) continue;
        const world::BuildingEntry& e = *it->second;
        const double centre = length(e.origin - camera);
        const double d = std::max(0.0, centre - e.radius);
        const std::uint8_t cascades = render::building_cascades(d);
        if (!in_view && cascades == 0) continue;
        auto gpu = render::building_mesh(r, it->first);
        if (!gpu) continue;
        const buildings::BuildingTile& t = *e.tile;
        render::BuildingDraw b;
        V3 o = e.origin - camera;
        b.u.offset = {static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z), 0};
        b.u.ax = t.ax;
        b.u.ay = t.ay;
        // A tile fades in over its first second, and each dressing over its own once in range.
        b.u.lod = {std::clamp((e.mid_fade - world::mid_fade_start) / world::mid_fade_length, 0.0f, 1.0f),
                   std::clamp((e.fine_fade - world::fine_fade_start) / world::fine_fade_length, 0.0f, 1.0f),
                   std::clamp(e.age / world::building_fade_end, 0.0f, 1.0f), 0};
        b.levels = render::building_levels(d, centre + e.radius, e.lod_scale, w.city_detail);
        b.radius = static_cast<float>(e.radius);
        render::mark_steady(b, centre + e.radius, w.city_detail);
        b.cascades = cascades;
        b.in_view = in_view;
        b.mesh = std::move(gpu);
        // The tiles in view come first, so that those out of view never crowd them out.
        near.emplace_back(d + (in_view ? 0.0 : 1e12), std::move(b));
    }
    std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<render::BuildingDraw> out;
    for (auto& [d, b] : near) {
        if (out.size() >= render::max_building_draws) break;
        out.push_back(std::move(b));
    }
    return out;
}

std::vector<render::RoadDraw> road_draws(const world::World& w, const render::Renderer& r, V3 camera) {
    std::vector<std::pair<double, render::RoadDraw>> near;
    if (!w.buildings_enabled) return {};
    for (std::size_t i = 0; i < w.drawn_buildings.size(); ++i) {
        if (i < w.building_visible.size() && !w.building_visible[i]) continue;
        auto it = w.buildings.find(w.drawn_buildings[i]);
        if (it == w.buildings.end() || !it->second) continue;
        auto gpu = render::road_mesh(r, it->first);
        if (!gpu) continue;
        const V3 o = it->second->origin - camera;
        near.emplace_back(std::max(0.0, length(o) - it->second->radius),
                          render::RoadDraw{std::move(gpu), {static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z), 0}});
    }
    std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<render::RoadDraw> out;
    for (auto& [d, b] : near) {
        if (out.size() >= render::max_road_draws) break;
        out.push_back(std::move(b));
    }
    return out;
}

// A software renderer spends seconds a frame on every tree of a wide view: trees are drawn out
// to the low preset's range.
constexpr double tree_draw_range = 1400;
// The undergrowth and near trees are listed for the tiles this near.
constexpr double near_plant_distance = 150;

float tree_jitter(float x, float z) {
    const std::uint32_t h = std::bit_cast<std::uint32_t>(x) * 0x9E3779B9u ^ std::bit_cast<std::uint32_t>(z) * 0x85EBCA6Bu;
    const std::uint32_t h2 = (h ^ (h >> 15)) * 0x2C1B3C6Du;
    return 1.0f + trees::lod_jitter * (static_cast<float>((h2 ^ (h2 >> 12)) & 0xFFFFu) / 32767.5f - 1.0f);
}

void near_plants(const trees::TreePlacement& tp, V3 offset, V3 camera, std::span<const world::Crater> craters,
                 std::size_t room, render::TreeDraw& out, double card_distance, const std::optional<world::Frustum>& planes) {
    // How far a point (camera-relative) lies outside the view's side planes at most: the
    // smallest of its signed distances to them; without planes it is in view.
    auto least_inside = [&planes](V3 rel) {
        double least = std::numeric_limits<double>::infinity();
        if (planes)
            for (const world::Plane& pl : *planes) least = std::min(least, dot(pl.normal, rel) + pl.offset);
        return least;
    };
    struct Keyed {
        std::uint16_t key;
        render::PlantInstance p;
    };
    std::vector<Keyed> list;
    auto band_of = [](double d2) { return d2 < 400 ? 0 : d2 < 2025 ? 1 : d2 < 6400 ? 2 : 3; };
    for (const trees::GroundCluster& gc : tp.ground_clusters) {
        const V3 c{gc.centre.x, gc.centre.y, gc.centre.z};
        if (length(c + offset) - gc.radius > 150) continue;
        // A cluster wholly outside the view, with room for its crowns and bushes to lean in.
        if (least_inside(c + offset) < -(double(gc.radius) + 20)) continue;
        // The cluster's trees within the cards' distance, as they stand in the tile.
        const std::size_t tree_end = std::min<std::size_t>(std::size_t{gc.first} + gc.tree_count, tp.tree_order.size());
        for (std::size_t j = gc.first; card_distance > 0 && j < tree_end; ++j) {
            const std::uint32_t k = tp.tree_order[j];
            if (k >= tp.trees.size() || k >= tp.species.size()) continue;
            const trees::TreeInstance& t = tp.trees[k];
            if (!(t.size > 0)) continue;
            const V3 rel = V3{t.x, t.y, t.z} + offset;
            if (!(length(rel) < tree_jitter(t.x, t.z) * card_distance)) continue;
            // Room for the crown: 26 m for each unit of the tree's height scale.
            if (least_inside(rel) <= -26.0 * t.size) continue;
            render::PlantInstance pi;
            std::memcpy(static_cast<void*>(&pi), &t, sizeof pi);
            list.push_back({static_cast<std::uint16_t>(band_of(length2(rel)) << 8 | tp.species[k]), pi});
        }
        const std::size_t end = std::min<std::size_t>(std::size_t{gc.first_plant} + gc.plant_count, tp.undergrowth.size());
        for (std::size_t j = gc.first_plant; j < end; ++j) {
            const trees::UndergrowthInstance& u = tp.undergrowth[j];
            const V3 q = c + V3{u.dx * 0.01, u.dy * 0.01, u.dz * 0.01};
            const int cls = u.model / 4;
            const std::uint8_t range = cls == 13 ? 75 : cls == 11 ? 95 : 125;
            const V3 rel = q + offset;
            if (length2(rel) > double(range) * range) continue;
            if (least_inside(rel) <= -8) continue;
            bool blasted = false;
            for (const world::Crater& cr : craters)
                blasted = blasted || 1.5 * double(cr.radius) * cr.radius > length2(cr.centre - camera - rel);
            if (blasted) continue;
            const int band = band_of(length2(rel));
            render::PlantInstance pi;
            pi.pos = {static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z)};
            pi.size = u.size / 100.0f;
            pi.turn = u.turn / 255.0f * 6.2831853f;
            pi.width = 0.85f + 0.35f * static_cast<float>((37 * u.turn) % 256) / 255.0f;
            pi.tint = {u.r, u.g, u.b, range};
            list.push_back({static_cast<std::uint16_t>(band << 8 | u.model), pi});
        }
    }
    if (list.size() > room) list.resize(room);
    std::stable_sort(list.begin(), list.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    std::size_t i = 0;
    while (i < list.size()) {
        std::size_t j = i;
        while (j < list.size() && list[j].key == list[i].key) ++j;
        const std::uint32_t s = list[i].key & 0xFF;
        const auto first = static_cast<std::uint32_t>(out.plants.size() + i), count = static_cast<std::uint32_t>(j - i);
        // A tree's solid model is drawn with its tile's runs; undergrowth has none there.
        if (s >= render::imp_species) out.plant_solid.push_back({render::tree_model(s, 0), first, count, true});
        out.plant_cards.push_back({render::tree_model(s, 5), first, count});
        i = j;
    }
    for (const Keyed& k : list) out.plants.push_back(k.p);
}

namespace {
// Puts a tile's tree runs in order of (group, model, first tree), as a sort by those would. The
// runs come cluster by cluster, and one model's runs come in order of their first tree where
// the clusters follow the tile's tree list: so they are counted out by group and model, and a
// group and model whose runs came out of order is sorted alone. Runs that agree on all three
// are the same run, so the order among them does not matter.
template <class Run, class GroupOf>
void order_runs_by(std::vector<Run>& runs, GroupOf group_of) {
    constexpr std::uint32_t most_models = 4096;
    constexpr std::size_t most_groups = 8;
    std::uint32_t models = 0;
    std::array<std::uint32_t, most_groups> groups{};
    std::size_t n_groups = 0;
    bool countable = true;
    for (const Run& r : runs) {
        models = std::max(models, r.model + 1);
        const std::uint32_t g = group_of(r);
        if (std::find(groups.begin(), groups.begin() + n_groups, g) == groups.begin() + n_groups) {
            if (n_groups == most_groups) countable = false;
            else groups[n_groups++] = g;
        }
    }
    auto by_first = [](const Run& a, const Run& b) { return a.first < b.first; };
    if (!countable || models > most_models) {
        std::sort(runs.begin(), runs.end(), [&](const Run& a, const Run& b) {
            return std::tuple(group_of(a), a.model, a.first) < std::tuple(group_of(b), b.model, b.first);
        });
        return;
    }
    std::sort(groups.begin(), groups.begin() + n_groups);
    auto bucket = [&](const Run& r) {
        const std::uint32_t g = group_of(r);
        const auto gi = static_cast<std::uint32_t>(std::find(groups.begin(), groups.begin() + n_groups, g) - groups.begin());
        return gi * models + r.model;
    };
    std::vector<std::uint32_t> start(n_groups * models + 1, 0);
    for (const Run& r : runs) ++start[bucket(r) + 1];
    for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    std::vector<Run> out(runs.size());
    for (const Run& r : runs) out[fill[bucket(r)]++] = r;
    for (std::size_t b = 0; b + 1 < start.size(); ++b) {
        const auto from = out.begin() + start[b], to = out.begin() + start[b + 1];
        if (!std::is_sorted(from, to, by_first)) std::sort(from, to, by_first);
    }
    runs = std::move(out);
}
}  // namespace

void tree_shadow_runs(std::uint32_t species, std::uint32_t first, std::uint32_t count, double nearest, double farthest,
                      std::vector<render::TreeShadowRun>& out) {
    // The levels the cell's trees may need with their own jitter: the nearest and widest
    // cascades get a run of each and every tree keeps its own; the middle one takes the
    // whole cell with one simple model.
    const std::uint32_t level = render::tree_level(nearest);
    const std::uint32_t lowest = render::tree_level(nearest / (1 + trees::lod_jitter));
    const std::uint32_t highest = render::tree_level(farthest / (1 - trees::lod_jitter));
    if (nearest < 377)
        for (std::uint32_t l = lowest; l <= highest; ++l) out.push_back({render::tree_model(species, l), first, count, 1});
    if (nearest >= 2175) return;
    out.push_back({render::tree_model(species, std::max(level, 3u)), first, count, 2});
    // The widest takes the trees that need the simple models; those that need finer ones
    // stand well within the middle cascade's reach.
    for (std::uint32_t l = std::max(lowest, 3u); l <= highest; ++l) out.push_back({render::tree_model(species, l), first, count, 4});
}

void order_runs(std::vector<render::TreeRunDraw>& runs) {
    order_runs_by(runs, [](const render::TreeRunDraw& r) { return std::uint32_t{r.cut}; });
}
void order_runs(std::vector<render::TreeShadowRun>& runs) {
    order_runs_by(runs, [](const render::TreeShadowRun& r) { return std::uint32_t{r.cascades}; });
}

std::vector<render::TreeDraw> tree_draws(const world::World& w, const render::Renderer& r, V3 camera) {
    std::vector<std::pair<double, render::TreeDraw>> near;
    if (!w.buildings_enabled) return {};
    // Until a species' impostors are baked (or if their bake failed) its trees are drawn whole.
    const std::uint64_t impostors = render::impostor_species(r);
    // The shaders hand a tree over at the same distance, scaled by the trees level.
    const double hand_over = trees::impostor_distance * (w.tree_factor > 0 ? w.tree_factor : 1.0f);
    const double reach = std::min<double>(w.tree_distance, tree_draw_range);
    std::size_t plants = 0;
    for (std::size_t i = 0; i < w.drawn_buildings.size(); ++i) {
        // Tiles out of view still cast their shadows into the view.
        const bool in_view = i >= w.building_visible.size() || w.building_visible[i];
        auto it = w.buildings.find(w.drawn_buildings[i]);
        if (it == w.buildings.end() || !it->second || !it->second->tile) continue;
        const world::BuildingEntry& e = *it->second;
        const V3 o = e.origin - camera;
        double nearest = std::max(0.0, length(o) - e.radius);
        // A tile's trees lie within its radius of its origin: one beyond their reach, and too far
        // for the near plants, has none to draw or to shadow.
        if (nearest > reach && nearest >= near_plant_distance) continue;
        auto gpu = render::tree_tile(r, it->first);
        if (!gpu) continue;
        const trees::TreePlacement& tp = e.tile->trees;
        render::TreeDraw d;
        d.in_view = in_view;
        d.offset = {static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z), 0};
        for (const auto& c : tp.clusters) {
            if (gpu->count == 0) break;
            const double dist = std::max(0.0, length(o + V3{c.centre.x, c.centre.y, c.centre.z}) - c.radius);
            if (dist > reach) continue;
            nearest = std::min(nearest, dist);
            const std::uint32_t level = render::tree_level(dist);
            // Beyond the hand-over distance a species with pictures is drawn as impostors; a
            // cluster across it gets both runs and each tree picks one (with its own jitter).
            const double farthest = dist + 2.0 * c.radius;
            for (const auto& run : c.runs) {
                tree_shadow_runs(run.model, run.first, run.count, dist, farthest, d.shadow);
                if (!in_view) continue;
                const bool imp = run.model < render::imp_species && ((impostors >> run.model) & 1);
                // Within the cards' range the crowns are cut into clumps.
                const bool cut = dist < trees::card_range;
                if (!imp || dist < (1 + trees::lod_jitter) * hand_over)
                    d.solid.push_back({render::tree_model(run.model, level), run.first, run.count, cut});
                if (imp && farthest >= (1 - trees::lod_jitter) * hand_over)
                    d.solid.push_back({render::impostor_run(run.model), run.first, run.count});
            }
        }
        // The undergrowth and the trees close to the camera, the trees out to a little past the
        // hand-over, where their impostors take over the leaf cards too.
        if (in_view && nearest < near_plant_distance && plants < render::max_near_plants) {
            near_plants(tp, o, camera, w.craters, render::max_near_plants - plants, d, 1.01 * hand_over, w.frustum);
            plants += d.plants.size();
        }
        if (d.solid.empty() && d.shadow.empty() && d.plants.empty()) continue;
        // The trees are sorted by species, then cell: the runs of one model in neighbouring
        // cells join into one draw.
        {
            order_runs(d.solid);
            std::vector<render::TreeRunDraw> joined;
            for (const auto& r : d.solid)
                if (!joined.empty() && joined.back().model == r.model && joined.back().cut == r.cut &&
                    joined.back().first + joined.back().count == r.first)
                    joined.back().count += r.count;
                else
                    joined.push_back(r);
            d.solid = std::move(joined);
        }
        order_runs(d.shadow);
        std::vector<render::TreeShadowRun> joined;
        for (const auto& r : d.shadow)
            if (!joined.empty() && joined.back().model == r.model && joined.back().cascades == r.cascades &&
                joined.back().first + joined.back().count == r.first)
                joined.back().count += r.count;
            else
                joined.push_back(r);
        d.shadow = std::move(joined);
        d.tile = std::move(gpu);
        near.emplace_back(nearest + (in_view ? 0.0 : 1e12), std::move(d));
    }
    std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<render::TreeDraw> out;
    for (auto& [dist, d] : near) {
        if (out.size() >= render::max_tree_tiles) break;
        out.push_back(std::move(d));
    }
    return out;
}

std::vector<render::AirfieldDraw> airfield_draws(const world::World& w, const render::Renderer& r, V3 camera) {
    std::vector<std::pair<double, render::AirfieldDraw>> near;
    for (const auto& [index, slot] : w.airfields) {
        if (slot.state != world::SlotState::Ready || !slot.entry || !slot.entry->layout) continue;
        double d = length(slot.entry->layout->origin - camera);
        if (!(d < 40000)) continue;
        auto gpu = render::airfield_mesh(r, index);
        if (!gpu) continue;
        V3 o = slot.entry->layout->anchor - camera;
        near.push_back({d, {std::move(gpu), {static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z), 0}}});
    }
    std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<render::AirfieldDraw> out;
    for (std::size_t i = 0; i < near.size() && i < render::max_airfield_draws; ++i) out.push_back(std::move(near[i].second));
    return out;
}

void close_world(AppState& s) {
    if (s.map_tiles) maptiles::save_state(*s.map_tiles);
    if (s.world) world::release_pool(*s.world);
}

void let_go_for_close(AppState& s) {
    if (s.hub_tx) send_exit_message(*s.hub_tx);
    // The scenery workers may be waiting on a download: let them go.
    close_world(s);
    // A request of a live-data thread may be waiting on the network: leave it.
    for (std::jthread* t : {&s.live_weather_thread, &s.radar_thread, &s.traffic_thread}) {
        if (!t->joinable()) continue;
        t->request_stop();
        t->detach();
    }
    // An aircraft model still being built (a second or two) is not waited for either.
    for (PendingBuild& b : s.models.pending)
        for (std::jthread* t : {&b.thread, &b.stand_in_thread})
            if (t->joinable()) t->detach();
}

}  // namespace vz::main
