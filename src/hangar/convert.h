#pragma once
// An imported flight model turned into one of our aircraft types on a built-in body (the light
// single, the fighter or the airliner), with the facts shown to the user.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aircraft/aircraft.h"
#include "fgmodel/fdm.h"
#include "hangar/set_xml.h"

namespace vz::hangar {

// The licence, author and base body of an imported type (the type's `imported_source`).
struct ImportNote {
    std::string license;
    std::string author;
    std::string base;
};

// What the loader hands to the conversion about the aircraft's own 3D model.
struct FgModelFiles {
    std::filesystem::path folder;
    std::filesystem::path model;
    std::optional<std::array<float, 3>> eye_point;
    std::optional<std::vector<std::uint8_t>> thumbnail;  // a 680 x 392 PNG
};

struct ConvertedAircraft {
    aircraft::Spec spec;
    std::string kind;
    std::string power;
    std::string base;
    std::string model_word;
    double mass_kg = 0;
    double span_m = 0;
    double stall_kt = 0;
    double top_kt = 0;
    bool own_model = false;
};

enum class LicenseClass : std::uint8_t { Stated = 0, Found = 1, Assumed = 2 };

struct LicenseInfo {
    std::string name;
    std::string url;
    LicenseClass license_class = LicenseClass::Assumed;
};

// Where the two GNU licence pages live.
inline constexpr std::string_view license_host = "https://www.gnu.org";
// The repository's own licence, assumed where an aircraft states none.
inline constexpr std::string_view repository_license = "GNU GPL v2 or later";
std::string gpl2_url();

// `active_engine` picks among engines the file offers as alternatives of one another (see
// `placed_engines`); the aircraft's property list names it, and the limits it states.
std::expected<ConvertedAircraft, std::string> convert_aircraft(const fgmodel::FdmModel& model,
                                                               const std::vector<fgmodel::EngineDesc>& engines,
                                                               std::string_view key_name,
                                                               std::string_view display_name,
                                                               const std::optional<FgModelFiles>& own_model,
                                                               std::uint64_t active_engine = 0,
                                                               const TypeLimits& limits = {});

// The engines the aircraft flies with, one per engine of the model. An engine that the file
// places exactly where an earlier one sits is an alternative of it (a type offered with a
// choice of engines, of which the aircraft's systems run one): of each place only the
// `active_engine`-th alternative counts (the last when there are fewer), in the order of the
// places. Engines without a place, and the lists of a model that names no engines of its own
// (YASim), count whole.
std::vector<fgmodel::EngineDesc> placed_engines(const fgmodel::FdmModel& model,
                                                const std::vector<fgmodel::EngineDesc>& engines,
                                                std::uint64_t active_engine);

LicenseInfo classify_license(std::string_view text, const fgmodel::FdmModel* model);
std::string display_name(std::string_view model_name, std::string_view key_name);
std::string import_alias(std::string_view key_name);
std::string group_digits(double value);
std::vector<aircraft::GearLeg> scale_gear_legs(const std::vector<aircraft::GearLeg>& legs, double h);
std::vector<double> scale_speeds(const std::vector<double>& speeds, double factor);

// The note an imported type carries, or none for a built-in type.
const ImportNote* import_note(const aircraft::Spec& spec);

}  // namespace vz::hangar
