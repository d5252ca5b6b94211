#include "main/flight.h"

#include "main/app.h"

namespace vz::main {

void start_aircraft(AppState&, const StartConfig&) {}

void step_aircraft(AppState&, double) {}

}  // namespace vz::main
