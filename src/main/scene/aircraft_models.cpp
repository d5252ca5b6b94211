#include "main/scene/aircraft_models.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <mutex>

#include "airframe/bake.h"
#include "airframe/model_keep.h"
#include "core/build_id.h"
#include "core/log.h"
#include "fgmodel/fg_parts.h"
#include "hangar/fg_model_ref.h"
#include "main/app.h"
#include "render/generated_cache.h"

namespace vz::main {

namespace {

std::mutex keep_mutex;
std::optional<std::filesystem::path> keep_dir;

std::optional<std::filesystem::path> models_kept_in() {
    std::lock_guard lock(keep_mutex);
    return keep_dir;
}

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// A type's file is named after the program and the type, so a new build of the program writes
// over the old one's; the key holds the build and the build function's place in it.
struct KeptName {
    std::string name, key;
};
std::optional<KeptName> kept_name(const aircraft::Spec& spec) {
    const std::optional<std::string>& build = build_id::program();
    if (!build) return std::nullopt;
    const auto place = reinterpret_cast<std::uintptr_t>(spec.build) - reinterpret_cast<std::uintptr_t>(&build_aircraft_model);
    // The short name's letters and digits (every built-in type has one), else the type's number.
    std::string type;
    if (!spec.aliases.empty())
        for (char c : spec.aliases.front())
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) type += c;
    if (type.empty()) type = std::to_string(spec.id);
    return KeptName{fmt::format("model-{}-{}", build_id::program_name(), type),
                    fmt::format("model {} of program {} by {:x}", airframe::model_bytes_version, *build, place)};
}

// The model of a type built in code, read back from an earlier run of this program when one
// was kept, else built and kept.
airframe::AircraftModel build_or_reuse(const aircraft::Spec& spec) {
    const std::optional<std::filesystem::path> dir = models_kept_in();
    const std::optional<KeptName> kept = dir ? kept_name(spec) : std::nullopt;
    if (!kept) return spec.build();
    const auto start = std::chrono::steady_clock::now();
    if (auto bytes = render::generated::load(*dir, kept->name, kept->key))
        if (auto model = airframe::unpack_model(*bytes)) {
            log::get("verozeraz")->info("{}: model read from the cache in {:.0f} ms", spec.name,
                                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            return std::move(*model);
        }
    const std::uint64_t bakes = airframe::bakes_made_here();
    const double cpu_before = thread_cpu_ms();
    airframe::AircraftModel model = spec.build();
    const double cpu_ms = thread_cpu_ms() - cpu_before;
    // Kept only when building took this thread longer than reading the model back would (a
    // model builds in a tenth to a half of a second once its bake is kept, and reads back at
    // about 120 MB a second), judged on a build that made no bake (the next start's).
    if (model.textures || airframe::bakes_made_here() != bakes) return model;
    if (cpu_ms > static_cast<double>(airframe::packed_bytes(model)) / 120e3)
        render::generated::store(*dir, kept->name, kept->key, airframe::pack_model(model));
    else
        render::generated::forget(*dir, kept->name);  // an earlier build's, read no more
    return model;
}

}  // namespace

void keep_models(const std::optional<std::filesystem::path>& dir) {
    std::lock_guard lock(keep_mutex);
    keep_dir = dir;
}

airframe::AircraftModel build_aircraft_model(const aircraft::Spec& spec) {
    auto start = std::chrono::steady_clock::now();
    airframe::AircraftModel model;
    auto log = log::get("verozeraz");
    bool built = false;
    if (spec.imported_model) {
        std::expected<airframe::AircraftModel, std::string> own;
        try {
            own = fgmodel::build_fg_model(*spec.imported_model);
        } catch (const std::exception& e) {  // outside files never take the program down
            own = std::unexpected(std::string(e.what()));
        }
        if (own) {
            model = std::move(*own);
            built = true;
        } else {
            log->warn("{}: its own model doesn't load ({}); drawing the stand-in.", spec.name, own.error());
        }
    }
    if (!built && spec.build != nullptr) model = spec.imported_model ? spec.build() : build_or_reuse(spec);
    if (log->should_log(spdlog::level::info)) {
        std::size_t vertices = 0;
        for (const airframe::ModelPart& p : model.parts) vertices += p.mesh.vertices.size();
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        log->info("{}: {} pieces, {} vertices, built in {:.0f} ms", spec.name, model.parts.size(), vertices, ms);
    }
    return model;
}

namespace {

SharedModel build_shared(const aircraft::Spec& spec) {
    return std::make_shared<const airframe::AircraftModel>(build_aircraft_model(spec));
}

// An imported type's base body, drawn while its own model loads.
SharedModel build_stand_in(const aircraft::Spec& spec) {
    auto start = std::chrono::steady_clock::now();
    auto model = std::make_shared<const airframe::AircraftModel>(spec.build());
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    log::get("verozeraz")->info("{}: stand-in built in {:.0f} ms while its own model loads", spec.name, ms);
    return model;
}

// Runs a build on a thread of its own; the future gives its model, or nothing when it threw.
using BuildFn = SharedModel (*)(const aircraft::Spec&);
std::jthread launch(const aircraft::Spec& spec, BuildFn build, std::future<SharedModel>& result) {
    std::packaged_task<SharedModel()> task([&spec, build]() -> SharedModel {
        try {
            return build(spec);
        } catch (const std::exception& e) {
            log::get("verozeraz")->warn("{}: the model build failed: {}", spec.name, e.what());
        } catch (...) {
            log::get("verozeraz")->warn("{}: the model build failed", spec.name);
        }
        return nullptr;
    });
    result = task.get_future();
    return std::jthread(std::move(task));
}

bool ready(const std::future<SharedModel>& f) {
    return f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

template <class T>
T take_swap_remove(std::vector<T>& v, std::size_t i) {
    T out = std::move(v[i]);
    if (i + 1 != v.size()) v[i] = std::move(v.back());
    v.pop_back();
    return out;
}

// The build of a type whose model has not been taken yet (a taken one may linger while its
// stand-in thread ends).
PendingBuild* building(ModelCache& c, const aircraft::Spec& spec) {
    for (PendingBuild& p : c.pending)
        if (p.spec == &spec && p.result.valid()) return &p;
    return nullptr;
}

// The meshes the renderer holds for this model, taken out of the frame's aircraft.
std::optional<render::AircraftMeshes> take_meshes(RenderFrameState& rf, const SharedModel& model) {
    std::optional<render::AircraftMeshes> out;
    if (rf.aircraft && model && rf.aircraft->model == model) out.swap(rf.aircraft);
    return out;
}

// Shows the model (and the meshes it already has) as the flown aircraft's. Meshes of another
// model still in the frame stay alive with the earlier aircraft, whose slots stay valid.
void show(AppState& s, SharedModel model, std::optional<render::AircraftMeshes> meshes) {
    RenderFrameState& rf = s.render_frame;
    if (rf.aircraft && (meshes || rf.aircraft->model != model)) {
        rf.earlier_aircraft.push_back(std::move(*rf.aircraft));
        rf.aircraft.reset();
    }
    if (meshes) rf.aircraft = std::move(meshes);
    s.flight.model = std::move(model);
}

}  // namespace

void start_background_build(AppState& s, const aircraft::Spec& spec) {
    ModelCache& c = s.models;
    if (s.flight.spec == &spec) return;
    for (const LoadedAircraft& l : c.cached)
        if (l.spec == &spec) return;
    if (building(c, spec)) return;
    PendingBuild p;
    p.spec = &spec;
    p.thread = launch(spec, build_shared, p.result);
    c.pending.push_back(std::move(p));
}

void switch_aircraft(AppState& s, const aircraft::Spec& spec) {
    FlightState& f = s.flight;
    ModelCache& c = s.models;
    RenderFrameState& rf = s.render_frame;
    PendingBuild* build = building(c, spec);
    if (f.spec == &spec && (f.model || build)) return;
    // The second seat is the last type's.
    if (f.spec != &spec) s.second_seat = false;

    // The type leaving: its model with its meshes to the cache, or a stand-in back to the
    // build it stands in for.
    if (f.spec != nullptr && f.model) {
        auto meshes = take_meshes(rf, f.model);
        if (PendingBuild* own = building(c, *f.spec)) {
            if (own->stand_in.model == f.model) own->stand_in.meshes = std::move(meshes);
        } else {
            c.cached.push_back({f.spec, std::move(f.model), std::move(meshes)});
        }
    }
    f.model.reset();

    LoadedAircraft next;
    for (std::size_t i = 0; i < c.cached.size(); ++i)
        if (c.cached[i].spec == &spec) {
            next = take_swap_remove(c.cached, i);
            break;
        }
    if (!next.model && build) {
        // Its build delivers the model on a later frame; its stand-in, if it has one, till then.
        next.model = build->stand_in.model;
        next.meshes = std::move(build->stand_in.meshes);
    } else if (!next.model) {
        next.model = build_shared(spec);
    }
    show(s, std::move(next.model), std::move(next.meshes));
    const bool same_type = f.spec == &spec;
    f.spec = &spec;
    if (same_type) return;  // the start: the type was placed already, only its model was missing

    autopilot::Autopilot fresh;
    fresh.selected_altitude = s.autopilot.selected_altitude;
    fresh.speed_target = s.autopilot.speed_target;
    fresh.nav_source_gps = s.autopilot.nav_source_gps;
    s.autopilot = std::move(fresh);
    s.chase_distance = spec.chase_distance;
}

void take_started_model(AppState& s) {
    FlightState& f = s.flight;
    ModelCache& c = s.models;
    for (std::size_t i = 0; i < c.pending.size();) {
        PendingBuild& p = c.pending[i];
        const bool flown = p.spec == f.spec;
        if (ready(p.stand_in_result)) p.stand_in.model = p.stand_in_result.get();
        if (ready(p.result)) {
            SharedModel model = p.result.get();
            if (flown) {
                // A build that delivered nothing is done again here.
                show(s, model ? std::move(model) : build_shared(*p.spec), std::nullopt);
            } else if (model) {
                c.cached.push_back({p.spec, std::move(model), std::nullopt});
            }
        } else if (p.result.valid() && flown && s.flying) {
            if (!p.stand_in_asked && p.spec->imported_model && p.spec->build != nullptr) {
                p.stand_in_asked = true;
                p.stand_in.spec = p.spec;
                p.stand_in_thread = launch(*p.spec, build_stand_in, p.stand_in_result);
            }
            if (p.stand_in.model && f.model != p.stand_in.model)
                show(s, p.stand_in.model, std::move(p.stand_in.meshes));
        }
        // Done with once its model is taken and its stand-in thread has ended.
        if (!p.result.valid() && !p.stand_in_result.valid()) {
            (void)take_swap_remove(c.pending, i);
            continue;
        }
        ++i;
    }
    // No build running for the flown type: built here.
    if (f.spec != nullptr && !f.model && !building(c, *f.spec)) switch_aircraft(s, *f.spec);
}

bool model_at_hand(const AppState& s, const aircraft::Spec& spec) {
    if (s.flight.spec == &spec && s.flight.model) return true;
    return std::ranges::any_of(s.models.cached, [&](const LoadedAircraft& l) { return l.spec == &spec && l.model; });
}

bool model_building(const AppState& s, const aircraft::Spec& spec) {
    return std::ranges::any_of(s.models.pending, [&](const PendingBuild& p) { return p.spec == &spec && p.result.valid(); });
}

bool flown_model_pending(const AppState& s) {
    const FlightState& f = s.flight;
    if (f.spec == nullptr) return false;
    for (const PendingBuild& p : s.models.pending)
        if (p.spec == f.spec && p.result.valid()) return true;
    return false;
}

}  // namespace vz::main
