#pragma once
// JSBSim function expressions: the tree built from a <function> element, its builder and
// the small readers of numbers, locations and notes that the aircraft reader shares.
#include <array>
#include <span>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

namespace vz::jsbsim {

struct PropertyRef {
    std::string name;
    bool negated = false;
    bool operator==(const PropertyRef&) const = default;
};

struct JsbTable {
    std::vector<PropertyRef> inputs;  // row, column, table input; never empty
    std::vector<double> row_breakpoints;     // those of the first block
    std::vector<double> column_breakpoints;
    std::vector<std::vector<std::vector<double>>> slabs;  // blocks of rows
    std::vector<double> table_breakpoints;
    // Each block of a 3-D table read from a file has breakpoints of its own, one list per block;
    // empty where every block uses the two lists above (tables made in code).
    std::vector<std::vector<double>> block_row_breakpoints;
    std::vector<std::vector<double>> block_column_breakpoints;

    const std::vector<double>& rows_of(std::size_t block) const {
        return block < block_row_breakpoints.size() ? block_row_breakpoints[block] : row_breakpoints;
    }
    const std::vector<double>& columns_of(std::size_t block) const {
        return block < block_column_breakpoints.size() ? block_column_breakpoints[block] : column_breakpoints;
    }
};

enum class ExprKind : std::uint8_t {
    Constant, Property, Product, Sum, Difference, Quotient, Pow, Abs, Sin, Cos, Tan, Sqrt,
    Min, Max, Compare, IfThen, Call, Table,
};

enum class CompareOp : std::uint8_t { Lt, Le, Gt, Ge, Eq, Nq };

enum class CallOp : std::uint8_t {
    Ln, Or, Exp, Not, And, Avg, Mod, Atan, Asin, Acos, Log2, Ceil, Sign, Fmod, Atan2, Log10,
    Floor, Switch, Integer, Fraction, ToRadians, ToDegrees, Interpolate1d, RoundMultiple,
};

// One node. Single-operand variants (Abs, Sin, Cos, Tan, Sqrt) hold exactly one operand.
struct JsbExpr {
    ExprKind kind = ExprKind::Constant;
    double value = 0;                 // Constant
    PropertyRef property;             // Property
    std::vector<JsbExpr> operands;    // operator variants
    CompareOp compare = CompareOp::Lt;
    CallOp call = CallOp::Ln;
    JsbTable table;                   // Table

    static JsbExpr constant(double v);
    static JsbExpr prop(std::string name, bool negated = false);
    static JsbExpr node(ExprKind kind, std::vector<JsbExpr> operands);
};

struct JsbFunction {
    std::string name;
    JsbExpr expr;
};

// The element name of a comparison or call ("lt", "interpolate1d" ...).
std::string_view op_name(CompareOp op);
std::string_view op_name(CallOp op);

using BuildResult = std::expected<JsbExpr, std::string>;

// The builder's refusal of a table of four or more dimensions.
extern const std::string_view four_d_table;

// The tree of one element. A <function> element gives the node of its single operand.
BuildResult build_function(pugi::xml_node el);
// Every child element except <description>, each built; the first error ends the walk.
std::expected<std::vector<JsbExpr>, std::string> build_operands(pugi::xml_node el);
// The first built operand; "<name> without an argument" when there is none.
BuildResult build_single_operand(pugi::xml_node el);

// A leading "-" marks the reference negated.
PropertyRef parse_property_ref(std::string_view text);

// Rows of a table's data text, one per non-blank line.
std::expected<std::vector<std::vector<double>>, std::string> parse_table_rows(std::string_view text);

// Consecutive pairs to xs and ys; a last value without a partner is dropped.
std::pair<std::vector<double>, std::vector<double>> split_pairs(std::span<const double> values);

// First child element with exactly this tag name.
pugi::xml_node child(pugi::xml_node el, std::string_view name);
// Trimmed text as a number, converted by the upper-cased `unit` attribute to feet, square
// feet, pounds and slug square feet; none when the text is not a number.
std::optional<double> read_value(pugi::xml_node el);
// The x, y, z children in feet ("IN" when the unit is absent).
std::array<double, 3> read_location(pugi::xml_node el);
// A spring or damping constant in pounds per foot (per second).
double read_spring_value(pugi::xml_node el);
// The attribute's value, else the child element's trimmed text; collapsed either way.
std::string attribute_or_child_text(pugi::xml_node el, const char* name);

// The same operations under the names the hangar's code uses.
inline pugi::xml_node child_element(pugi::xml_node el, std::string_view name) { return child(el, name); }
inline std::optional<double> read_number_with_unit(pugi::xml_node el) { return read_value(el); }
inline std::expected<std::vector<JsbExpr>, std::string> build_child_operands(pugi::xml_node el) {
    return build_operands(el);
}

}  // namespace vz::jsbsim
