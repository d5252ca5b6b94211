#pragma once
// The weather state. The shell needs its clock and live-data switches; the weather model
// grows the rest of the record.
namespace vz::weather {

struct Weather {
    double clock_speed = 1.0;  // simulated seconds of the day per simulated second
    bool real_time = false;    // the time of day follows the computer's clock ("real_clock")
    bool live_weather = false; // live reports drive the weather ("real_weather")
    bool window_open = false;  // the weather and time window
};

}  // namespace vz::weather
