// Builder of JSBSim function trees. Strict: an unknown element, a number it cannot read or a
// malformed table ends the build with a message that fails the whole aircraft file.
#include <algorithm>
#include <fmt/format.h>

#include "fgmodel/jsb_expr.h"
#include "fgmodel/text.h"

namespace vz::jsbsim {

using fgmodel::element_text;
using fgmodel::local_name;
using fgmodel::parse_number;
using fgmodel::quoted;
using fgmodel::trim_ws;

JsbExpr JsbExpr::constant(double v) {
    JsbExpr e;
    e.kind = ExprKind::Constant;
    e.value = v;
    return e;
}

JsbExpr JsbExpr::prop(std::string name, bool negated) {
    JsbExpr e;
    e.kind = ExprKind::Property;
    e.property = PropertyRef{std::move(name), negated};
    return e;
}

JsbExpr JsbExpr::node(ExprKind kind, std::vector<JsbExpr> operands) {
    JsbExpr e;
    e.kind = kind;
    e.operands = std::move(operands);
    return e;
}

namespace {

constexpr std::array<std::string_view, 6> compare_names = {"lt", "le", "gt", "ge", "eq", "nq"};
constexpr std::array<std::string_view, 24> call_names = {
    "ln",   "or",   "exp",  "not",   "and",   "avg",   "mod",    "atan",    "asin",
    "acos", "log2", "ceil", "sign",  "fmod",  "atan2", "log10",  "floor",   "switch",
    "integer", "fraction", "toradians", "todegrees", "interpolate1d", "roundmultiple"};

BuildResult build_at(pugi::xml_node el, int depth);

std::expected<std::vector<JsbExpr>, std::string> operands_at(pugi::xml_node el, int depth) {
    std::vector<JsbExpr> out;
    out.reserve(4);
    for (pugi::xml_node c = el.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || local_name(c) == "description") continue;
        auto b = build_at(c, depth + 1);
        if (!b) return std::unexpected(std::move(b.error()));
        out.push_back(std::move(*b));
    }
    return out;
}

BuildResult single_at(pugi::xml_node el, int depth) {
    auto ops = operands_at(el, depth);
    if (!ops) return std::unexpected(std::move(ops.error()));
    if (ops->empty()) return std::unexpected(fmt::format("<{}> without an argument", local_name(el)));
    return std::move(ops->front());
}

// The data text of a tableData element: its text nodes joined by line feeds.
std::string table_text(pugi::xml_node data) {
    std::string out;
    bool first = true;
    for (pugi::xml_node c = data.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_pcdata && c.type() != pugi::node_cdata) continue;
        if (!first) out += '\n';
        out += c.value();
        first = false;
    }
    return out;
}

}  // namespace

const std::string_view four_d_table = "a 4-D table is not read (tables inside <tableData>)";

namespace {

BuildResult build_table(pugi::xml_node el) {
    JsbExpr e;
    e.kind = ExprKind::Table;
    JsbTable& t = e.table;
    std::array<PropertyRef, 3> slots;
    int highest = -1;
    std::vector<pugi::xml_node> data;
    for (pugi::xml_node c = el.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        std::string_view n = local_name(c);
        if (n == "independentVar") {
            std::string_view lookup = c.attribute("lookup").value();
            if (!lookup.empty() && lookup != "row" && lookup != "column" && lookup != "table")
                return std::unexpected(std::string(four_d_table));
            int slot = lookup == "column" ? 1 : lookup == "table" ? 2 : 0;
            // The property is the element's text, or that of a <property> child some files use.
            std::string_view name = trim_ws(element_text(c));
            if (name.empty())
                if (pugi::xml_node p = fgmodel::child_local(c, "property")) name = element_text(p);
            slots[static_cast<std::size_t>(slot)] = parse_property_ref(name);
            highest = std::max(highest, slot);
        } else if (n == "tableData") {
            // Tables inside a tableData make a fourth dimension.
            for (pugi::xml_node k = c.first_child(); k; k = k.next_sibling())
                if (k.type() == pugi::node_element) return std::unexpected(std::string(four_d_table));
            data.push_back(c);
        }
    }
    int dims = highest < 0 ? 1 : highest + 1;
    t.inputs.assign(slots.begin(), slots.begin() + dims);
    if (data.empty()) return std::unexpected(std::string("<table> without <tableData>"));
    if (dims < 3) data.resize(1);
    if (data.size() > fgmodel::limits::table_blocks)
        return std::unexpected(fmt::format("a table has more than {} <tableData> blocks",
                                           fgmodel::limits::table_blocks));
    std::size_t numbers = 0;
    for (pugi::xml_node d : data) {
        auto rows = parse_table_rows(table_text(d));
        if (!rows) return std::unexpected(std::move(rows.error()));
        for (const auto& r : *rows) numbers += r.size();
        if (numbers > fgmodel::limits::table_numbers)
            return std::unexpected(
                fmt::format("a table has more than {} numbers", fgmodel::limits::table_numbers));
        if (dims == 1) {
            std::vector<double> all;
            for (const auto& r : *rows) all.insert(all.end(), r.begin(), r.end());
            if (all.size() < 2 || all.size() % 2 != 0)
                return std::unexpected(std::string("a 1D table needs x y pairs"));
            std::vector<std::vector<double>> block;
            for (std::size_t i = 0; i < all.size(); i += 2) {
                t.row_breakpoints.push_back(all[i]);
                block.push_back({all[i + 1]});
            }
            t.slabs.push_back(std::move(block));
            continue;
        }
        if (rows->empty()) return std::unexpected(std::string("an empty 2D table"));
        std::vector<double> cols = std::move((*rows)[0]);
        std::size_t n = cols.size();
        std::vector<double> row_bps;
        std::vector<std::vector<double>> block;
        for (std::size_t i = 1; i < rows->size(); ++i) {
            auto& r = (*rows)[i];
            if (r.size() != n + 1)
                return std::unexpected(
                    fmt::format("a table row has {} values for {} columns", r.size() - 1, n));
            row_bps.push_back(r[0]);
            block.emplace_back(r.begin() + 1, r.end());
        }
        // Every block of a 3-D table has breakpoints of its own, and rows of its own count.
        if (dims == 3) {
            t.block_row_breakpoints.push_back(row_bps);
            t.block_column_breakpoints.push_back(cols);
        }
        if (t.slabs.empty()) {
            t.row_breakpoints = std::move(row_bps);
            t.column_breakpoints = std::move(cols);
        }
        t.slabs.push_back(std::move(block));
        if (pugi::xml_attribute bp = d.attribute("breakPoint")) {
            auto v = parse_number(trim_ws(bp.value()));
            if (!v) return std::unexpected(std::string("bad breakPoint"));
            t.table_breakpoints.push_back(*v);
        }
    }
    return e;
}

BuildResult build_at(pugi::xml_node el, int depth) {
    if (depth > fgmodel::limits::expr_depth)
        return std::unexpected(
            fmt::format("a function nests deeper than {} levels", fgmodel::limits::expr_depth));
    std::string_view n = local_name(el);
    auto many = [&](ExprKind k) -> BuildResult {
        auto ops = operands_at(el, depth);
        if (!ops) return std::unexpected(std::move(ops.error()));
        return JsbExpr::node(k, std::move(*ops));
    };
    auto one = [&](ExprKind k) -> BuildResult {
        auto op = single_at(el, depth);
        if (!op) return std::unexpected(std::move(op.error()));
        std::vector<JsbExpr> v;
        v.push_back(std::move(*op));
        return JsbExpr::node(k, std::move(v));
    };
    if (n == "value" || n == "v") {
        std::string_view text = trim_ws(element_text(el));
        auto v = parse_number(text);
        if (!v) return std::unexpected(fmt::format("bad <value> {}", quoted(text)));
        return JsbExpr::constant(*v);
    }
    if (n == "random" || n == "urandom") return JsbExpr::constant(0);
    if (n == "pi") return JsbExpr::constant(3.141592653589793);
    if (n == "property" || n == "p") {
        JsbExpr e;
        e.kind = ExprKind::Property;
        e.property = parse_property_ref(element_text(el));
        return e;
    }
    if (n == "product") return many(ExprKind::Product);
    if (n == "sum") return many(ExprKind::Sum);
    if (n == "difference") return many(ExprKind::Difference);
    if (n == "quotient") return many(ExprKind::Quotient);
    if (n == "pow") return many(ExprKind::Pow);
    if (n == "min") return many(ExprKind::Min);
    if (n == "max") return many(ExprKind::Max);
    if (n == "abs") return one(ExprKind::Abs);
    if (n == "sin") return one(ExprKind::Sin);
    if (n == "cos") return one(ExprKind::Cos);
    if (n == "tan") return one(ExprKind::Tan);
    if (n == "sqrt") return one(ExprKind::Sqrt);
    if (n == "ifthen") return many(ExprKind::IfThen);
    for (std::size_t i = 0; i < compare_names.size(); ++i)
        if (n == compare_names[i]) {
            auto e = many(ExprKind::Compare);
            if (e) e->compare = static_cast<CompareOp>(i);
            return e;
        }
    for (std::size_t i = 0; i < call_names.size(); ++i)
        if (n == call_names[i]) {
            auto e = many(ExprKind::Call);
            if (e) e->call = static_cast<CallOp>(i);
            return e;
        }
    if (n == "function") return single_at(el, depth);
    if (n == "table" || n == "t") return build_table(el);
    return std::unexpected(fmt::format("unsupported operation <{}>", n));
}

}  // namespace

std::string_view op_name(CompareOp op) { return compare_names[static_cast<std::size_t>(op)]; }
std::string_view op_name(CallOp op) { return call_names[static_cast<std::size_t>(op)]; }

BuildResult build_function(pugi::xml_node el) { return build_at(el, 0); }

std::expected<std::vector<JsbExpr>, std::string> build_operands(pugi::xml_node el) {
    return operands_at(el, 0);
}

BuildResult build_single_operand(pugi::xml_node el) { return single_at(el, 0); }

PropertyRef parse_property_ref(std::string_view text) {
    std::string_view t = trim_ws(text);
    if (!t.empty() && t.front() == '-') return PropertyRef{std::string(trim_ws(t.substr(1))), true};
    return PropertyRef{std::string(t), false};
}

std::expected<std::vector<std::vector<double>>, std::string> parse_table_rows(std::string_view text) {
    std::vector<std::vector<double>> rows;
    std::size_t start = 0;
    std::size_t count = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        auto words = fgmodel::split_ws(line);
        if (!words.empty()) {
            count += words.size();
            if (count > fgmodel::limits::table_numbers)
                return std::unexpected(
                    fmt::format("a table has more than {} numbers", fgmodel::limits::table_numbers));
            std::vector<double> row;
            row.reserve(words.size());
            for (std::string_view w : words) {
                auto v = parse_number(w);
                if (!v) return std::unexpected(fmt::format("bad number {} in a table", quoted(w)));
                row.push_back(*v);
            }
            rows.push_back(std::move(row));
        }
        start = end + 1;
    }
    return rows;
}

std::pair<std::vector<double>, std::vector<double>> split_pairs(std::span<const double> values) {
    std::pair<std::vector<double>, std::vector<double>> out;
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
        out.first.push_back(values[i]);
        out.second.push_back(values[i + 1]);
    }
    return out;
}

}  // namespace vz::jsbsim
