#pragma once
// A finished model as bytes, for a built model kept between runs of the same program: every
// part whole (its name, mesh, parent, motion, pivot, axis and flags); the zone meshes are merged
// from the parts again as finish_model merges them. The bytes are this machine's own.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "airframe/model.h"

namespace vz::airframe {

// Changes with the layout of the bytes.
inline constexpr std::uint32_t model_bytes_version = 1;

// The bytes of `model`, whose textures must be none (an imported model's are not kept).
std::vector<std::uint8_t> pack_model(const AircraftModel& model);
// The size of pack_model's bytes, without making them.
std::size_t packed_bytes(const AircraftModel& model);
// The model the bytes hold; none when they are cut, too long or name what is not there (a
// part's parent not before it, a zone past the last, an index past its part's vertices).
std::optional<AircraftModel> unpack_model(std::span<const std::uint8_t> bytes);

}  // namespace vz::airframe
