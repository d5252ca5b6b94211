#pragma once
// An imported aircraft's own FlightGear model as one of our aircraft models: its textures
// loaded and packed into one square set, its axes turned into the body's, fixed animations
// baked in and moving ones made hinged parts driven by our control channels.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "airframe/model.h"
#include "fgmodel/ac3d.h"

namespace vz::hangar {
struct FgModelRef;
}

namespace vz::fgmodel {

// Reads the reference's model file and everything it names, then builds it. The error says
// why there is nothing to draw; the caller then draws the type's own body.
std::expected<airframe::AircraftModel, std::string> build_fg_model(const hangar::FgModelRef& ref);

// The build from an already read load (also what the benchmark and tests time apart).
struct FgBuildStats {
    std::size_t triangles = 0;
    std::size_t textures = 0;
    std::uint32_t texture_size = 4;
};
airframe::AircraftModel build_from_load(FgModelLoad& load, const hangar::FgModelRef& ref, FgBuildStats* stats = nullptr);

struct RgbaPicture {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // rows top first
};
// An SGI image file (".rgb"), verbatim or run-length coded; nothing when it cannot be read.
std::optional<RgbaPicture> decode_sgi(std::span<const std::uint8_t> bytes);
// PNG, JPEG or an uncompressed BMP, told apart by their first bytes.
std::optional<RgbaPicture> decode_picture(std::span<const std::uint8_t> bytes);
// A triangle-filtered resize to side x side, whatever the proportions.
std::vector<std::uint8_t> resize_square(const RgbaPicture& p, std::uint32_t side);
// Texture side for n textures: 2048 below 4, 1024 below 13, else 512; 4 with none.
std::uint32_t texture_side(std::size_t n);

}  // namespace vz::fgmodel
