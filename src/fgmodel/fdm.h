#pragma once
// The flight-model record in which every imported flight model ends, JSBSim or YASim.
// Units of the JSBSim format: feet, square feet, pounds, slug square feet; positions in the
// structural frame (x aft, y right, z up).
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fgmodel/jsb_expr.h"

namespace vz::jsbsim {
class AeroProgram;
}

namespace vz::fgmodel {

using Vec3 = std::array<double, 3>;

struct EngineFileRef {
    std::string file;
    std::optional<std::string> thruster_file;
    std::optional<Vec3> location;  // where the file places it, ft

    EngineFileRef(std::string f = {}, std::optional<std::string> thruster = {}, std::optional<Vec3> at = {})
        : file(std::move(f)), thruster_file(std::move(thruster)), location(at) {}
};

struct FdmContact {
    std::string name;
    Vec3 location{};
    double spring_coeff = 0;
    double damping_coeff = 0;
    double max_steer = 0;
    bool is_bogey = false;
    bool has_brake = false;
    bool retractable = false;
};

// Wind axes and moments first (the six sums are in this order), then the body axes, whose
// forces turn into lift, drag and side force by the angle of attack: X forward, Y right,
// Z down, AXIAL along -X, NORMAL along -Z.
enum class AxisKind : std::uint8_t { Lift = 0, Drag = 1, Side = 2, Roll = 3, Pitch = 4, Yaw = 5,
                                     X = 6, Y = 7, Z = 8, Axial = 9, Normal = 10 };

struct AeroAxis {
    AxisKind kind = AxisKind::Lift;
    std::vector<jsbsim::JsbFunction> functions;
};

struct FdmLicence {
    std::string name;
    std::string address;
};

struct FdmModel {
    const char* kind = "JSBSim";
    std::string name;
    std::string author;
    std::string description;
    std::string notes;
    std::optional<FdmLicence> licence;
    double wing_area_sqft = 0;
    double span_ft = 0;
    double chord_ft = 0;
    double wing_incidence_rad = 0;  // the wing's angle to the fuselage's reference line
    double htail_area_sqft = 0, htail_arm_ft = 0, vtail_area_sqft = 0, vtail_arm_ft = 0;
    double ixx = 0, iyy = 0, izz = 0;
    double total_lb = 0;
    double empty_lb = 0;
    double pointmass_lb = 0;
    std::vector<double> pointmass_weights_lb;  // each point mass's, in file order
    double fuel_lb = 0;
    double fuel_capacity_lb = 0;
    std::optional<Vec3> cg;
    std::optional<Vec3> vrp;
    std::optional<Vec3> aerorp;  // the aerodynamic reference point, a quarter of the way along the mean chord
    std::optional<Vec3> eyepoint;
    std::optional<double> flap_max_deg;
    std::vector<EngineFileRef> engines;
    std::vector<FdmContact> contacts;
    std::vector<jsbsim::JsbFunction> functions;
    std::vector<AeroAxis> axes;
    std::map<std::string, std::pair<double, double>, std::less<>> surface_ranges;
    // Values the systems give properties at rest (switch defaults, declared initial values):
    // without them a coefficient scaled by such a property would read as 0.
    std::map<std::string, double, std::less<>> property_defaults;
    // The aerodynamics resolved for evaluation (jsbsim::prepare); a reader makes it last.
    std::shared_ptr<const jsbsim::AeroProgram> program;
};

// The one take-off mass a consumer takes from the record.
inline double flight_mass_lb(const FdmModel& m) {
    return m.empty_lb > 0 ? m.empty_lb + m.pointmass_lb + 0.5 * m.fuel_capacity_lb : m.total_lb;
}

// Values of one engine or thruster, shared by both readers' engine lists.
struct EngineFileValues {
    std::string kind;
    double power = 0;       // hp
    double thrust = 0;      // lbf
    double max_thrust = 0;  // lbf
    bool augmented = false;
    // Why the file's figures cannot be flown (one beyond any aircraft), naming the file; the
    // figures are then 0.
    std::string fault;
};

struct EngineDesc {
    std::optional<EngineFileValues> engine;
    std::optional<EngineFileValues> thruster;
};

}  // namespace vz::fgmodel
