#pragma once
// What the flight model asks of the world: ground height and kind, building footprints and
// trees. The running program has no terrain yet and flies over the sea-level sphere.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "plane/state.h"

namespace vz::plane {

struct GroundSample {
    double height = 0;  // m above the sphere
    bool water = false;
};

struct BuildingFootprint {
    double base = 0, roof = 0;
    std::array<std::uint64_t, 3> key{};
    std::uint32_t index = 0;
    bool flag = true;  // clear: the building reaches 3 m below its base
};

class World {
public:
    virtual ~World() = default;
    virtual std::optional<GroundSample> terrain_height(double lat, double lon) const = 0;
    // The photorealistic surface (with or without a hint height); none outside its zone.
    virtual bool has_photoreal() const { return false; }
    virtual std::optional<double> photoreal_height(double lat, double lon, bool use_hint, double hint) const {
        return std::nullopt;
    }
    // False for a world that never has a building: the contact test then asks no footprint for
    // the points well above the ground.
    virtual bool has_buildings() const { return true; }
    virtual std::optional<BuildingFootprint> building_at(double lat, double lon) const { return std::nullopt; }
    virtual std::optional<BuildingFootprint> building_below(double lat, double lon) const { return std::nullopt; }
    virtual void trees_within(V3 position, double radius, std::vector<TreeHit>& out) const {}
};

// The whole Earth at one height, all land or all water.
class FlatWorld : public World {
public:
    explicit FlatWorld(double height = 0, bool water = false) : height_(height), water_(water) {}
    std::optional<GroundSample> terrain_height(double, double) const override { return GroundSample{height_, water_}; }
    bool has_buildings() const override { return false; }

private:
    double height_;
    bool water_;
};

// The ground rule: terrain, refined by the photorealistic surface where it is loaded.
std::optional<GroundSample> ground_at(const World& world, double lat, double lon);

enum class SurfaceKind : std::uint8_t { None, Ground, Building };

struct SurfaceHit {
    SurfaceKind kind = SurfaceKind::None;
    double depth = 0;  // positive below the surface
    bool water = false;
    std::array<std::uint64_t, 3> building{};
    std::uint32_t building_index = 0;
};

SurfaceHit surface_probe(V3 point, const World& world);
SurfaceHit surface_probe(const geo::LatLonH& where, const World& world);

}  // namespace vz::plane
