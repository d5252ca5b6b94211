#pragma once
// The GLB reader of the photoreal tiles: the subset of glTF 2.0 the service sends (one JSON
// and one BIN chunk, a node graph, triangle primitives with positions, TEXCOORD_0 and indices,
// base-colour images in the BIN chunk), turned into one PhotoMesh on the sphere.
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tiles3d/mesh.h"
#include "tiles3d/pave.h"

namespace vz::sources { struct Sources; }

namespace vz::tiles3d {

std::expected<PhotoMesh, std::string> decode_glb_tile(std::string_view bytes,
                                                      const std::shared_ptr<sources::Sources>& sources);
// The same with the map features given directly (paving reads them; none: no paving).
std::expected<PhotoMesh, std::string> decode_glb_tile_features(std::string_view bytes, const pave::FeatureSource& features);
// An accessor's elements as count x components floats.
std::expected<std::vector<float>, std::string> read_accessor(const nlohmann::json& root, std::string_view bin,
                                                             std::uint64_t accessor, std::size_t components);
// object[key] as numbers when it is an array as long as the default, else the default.
std::vector<double> json_numbers(const nlohmann::json& object, const char* key, std::vector<double> defaults);

// Several images of a tile packed into one atlas.
struct AtlasImage {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};
struct PrimitiveRange {
    std::size_t image = 0;  // place in the tile's image order
    std::size_t first = 0, end = 0;
};
struct PackedAtlas {
    AtlasImage atlas;
    std::vector<std::array<float, 2>> uvs;
    std::vector<std::array<std::int32_t, 2>> places;  // each image's cell corner
};
PackedAtlas pack_atlas(std::span<const AtlasImage> images, std::span<const PrimitiveRange> ranges,
                       std::span<const std::array<float, 2>> uvs);
std::vector<MipLevel> build_mip_chain(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba);

}  // namespace vz::tiles3d
