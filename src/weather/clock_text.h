#pragma once
// Turning a place and a day into what a clock and a calendar show there.
#include <string>

namespace vz::weather {

// The civil time zone of a place in whole hours: Turkey's +3 inside its outline, elsewhere the
// longitude / 15 rounded (halves away from zero).
int zone_offset_hours(double lat_deg, double lon_deg);

// What a clock on the wall shows at a place when the simulation's sun clock reads `utc_hours`:
// the zone time, in [0, 24). Every screen that shows the time of day reads it here, so that
// the status box, the flight and weather pages and the start menu agree.
double zone_clock_hours(double utc_hours, double lat_deg, double lon_deg);

// How many days the place's calendar stands ahead of UTC's at `utc_hours`: -1, 0 or +1, so that
// a date shown beside the zone time turns at the zone's midnight and not at UTC's.
int zone_day_shift(double utc_hours, double lat_deg, double lon_deg);

// A day of the 365-day year moved by `days`, wrapped into [0, 365).
double shifted_day(double day, int days);

// "Jan 1" in English, "1 janv." in French, "1 Oca" in Turkish, for a day of a 365-day year
// (clamped at 0, truncated, taken modulo 365).
std::string day_month_text(double day);

}  // namespace vz::weather
