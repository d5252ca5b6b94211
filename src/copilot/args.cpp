/*
 * Turns the JSON arguments of a tool call into a typed record, or into an error text saying what
 * was wrong with them. Each public decoder hands a tool name and a filling lambda to decode_as,
 * which finds the tool's field list, lets decode_fields check the JSON against it, and runs the
 * lambda once everything has passed. Checked values travel as a vector indexed by the field's
 * place in that list, so the numbers in the take calls must follow the order in which the tool
 * declares its fields. Bad input comes back as std::unexpected, while an unknown tool name throws.
 */
#include "copilot/args.h"

#include <cmath>
#include <limits>

namespace vz::copilot {

using nlohmann::json;
using mcp::FieldInfo;
using mcp::FieldType;

namespace {

// A fraction in its shortest exact form, always with a point or an exponent ("3.0", "2.5", "1e300").
std::string float_text(double v) {
    // fmt writes 3.0 as "3", which would read as an integer in an error text, so a result of
    // digits and sign alone gets ".0". Infinities and NaN contain letters and pass through
    // unchanged.
    std::string s = fmt::format("{}", v);
    if (s.find_first_not_of("-0123456789") == std::string::npos) s += ".0";
    // Exponents lose their plus sign and leading zeros: "1e+300" becomes "1e300" and "1e-07"
    // becomes "1e-7".
    if (auto e = s.find('e'); e != std::string::npos) {
        std::string mant = s.substr(0, e);
        std::string exp = s.substr(e + 1);
        bool neg = !exp.empty() && exp[0] == '-';
        if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.erase(0, 1);
        // For an exponent of nothing but zeros the search finds no other digit, and the minimum
        // then leaves the last zero standing.
        exp.erase(0, std::min(exp.find_first_not_of('0'), exp.size() - 1));
        s = mant + "e" + (neg ? "-" : "") + exp;
    }
    return s;
}

// Describes the offending value for an error text. Scalars are quoted with their value; arrays and
// objects are named by kind alone, so a large argument does not end up in the message.
std::string found(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
        case json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
        case json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
        case json::value_t::number_float: return fmt::format("floating point `{}`", float_text(v.get<double>()));
        // dump adds the quotes and escapes. The replace handler substitutes invalid UTF-8, where
        // the default handler would throw while an error is being reported.
        case json::value_t::string: return "string " + v.dump(-1, ' ', false, json::error_handler_t::replace);
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "unexpected value";
    }
}

std::string_view expected_name(FieldType t) {
    switch (t) {
        case FieldType::F64: return "f64";
        case FieldType::Usize: return "usize";
        case FieldType::I32: return "i32";
        case FieldType::Bool: return "a boolean";
        case FieldType::String: return "a string";
        case FieldType::Any: return "any value";
    }
    return "";
}

std::string invalid_type(const json& v, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", found(v), expected);
}

// Checks one member's value against its type; null counts as not given for optional members.
std::expected<std::optional<json>, std::string> check(const FieldInfo& f, const json& v) {
    // A null for a required field goes on to the type test, so it is refused as "invalid type:
    // null" unless the type is Any, which keeps the null as its value.
    if (v.is_null() && !f.required) return std::optional<json>();
    std::string_view exp = expected_name(f.type);
    switch (f.type) {
        case FieldType::Any: return std::optional<json>(v);
        case FieldType::Bool:
            if (!v.is_boolean()) return std::unexpected(invalid_type(v, exp));
            return std::optional<json>(v);
        case FieldType::String:
            if (!v.is_string()) return std::unexpected(invalid_type(v, exp));
            return std::optional<json>(v);
        case FieldType::F64:
            if (!v.is_number()) return std::unexpected(invalid_type(v, exp));
            // The line reader refuses numbers beyond a double's range; a value made otherwise
            // that is not finite is no number a tool can act on.
            if (!std::isfinite(v.get<double>())) return std::unexpected(fmt::format("invalid value: {} for `{}`, expected a finite {}", found(v), f.name, exp));
            // Whole numbers are accepted here and stored as doubles, so 5 becomes 5.0 and later
            // reads find one representation.
            return std::optional<json>(json(v.get<double>()));
        case FieldType::Usize:
        case FieldType::I32: {
            // True for signed and unsigned integers but not for floats, so 3.0 is refused as a
            // type error even though its value is whole.
            if (!v.is_number_integer()) return std::unexpected(invalid_type(v, exp));
            bool ok;
            // The two storage forms are tested separately because reading a large unsigned value
            // as signed would wrap it. For an I32 field 2147483647 passes and 2147483648 is
            // refused; for a Usize field -1 arrives signed and is refused.
            if (v.is_number_unsigned()) {
                std::uint64_t u = v.get<std::uint64_t>();
                ok = f.type == FieldType::Usize || u <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
            } else {
                std::int64_t i = v.get<std::int64_t>();
                ok = f.type == FieldType::Usize ? i >= 0
                                                : i >= std::numeric_limits<std::int32_t>::min() &&
                                                      i <= std::numeric_limits<std::int32_t>::max();
            }
            if (!ok) return std::unexpected(fmt::format("invalid value: {}, expected {}", found(v), exp));
            return std::optional<json>(v);
        }
    }
    return std::optional<json>(v);
}

// Lists the accepted names for the unknown-field message, worded by count: "expected `a`",
// "expected `a` or `b`", or "expected one of `a`, `b`, `c`".
std::string expected_names(std::span<const FieldInfo> fields) {
    if (fields.empty()) return "there are no fields";
    auto q = [](std::string_view n) { return fmt::format("`{}`", n); };
    if (fields.size() == 1) return "expected " + q(fields[0].name);
    if (fields.size() == 2) return fmt::format("expected {} or {}", q(fields[0].name), q(fields[1].name));
    std::string s = "expected one of ";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) s += ", ";
        s += q(fields[i].name);
    }
    return s;
}

// The names passed in are literals in the decoders below, so a miss means that the code and the
// tool list disagree. That is why it throws instead of returning an error text to the client.
const mcp::ToolInfo& tool_named(std::string_view name) {
    for (const auto& t : mcp::tools())
        if (t.name == name) return t;
    throw std::logic_error(fmt::format("no tool {}", name));
}

// Typed reads of decoded members (their types were checked by the decoder).
template <class T>
void take(const DecodedFields& d, std::size_t i, std::optional<T>& out) {
    // An absent member leaves the record's optional as it was, which is empty in a fresh record. T
    // must suit the field's declared type, since get converts without repeating the range check
    // made earlier.
    if (d[i]) out = d[i]->get<T>();
}
// Chosen over the template for members kept as raw JSON, whose value is copied unconverted for the
// tool to interpret.
void take(const DecodedFields& d, std::size_t i, std::optional<json>& out) {
    if (d[i]) out = *d[i];
}

// Shared path of the decoders: fill runs after a successful check, on a vector with one entry per
// declared field, so it can index without testing the size.
template <class Args, class Fill>
std::expected<Args, std::string> decode_as(const json& v, std::string_view tool, Fill fill) {
    auto d = decode_fields(v, tool_named(tool));
    if (!d) return std::unexpected(d.error());
    Args a;
    fill(*d, a);
    return a;
}

}  // namespace

// Stops at the first problem found. The result has as many entries as the tool has fields, in
// declaration order, whichever form the input took.
std::expected<DecodedFields, std::string> decode_fields(const json& value, const mcp::ToolInfo& tool) {
    std::span<const FieldInfo> fields = tool.fields;
    DecodedFields out(fields.size());
    if (value.is_object()) {
        // Kept apart from `out` because a null optional member is present yet leaves its entry
        // empty.
        std::vector<bool> seen(fields.size(), false);
        // nlohmann's default object iterates in key order, so with several bad members the one
        // reported is the first by name, not the first the client wrote.
        for (const auto& [key, member] : value.items()) {
            std::size_t i = 0;
            while (i < fields.size() && fields[i].name != key) ++i;
            if (i == fields.size())
                return std::unexpected(fmt::format("unknown field `{}`, {}", key, expected_names(fields)));
            auto c = check(fields[i], member);
            if (!c) return std::unexpected(c.error());
            out[i] = std::move(*c);
            seen[i] = true;
        }
        // Runs after all the given members were checked, so an unknown or ill-typed member is
        // reported before a missing one.
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i].required && !seen[i]) return std::unexpected(fmt::format("missing field `{}`", fields[i].name));
        return out;
    }
    if (value.is_array()) {
        // Positional form: optional fields need an element too, with null standing for not given.
        // For a tool of two fields, [5, null] sets the first alone, while [5] fails with "invalid
        // length 1".
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i >= value.size())
                return std::unexpected(fmt::format("invalid length {}, expected struct {} with {} element{}", value.size(),
                                                   tool.args_struct, fields.size(), fields.size() == 1 ? "" : "s"));
            auto c = check(fields[i], value[i]);
            if (!c) return std::unexpected(c.error());
            out[i] = std::move(*c);
        }
        // Surplus elements are refused after the declared ones were checked, so a type error among
        // those takes precedence over the length error.
        if (value.size() > fields.size())
            return std::unexpected(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
        return out;
    }
    return std::unexpected(fmt::format("invalid type: {}, expected struct {}", found(value), tool.args_struct));
}

std::expected<NavigationArgs, std::string> decode_navigation(const json& v) {
    return decode_as<NavigationArgs>(v, "get_navigation", [](const DecodedFields& d, NavigationArgs& a) {
        take(d, 0, a.radius_nm);
        take(d, 1, a.limit);
    });
}
std::expected<TrafficArgs, std::string> decode_traffic(const json& v) {
    return decode_as<TrafficArgs>(v, "get_traffic", [](const DecodedFields& d, TrafficArgs& a) {
        take(d, 0, a.radius_nm);
        take(d, 1, a.limit);
    });
}
std::expected<AirportArgs, std::string> decode_airport(const json& v) {
    return decode_as<AirportArgs>(v, "get_airport_info", [](const DecodedFields& d, AirportArgs& a) { take(d, 0, a.code); });
}
// Indices 0 to 7 are positions in the tool's field list. Inserting a field there shifts those
// after it, and two neighbours of the same type would then swap meaning without an error.
std::expected<AircraftConfigArgs, std::string> decode_aircraft_config(const json& v) {
    return decode_as<AircraftConfigArgs>(v, "set_aircraft_config", [](const DecodedFields& d, AircraftConfigArgs& a) {
        take(d, 0, a.throttle);
        take(d, 1, a.flaps_notch);
        take(d, 2, a.flaps_delta);
        take(d, 3, a.gear_down);
        take(d, 4, a.speedbrake);
        take(d, 5, a.parking_brake);
        take(d, 6, a.mixture);
        take(d, 7, a.trim_deg);
    });
}
std::expected<EngineArgs, std::string> decode_engine(const json& v) {
    return decode_as<EngineArgs>(v, "set_engine", [](const DecodedFields& d, EngineArgs& a) {
        // Reads the entry without testing it, which relies on the tool declaring this field as
        // required: decode_fields then fails before the lambda runs if the member is absent or
        // null.
        a.action = d[0]->get<std::string>();
    });
}
std::expected<RadiosArgs, std::string> decode_radios(const json& v) {
    return decode_as<RadiosArgs>(v, "set_radios", [](const DecodedFields& d, RadiosArgs& a) {
        take(d, 0, a.nav1);
        take(d, 1, a.adf);
        // The record member is raw JSON, so this call picks the json overload and the number or
        // text reaches the tool undecided.
        take(d, 2, a.obs_deg);
        take(d, 3, a.altimeter_hpa);
    });
}
// The longest positional list, indices 0 to 13; the booleans at 0 and 13 enclose twelve doubles,
// so a shifted index among those would still decode.
std::expected<EnvironmentArgs, std::string> decode_environment(const json& v) {
    return decode_as<EnvironmentArgs>(v, "set_environment", [](const DecodedFields& d, EnvironmentArgs& a) {
        take(d, 0, a.weather_live);
        take(d, 1, a.clouds);
        take(d, 2, a.cloud_base_ft);
        take(d, 3, a.cloud_depth_ft);
        take(d, 4, a.storms);
        take(d, 5, a.alto);
        take(d, 6, a.visibility_km);
        take(d, 7, a.wind_speed_kt);
        take(d, 8, a.wind_from_deg);
        take(d, 9, a.gusts);
        take(d, 10, a.time_utc_hours);
        take(d, 11, a.day_of_year);
        take(d, 12, a.time_rate);
        take(d, 13, a.real_time);
    });
}
// Members are decoded independently. Whether a combination makes sense, such as an airport
// together with a latitude, is not tested here.
std::expected<PlaceArgs, std::string> decode_place(const json& v) {
    return decode_as<PlaceArgs>(v, "place_aircraft", [](const DecodedFields& d, PlaceArgs& a) {
        take(d, 0, a.airport);
        take(d, 1, a.runway);
        take(d, 2, a.approach);
        take(d, 3, a.latitude_deg);
        take(d, 4, a.longitude_deg);
        take(d, 5, a.altitude_msl_ft);
        take(d, 6, a.height_above_ground_ft);
        take(d, 7, a.heading_deg);
        take(d, 8, a.speed_kt);
        take(d, 9, a.on_ground);
    });
}
std::expected<ScreenshotArgs, std::string> decode_screenshot(const json& v) {
    return decode_as<ScreenshotArgs>(v, "take_screenshot", [](const DecodedFields& d, ScreenshotArgs& a) {
        take(d, 0, a.view);
        take(d, 1, a.hud);
    });
}

}  // namespace vz::copilot
