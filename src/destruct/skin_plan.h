#pragma once
// The shattering's share of the photographed skins: the triangles of the cut picked and cut
// small, handed to the outer pieces they lie on, the pieces fitted to the photographed surface
// and coloured by it, and the kept triangles moved into their pieces' frames.
#include <cstdint>
#include <span>
#include <vector>

#include "destruct/destruct.h"

namespace vz::destruct {

// A planned piece as the skin sees it; `centre`, `tint` and `base` are changed by the fitting.
struct SkinTarget {
    V3 centre;
    Quat rot;
    F3 half{};
    bool outer = false;
    F3 tint{}, base{};
};

struct SkinPlan {
    struct Tri {
        PhotoTriangle t;
        std::uint32_t mesh = 0;
        std::uint32_t piece = UINT32_MAX;  // the target that took it
    };
    std::vector<Tri> kept;
    std::vector<std::uint32_t> given;  // triangles per target
};

// The triangles of the cut kept, cut down to the edge limit of piece size `s`, and given to
// the outer targets, which move onto the photographed surface and take its colour. With
// `crash_impact` (the aircraft itself flew in) those near it are cut down to 0.3 m, fine enough
// for the small cells around the aircraft-shaped hole.
SkinPlan plan_skin(std::span<SkinTarget> targets, const PhotoCutSet& photo, double s, const V3* crash_impact = nullptr);

// The skin block once the pieces have their parts (`part_of`: the part of each target, -1 none):
// one chunk per photoreal tile of the cut holding the triangles of the targets with a part of
// their own, in those targets' frames, sorted by part, each part given its ranges.
Skin make_skin(const SkinPlan& plan, const PhotoCutSet& photo, std::span<const SkinTarget> targets,
               std::span<const std::int32_t> part_of, std::vector<SkinPart> parts);

// A piece split in two along its own `axis` (on one of the update's hard landings): the new
// piece (at `piece` among the update's new pieces) keeps the far side of `cut`, the old one
// moved back by `b`, the new one forward by `a`.
struct SkinSplit {
    std::size_t piece = 0;
    int axis = 0;
    std::uint32_t collapse = 0;
    std::int32_t part = 0;
    float cut = 0, b = 0, a = 0;
};
// The triangles of the old piece's part beyond the cut go to a new part, which the new piece
// takes; both parts' offsets follow their pieces. Beyond the part limit the new piece has no
// skin and the triangles stay with the old one.
void split_skin(Skin& skin, const SkinSplit& r, WreckPiece& fresh);

}  // namespace vz::destruct
