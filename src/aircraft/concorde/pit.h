#pragma once
// The supersonic airliner's flight deck: the captain's eye, the fuselage section round the
// deck, and what the windscreen and side windows let the captain see.
#include <array>

namespace vz::aircraft::concorde::pit {

inline constexpr std::array<float, 3> eye{-0.42f, 0.6f, -23.15f};

// The cross-section at a station: two half-ellipses meeting at the breadth line.
struct Section {
    float y_keel, y_breadth, y_crown, half_breadth;
};
// Linear between the stations of the section table, the end rows held beyond them (and for NaN).
Section section_at(float z);

// True when the view from the eye along the direction (any length) meets the deck's
// structure rather than leaving through the windscreen or a side window. Marches the ray
// through the fuselage section; pure and allocation-free.
bool view_blocked(std::array<float, 3> eye, std::array<float, 3> dir);

}  // namespace vz::aircraft::concorde::pit
