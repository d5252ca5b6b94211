#pragma once
// Wings, tails and control surfaces from NACA four-digit sections laid along a station
// function that says where each span position's section lies and how it is turned.
#include <functional>
#include <span>

#include "airframe/mesh.h"

namespace vz::airframe {

// The chord line of a wing at one span position (body frame, metres). The aircraft type's
// wing-station function answers with the same eleven numbers.
struct WingStation {
    Vec3 leading_edge;
    float chord = 0;
    Vec3 chord_dir;  // unit, leading toward trailing edge
    Vec3 up;         // unit, toward the upper surface
    float thickness_scale = 1;
};

// A station from any record with the same eleven numbers in the same order (the aircraft
// type's own station record holds arrays where this one holds vectors).
template <class W>
WingStation to_wing_station(const W& w) {
    return {{w.leading_edge[0], w.leading_edge[1], w.leading_edge[2]},
            w.chord,
            {w.chord_dir[0], w.chord_dir[1], w.chord_dir[2]},
            {w.up[0], w.up[1], w.up[2]},
            w.thickness_scale};
}

using StationFn = std::function<WingStation(float)>;
// Maps a span position to a chord fraction (0 leading edge, 1 trailing edge).
using ChordFn = std::function<float(float)>;

struct Wing {
    StationFn station;
    float thickness;  // NACA t, fraction of the chord
    float camber;     // NACA m, fraction of the chord; its position is fixed at 0.4
};

struct RibStation {
    float span = 0;
    float from = 0;
    float to = 0;
};

// Section formulas at chord position u (clamped to 0..1 inside).
float naca_half_thickness(float thickness, float u);
float naca_camber(float camber, float u);
// The thickness factor of a control surface's nose starting at chord fraction `from`.
float nose_taper(float u, float from);
// Point on side sigma (+1 upper, -1 lower; 0 the camber line) at chord position u.
Vec3 section_point(const Wing& wing, const WingStation& w, float sigma, float u, bool nose, float taper_from);

// Closes a wing piece at one span station with the section between two chord fractions.
// `nose` thins it to a control surface's rounded nose from `from`. The cap faces along
// chord_dir x up; `flip` turns it the other way (normal and winding), for the end of a piece
// where that direction points into it.
void wing_section_cap(const Wing& wing, PartMesh& mesh, const Finish& f, float span, float from, float to, bool nose,
                      bool flip);
// Whether a cap at `span` would face toward `inside`, a span position within the solid the cap
// closes: such a cap wants the flip.
bool cap_faces_toward(const Wing& wing, float span, float inside);
void wing_strip(const Wing& wing, PartMesh& mesh, const Finish& f, float s0, float s1, std::uint32_t steps,
                const ChordFn& fraction);
void wing_skin(const Wing& wing, PartMesh& mesh, const Finish& f, float s0, float s1, std::uint32_t steps,
               const ChordFn& leading, const ChordFn& trailing, std::uint32_t chord_steps, bool nose);
// The internal spars (webs with rod caps) at two chord fractions and the listed ribs.
void span_strips(const Wing& wing, PartMesh& mesh, float s0, float s1, float chord_a, float chord_b,
                 std::span<const RibStation> ribs);

}  // namespace vz::airframe
