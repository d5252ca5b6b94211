#pragma once
// The frame step's share of the destruction: the building impact handler that takes a struck
// building out of its tile and breaks it, the crash's damage to the buildings, ground and trees
// around its site, the destruction's update every frame, and its draws.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "crash/crash.h"
#include "destruct/destruct.h"
#include "object_instance.h"
#include "render/photo.h"
#include "render/trees.h"
#include "render/view.h"
#include "scenery/tile_id.h"

namespace vz::aircraft { struct Spec; }
namespace vz::plane { struct AircraftState; }
namespace vz::world { struct World; }
namespace vz::main {

struct AppState;

// The program's destruction of the scenery; made before the first frame.
destruct::Destruction& destruction(AppState& s);

// The destruction's share of the GPU copies, one per program state: the building triangles
// still to leave their tiles' meshes.
struct DestructionGpu {
    struct Hidden {
        TileId key;
        std::array<std::array<std::uint32_t, 2>, 4> ranges{};
    };
    std::vector<Hidden> hidden;
};
DestructionGpu& destruction_gpu(AppState& s);

// The struck building and the standing buildings it stands against, as the shattering reads
// them; each is marked down and its triangles are taken out of its tile. Empty when the hit
// building is not standing or not loaded. Their mesh ranges are added to `hidden` when given.
std::vector<destruct::BuildingFootprint> take_down_buildings(world::World& w, TileId key, std::uint64_t index,
                                                           std::vector<DestructionGpu::Hidden>* hidden = nullptr);

// Where the photorealistic tiles are shown, the fallen buildings (grown a little where no
// neighbour stands) are cut out of the photographed mesh: a cut per outline in the tile set,
// the floor from the photographed ground around them, and each building's top raised to the
// photographed roof. None when the zone is off, not seated, empty, or the buildings stand near
// its edge.
struct PhotoCutCount {
    std::size_t cuts = 0, pieces = 0, triangles = 0;
    // The photographed triangles standing in the cut, tile by tile, for the pieces' skins.
    destruct::PhotoCutSet photo;
};
std::optional<PhotoCutCount> cut_photoreal(world::World& w, std::vector<destruct::BuildingFootprint>& debris);

// A building struck with `energy`: unless the aircraft itself flew in (`silhouette`, its outline
// then cut out of the walls), a hit too weak for the building leaves it standing. Returns
// whether it came down.
bool building_impact(AppState& s, TileId key, std::uint64_t index, V3 point, V3 velocity, double energy,
                     const destruct::CrashSilhouette* silhouette, std::vector<destruct::DebrisParticle>& out);

// The flying aircraft's outline as it strikes: its type's profile, its attitude's lateral and
// vertical axes and what is left of its wings, tailplane halves and fin.
destruct::CrashSilhouette crash_silhouette(const plane::AircraftState& a, const aircraft::Spec& spec);

// At the crash start: the building the aircraft flew into, or the crater's rocks and clods, the
// buildings near the site, and the trees the blast knocks over.
void crash_impact_effects(AppState& s, const crash::Crash& c, const plane::CrashReport& r);
// After each crash update: the buildings its wreck pieces struck.
void replay_crash_hits(AppState& s, crash::Crash& c);
// Once a frame: the destruction's update, its building hits and its sounds.
void destruction_frame(AppState& s);
// The trees the aircraft ran through fall along its path.
void fell_broken_trees(AppState& s);
// The photographed skins of the pieces: their rows as the frame's slots, their triangles sent to
// the GPU where new or changed, one draw per tile's share (only while flying).
void destruction_skins(AppState& s, const render::CameraView& cam, std::vector<render::SkinSlot>& slots,
                       std::vector<render::SkinDraw>& draws);
// The pieces as object instances and the felled trees as the frame's loose trees.
void destruction_draws(AppState& s, const render::CameraView& cam, std::vector<ObjectInstance>& instances,
                       std::vector<render::LooseTree>& loose);
// The felled trees within drawing range, falling or lying, as loose trees relative to the eye.
void loose_trees(const destruct::Destruction& d, V3 eye, std::vector<render::LooseTree>& out);

}  // namespace vz::main
