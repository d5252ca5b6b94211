#pragma once
// One building of a vector tile turned into walls, roofs and details appended to the tile's
// mesh, and the footprint that the world answers building queries from.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "buildings/mesh.h"
#include "buildings/reconcile.h"
#include "buildings/style.h"

namespace vz::buildings {

struct BuildingFootprint {
    std::vector<std::array<float, 2>> outline;  // tile fractions, x east, y south, not closed
    std::vector<std::array<float, 2>> tiers;    // (inset m, start height m) per setback
    std::array<float, 4> bbox{};                // of the outline
    std::array<std::array<std::uint32_t, 2>, 4> ranges{};  // (first, count) per mesh list
    float base = 0, top = 0;                    // m above the sphere
    std::array<float, 3> centre{};              // tile-local, at the ground minimum
    float area = 0;                             // m²
    std::uint8_t seed_byte = 0, material = 0, wealth_byte = 0, height_byte = 0;
    float ground = 0;
    bool standing = true;
    bool exempt = false;  // no blast target (destroyed, or a bridge deck)
    Rgb facade_rgb{}, roof_rgb{};
};

std::optional<BuildingFootprint> build_buildings(const TileFrame& f, BuildingMesh& mesh,
                                                 std::span<const sources::BuildingShape> buildings,
                                                 std::span<const BuildingAnalysis> analyses, std::size_t index,
                                                 const DistrictGrid& cells, const ZoneGrid& zones);

}  // namespace vz::buildings
