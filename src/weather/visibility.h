#pragma once
// Haze and visibility, one relation used both ways: visibility in metres is
// 3.912 / (8.396e-6 x haze + 1.3558e-5). Haze 1 is a clear day (about 178 km).

namespace vz::weather {

inline double visibility_km(double haze) { return 3.912 / (8.396e-6 * haze + 1.3558e-5) / 1000.0; }

// The haze of a visibility in km, not yet held to any range (callers clamp to theirs).
inline double haze_for_visibility(double visibility_km) {
    return (3.912 / (visibility_km * 1000.0) - 1.3558e-5) / 8.396e-6;
}

}  // namespace vz::weather
