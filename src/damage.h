#pragma once
// The aircraft's damage in words: the short upper-case lines that the screens show.
#include <string>
#include <vector>

#include "plane/state.h"

namespace vz::damage {

// The lines of a damage state, left side first, then the right, then the rest; none when the
// aircraft is intact. English, composed so that i18n::tr_message can translate them.
std::vector<std::string> messages(const plane::DamageState& d);

}  // namespace vz::damage
