#pragma once
// An aircraft's -set.xml property list with its includes, read into the few facts the hangar
// needs, from whatever holds the aircraft's files (its installed folder or its remote zip).
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vz::hangar {

// The whole file at a folder-relative path ("/" separated, no "." or ".."), or nothing.
using AircraftFileReader = std::function<std::optional<std::vector<std::uint8_t>>(std::string_view path)>;

// The limits an aircraft's property list states, where it states them: the never-exceed speed
// (/limits/vne, knots) and the forward and aft ends of the centre of gravity's loading envelope
// (/limits/mass-and-balance/cg, along the flight model's x axis, in feet).
struct TypeLimits {
    std::optional<double> vne_kt;
    std::optional<std::array<double, 2>> cg_x_ft;
};

struct SetXmlInfo {
    std::string flight_model;  // lower case
    std::string aero;
    std::string model_path;    // inside the aircraft's folder; empty when absent or refused
    std::string description;
    std::string author;
    std::string license;
    std::optional<std::array<float, 3>> eye_point;  // m, as the file gives it
    std::uint64_t active_engine = 0;  // which of the alternative engines the aircraft flies with
    TypeLimits limits;
};

enum class FlightModelKind : std::uint8_t { Yasim = 0, Jsbsim = 1, Other = 2 };

// UTF-8 when valid, else Latin-1; byte-order marks and the XML declaration removed.
std::string decode_xml_text(std::span<const std::uint8_t> bytes);
inline std::string decode_xml_text(std::string_view bytes) {
    return decode_xml_text(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The property files one aircraft may walk, its -set.xml and every include together. Real
// aircraft walk a few dozen; depth alone let a file that includes itself k times cost some k^6
// reads at every start.
inline constexpr std::size_t max_property_walks = 256;

// Fails with "its {}-set.xml can't be read", "its {}-set.xml is damaged: {}" (the XML reader's
// words and the line and column where it stopped) or "its {}-set.xml includes more than {}
// property files".
std::expected<SetXmlInfo, std::string> read_set_xml(const AircraftFileReader& reader, std::string_view id,
                                                    std::string_view folder_name);

// A path inside the aircraft's folder for an include or model value written in `current`,
// or nothing when it points outside the folder or into another aircraft.
std::optional<std::string> resolve_aircraft_path(std::string_view current, std::string_view value,
                                                 std::string_view folder_name);

FlightModelKind flight_model_kind(std::string_view text);

// Lower case of the Latin, Greek and Cyrillic letters; other characters unchanged.
std::string lower_text(std::string_view s);

}  // namespace vz::hangar
