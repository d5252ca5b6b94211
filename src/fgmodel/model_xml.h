#pragma once
// FlightGear model files: the PropertyList that places an AC3D file, pulls in further model
// files and animates named objects; read with everything it refers to into one load.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "fgmodel/ac3d.h"

namespace vz::fgmodel {

inline constexpr std::uint64_t max_model_depth = 8;

// Reads a model file (or an AC3D file directly) into the load; the ids of the nodes it and
// its nested models made, its own geometry first.
std::vector<std::uint64_t> read_model_xml(FgModelLoad& load, const std::filesystem::path& path, const Mat4& placement,
                                          std::uint64_t depth);

// A path written in a model file as a file on disk, or nothing: "Aircraft/<own folder>/..."
// from the aircraft's folder, anything else from `base`. Paths that leave the aircraft's folder
// are refused with `why` set.
std::optional<std::filesystem::path> resolve_path(const hangar::FgModelRef& aircraft, const std::filesystem::path& base,
                                                  std::string_view text, std::string* why = nullptr);

// Whether `path` lies inside `folder` once both are resolved (links followed where they exist).
bool inside_folder(const std::filesystem::path& folder, const std::filesystem::path& path);

// --- Element helpers ---

// Trimmed text of the first child element of that local name when its first content is text.
std::optional<std::string> child_text(pugi::xml_node e, std::string_view name);
std::optional<float> child_number(pugi::xml_node e, std::string_view name);
// T x Rz(heading) x Ry(pitch) x Rx(roll) of an offsets element; the identity without one.
Mat4 read_offsets(pugi::xml_node offsets);
// A condition with every property at 0. `note` starts at 2 and becomes 1 when an engine-speed
// property is compared with greater-than (or -equals) anywhere, 0 when compared otherwise.
// None when "and", "or" and "not" nest deeper than `condition_depth`: the evaluation recurses
// once per level, and a downloaded model must not overflow the stack.
inline constexpr int condition_depth = 64;
std::optional<bool> eval_condition(pugi::xml_node e, std::uint8_t& note);
std::vector<std::pair<float, float>> interpolation_rows(pugi::xml_node interpolation);
std::vector<std::uint64_t> ids_for_names(const std::vector<std::string>& names, const NameMap& map);

// --- Animations ---

// Driver codes (the part-drive channel each one becomes).
enum FgDriver : std::uint8_t {
    AileronSurface = 0, ElevatorSurface = 1, RudderSurface = 2, ElevatorControl = 3, AileronControl = 4,
    RudderControl = 5, Flaps = 6, Slats = 8, Spoilers = 9, GearPosition = 10, GearCompression = 12, WheelRoll = 13,
    Steering = 14, EngineSpeed = 15, Throttle = 16, Reverser = 18, NoDriver = 255,
};

struct DriverMatch {
    std::uint8_t driver = NoDriver;
    float side = 0;
    float scale = 1;
    std::uint8_t gear_index = 0;
};
DriverMatch match_driver(std::string_view property, const hangar::FgModelRef& aircraft);
// The number in brackets of the second "/" component ("gear/gear[2]/wow" gives 2), else 0.
std::uint8_t gear_index(std::string_view property);

struct AnimationRead {
    std::vector<std::uint64_t> targets;
    std::optional<FgAnimation> record;
    std::optional<std::string> refused;  // why the animation was left out, for the model's warnings
};
AnimationRead read_animation(pugi::xml_node e, const NameMap& names, const Mat4& placement,
                             const hangar::FgModelRef& aircraft);

}  // namespace vz::fgmodel
