#include "mcp/tools.h"

namespace vz::mcp {

namespace {

using F = FieldInfo;
constexpr auto F64 = FieldType::F64;
constexpr auto Usize = FieldType::Usize;
constexpr auto I32 = FieldType::I32;
constexpr auto Bool = FieldType::Bool;
constexpr auto Str = FieldType::String;
constexpr auto Any = FieldType::Any;

constexpr std::array<F, 2> navigation_fields{{
    {"radius_nm", F64, false, "Search radius in nautical miles (1 to 500, default 50).", ""},
    {"limit", Usize, false, "Most entries per list (1 to 50, default 8).", ""},
}};
constexpr std::array<F, 2> traffic_fields{{
    {"radius_nm", F64, false, "Search radius in nautical miles (1 to 200, default 40).", ""},
    {"limit", Usize, false, "Most contacts in the answer (1 to 50, default 15).", ""},
}};
constexpr std::array<F, 1> airport_fields{{
    {"code", Str, false, "ICAO or IATA code; leave out for the airfield around the aircraft.", ""},
}};
constexpr std::array<F, 8> config_fields{{
    {"throttle", F64, false, "Throttle or power lever, 0 idle to 1 full power.", R"({"minimum":0,"maximum":1})"},
    {"flaps_notch", I32, false, "Absolute flap-lever notch, 0 = up.", ""},
    {"flaps_delta", I32, false, "Move the flap lever one notch: negative up, positive down.", ""},
    {"gear_down", Bool, false, "Landing-gear handle: true down, false up.", ""},
    {"speedbrake", Bool, false, "Speedbrake or braking parachute deployed (true) or stowed (false).", ""},
    {"parking_brake", Bool, false, "Parking brake set (true) or released (false).", ""},
    {"mixture", F64, false, "Mixture lever, 0 idle cut-off to 1 full rich.", R"({"minimum":0,"maximum":1})"},
    {"trim_deg", F64, false, "Pitch-trim setting in degrees.", ""},
}};
constexpr std::array<F, 1> engine_fields{{
    {"action", Str, true, "What to do with the engine.",
     R"({"enum":["start","stop","ignition_on","ignition_off","starter_on","starter_off"]})"},
}};
constexpr std::array<F, 4> radios_fields{{
    {"nav1", Str, false, "NAV1 station: a VOR ident (\"BUB\"), an airport and runway for its ILS (\"EBBR 25L\") or a VOR frequency in MHz (\"114.60\").", ""},
    {"adf", Str, false, "ADF station: an NDB ident or its frequency in kHz (\"377\").", ""},
    {"obs_deg", F64, false, "OBS course, degrees true.", ""},
    {"altimeter_hpa", Any, false, "Altimeter setting in hPa, or \"qnh\" to follow the QNH again.",
     R"({"type":["number","string"]})"},
}};
constexpr std::array<F, 14> environment_fields{{
    {"weather_live", Bool, false, "Follow the live weather reports.", ""},
    {"clouds", F64, false, "Cloud cover, 0 to 1.", R"({"minimum":0,"maximum":1})"},
    {"cloud_base_ft", F64, false, "Cloud base in feet.", ""},
    {"cloud_depth_ft", F64, false, "Cloud depth in feet.", ""},
    {"storms", F64, false, "Amount of storm cells, 0 to 1.", R"({"minimum":0,"maximum":1})"},
    {"alto", F64, false, "Amount of mid-level cloud, 0 to 1.", R"({"minimum":0,"maximum":1})"},
    {"visibility_km", F64, false, "Visibility in kilometres (above 0).", R"({"exclusiveMinimum":0})"},
    {"wind_speed_kt", F64, false, "Wind speed in knots.", ""},
    {"wind_from_deg", F64, false, "Direction the wind blows from, degrees.", ""},
    {"gusts", F64, false, "Gustiness, 0 to 1.", R"({"minimum":0,"maximum":1})"},
    {"time_utc_hours", F64, false, "Time of day, UTC hours.", ""},
    {"day_of_year", F64, false, "Day of the year, 0 to 364.", ""},
    {"time_rate", F64, false, "Rate of the clock of the day, 0 to 3600.", ""},
    {"real_time", Bool, false, "Follow the computer's clock.", ""},
}};
constexpr std::array<F, 10> place_fields{{
    {"airport", Str, false, "ICAO or IATA code: start at this airport (the position members are then ignored).", ""},
    {"runway", Str, false, "Runway end at that airport, such as 28L.", ""},
    {"approach", Bool, false, "Place on final approach instead of on the runway threshold.", ""},
    {"latitude_deg", F64, false, "Latitude in degrees (with longitude_deg, instead of an airport).", ""},
    {"longitude_deg", F64, false, "Longitude in degrees.", ""},
    {"altitude_msl_ft", F64, false, "Altitude above sea level in feet.", ""},
    {"height_above_ground_ft", F64, false, "Height above the ground in feet, used when altitude_msl_ft is not given (default 2000).", ""},
    {"heading_deg", F64, false, "Heading, degrees true (default: the current heading).", ""},
    {"speed_kt", F64, false, "True airspeed in knots (30 to 1200; default: the aircraft's cruise speed).", ""},
    {"on_ground", Bool, false, "Stand on the ground instead of flying.", ""},
}};
constexpr std::array<F, 2> screenshot_fields{{
    {"view", Str, false, "The camera to capture: current, cockpit or chase.", R"({"enum":["current","cockpit","chase"]})"},
    {"hud", Bool, false, "Whether the HUD is shown in the capture (default true).", ""},
}};

constexpr std::array<ToolInfo, tool_count> table{{
    {"get_aircraft_state",
     "The aircraft's position, attitude, speeds, configuration, engine and radios, and the simulator's mode "
     "(fly or menu) and airport loading.",
     "", {}},
    {"get_navigation",
     "The position, the radios and the nearest airports, VORs, NDBs and ILS approaches.",
     "NavigationArgs", navigation_fields},
    {"get_environment", "The weather, the air at the aircraft and the clock.", "", {}},
    {"get_traffic", "The live air traffic around the aircraft, nearest first.", "TrafficArgs", traffic_fields},
    {"get_airport_info",
     "An airport's runways and ILS by code, or without a code the airfield around the aircraft with its "
     "active runway, wind and approach guidance.",
     "AirportArgs", airport_fields},
    {"set_aircraft_config",
     "Set throttle, flaps, gear, speedbrake or parachute, parking brake, mixture and pitch trim. Needs a running "
     "flight.",
     "AircraftConfigArgs", config_fields},
    {"set_engine", "Start or stop the engine, or work the ignition and a jet's starter. Needs a running flight.",
     "EngineArgs", engine_fields},
    {"set_radios",
     "Tune NAV1 and the ADF by ident or frequency, set the OBS course and the altimeter. Needs a running flight.",
     "RadiosArgs", radios_fields},
    {"set_environment", "Set the hand-set weather, the clock and its rate.", "EnvironmentArgs", environment_fields},
    {"place_aircraft",
     "Start or move a flight: at an airport (runway threshold or final approach), or at a latitude and "
     "longitude in the air or on the ground. Works from the start menu.",
     "PlaceArgs", place_fields},
    {"take_screenshot", "A picture of the next drawn frame as a JPEG image.", "ScreenshotArgs", screenshot_fields},
}};

std::string_view json_type(FieldType t) {
    switch (t) {
        case FieldType::F64: return "number";
        case FieldType::Usize:
        case FieldType::I32: return "integer";
        case FieldType::Bool: return "boolean";
        case FieldType::String: return "string";
        case FieldType::Any: return "";
    }
    return "";
}

}  // namespace

const std::array<ToolInfo, tool_count>& tools() { return table; }

nlohmann::json input_schema(const ToolInfo& tool) {
    using nlohmann::json;
    json props = json::object();
    json required = json::array();
    for (const FieldInfo& f : tool.fields) {
        json p = json::object();
        if (auto t = json_type(f.type); !t.empty()) p["type"] = t;
        if (f.type == FieldType::Usize) p["minimum"] = 0;
        p["description"] = f.description;
        if (!f.schema_extra.empty()) p.update(json::parse(f.schema_extra));
        props[std::string(f.name)] = std::move(p);
        if (f.required) required.push_back(f.name);
    }
    json schema = {{"type", "object"}, {"properties", std::move(props)}};
    if (!required.empty()) schema["required"] = std::move(required);
    // Tools that read their arguments refuse unknown members; the others ignore whatever comes.
    if (!tool.args_struct.empty()) schema["additionalProperties"] = false;
    return schema;
}

const nlohmann::json& tools_list_result() {
    static const nlohmann::json result = [] {
        nlohmann::json list = nlohmann::json::array();
        for (const ToolInfo& t : table)
            list.push_back({{"name", t.name}, {"description", t.description}, {"inputSchema", input_schema(t)}});
        return nlohmann::json{{"tools", std::move(list)}};
    }();
    return result;
}

}  // namespace vz::mcp
