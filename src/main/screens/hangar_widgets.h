#pragma once
// Small pieces shared by the hangar's screens (not for other screens).
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include <imgui.h>

namespace vz::main { struct AppState; }
namespace vz::hangar { struct HangarEntry; }

namespace vz::hangar_ui {

// A text that opens a web address when clicked.
void link(std::string_view text, float size, const std::string& url);
// A small turning arc on the current line.
void spinner(float radius);
// The text's first characters that fit the width at the size.
std::string cut_to_width(std::string_view text, float size, float width);
// The host of the collection's wiki page.
std::string wiki_host();

// One catalogue entry in detail: its probe's report, its licence and how it flies here, and
// the download, fly and remove buttons. Gives whether the user asked to fly it and the
// type's index among all types.
std::pair<bool, std::size_t> install_panel(main::AppState& s, const hangar::HangarEntry& entry);

}  // namespace vz::hangar_ui
