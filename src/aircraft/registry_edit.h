#pragma once
// Taking imported types out of the registry (the hangar's removal). Kept apart from the type
// record's header, which nearly every file includes.
#include <cstddef>
#include <string_view>

namespace vz::aircraft {

// Takes out every registered type whose first alias equals `alias` (case-sensitive); gives how
// many. The records themselves stay allocated, so a flight that holds one is unharmed.
std::size_t unregister_first_alias(std::string_view alias);

}  // namespace vz::aircraft
