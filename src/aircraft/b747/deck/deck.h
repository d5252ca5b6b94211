#pragma once
// The airliner's flight deck: the lined nose shell with its windows' outlines, posts and seals,
// the forward panel with the glareshield and pedestal, the overhead panel, the seats and
// furnishings, and the twenty controls that move with the flight state. Built once with the
// model in its frame (x right, y up, z aft, metres; station = z + 31.6).
#include <array>
#include <cstddef>
#include <functional>
#include <vector>

#include "aircraft/b747/mod.h"
#include "airframe/primitives.h"

namespace vz::aircraft::b747::deck {

inline constexpr std::size_t part_count = 24;

// The lining's height over lateral offset x at z (the offset held inside 0.999 of its width).
float lining_roof_height(float z, float x);
// The point of the skin (or the lining, 0.1 m inside it) at z seen from the deck axis
// (x = 0, y = 0.3) at angle phi from straight up toward +x.
Vec3 section_point(float z, float phi, bool inner);
// The outward unit normal of the skin or lining at a point of it; zero where degenerate.
Vec3 section_normal(Vec3 p, bool inner);
// Signed distance to the right-hand opening k (0 windshield, 1 and 2 the side windows);
// negative inside. The left side is the mirror image.
float window_sd(int k, Vec3 p);
// `passes` passes of the (1/4, 1/2, 1/4) filter over the inner entries; ends kept.
void smooth_121(std::vector<float>& values, int passes);

// The trim distance of opening k on the lining: the skin's opening seen 0.1 m further out
// from the deck axis, 3 cm larger all round; negative inside.
float lining_window(int k, Vec3 p);
// Appends p moved 22 mm in from the skin and 6 mm along it into the first side window.
void window_inset_point(std::vector<Vec3>& out, Vec3 p);

// The secant search from a point of the skin (or lining) along the surface to where d equals
// the target; ten steps at most.
Vec3 surface_offset_point(Vec3 start, bool inner, const std::function<float(Vec3)>& d, float target);
// The three right-hand openings' edges on the skin, about 1 cm apart: windshield, side 1, 2.
std::vector<std::vector<Vec3>> window_outlines();

// One window post between two outlines, sampled every 12 mm along its midline on the skin.
struct PostFrame {
    Vec3 up, side, in;
};
struct WindowPost {
    std::vector<Vec3> points;
    std::vector<float> widths, blend, depths;
    std::vector<PostFrame> frames;
};
WindowPost post_sampler(const std::vector<Vec3>& a, const std::vector<Vec3>& b, float gap_limit, float width_margin,
                        float min_half_width, float end_extension);
// A point `fraction` of the way up a post, just in front of its trim, with its directions.
struct PostAnchor {
    Vec3 pos, side, up;
};
PostAnchor post_point(const WindowPost& post, float fraction);
// The post's moulded trim, its end caps and the two rubber beads along its base edges.
void window_post(airframe::PartMesh& mesh, const WindowPost& post);

// Where a screw of a window's surround goes: its base 6.1 mm in front of the lining, facing
// into the cabin, and the seed that turns its head.
struct TrimScrew {
    Vec3 pos, dir;
    float seed = 0;
};
// The finished edge of right-hand opening k: a rubber seal behind the skin, the reveal from
// the skin's opening to the lining's, and a moulded surround on the lining as wide as the
// room to the next opening allows, all stopping where a post covers the outline. Returns the
// surround's screw places, one about every 0.32 m.
std::vector<TrimScrew> window_surround(airframe::PartMesh& mesh, int k, const std::vector<Vec3>& outline,
                                       const std::array<const WindowPost*, 3>& posts);
// The fittings of the right-hand windows: the spot lamps over the windshield, the sun visor on
// its rail and the two handle rails of the first side window, the latch with its placard on
// post A and a knob on each post beside that window.
void window_fittings(airframe::PartMesh& mesh, const std::vector<std::vector<Vec3>>& outlines, const WindowPost& post_a,
                     const WindowPost& post_b);
// The 28-point outline of a rounded rectangle about the origin, counter-clockwise from (w, h - r).
std::vector<airframe::Vec2> rounded_rect(float w, float h, float r);

}  // namespace vz::aircraft::b747::deck
