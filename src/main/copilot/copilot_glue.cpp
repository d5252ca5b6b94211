// The tool server's tools over the running state: what they read of the aircraft and how a
// placement acts on the flight.
#include <algorithm>
#include <cmath>

#include "airports/db.h"
#include "airports/lookup.h"
#include "copilot/pump.h"
#include "main/app.h"
#include "main/copilot/copilot_tools.h"
#include "main/frame/world_frame.h"
#include "plane/plane.h"

namespace vz::main {

namespace {

copilot::Vec3 v3(plane::V3 v) { return {v.x, v.y, v.z}; }

class AppTools final : public copilot::ToolContext, public copilot::PlaceHost {
public:
    explicit AppTools(AppState& s) : s_(s) {}

    // ToolContext.
    bool flight_running() const override { return s_.flying; }
    bool wrecked() const override { return s_.crashed; }
    copilot::PlaceHost& placement() override { return *this; }

    copilot::AircraftStateInputs aircraft_state_inputs() override {
        copilot::AircraftStateInputs in;
        in.flying = s_.flying;
        in.airport_loading = s_.airport_loading || s_.pending_place.has_value() || s_.pending_airport_start.has_value();
        in.paused = s_.paused_by_key || s_.pause_menu_open;
        in.crashed = s_.crashed;
        in.wrecked = s_.crashed;
        in.frame = s_.frame_counter;
        in.fps = s_.smoothed_fps;
        in.time_rate = s_.time_rate;
        const auto* spec = s_.flight.spec;
        if (spec && !spec->aliases.empty()) in.aircraft = spec->aliases.front();
        const auto& a = s_.flight.aircraft;
        if (!a) return in;
        in.radios = radios_block(s_);
        in.position = v3(a->position);
        in.attitude = {a->attitude.x, a->attitude.y, a->attitude.z, a->attitude.w};
        in.velocity = v3(a->velocity);
        in.true_airspeed_mps = plane::length(a->velocity - a->wind - a->gust);
        in.indicated_airspeed_mps = plane::flight_data(*a).indicated_airspeed_kt * 0.514444;
        in.mach = plane::mach_number(*a);
        in.on_ground = a->on_ground;
        double lat = std::asin(std::clamp(a->position.z / plane::length(a->position), -1.0, 1.0));
        double lon = std::atan2(a->position.y, a->position.x);
        in.ground = ground_height_at(lat, lon);
        auto& c = in.configuration;
        c.throttle = a->throttle_lever;
        c.flap_notch = a->flap_notch;
        c.flap_position = a->flaps;
        c.slat_position = a->slats;
        c.gear_position = a->gear;
        c.gear_handle_down = a->gear_down_cmd;
        c.speedbrake = a->drag_device;
        // Types without a drag chute use the drag device as their spoilers.
        const aircraft::Spec& type = *a->spec;
        c.spoilers = !type.drag_chute && type.cd_spoiler > 0 ? a->drag_device : 0.0;
        c.parking_brake = s_.parking_brake;
        c.mixture = a->mixture;
        c.pitch_trim_rad = a->trim_alpha;
        c.reverser = a->reverser;
        c.chute_spent = a->chute_spent;
        if (spec) c.flap_detents_deg = spec->flap_detents;
        auto& e = in.engine;
        e.ignition = a->engine_on;
        e.running = a->engine_running;
        e.starter = a->starter_engaged;
        e.mixture = a->mixture;
        e.power = a->engine_output;
        e.shaft_speed = a->engine_speed;
        e.n1 = a->spool;
        e.afterburner = a->reheat;
        e.fuel_kg = a->fuel;
        e.fuel_flow_kg_s = a->fuel_flow;
        e.payload_kg = a->payload;
        e.fuel_capacity_kg = type.fuel_capacity;
        e.reference_mass_kg = type.reference_mass;
        e.reference_payload_kg = type.reference_payload;
        if (const aircraft::RocketData* rk = type.rocket()) {
            e.rocket = true;
            e.stage = static_cast<std::uint32_t>(std::min<std::uint64_t>(a->stage, 1));
            e.engine_group = static_cast<std::uint32_t>(std::min<std::uint64_t>(a->engine_group, 0xFFFFFFFFu));
            e.staging_timer = a->staging_timer;
            e.autoland_armed = a->auto_land_armed;
            for (std::size_t i = 0; i < 2; ++i) {
                const aircraft::RocketStage& from = rk->stages[i];
                copilot::RocketStage& to = e.stages[i];
                to.fuel_capacity_kg = from.fuel_capacity;
                to.thrust_n = from.max_thrust;
                to.engine_total = static_cast<std::uint32_t>(std::min<std::uint64_t>(from.engine_count, 0xFFFFFFFFu));
                for (const aircraft::EngineGroup& g : from.engine_groups) to.groups.push_back({g.name, g.engines});
            }
            e.rocket_stack_mass_kg = plane::rocket::stack_properties(a->fuel, a->stage, *rk).mass;
        }
        return in;
    }

    copilot::Outcome set_aircraft_config(const copilot::AircraftConfigArgs& args) override {
        if (!s_.flight.aircraft) return std::unexpected(std::string(copilot::no_flight_text));
        return main::set_aircraft_config(s_, args,
                                         [&] { return copilot::configuration_block(aircraft_state_inputs().configuration); });
    }
    copilot::Outcome set_radios(const copilot::RadiosArgs& args) override {
        if (!s_.flight.aircraft) return std::unexpected(std::string(copilot::no_flight_text));
        return main::set_radios(s_, args);
    }
    copilot::Outcome get_traffic(const copilot::TrafficArgs& args) override { return main::get_traffic(s_, args); }
    copilot::Outcome get_airport_info(const copilot::AirportArgs& args) override { return main::get_airport_info(s_, args); }
    copilot::Outcome get_navigation(const copilot::NavigationArgs& args) override {
        return main::get_navigation(s_, args);
    }
    void begin_screenshot(mcp::ReplySender reply, const nlohmann::json& arguments) override {
        main::begin_screenshot(s_, std::move(reply), arguments);
    }
    copilot::Outcome get_environment() override { return environment_report(s_); }
    copilot::Outcome set_environment(const copilot::EnvironmentArgs& args) override {
        return main::set_environment(s_, args);
    }
    copilot::Outcome set_engine(const copilot::EngineArgs& args) override {
        if (!s_.flight.aircraft) return std::unexpected(std::string(copilot::no_flight_text));
        return main::set_engine(s_, args, [&] { return copilot::engine_block(aircraft_state_inputs().engine); });
    }

    // PlaceHost.
    bool paused_by_key() const override { return s_.paused_by_key; }
    bool pause_menu_open() const override { return s_.pause_menu_open; }
    double cruise_speed_mps() const override { return s_.flight.spec ? s_.flight.spec->cruise_speed : 55.0; }
    double current_heading_deg() const override {
        return s_.flight.aircraft ? plane::flight_data(*s_.flight.aircraft).heading : s_.config.heading;
    }
    copilot::GroundHeight ground_height_at(double lat, double lon) const override {
        return world_ground_height(s_, lat, lon);
    }
    std::optional<copilot::AirportRef> find_airport(const std::string& code) override {
        const auto& db = airports::db();
        auto i = airports::find_by_code(db, code);
        if (!i) return std::nullopt;
        return ref(*i);
    }
    std::vector<copilot::AirportRef> search_airports(const std::string& text, std::size_t max) override {
        std::vector<copilot::AirportRef> out;
        for (std::uint32_t i : airports::search(airports::db(), text)) {
            if (out.size() >= max) break;
            if (auto r = ref(i)) out.push_back(*r);
        }
        return out;
    }
    copilot::Vec3 aircraft_position() const override {
        return s_.flight.aircraft ? v3(s_.flight.aircraft->position) : copilot::Vec3{};
    }
    bool aircraft_on_ground() const override { return s_.flight.aircraft && s_.flight.aircraft->on_ground; }

    void prepare_airport(std::uint32_t index, std::optional<std::string> runway, bool approach) override {
        // The copilot's placement keeps the local time of day the aircraft has.
        main::prepare_airport(s_, index, std::move(runway), approach, true);
    }
    void cancel_airport_placement() override {
        s_.airport_rx.reset();
        s_.pending_place.reset();
        s_.pending_airport_start.reset();
        s_.start_pending = false;
        s_.airport_loading = false;
    }
    void spawn_on_ground_at(double lat, double lon, double ground_m, double heading) override {
        main::spawn_on_ground_at(s_, lat, lon, ground_m, heading, 0);
    }
    void recreate_aircraft_at(double lat, double lon, double alt, double heading, double speed) override {
        main::recreate_aircraft_at(s_, lat, lon, alt, heading, speed);
    }
    void clear_pause() override {
        s_.paused_by_key = false;
        set_pause_menu(s_, false);
    }
    void set_flight_running() override {
        s_.flying = true;
        s_.airport_loading = false;
    }

private:
    std::optional<copilot::AirportRef> ref(std::uint32_t index) const {
        const airports::Airport* a = airports::get(airports::db(), index);
        if (a == nullptr) return std::nullopt;
        return copilot::AirportRef{index, a->ident, a->iata, a->name};
    }
    AppState& s_;
};

}  // namespace

void pump_tool_calls(AppState& s) {
    if (!s.tool_server.calls) return;
    AppTools tools{s};
    copilot::pump(s.tool_server, tools);
}

}  // namespace vz::main
