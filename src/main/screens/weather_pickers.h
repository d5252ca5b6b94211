#pragma once
// The clock and weather pickers that the start menu and the weather panel share: the value
// texts of their sliders, the sliders themselves, and the blocks of weather rows.
#include <optional>
#include <string>
#include <string_view>

namespace vz::weather { struct Weather; }

namespace vz::main {

// A two-column grid of rows, a label and then its control; the label column at least 92 wide
// (longer labels widen it). Its rows go inside while open() holds.
class LabelGrid {
public:
    explicit LabelGrid(const char* id);
    ~LabelGrid();
    LabelGrid(const LabelGrid&) = delete;
    LabelGrid& operator=(const LabelGrid&) = delete;
    bool open() const { return open_; }
    // Starts a row with its label; the control goes after.
    static void row(std::string_view label);

private:
    bool open_ = false;
};

// "HH:MM" of a mean solar hour shifted by the offset, wrapped into the day (hours and minutes
// truncated).
std::string local_time_text(double time_of_day, double offset);
// What the weather panel's live line says when no live report came: in words and in the
// screen's language, from the client's error (its "HTTP status 404 for …") or the offline start.
std::string live_weather_trouble(std::string_view error, bool offline);
// The same for the flight page's live traffic line.
std::string live_traffic_trouble(std::string_view error, bool offline);
// "HH:MM" of an hour already in zone time.
std::string hour_text(double hour);
// "stopped" at exactly 0, else "{:.0}×".
std::string clock_speed_text(double speed);
// The moon's phase for its age in days ("new", "waxing crescent", ...), translated.
std::string moon_phase_text(double age_days);
// "{:.1}×" of the haze multiplier.
std::string haze_text(double haze);
// "023° NE": the direction the wind blows from and its compass word, translated.
std::string wind_from_text(double from_deg);

// While one lives, the sliders below take the width asked for even where the area is narrower
// now: an area that fits its contents (the weather window) then grows to them, where a slider
// held to the room it has would keep the area at its first, narrow size.
class SlidersAtFullWidth {
public:
    SlidersAtFullWidth();
    ~SlidersAtFullWidth();
    SlidersAtFullWidth(const SlidersAtFullWidth&) = delete;
    SlidersAtFullWidth& operator=(const SlidersAtFullWidth&) = delete;
};

// The sliders, each drawn disabled unless enabled, its value text inside, and added so that a
// click or drag never leaves it in typed entry. Each gives whether it changed the value.
bool local_time_slider(const char* id, double& time_of_day, double offset, bool enabled, float width);
// The date slider shows the place's day, `zone_shift` days from the UTC day it edits.
bool date_slider(const char* id, double& utc_day, int zone_shift, bool enabled, float width);
bool zone_time_slider(const char* id, double& hour, bool enabled, float width);
bool clock_speed_slider(const char* id, double& speed, bool enabled, float width);
bool moon_slider(const char* id, double& age_days, bool enabled, float width);
// The rain amount: the override while there is one, else the weather model's `automatic`; the
// "auto" box beside it gives the rain back to the model.
bool rain_slider(const char* id, float automatic, std::optional<float>& override, float width);

// The live-weather switch and, while it is on, the line that says where the weather comes from.
void live_weather_row(weather::Weather& w);
// The sky block: its heading and the cloud, rain and haze rows with the visibility.
void visibility_row(weather::Weather& w, float width);
// The wind block: its heading and the speed, direction and gust rows.
void wind_row(weather::Weather& w, float width);
// The presets block: its heading and one button a preset.
void presets_row(weather::Weather& w);

}  // namespace vz::main
