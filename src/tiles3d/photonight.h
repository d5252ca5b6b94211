#pragma once
// The night photo: each vertex of a photoreal tile is marked with the map building it belongs
// to and how that building is turned, so the photo shader can draw lit windows on the walls at
// night, square to the building and a storey high (a different pattern on tall buildings); the
// roofs of the map's buildings of 45 m and more get obstruction lights where the mesh stands high.
#include <cstdint>
#include <span>
#include <vector>

#include "tiles3d/mesh.h"
#include "tiles3d/pave.h"

namespace vz::photonight {

struct NightPhoto {
    // Per vertex: 0 no building; else 1 + q + 64 x tall: q (0..62) the building's turn in steps
    // of a quarter turn / 63, tall when it is 20 m or more.
    std::vector<std::uint8_t> codes;
    std::vector<tiles3d::RoofLight> roof_lights;
};
NightPhoto building_codes(const pave::MeshView& mesh, const pave::FeatureSource& features);

// The turn step (0..62) of a ring of local (east, north) points: the edges' directions
// folded into a quarter turn, weighted by their length.
std::uint8_t orientation_step(std::span<const std::array<float, 2>> ring);

}  // namespace vz::photonight
