// The JSBSim aircraft reader keeps what the simulator's flight model and the hangar need and
// skips everything else without complaint. Included files must lie inside the aircraft's own
// folder; a file that names one outside it is refused as a whole.
#include "fgmodel/jsb_reader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>

#include <fmt/format.h>

#include "fgmodel/jsb_eval.h"
#include "fgmodel/text.h"

namespace vz::jsbsim {

using fgmodel::collapse_whitespace;
using fgmodel::element_text;
using fgmodel::FdmModel;
using fgmodel::parse_number;
using fgmodel::trim_ws;
using fgmodel::upper_ascii;
namespace limits = fgmodel::limits;

pugi::xml_node child(pugi::xml_node el, std::string_view name) { return fgmodel::child_named(el, name); }

std::optional<double> read_value(pugi::xml_node el) {
    auto v = parse_number(trim_ws(element_text(el)));
    if (!v) return std::nullopt;
    std::string unit = upper_ascii(el.attribute("unit").value());
    if (unit == "M") return *v / 0.3048;
    if (unit == "IN") return *v / 12;
    if (unit == "M2") return *v / 0.092903;
    if (unit == "KG") return *v / 0.453592;
    if (unit == "KG*M2") return *v / 1.35582;
    return v;
}

std::array<double, 3> read_location(pugi::xml_node el) {
    pugi::xml_attribute ua = el.attribute("unit");
    std::string unit = ua ? upper_ascii(ua.value()) : std::string("IN");
    double f = unit == "M" ? 3.280839895013123 : unit == "FT" ? 1.0 : 1.0 / 12.0;
    std::array<double, 3> out{};
    const char* names[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        auto v = parse_number(trim_ws(element_text(child(el, names[i]))));
        out[static_cast<std::size_t>(i)] = v ? *v * f : 0.0;
    }
    return out;
}

double read_spring_value(pugi::xml_node el) {
    if (!el) return 0;
    auto v = parse_number(trim_ws(element_text(el)));
    if (!v) return 0;
    std::string unit = upper_ascii(el.attribute("unit").value());
    if (unit == "N/M" || unit == "N/M/S" || unit == "N/M/SEC") return *v * (0.3048 / 4.44822);
    if (unit == "LBS/IN" || unit == "LBS/IN/SEC") return *v * 12;
    return *v;
}

std::string attribute_or_child_text(pugi::xml_node el, const char* name) {
    if (pugi::xml_attribute a = el.attribute(name)) return collapse_whitespace(a.value());
    if (pugi::xml_node c = child(el, name)) return collapse_whitespace(trim_ws(element_text(c)));
    return {};
}

namespace {

double value_or_zero(pugi::xml_node el, const char* name) {
    pugi::xml_node c = child(el, name);
    if (!c) return 0;
    return read_value(c).value_or(0.0);
}

std::optional<double> plain_number(pugi::xml_node el) {
    if (!el) return std::nullopt;
    return parse_number(trim_ws(element_text(el)));
}

std::string text_of(pugi::xml_node el) { return collapse_whitespace(trim_ws(element_text(el))); }

using Status = std::expected<void, std::string>;

Status too_many(std::size_t count, std::size_t limit, std::string_view what) {
    if (count > limit) return std::unexpected(fmt::format("the aircraft has more than {} {}", limit, what));
    return {};
}

void read_fileheader(pugi::xml_node el, FdmModel& m) {
    m.author = text_of(child(el, "author"));
    m.description = text_of(child(el, "description"));
    std::string notes;
    bool first = true;
    for (pugi::xml_node c = el.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || std::string_view(c.name()) != "note") continue;
        if (!first) notes += "\n\n";
        notes += text_of(c);
        first = false;
    }
    m.notes = std::move(notes);
    if (pugi::xml_node lic = child(el, "license")) {
        std::string name = attribute_or_child_text(lic, "licenseName");
        std::string address = attribute_or_child_text(lic, "licenseURL");
        if (name.empty()) name = text_of(lic);
        if (!name.empty() || !address.empty()) m.licence = fgmodel::FdmLicence{name, address};
    }
}

Status read_metrics(pugi::xml_node el, FdmModel& m) {
    m.wing_area_sqft = value_or_zero(el, "wingarea");
    m.span_ft = value_or_zero(el, "wingspan");
    m.chord_ft = value_or_zero(el, "chord");
    m.htail_area_sqft = value_or_zero(el, "htailarea");
    m.htail_arm_ft = value_or_zero(el, "htailarm");
    m.vtail_area_sqft = value_or_zero(el, "vtailarea");
    m.vtail_arm_ft = value_or_zero(el, "vtailarm");
    // In radians unless the unit says degrees. It turns every angle the coefficients read, so a
    // text that is no finite number refuses the file, as it does in a table.
    if (pugi::xml_node inc = child(el, "wing_incidence")) {
        std::string_view text = trim_ws(element_text(inc));
        auto v = parse_number(text);
        if (!v && !text.empty()) return std::unexpected(fmt::format("bad number {} in <wing_incidence>", fgmodel::quoted(text)));
        if (v) m.wing_incidence_rad = upper_ascii(inc.attribute("unit").value()) == "DEG" ? *v * 0.017453292519943295 : *v;
    }
    for (pugi::xml_node c = el.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || std::string_view(c.name()) != "location") continue;
        std::string name = upper_ascii(c.attribute("name").value());
        if (name == "EYEPOINT") m.eyepoint = read_location(c);
        else if (name == "VRP") m.vrp = read_location(c);
        else if (name == "AERORP") m.aerorp = read_location(c);
    }
    return {};
}

void read_mass_balance(pugi::xml_node el, FdmModel& m) {
    m.ixx = value_or_zero(el, "ixx");
    m.iyy = value_or_zero(el, "iyy");
    m.izz = value_or_zero(el, "izz");
    m.empty_lb = value_or_zero(el, "emptywt");
    if (pugi::xml_node loc = child(el, "location")) m.cg = read_location(loc);
    m.total_lb += m.empty_lb;
    for (pugi::xml_node c = el.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || std::string_view(c.name()) != "pointmass") continue;
        double w = value_or_zero(c, "weight");
        m.total_lb += w;
        m.pointmass_lb += w;
        m.pointmass_weights_lb.push_back(w);
    }
}

Status read_propulsion(pugi::xml_node el, FdmModel& m) {
    for (pugi::xml_node c = el.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || std::string_view(c.name()) != "tank") continue;
        pugi::xml_attribute type = c.attribute("type");
        bool fuel = !type || fgmodel::upper_ascii(type.value()) == "FUEL";
        double contents = value_or_zero(c, "contents");
        m.total_lb += contents;
        if (fuel) {
            m.fuel_lb += contents;
            pugi::xml_node cap = child(c, "capacity");
            std::optional<double> v = cap ? read_value(cap) : std::nullopt;
            m.fuel_capacity_lb += v ? *v : contents;
        }
    }
    for (pugi::xml_node c = el.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || std::string_view(c.name()) != "engine") continue;
        pugi::xml_attribute file = c.attribute("file");
        if (!file) continue;
        fgmodel::EngineFileRef ref(file.value());
        if (pugi::xml_node loc = child(c, "location")) ref.location = read_location(loc);
        if (pugi::xml_node t = child(c, "thruster"))
            if (pugi::xml_attribute tf = t.attribute("file")) ref.thruster_file = tf.value();
        m.engines.push_back(std::move(ref));
        if (auto s = too_many(m.engines.size(), limits::list_items, "engines"); !s) return s;
    }
    return {};
}

Status read_ground_reactions(pugi::xml_node el, FdmModel& m) {
    for (pugi::xml_node c = el.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || std::string_view(c.name()) != "contact") continue;
        pugi::xml_node loc = child(c, "location");
        if (!loc) continue;
        fgmodel::FdmContact k;
        k.location = read_location(loc);
        k.name = c.attribute("name").value();
        pugi::xml_attribute type = c.attribute("type");
        k.is_bogey = upper_ascii(type ? type.value() : "BOGEY") == "BOGEY";
        k.spring_coeff = read_spring_value(child(c, "spring_coeff"));
        k.damping_coeff = read_spring_value(child(c, "damping_coeff"));
        k.max_steer = plain_number(child(c, "max_steer")).value_or(0.0);
        if (pugi::xml_node b = child(c, "brake_group")) {
            std::string g = upper_ascii(trim_ws(element_text(b)));
            k.has_brake = !g.empty() && g != "NONE";
        }
        auto r = plain_number(child(c, "retractable"));
        k.retractable = r && *r > 0.5;
        m.contacts.push_back(std::move(k));
        if (auto s = too_many(m.contacts.size(), limits::list_items, "ground contacts"); !s) return s;
    }
    return {};
}

// The property a flight-control component's value is tied to: its name as written when the
// name holds a "/", else "fcs/" and the name in lower case with blanks made dashes.
std::string component_property(std::string_view name) {
    std::string_view n = trim_ws(name);
    if (n.empty() || n.find('/') != std::string_view::npos) return std::string(n);
    std::string out = "fcs/";
    for (char ch : n) out += std::isspace(static_cast<unsigned char>(ch)) ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

// A declared constant: <property value="…">name</property>.
void read_declared_property(pugi::xml_node n, FdmModel& m) {
    if (auto v = fgmodel::parse_number(trim_ws(n.attribute("value").value())))
        m.property_defaults.try_emplace(std::string(trim_ws(element_text(n))), *v);
}

void read_systems(pugi::xml_node el, FdmModel& m) {
    fgmodel::for_each_descendant(el, [&](pugi::xml_node n) {
        if (std::string_view(n.name()) != "aerosurface_scale") return;
        pugi::xml_node out = child(n, "output"), range = child(n, "range");
        if (!out || !range) return;
        double gain = plain_number(child(n, "gain")).value_or(1.0);
        auto mn = plain_number(child(range, "min")), mx = plain_number(child(range, "max"));
        if (!mn || !mx) return;
        double lo = *mn * gain, hi = *mx * gain;
        std::string name(trim_ws(element_text(out)));
        m.surface_ranges.insert_or_assign(name, std::pair{std::min(lo, hi), std::max(lo, hi)});
        if (name.find("flap-pos-deg") != std::string::npos)
            m.flap_max_deg = std::max(std::fabs(lo), std::fabs(hi));
    });
    fgmodel::for_each_descendant(el, [&](pugi::xml_node n) {
        std::string_view tag = n.name();
        if (tag == "property") {
            read_declared_property(n, m);
        } else if (tag == "switch") {
            // A switch's value is its property's, named after it, and its output's too.
            pugi::xml_node out = child(n, "output"), def = child(n, "default");
            auto v = def ? fgmodel::parse_number(trim_ws(def.attribute("value").value())) : std::nullopt;
            if (!v) return;
            if (std::string own = component_property(n.attribute("name").value()); !own.empty())
                m.property_defaults.try_emplace(std::move(own), *v);
            if (out) m.property_defaults.try_emplace(std::string(trim_ws(element_text(out))), *v);
        }
    });
    fgmodel::for_each_descendant(el, [&](pugi::xml_node n) {
        if (std::string_view(n.name()) != "kinematic") return;
        pugi::xml_node out = child(n, "output");
        if (!out || std::string_view(element_text(out)).find("flap-pos-deg") == std::string_view::npos) return;
        double largest = 0;
        fgmodel::for_each_descendant(n, [&](pugi::xml_node p) {
            if (std::string_view(p.name()) != "position") return;
            if (auto v = plain_number(p)) largest = std::max(largest, std::fabs(*v));
        });
        if (largest > 0) m.flap_max_deg = largest;
    });
}

// A builder's error of a function; a table the builder cannot read names the file too.
std::string function_error(std::string_view function, std::string_view error, std::string_view file) {
    if (error == four_d_table) return fmt::format("{}: {} in {}", function, error, file);
    return fmt::format("{}: {}", function, error);
}

Status read_aerodynamics(pugi::xml_node el, FdmModel& m, std::size_t& function_count, std::string_view file) {
    auto count = [&]() { return too_many(++function_count, limits::functions, "functions"); };
    for (pugi::xml_node c = el.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        std::string_view tag = c.name();
        if (tag == "property") {
            read_declared_property(c, m);
        } else if (tag == "axis") {
            std::string name = upper_ascii(trim_ws(c.attribute("name").value()));
            static constexpr std::array<std::string_view, 11> kinds = {
                "LIFT", "DRAG", "SIDE", "ROLL", "PITCH", "YAW", "X", "Y", "Z", "AXIAL", "NORMAL"};
            auto it = std::find(kinds.begin(), kinds.end(), name);
            if (it == kinds.end()) continue;
            fgmodel::AeroAxis axis;
            axis.kind = static_cast<fgmodel::AxisKind>(it - kinds.begin());
            for (pugi::xml_node f = c.first_child(); f; f = f.next_sibling()) {
                if (f.type() != pugi::node_element || std::string_view(f.name()) != "function") continue;
                if (auto s = count(); !s) return s;
                std::string fname = f.attribute("name").value();
                auto e = build_function(f);
                if (!e) return std::unexpected(function_error(fname, e.error(), file));
                axis.functions.push_back(JsbFunction{std::move(fname), std::move(*e)});
            }
            m.axes.push_back(std::move(axis));
            if (auto s = too_many(m.axes.size(), limits::list_items, "aerodynamic axes"); !s) return s;
        } else if (tag == "function") {
            if (auto s = count(); !s) return s;
            auto e = build_function(c);
            if (!e) {
                if (e.error() == four_d_table)
                    return std::unexpected(function_error(c.attribute("name").value(), e.error(), file));
                return std::unexpected(std::move(e.error()));
            }
            m.functions.push_back(JsbFunction{c.attribute("name").value(), std::move(*e)});
        }
    }
    return {};
}

// The property names an expression reads.
void reads_of(const JsbExpr& e, std::vector<std::string_view>& out) {
    if (e.kind == ExprKind::Property) out.push_back(e.property.name);
    if (e.kind == ExprKind::Table)
        for (const PropertyRef& r : e.table.inputs) out.push_back(r.name);
    for (const JsbExpr& o : e.operands) reads_of(o, out);
}

// JSBSim gives a function's value whenever its property is read, so a function may read one
// defined after it: the functions are put in an order where each comes after those it reads.
// Functions in a cycle keep their file order.
void order_by_dependency(std::vector<JsbFunction>& fns) {
    const std::size_t n = fns.size();
    std::map<std::string_view, std::size_t> index;
    for (std::size_t i = 0; i < n; ++i) index.try_emplace(fns[i].name, i);  // the first of a name
    std::vector<std::vector<std::size_t>> readers(n);
    std::vector<std::size_t> pending(n, 0);
    std::vector<std::string_view> reads;
    for (std::size_t i = 0; i < n; ++i) {
        reads.clear();
        reads_of(fns[i].expr, reads);
        std::sort(reads.begin(), reads.end());
        reads.erase(std::unique(reads.begin(), reads.end()), reads.end());
        for (std::string_view r : reads) {
            auto it = index.find(r);
            if (it == index.end() || it->second == i) continue;
            readers[it->second].push_back(i);
            ++pending[i];
        }
    }
    // Always the first ready function in file order, so a file already in order stays as it is.
    std::set<std::size_t> ready;
    for (std::size_t i = 0; i < n; ++i)
        if (pending[i] == 0) ready.insert(i);
    std::vector<std::size_t> order;
    std::vector<bool> placed(n, false);
    while (order.size() < n) {
        std::size_t next;
        if (!ready.empty()) {
            next = *ready.begin();
            ready.erase(ready.begin());
        } else {
            next = 0;  // a cycle: the first function not yet placed goes next
            while (placed[next]) ++next;
        }
        placed[next] = true;
        order.push_back(next);
        for (std::size_t r : readers[next])
            if (!placed[r] && pending[r] > 0 && --pending[r] == 0) ready.insert(r);
    }
    std::vector<JsbFunction> sorted;
    sorted.reserve(n);
    for (std::size_t i : order) sorted.push_back(std::move(fns[i]));
    fns = std::move(sorted);
}

// The sizes, masses, positions and springs of a section: one beyond any aircraft refuses the
// file, as a table's bad number does.
Status figures_within_reach(pugi::xml_node section, std::string_view file) {
    Status out;
    fgmodel::for_each_descendant(section, [&](pugi::xml_node n) {
        if (!out || !fgmodel::may_exceed_figure(element_text(n))) return;
        auto v = parse_number(trim_ws(element_text(n)));
        if (!v || std::fabs(*v) <= limits::figure) return;
        out = std::unexpected(fmt::format("{}: {}", file, *fgmodel::figure_fault(fmt::format("<{}>", n.name()), *v)));
    });
    return out;
}

bool required_section(std::string_view tag) {
    return tag == "metrics" || tag == "mass_balance" || tag == "propulsion" || tag == "aerodynamics";
}

bool known_section(std::string_view tag) {
    return required_section(tag) || tag == "fileheader" || tag == "ground_reactions" ||
           tag == "flight_control" || tag == "system" || tag == "autopilot";
}

}  // namespace

namespace {
bool holds_set_xml(const std::filesystem::path& dir) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().ends_with("-set.xml")) return true;
    return false;
}
}  // namespace

std::filesystem::path aircraft_folder_of(const std::filesystem::path& file) {
    std::filesystem::path own = file.parent_path();
    if (own.empty()) own = ".";
    if (holds_set_xml(own)) return own;
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::absolute(own, ec).lexically_normal();
    if (ec) return own;
    // A model kept in a subfolder (FDM/, Models/…): up to two folders up.
    for (int up = 0; up < 2 && dir.has_relative_path(); ++up) {
        dir = dir.parent_path();
        if (holds_set_xml(dir)) return dir;
    }
    return own;
}

ModelResult load_aircraft_file(const std::filesystem::path& path) {
    auto text = fgmodel::read_file_text(path);
    if (!text) return std::unexpected(std::move(text.error()));
    std::filesystem::path own = path.parent_path();
    if (own.empty()) own = ".";
    const std::filesystem::path base = aircraft_folder_of(path);
    return parse_fdm_config(*text, base, path.string(), base == own ? std::filesystem::path() : own);
}

ModelResult parse_fdm_config(std::string_view text, const std::filesystem::path& base, std::string_view source,
                             const std::filesystem::path& own_folder) {
    pugi::xml_document doc;
    if (auto p = fgmodel::parse_xml(doc, text); !p) return std::unexpected(std::move(p.error()));
    pugi::xml_node root = doc.document_element();
    if (std::string_view(root.name()) != "fdm_config")
        return std::unexpected(std::string("not a JSBSim aircraft (no <fdm_config>)"));
    FdmModel m;
    m.kind = "JSBSim";
    pugi::xml_attribute name = root.attribute("name");
    m.name = name ? name.value() : "?";
    std::size_t includes = 0, function_count = 0;
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        std::string_view tag = c.name();
        if (!known_section(tag)) continue;  // nothing of it is read, so neither is its file
        pugi::xml_node content = c;
        pugi::xml_document inc;
        std::string file_name(source);
        if (pugi::xml_attribute file = c.attribute("file")) {
            if (++includes > limits::includes)
                return std::unexpected(
                    fmt::format("the aircraft includes more than {} files", limits::includes));
            std::string fname = file.value();
            std::string_view last = fname;
            if (auto slash = last.find_last_of("/\\"); slash != std::string_view::npos)
                last = last.substr(slash + 1);
            if (last.size() <= 1 || last.find('.', 1) == std::string_view::npos) fname += ".xml";
            auto first = fgmodel::path_inside(base, fname);
            if (!first) return std::unexpected(std::move(first.error()));
            auto second = fgmodel::path_inside(base, "Systems/" + fname);
            if (!second) return std::unexpected(std::move(second.error()));
            std::filesystem::path used = *first;
            auto read = fgmodel::read_file_text(*first);
            std::string first_error;
            if (!read) {
                first_error = read.error();
                used = *second;
                read = fgmodel::read_file_text(*second);
            }
            // Last, the folder of the model file itself, when the aircraft's folder is above it.
            if (!read && !own_folder.empty())
                if (auto third = fgmodel::path_inside(own_folder, fname)) {
                    used = *third;
                    read = fgmodel::read_file_text(*third);
                }
            if (!read) {
                if (required_section(tag)) return std::unexpected(std::move(first_error));
                continue;
            }
            if (auto p = fgmodel::parse_xml(inc, *read); !p)
                return std::unexpected(fmt::format("{}: {}", used.string(), p.error()));
            content = inc.document_element();
            file_name = used.string();
        }
        Status s;
        if (tag == "metrics" || tag == "mass_balance" || tag == "ground_reactions")
            if (auto f = figures_within_reach(content, file_name); !f) return std::unexpected(std::move(f.error()));
        if (tag == "fileheader") read_fileheader(content, m);
        else if (tag == "metrics") s = read_metrics(content, m);
        else if (tag == "mass_balance") read_mass_balance(content, m);
        else if (tag == "propulsion") s = read_propulsion(content, m);
        else if (tag == "ground_reactions") s = read_ground_reactions(content, m);
        else if (tag == "aerodynamics") s = read_aerodynamics(content, m, function_count, file_name);
        else read_systems(content, m);
        if (!s) return std::unexpected(std::move(s.error()));
    }
    if (m.axes.empty()) return std::unexpected(std::string("no <aerodynamics> axes"));
    order_by_dependency(m.functions);
    prepare(m);
    return m;
}

}  // namespace vz::jsbsim
