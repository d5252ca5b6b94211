#include "main/weather_frame.h"

#include "main/app.h"

namespace vz::main {

void start_weather(AppState&, const StartConfig&) {}

void weather_frame(AppState&) {}

}  // namespace vz::main
