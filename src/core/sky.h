#pragma once
// Where the sun and the moon stand, on the Earth-centred axes, from the UTC hour, the day of the
// year and the moon's age: a circular orbit on an ecliptic tilted by 23.44 degrees, which is
// plenty for lighting and for a moon in the right part of the sky with the right phase.
#include <cmath>

#include "core/geo.h"
#include "core/vec3.h"

namespace vz::sky {

inline constexpr double synodic_month = 29.530588;  // days from new moon to new moon
inline constexpr double sin_obliquity = 0.39778850739794974;
inline constexpr double cos_obliquity = 0.9174771405229186;

struct SunMoon {
    V3 sun;                 // unit direction to the sun
    V3 moon;                // unit direction to the moon
    double moon_phase = 1;  // cos of the phase angle: 1 at new moon, -1 at full moon
    double moon_lit = 0;    // share of the moon's disc that is lit, 0..1
};

// A body's direction from its declination and the longitude of the point it stands over.
inline V3 direction(double declination, double sub_longitude) {
    return {std::cos(declination) * std::cos(sub_longitude), std::cos(declination) * std::sin(sub_longitude),
            std::sin(declination)};
}

// The year's angle from the December solstice, and the sun's hour angle at Greenwich, which is
// the longitude it stands over (west of Greenwich after noon).
inline double year_angle(double day_of_year) { return (day_of_year + 10) * 2 * geo::pi / 365.25; }
inline double sun_hour_angle(double utc_hours) { return (utc_hours - 12) * -15.0 * geo::deg; }

inline V3 sun_direction(double utc_hours, double day_of_year) {
    return direction(-0.40910517666747087 * std::cos(year_angle(day_of_year)), sun_hour_angle(utc_hours));
}

inline SunMoon sun_and_moon(double utc_hours, double day_of_year, double moon_age_days) {
    const double t = year_angle(day_of_year);
    const double sun_hour = sun_hour_angle(utc_hours);
    const double sun_lon = t - geo::pi / 2;  // ecliptic longitude
    const double sun_ra = std::atan2(std::sin(sun_lon) * cos_obliquity, std::cos(sun_lon));

    const double phase = moon_age_days * 2 * geo::pi / synodic_month;
    const double moon_lon = sun_lon + phase;
    const double moon_decl = std::asin(std::sin(moon_lon) * sin_obliquity);
    const double moon_ra = std::atan2(std::sin(moon_lon) * cos_obliquity, std::cos(moon_lon));
    // A body further east along the sky stands over a point further east.
    const double moon_hour = sun_hour + (moon_ra - sun_ra);

    SunMoon r;
    r.sun = sun_direction(utc_hours, day_of_year);
    r.moon = direction(moon_decl, moon_hour);
    r.moon_phase = std::cos(phase);
    r.moon_lit = 0.5 * (1 - r.moon_phase);
    return r;
}

}  // namespace vz::sky
