#include "fgmodel/model_xml.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <set>

#include "core/utf8.h"
#include "fgmodel/text.h"
#include "hangar/fg_model_ref.h"

namespace vz::fgmodel {

namespace {

constexpr float rad_per_deg = 0.017453292f;

std::string lower_ascii(std::string_view s) {
    std::string o(s);
    for (char& c : o)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return o;
}

bool iequals_ascii(std::string_view a, std::string_view b) { return lower_ascii(a) == lower_ascii(b); }

// A byte number 0..255, an optional "+" first.
std::optional<std::uint8_t> byte_number(std::string_view s) {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    unsigned v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || p != s.data() + s.size() || v > 255) return std::nullopt;
    return static_cast<std::uint8_t>(v);
}

bool is_model_extension_ac(const std::filesystem::path& p) {
    std::string name = p.filename().string();
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name == "..") return false;
    return iequals_ascii(std::string_view(name).substr(dot + 1), "ac");
}

std::size_t line_of(std::string_view text, pugi::xml_node n) {
    auto off = static_cast<std::size_t>(std::max<std::ptrdiff_t>(n.offset_debug(), 0));
    off = std::min(off, text.size());
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(off), '\n'));
}

std::filesystem::path identity_of(const std::filesystem::path& p) {
    std::error_code ec;
    auto c = std::filesystem::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : c;
}

constexpr std::array<std::string_view, 17> skip_words = {
    "light", "effects", "tug", "immat", "walker", "human", "procedural", "pushback", "chock",
    "cone", "ground", "flag", "smoke", "contrail", "vapour", "vapor", "fire"};

}  // namespace

// --- Element helpers ---

std::optional<std::string> child_text(pugi::xml_node e, std::string_view name) {
    pugi::xml_node c = child_local(e, name);
    if (!c) return std::nullopt;
    pugi::xml_node first = c.first_child();
    if (!first || (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata)) return std::nullopt;
    return std::string(trim_ws(first.value()));
}

std::optional<float> child_number(pugi::xml_node e, std::string_view name) {
    auto t = child_text(e, name);
    if (!t) return std::nullopt;
    auto v = parse_number(*t);
    if (!v) return std::nullopt;
    return static_cast<float>(*v);
}

Mat4 read_offsets(pugi::xml_node o) {
    if (!o) return airframe::mat_identity();
    auto n = [&](std::string_view k) { return child_number(o, k).value_or(0.0f); };
    const float h = n("heading-deg") * rad_per_deg, p = n("pitch-deg") * rad_per_deg, r = n("roll-deg") * rad_per_deg;
    const Mat4 t{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, n("x-m"), n("y-m"), n("z-m"), 1};
    const Mat4 rz{std::cos(h), std::sin(h), 0, 0, -std::sin(h), std::cos(h), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const Mat4 ry{std::cos(p), 0, std::sin(p), 0, 0, 1, 0, 0, -std::sin(p), 0, std::cos(p), 0, 0, 0, 0, 1};
    const Mat4 rx{1, 0, 0, 0, 0, std::cos(r), std::sin(r), 0, 0, -std::sin(r), std::cos(r), 0, 0, 0, 0, 1};
    return airframe::mat_mul(t, airframe::mat_mul(rz, airframe::mat_mul(ry, rx)));
}

namespace {

struct TooDeep {};

bool eval_nested(pugi::xml_node e, std::uint8_t& note, int depth) {
    if (depth > condition_depth) throw TooDeep{};
    const std::string_view name = local_name(e);
    auto children = [&]<class F>(F&& f) {
        for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && f(c)) return true;
        return false;
    };
    if (name == "condition" || name == "and")
        return !children([&](pugi::xml_node c) { return !eval_nested(c, note, depth + 1); });
    if (name == "or") return children([&](pugi::xml_node c) { return eval_nested(c, note, depth + 1); });
    if (name == "not") return children([&](pugi::xml_node c) { return !eval_nested(c, note, depth + 1); });
    if (name == "property") return false;
    static constexpr std::array<std::string_view, 6> comparisons = {
        "equals", "not-equals", "less-than", "less-than-equals", "greater-than", "greater-than-equals"};
    if (std::find(comparisons.begin(), comparisons.end(), name) == comparisons.end()) return true;

    double v = 0;
    {
        std::string text = "0";
        if (pugi::xml_node vc = child_local(e, "value")) {
            std::string_view t = trim_ws(element_text(vc));
            if (!t.empty()) text = std::string(t);
        }
        if (auto x = parse_number(text)) v = *x;
        else v = lower_ascii(text) == "true" ? 1.0 : 0.0;
    }
    std::vector<std::string> props;
    for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && local_name(c) == "property") {
            std::string_view t = trim_ws(element_text(c));
            if (!t.empty()) props.emplace_back(t);
        }
    if (props.size() >= 2) v = 0;
    const bool greater = name == "greater-than" || name == "greater-than-equals";
    for (const std::string& p : props)
        if (p.find("rpm") != std::string::npos || p.find("/n1") != std::string::npos ||
            p.find("propeller") != std::string::npos) {
            note = static_cast<std::uint8_t>((note & 1u) | (greater ? 1u : 0u));
            break;
        }
    if (name == "equals") return std::abs(v) < 1e-9;
    if (name == "not-equals") return std::abs(v) >= 1e-9;
    if (name == "less-than") return 0 < v;
    if (name == "less-than-equals") return 0 <= v;
    if (name == "greater-than") return 0 > v;
    return 0 >= v;
}

}  // namespace

std::optional<bool> eval_condition(pugi::xml_node e, std::uint8_t& note) {
    try {
        return eval_nested(e, note, 0);
    } catch (const TooDeep&) {
        return std::nullopt;
    }
}

std::vector<std::pair<float, float>> interpolation_rows(pugi::xml_node interpolation) {
    std::vector<std::pair<float, float>> out;
    for (pugi::xml_node c = interpolation.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || local_name(c) != "entry") continue;
        auto i = child_number(c, "ind");
        auto d = child_number(c, "dep");
        if (i && d) out.emplace_back(*i, *d);
    }
    return out;
}

std::vector<std::uint64_t> ids_for_names(const std::vector<std::string>& names, const NameMap& map) {
    std::vector<std::uint64_t> out;
    for (const std::string& n : names)
        if (auto it = map.find(n); it != map.end()) out.insert(out.end(), it->second.begin(), it->second.end());
    return out;
}

// --- Paths ---

bool inside_folder(const std::filesystem::path& folder, const std::filesystem::path& path) {
    std::filesystem::path rel = identity_of(path).lexically_relative(identity_of(folder));
    return !rel.empty() && *rel.begin() != "..";
}

std::optional<std::filesystem::path> resolve_path(const hangar::FgModelRef& aircraft, const std::filesystem::path& base,
                                                  std::string_view text, std::string* why) {
    namespace fs = std::filesystem;
    std::string_view t = trim_ws(text);
    fs::path candidate;
    if (t.size() >= 9 && t.starts_with("Aircraft/")) {
        std::string_view rest = t.substr(9);
        std::size_t slash = rest.find('/');
        std::string_view folder = rest.substr(0, slash);
        const std::string own = aircraft.folder.filename().string();
        const bool mine = (!own.empty() && iequals_ascii(folder, own)) || (!aircraft.name.empty() && iequals_ascii(folder, aircraft.name));
        if (!mine) return std::nullopt;
        candidate = aircraft.folder / fs::path(std::string(slash == std::string_view::npos ? "" : rest.substr(slash + 1)));
    } else {
        fs::path p{std::string(t)};
        if (p.is_absolute()) {
            if (why) *why = fmt::format("the absolute path {} is not read", fgmodel::quoted(t));
            return std::nullopt;
        }
        candidate = base / p;
    }
    // An aircraft from outside names only its own files.
    if (!aircraft.folder.empty()) {
        if (!inside_folder(aircraft.folder, candidate)) {
            if (why) *why = fmt::format("the path {} leads out of the aircraft folder", fgmodel::quoted(t));
            return std::nullopt;
        }
    }
    std::error_code ec;
    auto st = fs::status(candidate, ec);
    if (ec || !fs::exists(st)) return std::nullopt;
    return candidate;
}

// --- Animations ---

std::uint8_t gear_index(std::string_view p) {
    std::size_t a = p.find('/');
    if (a == std::string_view::npos) return 0;
    std::string_view second = p.substr(a + 1);
    second = second.substr(0, second.find('/'));
    std::size_t open = second.find('['), close = second.find(']');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return 0;
    return byte_number(second.substr(open + 1, close - open - 1)).value_or(0);
}

DriverMatch match_driver(std::string_view property, const hangar::FgModelRef& aircraft) {
    std::string_view p = trim_ws(property);
    while (p.starts_with('/')) p.remove_prefix(1);
    struct Exact {
        std::string_view text;
        std::uint8_t driver;
        float side;
    };
    static constexpr Exact exact[] = {
        {"surface-positions/left-aileron-pos-norm", AileronSurface, -1},
        {"surface-positions/right-aileron-pos-norm", AileronSurface, 1},
        {"surface-positions/elevator-pos-norm", ElevatorSurface, 0},
        {"surface-positions/rudder-pos-norm", RudderSurface, 0},
        {"controls/flight/elevator", ElevatorControl, 0},
        {"controls/flight/aileron", AileronControl, 0},
        {"surface-positions/aileron-pos-norm", AileronControl, 0},
        {"controls/flight/rudder", RudderControl, 0},
        {"surface-positions/flap-pos-norm", Flaps, 0},
        {"surface-positions/left-flap-pos-norm", Flaps, 0},
        {"surface-positions/right-flap-pos-norm", Flaps, 0},
        {"surface-positions/slat-pos-norm", Slats, 0},
        {"surface-positions/spoiler-pos-norm", Spoilers, 1},
        {"surface-positions/speedbrake-pos-norm", Spoilers, 1},
        {"surface-positions/left-spoiler-pos-norm", Spoilers, -1},
        {"surface-positions/right-spoiler-pos-norm", Spoilers, 1},
        {"controls/engines/engine/throttle", Throttle, 0},
        {"controls/engines/engine[0]/throttle", Throttle, 0},
    };
    for (const Exact& e : exact)
        if (p == e.text) return {e.driver, e.side, 1, 0};
    const bool gear = p.starts_with("gear/gear");
    if (p == "gear/gear/position-norm" || p.starts_with("controls/gear/gear-down") ||
        (gear && p.ends_with("/position-norm")))
        return {GearPosition, 0, 1, 0};
    if (gear && p.ends_with("/steering-norm"))
        return {Steering, 0, 1.0f / std::max(aircraft.nose_steer_max, 0.001f), 0};
    if (gear && p.ends_with("/compression-norm")) {
        std::uint8_t i = gear_index(p);
        float travel = i < aircraft.leg_travel.size() ? std::max(aircraft.leg_travel[i], 0.01f) : 0.2f;
        return {GearCompression, 0, 1.0f / travel, i};
    }
    if (gear && p.ends_with("/compression-m")) return {GearCompression, 0, 1, gear_index(p)};
    if (gear && p.ends_with("/compression-ft")) return {GearCompression, 0, 3.2808399f, gear_index(p)};
    if (gear && (p.ends_with("/rollspeed-ms") || p.ends_with("/wow"))) return {WheelRoll, 0, 1, gear_index(p)};
    const bool engine = p.starts_with("engines/engine");
    if (engine && p.ends_with("/reverser-pos-norm")) return {Reverser, 0, 1, 0};
    if (engine && (p.ends_with("/rpm") || p.ends_with("/n1") || p.ends_with("/n2") ||
                   p.find("propeller") != std::string_view::npos))
        return {EngineSpeed, 0, 1, 0};
    return {};
}

namespace {

std::array<float, 3> point_m(pugi::xml_node e, std::string_view x, std::string_view y, std::string_view z) {
    return {child_number(e, x).value_or(0), child_number(e, y).value_or(0), child_number(e, z).value_or(0)};
}

// The table's output with the input at 0.
float rest_of(const std::vector<std::pair<float, float>>& rows) {
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        auto [xi, yi] = rows[i];
        auto [xj, yj] = rows[i + 1];
        if (xi <= 0 && 0 <= xj) {
            float t = xi < xj ? -xi / (xj - xi) : 0.0f;
            return yi + (yj - yi) * t;
        }
    }
    return rows.front().first <= 0 ? rows.back().second : rows.front().second;
}

void map_table(FgAnimation& a, const std::vector<std::pair<float, float>>& rows, float s, float u) {
    const std::size_t n = rows.size();
    if (n < 2) {
        a.mapping = 0;
        a.factor = a.factor * s * u;
        a.offset = a.offset * u;
        return;
    }
    if (n == 2) {
        auto [x0, y0] = rows[0];
        auto [x1, y1] = rows[1];
        float slope = (y1 - y0) / std::max(x1 - x0, 1e-6f) * s;
        float intercept = y0 - (slope / s) * x0;
        a.mapping = 0;
        a.factor = slope * u;
        a.offset = intercept * u;
        return;
    }
    const float y0 = rows[0].second, ylast = rows[n - 1].second;
    std::size_t m = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (std::abs(rows[i].second - y0) >= std::abs(rows[m].second - y0)) m = i;
    const float ym = rows[m].second;
    if (std::abs(ylast - y0) >= 1e-4f || std::abs(ym - y0) <= 1e-4f) {
        float start = rows[0].first, end = rows[n - 1].first;
        for (std::size_t i = 0; i < n; ++i)
            if (std::abs(rows[i].second - y0) > 1e-4f) {
                start = rows[i == 0 ? 0 : i - 1].first;
                break;
            }
        for (std::size_t i = n; i-- > 0;)
            if (std::abs(rows[i].second - ylast) > 1e-4f) {
                end = rows[std::min(i + 1, n - 1)].first;
                break;
            }
        a.mapping = 1;
        a.rise = {start / s, end / s};
        a.factor = (ylast - y0) * u;
        a.offset = y0 * u;
        return;
    }
    float lo = rows[0].first, hi = rows[n - 1].first;
    for (std::size_t i = m + 1; i-- > 0;)
        if (std::abs(rows[i].second - y0) < 1e-4f) {
            lo = rows[i].first;
            break;
        }
    for (std::size_t i = m; i < n; ++i)
        if (std::abs(rows[i].second - y0) < 1e-4f) {
            hi = rows[i].first;
            break;
        }
    a.mapping = 2;
    a.rise = {lo / s, rows[m].first / s};
    a.fall = {rows[m].first / s, hi / s};
    a.factor = (ym - y0) * u;
    a.offset = y0 * u;
}

}  // namespace

AnimationRead read_animation(pugi::xml_node e, const NameMap& names, const Mat4& M, const hangar::FgModelRef& aircraft) {
    AnimationRead out;
    {
        std::vector<std::string> objects;
        for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && local_name(c) == "object-name") {
                pugi::xml_node t = c.first_child();
                if (t && (t.type() == pugi::node_pcdata || t.type() == pugi::node_cdata))
                    objects.emplace_back(trim_ws(t.value()));
            }
        out.targets = ids_for_names(objects, names);
        std::sort(out.targets.begin(), out.targets.end());
        out.targets.erase(std::unique(out.targets.begin(), out.targets.end()), out.targets.end());
    }
    const std::string type = child_text(e, "type").value_or("");
    const bool spin = type == "spin";
    if (type == "select") {
        pugi::xml_node cond = child_local(e, "condition");
        if (!cond) return out;
        std::uint8_t note = 2;
        const std::optional<bool> evaluated = eval_condition(cond, note);
        if (!evaluated) {
            out.refused = fmt::format("a select condition nested more than {} deep; the animation is left out",
                                      condition_depth);
            return out;
        }
        const bool shown = *evaluated;
        FgAnimation a;
        a.mapping = -1;
        a.kind = 2;
        a.axis = {1, 0, 0};
        a.rest = 0;
        a.driver = 0;
        a.factor = 0;
        a.surface = 255;
        a.right_side = 0;
        a.visible = note == 2 ? static_cast<std::uint8_t>(shown) : 1;
        a.engine_speed = note == 2 ? 0 : 1;
        a.speed_test = note == 2 ? 255 : (note == 1 ? 2 : 1);
        out.record = a;
        return out;
    }
    if (type != "rotate" && !spin && type != "translate") return out;
    const bool rotation = type != "translate";

    FgAnimation a;
    pugi::xml_node centre_e = child_local(e, "center");
    std::array<float, 3> centre{};
    if (centre_e) centre = point_m(centre_e, "x-m", "y-m", "z-m");
    std::array<float, 3> axis{1, 0, 0};
    if (pugi::xml_node ax = child_local(e, "axis")) {
        if (child_local(ax, "x1-m") || child_local(ax, "x2-m")) {
            auto p1 = point_m(ax, "x1-m", "y1-m", "z1-m");
            auto p2 = point_m(ax, "x2-m", "y2-m", "z2-m");
            axis = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
            if (!centre_e) centre = {(p1[0] + p2[0]) / 2, (p1[1] + p2[1]) / 2, (p1[2] + p2[2]) / 2};
        } else {
            axis = point_m(ax, "x", "y", "z");
        }
    }
    if (axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2] < 1e-12f) return out;
    a.factor = child_number(e, "factor").value_or(1);
    a.offset = child_number(e, rotation ? "offset-deg" : "offset-m").value_or(0);
    std::vector<std::pair<float, float>> rows;
    if (pugi::xml_node interp = child_local(e, "interpolation")) rows = interpolation_rows(interp);

    const std::string property = child_text(e, "property").value_or("");
    const std::string low = lower_ascii(property);
    if (std::size_t g = low.find("gear/gear"); g != std::string::npos) {
        a.has_gear = 1;
        std::string_view after = std::string_view(low).substr(g + 9);
        after = after.substr(0, after.find("gear/gear"));
        if (after.starts_with('[')) after.remove_prefix(1);
        a.gear = byte_number(after.substr(0, after.find(']'))).value_or(0);
    }
    auto has = [&](std::string_view w) { return low.find(w) != std::string::npos; };
    a.engine_speed = spin ? (has("rpm") || has("propeller") || has("/n1")) : has("rpm");
    if (has("left-aileron")) a.surface = 1, a.right_side = 0;
    else if (has("right-aileron")) a.surface = 1, a.right_side = 1;
    else if (has("elevator-pos")) a.surface = 3, a.right_side = 1;
    else if (has("rudder-pos")) a.surface = 4, a.right_side = 1;
    else a.surface = 255, a.right_side = 1;

    if (spin) a.rest = 0;
    else a.rest = rows.size() < 2 ? a.offset : rest_of(rows);

    const DriverMatch d = property.empty() ? DriverMatch{} : match_driver(property, aircraft);
    a.driver = d.driver;
    a.gear_index = d.gear_index;
    a.side = d.side;
    if (d.driver == NoDriver) {
        a.mapping = -1;
    } else {
        const float u = rotation ? rad_per_deg : 1.0f;
        if (spin) {
            if (!std::isnan(a.factor)) a.factor = a.factor < 0 ? -1.0f : 1.0f;
            a.offset = 0;
            a.mapping = 0;
        } else {
            map_table(a, rows, d.scale, u);
        }
    }
    // Into the model's frame.
    airframe::Vec3 c = airframe::mat_apply(M, {centre[0], centre[1], centre[2]});
    a.centre = {c.x, c.y, c.z};
    airframe::Vec3 ax{M[0] * axis[0] + M[4] * axis[1] + M[8] * axis[2], M[1] * axis[0] + M[5] * axis[1] + M[9] * axis[2],
                      M[2] * axis[0] + M[6] * axis[1] + M[10] * axis[2]};
    ax = airframe::normal_rule(ax);
    a.axis = {ax.x, ax.y, ax.z};
    a.visible = 1;
    a.speed_test = 255;
    a.kind = rotation ? 0 : 1;
    out.record = a;
    return out;
}

// --- Model files ---

std::vector<std::uint64_t> read_model_xml(FgModelLoad& load, const std::filesystem::path& path, const Mat4& placement,
                                          std::uint64_t depth) {
    namespace fs = std::filesystem;
    std::vector<std::uint64_t> result;
    if (depth > max_model_depth) return result;
    const std::string shown = path.generic_string();
    if (++load.files_read > ac_limits::model_files) {
        if (load.files_read == ac_limits::model_files + 1)
            load.warnings.push_back(fmt::format("{}: the model names more than {} files; the rest are not read", shown,
                                                ac_limits::model_files));
        return result;
    }
    if (is_model_extension_ac(path)) {
        if (auto r = read_ac3d(load, path, placement)) return r->ids;
        return result;
    }
    auto bytes = read_file_text(path);
    if (!bytes || !utf8::valid(*bytes)) {
        load.warnings.push_back(fmt::format("{}: unreadable", shown));
        return result;
    }
    pugi::xml_document doc;
    if (!parse_xml(doc, *bytes)) {
        load.warnings.push_back(fmt::format("{}: bad XML", shown));
        return result;
    }
    static const hangar::FgModelRef no_aircraft;
    const hangar::FgModelRef& aircraft = load.aircraft ? *load.aircraft : no_aircraft;
    load.reading.push_back(identity_of(path));
    struct Pop {
        FgModelLoad& l;
        ~Pop() { l.reading.pop_back(); }
    } pop{load};

    pugi::xml_node root = doc.document_element();
    // Offsets, centres and axes become f32 placements of the drawn parts: a number beyond any
    // aircraft's would be an infinity there. Such a file is left out, as one that does not read.
    std::optional<std::string> beyond;
    for_each_descendant(root, [&](pugi::xml_node n) {
        if (beyond || !may_exceed_figure(element_text(n))) return;
        if (auto v = parse_number(trim_ws(element_text(n))); v && std::fabs(*v) > limits::figure)
            beyond = fmt::format("{}:{}: {}", shown, line_of(*bytes, n), *figure_fault(fmt::format("<{}>", n.name()), *v));
    });
    if (beyond) {
        load.warnings.push_back(std::move(*beyond));
        return result;
    }
    const Mat4 M = airframe::mat_mul(placement, read_offsets(child_local(root, "offsets")));
    fs::path base = path.parent_path();
    if (base.empty()) base = ".";
    NameMap names;
    std::map<std::uint64_t, std::uint64_t> depth_of;
    auto refused = [&](pugi::xml_node at, const std::string& why) {
        load.warnings.push_back(fmt::format("{}:{}: {}", shown, line_of(*bytes, at), why));
    };

    if (auto own = child_text(root, "path"); own && !own->empty()) {
        std::string why;
        if (auto file = resolve_path(aircraft, base, *own, &why)) {
            if (auto r = read_ac3d(load, *file, M)) {
                result.insert(result.end(), r->ids.begin(), r->ids.end());
                for (auto& [n, ids] : r->names) {
                    auto& list = names[n];
                    list.insert(list.end(), ids.begin(), ids.end());
                }
                for (std::uint64_t id : r->ids) {
                    const FgNode& node = load.nodes[id];
                    depth_of[id] = load.files[node.file].objects[node.object].depth;
                }
            }
        } else if (!why.empty()) {
            refused(child_local(root, "path"), why);
        }
    }

    for (pugi::xml_node m = root.first_child(); m; m = m.next_sibling()) {
        if (m.type() != pugi::node_element || local_name(m) != "model") continue;
        auto p = child_text(m, "path");
        if (!p) continue;
        const std::string low = lower_ascii(*p);
        if (std::any_of(skip_words.begin(), skip_words.end(),
                        [&](std::string_view w) { return low.find(w) != std::string::npos; }))
            continue;
        std::string why;
        auto file = resolve_path(aircraft, base, *p, &why);
        if (!file) {
            if (!why.empty()) refused(m, why);
            continue;
        }
        if (depth + 1 > max_model_depth) {
            refused(m, fmt::format("models nested more than {} deep; {} is not read", max_model_depth, fgmodel::quoted(*p)));
            continue;
        }
        const fs::path id = identity_of(*file);
        if (std::find(load.reading.begin(), load.reading.end(), id) != load.reading.end()) {
            refused(m, fmt::format("{} includes itself", fgmodel::quoted(*p)));
            continue;
        }
        const Mat4 nested = airframe::mat_mul(M, read_offsets(child_local(m, "offsets")));
        std::vector<std::uint64_t> ids = read_model_xml(load, *file, nested, depth + 1);
        if (auto n = child_text(m, "name")) {
            auto& list = names[*n];
            list.insert(list.end(), ids.begin(), ids.end());
        }
        for (std::uint64_t i : ids) depth_of[i] = 0;
        result.insert(result.end(), ids.begin(), ids.end());
    }

    for (pugi::xml_node e = root.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element || local_name(e) != "animation") continue;
        AnimationRead r = read_animation(e, names, M, aircraft);
        if (r.refused) refused(e, *r.refused);
        if (auto n = child_text(e, "name")) {
            auto& list = names[*n];
            list.insert(list.end(), r.targets.begin(), r.targets.end());
        }
        if (!r.record) continue;
        const std::uint64_t index = load.animations.size();
        load.animations.push_back(*r.record);
        ++load.animation_count;
        // The smallest hierarchy depth among every id of every object name.
        std::optional<std::uint64_t> least;
        std::vector<std::string> objects;
        for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && local_name(c) == "object-name")
                if (auto t = trim_ws(element_text(c)); !t.empty()) objects.emplace_back(t);
        for (std::uint64_t id : ids_for_names(objects, names))
            if (auto it = depth_of.find(id); it != depth_of.end()) least = std::min(least.value_or(it->second), it->second);
        const float object_depth = static_cast<float>(least.value_or(0));
        for (std::uint64_t t : r.targets)
            load.nodes[t].animations.push_back({depth, object_depth, load.animation_count, index});
    }
    return result;
}

}  // namespace vz::fgmodel
