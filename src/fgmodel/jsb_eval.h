#pragma once
// Evaluation of JSBSim function trees against a property map, and the coefficients of a
// model's aerodynamic functions at a chosen flight condition.
#include <array>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fgmodel/fdm.h"
#include "fgmodel/jsb_expr.h"

namespace vz::jsbsim {

// One evaluation's properties. `missing` lists every name read while it had no value.
struct JsbProperties {
    std::map<std::string, double, std::less<>> values;
    std::set<std::string, std::less<>> missing;
};

double get_property(JsbProperties& props, std::string_view name);
void set_property(JsbProperties& props, std::string_view name, double value);

double eval_function(const JsbExpr& expr, JsbProperties& props);

double interpolate_1d(std::span<const double> xs, std::span<const double> ys, double x);
double interpolate_2d(std::span<const double> row_bps, std::span<const double> col_bps,
                      const std::vector<std::vector<double>>& block, double row_x, double col_x);
std::vector<double> first_column(const std::vector<std::vector<double>>& block);
std::vector<double> slab_values(const JsbTable& table, double row_x, double col_x);
// The table input at min(index, count - 1), negated when marked.
double table_input(std::span<const PropertyRef> inputs, std::size_t index, JsbProperties& props);
inline double independent_variable_value(std::span<const PropertyRef> vars, std::size_t index,
                                         JsbProperties& props) {
    return table_input(vars, index, props);
}

// The 46 properties of a flight condition.
JsbProperties set_flight_condition(const fgmodel::FdmModel& model, double airspeed_kt,
                                   double alpha_deg, double density, double p, double q, double r,
                                   double flap_deg, double flap_full_deg, double aileron_rad);

// Lift, drag, side force (lbf), roll, pitch, yaw moment (lbf ft).
std::array<double, 6> sum_axes(const fgmodel::FdmModel& model, JsbProperties& props);
// CL, CD, CY, Cl, Cm, Cn.
std::array<double, 6> aero_coefficients(const fgmodel::FdmModel& model, JsbProperties& props);

// The fixed part of a series of coefficient evaluations.
struct CoefficientContext {
    const fgmodel::FdmModel* model = nullptr;
    double airspeed_kt = 0;
    double density = 0.002377;
    double flap_full_deg = 30;
};
// The six coefficients out of ground effect.
std::array<double, 6> coefficients_at(const CoefficientContext& ctx, double alpha_deg,
                                      double flap_deg, double gear_pos);

}  // namespace vz::jsbsim
