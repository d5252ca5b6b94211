#pragma once
// Evaluation of JSBSim function trees against a property map, and the coefficients of a
// model's aerodynamic functions at a chosen flight condition.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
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

// The inputs of one evaluation of a model's aerodynamics.
struct FlightCondition {
    double airspeed_kt = 0, alpha_deg = 0, density = 0.002377;
    double p = 0, q = 0, r = 0;
    double flap_deg = 0, flap_full_deg = 0, aileron_rad = 0;
    // The fit checks' condition: this gear position, far from the ground.
    std::optional<double> out_of_ground_effect_gear;
};

// The properties every flight condition writes, with their values, in order (the names
// are fixed; the values follow the model and the condition).
inline constexpr std::size_t standard_input_count = 63;
std::array<std::string_view, standard_input_count> standard_input_names();
void standard_input_values(const fgmodel::FdmModel& model, const FlightCondition& c,
                           std::array<double, standard_input_count>& out);
// The properties a model's own parts give: the position of each gear unit, the weight of each
// point mass, the centre of gravity. A unit that retracts follows the gear; the others have
// their value whatever the condition.
struct ModelInput {
    std::string name;
    double value = 0;
    bool follows_gear = false;
};
std::vector<ModelInput> model_inputs(const fgmodel::FdmModel& model);

// The properties of a flight condition.
JsbProperties set_flight_condition(const fgmodel::FdmModel& model, double airspeed_kt,
                                   double alpha_deg, double density, double p, double q, double r,
                                   double flap_deg, double flap_full_deg, double aileron_rad);

// Lift, drag, side force (lbf), roll, pitch, yaw moment (lbf ft).
std::array<double, 6> sum_axes(const fgmodel::FdmModel& model, JsbProperties& props);
// CL, CD, CY, Cl, Cm, Cn.
std::array<double, 6> aero_coefficients(const fgmodel::FdmModel& model, JsbProperties& props);

// A model's aerodynamics with every property name resolved to a slot when the model is
// built, so that an evaluation reads and writes an array and allocates nothing. Its results
// are those of `set_flight_condition` and `aero_coefficients` on a property map.
class AeroProgram {
public:
    explicit AeroProgram(const fgmodel::FdmModel& model);

    // The working memory of evaluations; one per thread, reused from call to call.
    struct Scratch {
        std::vector<double> values;
        std::vector<std::uint8_t> set;
        std::vector<std::uint8_t> missing;  // read while unset, since the scratch was made
        std::vector<double> stack;
        // The slot of the first aerodynamic function that came out infinite or not a number.
        std::uint32_t nonfinite = no_slot;
    };
    static constexpr std::uint32_t no_slot = 0xFFFFFFFFu;
    Scratch make_scratch() const;

    std::array<double, 6> sums(const FlightCondition& c, Scratch& s) const;
    std::array<double, 6> coefficients(const FlightCondition& c, Scratch& s) const;
    // The names read without a value over the scratch's evaluations, sorted.
    std::vector<std::string> missing_names(const Scratch& s) const;
    // The name of the first aerodynamic function whose value was infinite or not a number over
    // the scratch's evaluations.
    std::optional<std::string> nonfinite_function(const Scratch& s) const;
    // A property's value after an evaluation; none when it has no slot or no value.
    std::optional<double> value(const Scratch& s, std::string_view name) const;

    struct Op {
        ExprKind kind = ExprKind::Constant;
        std::uint8_t sub = 0;  // CompareOp or CallOp
        bool negated = false;
        std::uint32_t arg = 0;    // slot of a property, index of a table
        std::uint32_t count = 0;  // operands of an operator
        double value = 0;
    };
    // A table: its inputs' slots, and its numbers as ranges of one array of the program.
    struct Table {
        std::uint32_t inputs[3] = {0, 0, 0};
        bool negated[3] = {false, false, false};
        std::uint32_t dims = 0;
        std::uint32_t tbps_at = 0, tbps = 0;  // table breakpoints
        std::vector<std::pair<std::uint32_t, std::uint32_t>> row_refs;  // (offset, length) of each row
        struct Block {
            std::uint32_t first_row = 0, rows = 0;  // in row_refs
            std::uint32_t rows_at = 0, row_bps = 0;  // row breakpoints
            std::uint32_t cols_at = 0, col_bps = 0;  // column breakpoints
        };
        std::vector<Block> blocks;
    };
    struct Code {
        std::uint32_t begin = 0, end = 0, target = 0;  // ops, and the slot of the name written
    };

private:
    std::uint32_t slot_of(std::string_view name);
    void emit(const JsbExpr& e, int depth);
    Code compile(const JsbFunction& f);
    double run(const Code& c, Scratch& s) const;
    double read(std::uint32_t slot, Scratch& s) const;
    double eval_table(const Table& t, Scratch& s) const;
    void evaluate(const FlightCondition& c, Scratch& s, std::array<double, 6>& sums) const;

    std::map<std::string, std::uint32_t, std::less<>> slots_;
    std::vector<std::string> names_;
    std::vector<double> init_values_;
    std::vector<std::uint8_t> init_set_;
    std::vector<Op> ops_;
    std::vector<Table> tables_;
    std::vector<double> data_;
    std::vector<Code> functions_;
    struct Axis {
        fgmodel::AxisKind kind;
        std::uint32_t begin, end;  // in axis_code_
    };
    std::vector<Axis> axes_;  // lift axes first
    std::vector<Code> axis_code_;
    std::size_t lift_axes_ = 0;
    fgmodel::FdmModel dims_;  // the model's numbers the inputs use, without its functions
    std::array<std::uint32_t, standard_input_count> standard_slots_{};
    struct SlotInput {
        std::uint32_t slot;
        double value;
        bool follows_gear;
    };
    std::vector<SlotInput> model_inputs_;
    std::uint32_t sw_ = 0, bw_ = 0, cbarw_ = 0, qbar_ = 0, cl_squared_ = 0, alpha_ = 0;
    std::array<std::uint32_t, 6> ground_slots_{};
    double wing_area_ = 0, span_ = 0, chord_ = 0;
    std::size_t stack_size_ = 1;
};

// The model's program, made when a reader builds it; callers with a model made by hand
// make it with this before evaluating.
void prepare(fgmodel::FdmModel& model);

// The fixed part of a series of coefficient evaluations.
struct CoefficientContext {
    const fgmodel::FdmModel* model = nullptr;
    double airspeed_kt = 0;
    double density = 0.002377;
    double flap_full_deg = 30;
    // Kept from call to call; made at the first.
    mutable std::shared_ptr<const AeroProgram> program{};
    mutable std::optional<AeroProgram::Scratch> scratch{};
};
// The six coefficients out of ground effect.
std::array<double, 6> coefficients_at(const CoefficientContext& ctx, double alpha_deg,
                                      double flap_deg, double gear_pos);
// The same through a property map, as the model's functions were first evaluated (kept to
// check the program against).
std::array<double, 6> coefficients_at_mapped(const CoefficientContext& ctx, double alpha_deg,
                                             double flap_deg, double gear_pos);

}  // namespace vz::jsbsim
