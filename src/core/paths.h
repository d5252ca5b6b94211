#pragma once
// The user's known folders. Roaming = $XDG_CONFIG_HOME (else ~/.config), local =
// $XDG_DATA_HOME (else ~/.local/share); the program's own folder inside each is "verozeraz".
#include <filesystem>
#include <optional>

namespace vz::paths {

// The known folders themselves, or none when neither the XDG variable nor HOME gives one.
std::optional<std::filesystem::path> roaming_base();
std::optional<std::filesystem::path> local_base();
// The desktop folder: $XDG_DESKTOP_DIR, else ~/Desktop when it exists, else $HOME.
std::optional<std::filesystem::path> desktop();

// roaming_base()/"verozeraz" and local_base()/"verozeraz" (not created).
std::optional<std::filesystem::path> roaming_app();
std::optional<std::filesystem::path> local_app();

}  // namespace vz::paths
