#pragma once
// Roofs over a building's oriented box: the height function of each roof kind, its crease
// lines, walls whose tops follow the roof (so gable ends close), the eaves overhang, and the
// roof surface cut along the creases so that no triangle spans two roof planes.
#include <span>
#include <vector>

#include "buildings/mesh.h"
#include "buildings/style.h"

namespace vz::buildings {

struct RoofCrease {
    float nu = 0, nv = 0, d = 0;  // nu u + nv v = d in the box frame
};

struct BuildingPlan {
    std::vector<Ring> rings;  // plan metres, outer first
    OrientedBox box;
    float ground = 0;  // ground reference, m
};

float roof_height_at(RoofKind kind, float a, float b, float L, float W, float u, float v);
// The overall height of the roof above its eaves.
float roof_rise(const BuildingStyle& s, float L, float W);
std::vector<RoofCrease> roof_creases(const BuildingStyle& s, float L, float W);

// The walls of one ring, from `bottom` to the roof surface over the eaves E, plus the parapet.
void add_roof_walls(BuildingMesh& m, const TileFrame& f, MeshList list, const BuildingPlan& plan, std::span<const Pt> ring,
                    float bottom, float eaves, const BuildingStyle& s, std::span<const RoofCrease> creases,
                    std::uint32_t col, std::uint32_t sty, float parapet);
// The overhang of a pitched roof beyond the outer ring, with its fascia strip.
void add_eaves(BuildingMesh& m, const TileFrame& f, const BuildingPlan& plan, float eaves, const BuildingStyle& s,
               std::span<const RoofCrease> creases, std::uint32_t roof_col, std::uint32_t roof_sty, std::uint32_t fascia_col,
               float overhang);
// The roof over all rings (courtyards are holes) at eaves level E; nothing when the outline
// cannot be triangulated.
void add_roof_surface(BuildingMesh& m, const TileFrame& f, MeshList list, const OrientedBox& box, std::span<const Ring> rings,
                      float eaves, const BuildingStyle& s, std::span<const RoofCrease> creases, std::uint32_t col,
                      std::uint32_t sty);

}  // namespace vz::buildings
