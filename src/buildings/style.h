#pragma once
// The look of one building before any geometry is made: shape type, roof kind and dimensions,
// parapet, materials and colours, from its size and height, its district, its landuse zone,
// the imagery under its roof, the world region and draws seeded by the building.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "buildings/frame.h"
#include "buildings/outline.h"

namespace vz::buildings {

enum class RoofKind : std::uint32_t { Flat = 0, Gable, Hip, Shed, CappedHip, Sawtooth };
enum class ShapeType : std::uint8_t { Hut = 0, House, Terrace, MidRise, Tower, Hall, Block, Raised };

using Rgb = std::array<std::uint8_t, 3>;

struct DistrictCell {
    float coverage = 0;     // built share of the cell
    float greenery = 0;
    float wealth = 0.5f;
    float mean_height = 0;  // area-weighted, m
};
inline constexpr int district_side = 8;
inline constexpr int zone_side = 64;
using DistrictGrid = std::array<DistrictCell, district_side * district_side>;
using ZoneGrid = std::array<std::uint8_t, zone_side * zone_side>;  // 0 none, 1 homes, 2 shops, 3 industry, 4 sports

struct BuildingStyle {
    RoofKind roof = RoofKind::Flat;
    float a = 0;  // Gable ridge height; Hip, Shed, CappedHip slope; Sawtooth tooth count
    float b = 0;  // Gable ridge offset; CappedHip cap height; Sawtooth tooth height
    float wealth = 0;
    float parapet = 0;
    ShapeType shape = ShapeType::House;
    std::uint8_t roof_material = 0;
    Rgb roof_rgb{};
    std::uint8_t flat_class = 0;  // 0 light, 1 dark, 2 mid, 3 warm
    Rgb facade_rgb{};
    std::uint8_t facade_material = 0;  // 0 houses .. 3 glass .. 6 brick
    Rgb imagery_rgb{};
    std::uint32_t raw_seed = 0;
};

struct StyleInput {
    std::optional<Rgb> colour;
    float height = 0;         // top above the ground, m
    float raised_height = 0;  // render_min_height
    std::span<const Pt> outer;  // tile units
    Pt centroid;
    std::uint32_t index = 0;
};

BuildingStyle choose_style(const TileFrame& f, const StyleInput& in, const DistrictGrid& cells, const ZoneGrid& zones);
// The flat-roof colour and its class for a shape type, an imagery brightness and a draw.
std::pair<Rgb, std::uint8_t> roof_colour(ShapeType t, float brightness, float u);
// The roof's colour in the tile's atlas (a trimmed mean of pixels inside the outline, without
// canopy and shadow), grey of the same brightness where too little of it shows.
Rgb sample_roof_colour(const TileFrame& f, std::span<const Pt> ring, Pt centroid);
// The district fields at a point in tile units, bilinear between cell centres.
DistrictCell sample_district_grid(const DistrictGrid& cells, float extent, Pt p);

}  // namespace vz::buildings
