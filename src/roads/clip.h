#pragma once
// The part of a map polyline inside its tile square, as one or more pieces.
#include <vector>

#include "mvt/mvt.h"

namespace vz::roads {

// Pieces (each of at least 2 points) of the polyline inside [0, s] x [0, s].
std::vector<std::vector<mvt::Point>> clip_polyline(const std::vector<mvt::Point>& line, float s);

}  // namespace vz::roads
