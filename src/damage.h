#pragma once
// The aircraft's damage: the command line's preset, which model parts are gone, and the short
// upper-case lines that the screens show.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "airframe/model.h"
#include "plane/state.h"

namespace vz::damage {

// Applies a preset of name=value items separated by commas ("rwing=4.3,laileron=0,tail=2").
// An unknown name is logged and skipped; a value that is not a number counts as 0, and an
// item without "=" has the value 0.
void apply_option(plane::DamageState& d, std::string_view text);
// What the command line refuses in such a preset: the first item that names no part, or whose
// value is not a finite number ("prop=nan"); none when every item is understood.
std::optional<std::string> option_fault(std::string_view text);
// The preset given to a new aircraft: its damage and the copy the drawing reads alike.
void preset(plane::AircraftState& a, const std::optional<std::string>& text);

// True when the part has broken off (or, for the stump pieces of a wing or tail, while that
// wing or tail is still whole) and is not drawn.
bool part_gone(const plane::DamageState& d, const airframe::ModelPart& part);

// The lines of a damage state, left side first, then the right, then the rest; none when the
// aircraft is intact. English, composed so that i18n::tr_message can translate them.
std::vector<std::string> messages(const plane::DamageState& d);

}  // namespace vz::damage
