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

// What the wall details of one building are laid out from: the outer plan ring, the ground
// reference, the wall bottom, the eaves (wall top) and the highest a detail may reach (below the
// eaves of a tower that narrows in tiers), the facade material and the style bytes.
struct FacadeDetailInput {
    const Ring* outer = nullptr;
    float g_ref = 0, bottom = 0, eaves = 0, reach = 0;
    std::uint8_t material = 0, seed_byte = 0;
    float wealth = 0;
    std::uint32_t raw_seed = 0, seed = 0;  // the style seed before and after its final mix
};
// Wall air-conditioning units and, on shop fronts, signs with awnings, into the finest list.
// Returns the number of units added.
int add_facade_details(const TileFrame& f, BuildingMesh& mesh, const FacadeDetailInput& in);

std::optional<BuildingFootprint> build_buildings(const TileFrame& f, BuildingMesh& mesh,
                                                 std::span<const sources::BuildingShape> buildings,
                                                 std::span<const BuildingAnalysis> analyses, std::size_t index,
                                                 const DistrictGrid& cells, const ZoneGrid& zones);

}  // namespace vz::buildings
