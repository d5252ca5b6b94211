#pragma once
// The standard atmosphere every module flies in: density and pressure ratios and speed of sound at a height
// above the sphere, with the troposphere's lapse up to 11 km and the isothermal layer above.
// Heights below -500 m are taken as -500 m.
#include <algorithm>
#include <cmath>

namespace vz::atmosphere {

inline constexpr double sea_level_density = 1.225;  // kg/m3
inline constexpr double tropopause = 11000.0;       // m

// Density over the sea-level density.
inline double density_ratio(double h) {
    h = std::max(h, -500.0);
    return std::pow(1 - 2.25577e-5 * std::min(h, tropopause), 4.2559) * std::exp(-std::max(h - tropopause, 0.0) / 6341.6);
}
inline double density(double h) { return sea_level_density * density_ratio(h); }
// Static pressure over the sea-level pressure.
inline double pressure_ratio(double h) {
    h = std::max(h, -500.0);
    return std::pow(1 - 2.25577e-5 * std::min(h, tropopause), 5.2559) * std::exp(-std::max(h - tropopause, 0.0) / 6341.6);
}

// Temperature (K) and speed of sound (m/s); constant above the tropopause.
inline double temperature(double h) { return 288.15 - 0.0065 * std::clamp(h, -500.0, tropopause); }
inline double sound_speed(double h) { return std::sqrt(401.87 * temperature(h)); }

}  // namespace vz::atmosphere
