#pragma once
// A catalogue aircraft judged from the few files read out of its remote package: whether and
// how it would fly here.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "fgmodel/fdm.h"
#include "hangar/set_xml.h"
#include "hangar/state.h"

namespace vz::hangar {

std::expected<AircraftReport, std::string> probe_catalogue_aircraft(const net::Agent& agent, std::string_view dir);

AircraftReport probe_report(std::string_view fdm_text, const std::expected<fgmodel::FdmModel, std::string>& model,
                            const std::vector<fgmodel::EngineDesc>& engines, std::string_view dir,
                            std::string_view name, bool own_model, std::uint64_t active_engine = 0,
                            const TypeLimits& limits = {});

}  // namespace vz::hangar
