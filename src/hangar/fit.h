#pragma once
// Our flight model's lift, drag, stall, flap and gear numbers measured on an imported flight
// model, and the refusal of models whose numbers our model cannot fly.
#include <expected>
#include <string>
#include <vector>

#include "fgmodel/fdm.h"

namespace vz::hangar {

struct FitResult {
    double cl0 = 0, cl_a = 0, cd0 = 0, k_ind = 0, cd_gear = 0;
    double cl_max = 0, cl_max_flaps = 0, stall_alpha = 0, stall_flap = 0, flap_cl = 0, flap_cd = 0;
    // Properties the coefficients read that nothing here sets (system outputs, engine values):
    // they were taken as 0, and the fit warns of them by name.
    std::vector<std::string> unset;
};

std::expected<FitResult, std::string> fit_checks(const fgmodel::FdmModel& model, double airspeed_kt);

}  // namespace vz::hangar
