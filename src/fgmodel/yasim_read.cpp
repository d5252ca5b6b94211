// Reader of YASim airplane files. Lenient about values (an unreadable number takes its
// default), strict about the few things a flight model cannot do without.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/num.h"
#include "fgmodel/text.h"
#include "fgmodel/yasim.h"

namespace vz::yasim {

using fgmodel::local_name;
using fgmodel::trim_ws;

namespace {

constexpr std::string_view prefix = "our reader can't read its YASim file: ";

double num_attr(pugi::xml_node el, const char* name, double def) {
    pugi::xml_attribute a = el.attribute(name);
    if (!a) return def;
    return fgmodel::parse_number(trim_ws(a.value())).value_or(def);
}

bool ends_with_flap_axis(std::string_view axis) {
    return axis.ends_with("/flaps") || axis.ends_with("/flaps-cmd") || axis.ends_with("flap-cmd-norm");
}

template <class F>
void for_children(pugi::xml_node el, F&& f) {
    for (pugi::xml_node c = el.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) f(c, local_name(c));
}

bool contains(const std::vector<std::string>& v, std::string_view s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

YasimGear read_gear(pugi::xml_node el) {
    YasimGear g;
    g.position = read_xyz(el);
    g.compression = std::max(num_attr(el, "compression", 1.0), 0.02);
    g.spring = std::max(num_attr(el, "spring", 1.0), 0.05);
    g.damp = std::max(num_attr(el, "damp", 1.0), 0.05);
    std::vector<std::string> controls = control_inputs(el);
    g.steer_max = read_flag(el, "castering") ? 360.0 : contains(controls, "STEER") ? 60.0 : 0.0;
    double retract = num_attr(el, "retract-time", 0.0);
    g.retractable = retract > 0 || contains(controls, "EXTEND");
    g.brake = contains(controls, "BRAKE");
    g.skid = read_flag(el, "skid");
    g.ignored = read_flag(el, "ignored-by-solver");
    return g;
}

}  // namespace

Pos read_xyz(pugi::xml_node el) {
    return {num_attr(el, "x", 0), num_attr(el, "y", 0), num_attr(el, "z", 0)};
}

bool read_flag(pugi::xml_node el, const char* name) {
    pugi::xml_attribute a = el.attribute(name);
    if (!a) return false;
    std::string v = num::lower_ascii(a.value());
    return v == "true" || v == "yes" || v == "1";
}

std::vector<std::string> control_inputs(pugi::xml_node el) {
    std::vector<std::string> out;
    for_children(el, [&](pugi::xml_node c, std::string_view n) {
        if (n != "control-input" || !c.attribute("axis") || !c.attribute("control")) return;
        out.push_back(fgmodel::upper_ascii(trim_ws(c.attribute("control").value())));
    });
    return out;
}

std::vector<std::string> flap_control_inputs(pugi::xml_node el) {
    std::vector<std::string> out;
    for_children(el, [&](pugi::xml_node c, std::string_view n) {
        if (n != "control-input" || !c.attribute("axis") || !c.attribute("control")) return;
        if (!ends_with_flap_axis(trim_ws(c.attribute("axis").value()))) return;
        out.push_back(fgmodel::upper_ascii(trim_ws(c.attribute("control").value())));
    });
    return out;
}

YasimCondition read_condition(pugi::xml_node el, double fuel_default) {
    YasimCondition c;
    c.speed = num_attr(el, "speed", 0);
    c.alt = num_attr(el, "alt", 0);
    c.aoa = num_attr(el, "aoa", 0);
    c.glide_angle = num_attr(el, "glide-angle", 0);
    c.fuel = std::clamp(num_attr(el, "fuel", fuel_default), 0.0, 1.0);
    std::vector<double> throttles;
    for_children(el, [&](pugi::xml_node s, std::string_view n) {
        if (n == "control-setting") {
            std::string_view axis = trim_ws(s.attribute("axis").value());
            double value = std::clamp(num_attr(s, "value", 0), 0.0, 1.0);
            if (ends_with_flap_axis(axis)) c.flaps = value;
            else if (axis.find("throttle") != std::string_view::npos) throttles.push_back(value);
        } else if (n == "solve-weight") {
            double idx = std::max(num_attr(s, "idx", 0), 0.0);
            c.solve_weights.push_back(
                SolveWeight{num::sat_cast<std::uint64_t>(idx), std::max(num_attr(s, "weight", 0), 0.0)});
        }
    });
    if (!throttles.empty()) {
        double sum = 0;
        for (double t : throttles) sum += t;
        c.throttle = sum / static_cast<double>(throttles.size());
    }
    return c;
}

YasimSurface read_surface(pugi::xml_node el, bool mirrored) {
    YasimSurface s;
    s.mirrored = mirrored;
    s.position = read_xyz(el);
    s.length = num_attr(el, "length", 0);
    s.chord = num_attr(el, "chord", 0);
    s.taper = std::clamp(num_attr(el, "taper", 1), 0.0, 2.0);
    s.sweep = std::clamp(num_attr(el, "sweep", 0), -80.0, 80.0);
    s.dihedral = num_attr(el, "dihedral", mirrored ? 0.0 : 90.0);
    s.incidence = num_attr(el, "incidence", 0);
    s.camber = num_attr(el, "camber", 0);
    s.idrag = num_attr(el, "idrag", 1);
    if (pugi::xml_node st = fgmodel::child_local(el, "stall")) {
        s.stall_aoa = num_attr(st, "aoa", 16);
        s.stall_width = num_attr(st, "width", 4);
        s.stall_peak = num_attr(st, "peak", 1.5);
    }
    std::vector<std::string> controls = flap_control_inputs(el);
    for_children(el, [&](pugi::xml_node f, std::string_view n) {
        std::string_view control = n == "flap0" ? "FLAP0" : n == "flap1" ? "FLAP1" : n == "slat" ? "SLAT" : "";
        if (control.empty() || !contains(controls, control)) return;
        s.flaps.push_back(FlapSection{num_attr(f, "start", 0), num_attr(f, "end", 1), num_attr(f, "lift", 1)});
    });
    return s;
}

std::expected<ParsedAirplane, std::string> parse_airplane(std::string_view text) {
    auto fail = [](std::string_view what) { return std::unexpected(fmt::format("{}{}", prefix, what)); };
    pugi::xml_document doc;
    if (auto p = fgmodel::parse_xml(doc, text); !p) return fail(p.error());
    pugi::xml_node root = doc.document_element();
    if (local_name(root) != "airplane") return fail("not a YASim aircraft (no <airplane>)");
    // Every number of the file is a size, mass, speed, power or setting of the aircraft: the
    // solver squares and multiplies them, and one beyond any aircraft ends in infinities.
    std::optional<std::string> beyond;
    auto check = [&](pugi::xml_node e) {
        for (pugi::xml_attribute at : e.attributes()) {
            if (beyond) return;
            if (!fgmodel::may_exceed_figure(at.value())) continue;
            if (auto v = fgmodel::parse_number(trim_ws(at.value())); v && std::fabs(*v) > fgmodel::limits::figure)
                beyond = fgmodel::figure_fault(fmt::format("<{}> {}", e.name(), at.name()), *v);
        }
    };
    check(root);
    fgmodel::for_each_descendant(root, check);
    if (beyond) return fail(*beyond);
    ParsedAirplane out;
    YasimAirplane& a = out.airplane;
    a.empty_mass = num_attr(root, "mass", 0);
    bool over = false;
    std::string over_what;
    auto push = [&](auto& list, auto&& item, std::size_t limit, std::string_view what) {
        if (list.size() >= limit) {
            if (!over) over_what = fmt::format("it has more than {} {}", limit, what);
            over = true;
            return;
        }
        list.push_back(std::forward<decltype(item)>(item));
    };
    const std::size_t lim = fgmodel::limits::list_items;
    for_children(root, [&](pugi::xml_node c, std::string_view n) {
        if (n == "approach") {
            if (a.approach.speed == 0) a.approach = read_condition(c, 0.2);
        } else if (n == "cruise") {
            if (a.cruise.speed == 0) a.cruise = read_condition(c, 0.5);
        } else if (n == "wing") {
            if (!a.wing) a.wing = read_surface(c, true);
            else push(a.mstabs, read_surface(c, true), lim, "surfaces");
        } else if (n == "mstab") {
            push(a.mstabs, read_surface(c, true), lim, "surfaces");
        } else if (n == "hstab") {
            push(a.stabs, read_surface(c, true), lim, "surfaces");
        } else if (n == "vstab") {
            push(a.stabs, read_surface(c, false), lim, "surfaces");
        } else if (n == "fuselage") {
            push(a.fuselages,
                 YasimFuselage{{num_attr(c, "ax", 0), num_attr(c, "ay", 0), num_attr(c, "az", 0)},
                               {num_attr(c, "bx", 0), num_attr(c, "by", 0), num_attr(c, "bz", 0)},
                               num_attr(c, "width", 1)},
                 lim, "fuselages");
        } else if (n == "cockpit") {
            a.cockpit = read_xyz(c);
        } else if (n == "jet") {
            double thrust = num_attr(c, "thrust", 0), ab = num_attr(c, "afterburner", 0);
            YasimEngine e;
            e.kind = YasimEngineKind::Jet;
            e.thrust = thrust;
            e.max_thrust = std::max(thrust, ab);
            push(a.engines, e, lim, "engines");
            push(a.point_masses, PointMass{read_xyz(c), num_attr(c, "mass", 0)}, lim, "point masses");
        } else if (n == "thruster") {
            // A thruster is a pushback, a gun's recoil, a reverser or a reaction jet, worked by
            // its own property: it is no engine, and its thrust must not enter the cruise drag.
        } else if (n == "propeller") {
            push(a.point_masses, PointMass{read_xyz(c), num_attr(c, "mass", 0)}, lim, "point masses");
            pugi::xml_node eng;
            for (pugi::xml_node k = c.first_child(); k && !eng; k = k.next_sibling())
                if (k.type() == pugi::node_element &&
                    (local_name(k) == "piston-engine" || local_name(k) == "turbine-engine"))
                    eng = k;
            if (eng) {
                YasimEngine e;
                e.kind = YasimEngineKind::Propeller;
                e.turbine = local_name(eng) == "turbine-engine";
                e.eng_power = num_attr(eng, "eng-power", 0);
                e.cruise_power = num_attr(c, "cruise-power", 0.75 * e.eng_power);
                push(a.engines, e, lim, "engines");
            }
        } else if (n == "rotor") {
            YasimEngine e;
            e.kind = YasimEngineKind::Rotor;
            push(a.engines, e, lim, "engines");
        } else if (n == "ballast") {
            push(a.point_masses, PointMass{read_xyz(c), num_attr(c, "mass", 0)}, lim, "point masses");
        } else if (n == "weight") {
            push(a.weights, read_xyz(c), lim, "weights");
        } else if (n == "tank") {
            push(a.tanks, YasimTank{read_xyz(c), std::max(num_attr(c, "capacity", 0), 0.0)}, lim, "tanks");
        } else if (n == "gear") {
            push(a.gears, read_gear(c), fgmodel::limits::yasim_gears, "gears");
        }
    });
    if (over) return fail(over_what);
    if (!(a.empty_mass > 0)) return fail("its file gives no mass");
    if (a.approach.speed <= 0 || a.cruise.speed <= 0) return fail("its file gives no approach or cruise");
    for (const YasimEngine& e : a.engines)
        if (e.kind == YasimEngineKind::Rotor)
            return std::unexpected(
                std::string("it flies on rotors (a helicopter or an autogyro): rotors can't be flown yet"));
    for (const YasimEngine& e : a.engines) {
        fgmodel::EngineDesc d;
        if (e.kind == YasimEngineKind::Propeller) {
            d.engine = fgmodel::EngineFileValues{e.turbine ? "turboprop_engine" : "piston_engine",
                                                 e.eng_power, 0, 0, false};
            d.thruster = fgmodel::EngineFileValues{"propeller", 0, 0, 0, false};
        } else {
            d.engine = fgmodel::EngineFileValues{"turbine_engine", 0, e.thrust,
                                                 std::max(e.max_thrust, e.thrust), e.max_thrust > e.thrust};
            d.thruster = fgmodel::EngineFileValues{"nozzle", 0, 0, 0, false};
        }
        out.engines.push_back(std::move(d));
    }
    return out;
}

}  // namespace vz::yasim
