#pragma once
// YASim airplane files: the reader, and the solver that fits a lift curve and a drag polar
// to the file's approach and cruise conditions and works out mass, balance and ground
// contacts, ending in the same flight-model record as the JSBSim reader.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "fgmodel/fdm.h"

namespace vz::yasim {

using Pos = std::array<double, 3>;  // metres, x forward, y left, z up

struct SolveWeight {
    std::uint64_t idx = 0;
    double weight = 0;
};

struct YasimCondition {
    std::optional<double> throttle;
    std::vector<SolveWeight> solve_weights;
    double speed = 0;
    double alt = 0;
    double aoa = 0;
    double fuel = 0;
    double glide_angle = 0;
    double flaps = 0;
};

struct FlapSection {
    double start = 0;
    double end = 1;
    double lift = 1;
};

struct YasimSurface {
    std::vector<FlapSection> flaps;
    Pos position{};
    double length = 0;
    double chord = 0;
    double taper = 1;
    double sweep = 0;
    double dihedral = 0;
    double incidence = 0;
    double camber = 0;
    double idrag = 1;
    double stall_aoa = 16;
    double stall_width = 4;
    double stall_peak = 1.5;
    bool mirrored = true;
};

struct YasimFuselage {
    Pos a{};
    Pos b{};
    double width = 1;
};

enum class YasimEngineKind : std::uint8_t { Propeller, Jet, Rotor };

struct YasimEngine {
    YasimEngineKind kind = YasimEngineKind::Jet;
    bool turbine = false;
    double eng_power = 0;
    double cruise_power = 0;
    double thrust = 0;
    double max_thrust = 0;
};

struct PointMass {
    Pos position{};
    double mass = 0;
};

struct YasimTank {
    Pos position{};
    double capacity = 0;
};

struct YasimGear {
    Pos position{};
    double compression = 1;
    double spring = 1;
    double damp = 1;
    double steer_max = 0;
    bool retractable = false;
    bool brake = false;
    bool skid = false;
    // A point the file tells the solver to leave alone (where a propeller or a float would
    // strike): a body contact, never a wheel.
    bool ignored = false;
};

struct YasimAirplane {
    YasimCondition approach;
    YasimCondition cruise;
    std::optional<Pos> cockpit;
    std::vector<YasimFuselage> fuselages;
    std::vector<YasimSurface> mstabs;
    std::vector<YasimSurface> stabs;
    std::vector<YasimEngine> engines;
    std::vector<PointMass> point_masses;
    std::vector<YasimGear> gears;
    std::vector<YasimTank> tanks;
    std::vector<Pos> weights;
    std::optional<YasimSurface> wing;
    double empty_mass = 0;
};

struct ParsedAirplane {
    YasimAirplane airplane;
    std::vector<fgmodel::EngineDesc> engines;
};

std::expected<ParsedAirplane, std::string> parse_airplane(std::string_view text);

Pos read_xyz(pugi::xml_node el);
YasimCondition read_condition(pugi::xml_node el, double fuel_default);
YasimSurface read_surface(pugi::xml_node el, bool mirrored);
bool read_flag(pugi::xml_node el, const char* name);
std::vector<std::string> control_inputs(pugi::xml_node el);
std::vector<std::string> flap_control_inputs(pugi::xml_node el);

// The product of "aero/qbar-psf", "metrics/Sw-sqft" and the given coefficient property.
jsbsim::JsbExpr force_function(std::string_view coefficient);
inline jsbsim::JsbExpr coefficient_force(std::string_view c) { return force_function(c); }

// Four spanwise mass stations (x, y, z, weight share), eight for a mirrored surface.
std::vector<std::array<double, 4>> surface_stations(const YasimSurface& s);
inline std::vector<std::array<double, 4>> surface_mass_stations(const YasimSurface& s) {
    return surface_stations(s);
}

// Density of the standard atmosphere at an altitude in feet, kg/m³.
double isa_density(double alt_ft);

std::expected<fgmodel::FdmModel, std::string> solve(const YasimAirplane& airplane, std::string_view name);

struct ReadResult {
    std::expected<fgmodel::FdmModel, std::string> model;
    std::vector<fgmodel::EngineDesc> engines;
};

// Reads and solves; author and description are the aircraft's own texts from its
// property list, collapsed into the model.
ReadResult read_airplane(std::string_view text, std::string_view author, std::string_view description,
                         std::string_view name);

}  // namespace vz::yasim
