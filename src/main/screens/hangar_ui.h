#pragma once
// The hangar's screens: the aircraft card of the start menu, the hangar window over the menu
// (every aircraft type, and the repository's catalogue with its install panel). They run on
// the main thread inside the frame step and only read copies of the hangar's shared records:
// the catalogue, probe and install jobs run on threads of their own.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "hangar/state.h"

namespace vz::main {
struct AppState;
struct HangarRequest;
}  // namespace vz::main

namespace vz::hangar_ui {

// The views of the hangar (the menu's `hangar_page`).
enum HangarView : std::uint8_t { YourAircraft = 0, DownloadMore = 1, Closed = 2 };

// What the hangar screen keeps between frames and between openings. One per process, like the
// main thread that alone touches it.
struct UiState {
    std::string search;
    bool show_all = false;
    std::optional<std::string> selected_dir;
};
UiState& ui_state();

// The start configuration's hangar request: the view it opens and the entry it selects.
void open_at_start(main::AppState& s, const main::HangarRequest& request);

// The menu's aircraft card, drawn in the current window (340 points wide).
// The card's picture height; a window too low for the menu gives the card a smaller one, or none.
inline constexpr float card_picture_height = 196;
void aircraft_card(main::AppState& s, float picture_height = card_picture_height);
// The backdrop and the hangar window, while the hangar is open.
void hangar_window(main::AppState& s);

// The grid of the first tab for an available width.
struct Grid {
    int columns = 1;
    float card_w = 0, picture_h = 0, card_h = 0;
};
Grid grid_layout(float available);

// The entry the catalogue tab shows when the current one is not (or no longer) in the list.
std::optional<std::string> default_selection(const std::vector<hangar::HangarEntry>& entries,
                                             const std::optional<std::string>& current);

// A catalogue row's pieces.
std::string entry_title(const hangar::HangarEntry& e);
bool entry_flyable(const hangar::HangarEntry& e);
// Whether the row is listed for a search text already in lower case.
bool entry_listed(const hangar::HangarEntry& e, std::string_view lowered_search, bool show_all);
// The detail line, cut after its 44th character.
std::string entry_detail(const hangar::HangarEntry& e);
enum class TagColour { Amber, Green, Red };
struct StatusTag {
    std::string text;
    TagColour colour;
};
std::optional<StatusTag> status_tag(const hangar::InstallStatus& status);
// The download bar's fraction: received of total (of 1 when the total is unknown), at most 1.
float download_fraction(const hangar::Downloading& d);

// The install panel's remove button: the aircraft's folder deleted, its types taken out of
// the registry, the entry set back to not installed, and the selection kept on the type it
// was on (the first type when that was the one removed). A failed deletion is only logged.
void remove_installed(main::AppState& s, const std::string& dir);

// Opens an address in the user's web browser; only http and https addresses are opened.
bool open_address(std::string_view url);

}  // namespace vz::hangar_ui
