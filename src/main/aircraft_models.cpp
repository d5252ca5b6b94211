#include "main/aircraft_models.h"

#include <chrono>

#include "core/log.h"
#include "fgmodel/fg_parts.h"
#include "hangar/fg_model_ref.h"
#include "main/app.h"

namespace vz::main {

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
    if (!built && spec.build != nullptr) model = spec.build();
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

template <class T>
T take_swap_remove(std::vector<T>& v, std::size_t i) {
    T out = std::move(v[i]);
    if (i + 1 != v.size()) v[i] = std::move(v.back());
    v.pop_back();
    return out;
}

}  // namespace

void start_background_build(AppState& s, const aircraft::Spec& spec) {
    ModelCache& c = s.models;
    if (s.flight.spec == &spec) return;
    for (const LoadedAircraft& l : c.cached)
        if (l.spec == &spec) return;
    for (const PendingBuild& p : c.pending)
        if (p.spec == &spec) return;
    std::packaged_task<SharedModel()> task([&spec]() -> SharedModel {
        try {
            return build_shared(spec);
        } catch (const std::exception& e) {
            log::get("verozeraz")->warn("{}: the model build failed: {}", spec.name, e.what());
            return nullptr;
        }
    });
    PendingBuild p{&spec, task.get_future(), {}};
    p.thread = std::jthread(std::move(task));
    c.pending.push_back(std::move(p));
}

void switch_aircraft(AppState& s, const aircraft::Spec& spec) {
    FlightState& f = s.flight;
    if (f.spec == &spec && f.model) return;
    ModelCache& c = s.models;
    SharedModel model;
    for (std::size_t i = 0; i < c.cached.size() && !model; ++i)
        if (c.cached[i].spec == &spec) model = take_swap_remove(c.cached, i).model;
    for (std::size_t i = 0; i < c.pending.size() && !model; ++i)
        if (c.pending[i].spec == &spec) {
            PendingBuild p = take_swap_remove(c.pending, i);
            model = p.result.get();  // the build thread ends with a value or nothing
            break;
        }
    if (!model) model = build_shared(spec);

    if (f.spec != nullptr && f.model && f.spec != &spec) c.cached.push_back({f.spec, std::move(f.model)});
    bool same_type = f.spec == &spec;
    f.model = std::move(model);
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
    const FlightState& f = s.flight;
    if (f.model || f.spec == nullptr) return;
    for (PendingBuild& p : s.models.pending)
        if (p.spec == f.spec) {
            if (s.flying || p.result.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
                switch_aircraft(s, *f.spec);
            return;
        }
    switch_aircraft(s, *f.spec);  // no build running for it: built here
}

}  // namespace vz::main
