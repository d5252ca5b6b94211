#pragma once
// The records of one FlightGear 3D model load (every AC3D file read, one node per AC3D object,
// the animation records) and the AC3D geometry reader that fills them.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "airframe/poses.h"

namespace vz::hangar {
struct FgModelRef;
}

namespace vz::fgmodel {

using Mat4 = airframe::Mat4;  // column-major, m[col * 4 + row]

// What downloaded geometry may make us hold. Over a limit the file is cut or refused.
namespace ac_limits {
inline constexpr std::size_t file_bytes = 64u << 20;        // one AC3D file
inline constexpr std::size_t vertices = 4u << 20;           // all objects of one file
inline constexpr std::size_t refs = 16u << 20;              // all surface refs of one file
inline constexpr std::size_t objects = 100'000;             // objects of one file
inline constexpr std::size_t missing_lines = 4096;          // counted lines past the file's end
inline constexpr std::size_t model_files = 2048;            // model and AC3D files of one load
inline constexpr std::size_t textures = 256;                // texture layers of one model
}  // namespace ac_limits

struct AcMaterial {
    std::array<float, 3> rgb{1, 1, 1};
    std::array<float, 3> emis{};
    float shi = 32;
    float trans = 0;
};
static_assert(sizeof(AcMaterial) == 32);

struct AcRef {
    std::uint64_t index = 0;
    float u = 0, v = 0;
};

struct AcSurface {
    std::uint64_t mat = 0;
    std::uint32_t flags = 0;  // low 4 bits the kind (0 polygon, 1 closed line, 2 line), bit 4 smooth
    std::vector<AcRef> refs;
};

struct AcObject {
    std::optional<std::uint64_t> parent;
    std::string name;
    std::vector<std::array<float, 3>> vertices;  // through the object's and its ancestors' placements, y up
    std::vector<AcSurface> surfaces;
    std::optional<std::string> texture;
    std::uint64_t depth = 0;
    std::array<float, 2> texrep{1, 1};
    std::array<float, 2> texoff{0, 0};
    float crease = 61;
};

struct AcFile {
    std::vector<AcMaterial> materials;
    std::vector<AcObject> objects;
    std::filesystem::path directory;  // textures are looked up from here
    Mat4 transform{};                 // the caller's placement times the y-up to z-up turn
};

// One animation, with the property replaced by the quantity of ours that drives it.
struct FgAnimation {
    std::int32_t mapping = -1;  // -1 fixed, 0 linear, 1 ramp, 2 bump
    std::array<float, 2> rise{};
    std::array<float, 2> fall{};
    std::uint8_t driver = 255;  // the part-drive channel; 255 none
    std::uint8_t gear_index = 0;
    float side = 0;
    float factor = 1;
    float offset = 0;
    std::array<float, 3> centre{};
    std::array<float, 3> axis{1, 0, 0};
    float rest = 0;  // degrees for rotations, metres for translations
    std::uint8_t has_gear = 0;
    std::uint8_t gear = 0;
    std::uint8_t surface = 255;
    std::uint8_t right_side = 1;
    std::uint8_t visible = 1;
    std::uint8_t engine_speed = 0;
    std::uint8_t kind = 0;  // 0 rotate (and spin), 1 translate, 2 select
    std::uint8_t speed_test = 255;
};

struct FgAnimRef {
    std::uint64_t model_depth = 0;
    float object_depth = 0;
    std::uint64_t number = 0;
    std::uint64_t animation = 0;
};

struct FgNode {
    std::vector<FgAnimRef> animations;
    std::uint64_t file = 0;
    std::uint64_t object = 0;
};

// Everything one model load read. Readers only append.
struct FgModelLoad {
    std::vector<AcFile> files;
    std::vector<FgNode> nodes;
    std::vector<FgAnimation> animations;
    std::vector<std::string> warnings;
    const hangar::FgModelRef* aircraft = nullptr;
    std::uint64_t animation_count = 0;
    std::vector<std::filesystem::path> reading;  // model files being read, outermost first
    std::size_t files_read = 0;                   // model and AC3D files opened, against a fan-out without end
};
using FgScene = FgModelLoad;

using NameMap = std::map<std::string, std::vector<std::uint64_t>, std::less<>>;

struct AcRead {
    std::vector<std::uint64_t> ids;
    NameMap names;
};

// Reads one AC3D file into the load: one file, one node per object. On failure the load
// gains only a warning.
std::optional<AcRead> read_ac3d(FgModelLoad& load, const std::filesystem::path& path, const Mat4& placement);

// The text between the first and the last double quote (to the end with one quote; the whole
// line with none).
std::string unquote(std::string_view line);

}  // namespace vz::fgmodel
