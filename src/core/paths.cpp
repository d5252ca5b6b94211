#include "core/paths.h"

#include <cstdlib>
#include <system_error>

namespace vz::paths {
namespace {

std::optional<std::filesystem::path> env_path(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return std::nullopt;
    std::filesystem::path p(v);
    if (!p.is_absolute()) return std::nullopt;  // XDG: relative values are ignored
    return p;
}

std::optional<std::filesystem::path> home() { return env_path("HOME"); }

}  // namespace

std::optional<std::filesystem::path> roaming_base() {
    if (auto p = env_path("XDG_CONFIG_HOME")) return p;
    if (auto h = home()) return *h / ".config";
    return std::nullopt;
}

std::optional<std::filesystem::path> local_base() {
    if (auto p = env_path("XDG_DATA_HOME")) return p;
    if (auto h = home()) return *h / ".local" / "share";
    return std::nullopt;
}

std::optional<std::filesystem::path> desktop() {
    if (auto p = env_path("XDG_DESKTOP_DIR")) return p;
    auto h = home();
    if (!h) return std::nullopt;
    std::error_code ec;
    if (std::filesystem::is_directory(*h / "Desktop", ec)) return *h / "Desktop";
    return h;
}

std::optional<std::filesystem::path> roaming_app() {
    auto b = roaming_base();
    if (!b) return std::nullopt;
    return *b / "verozeraz";
}

std::optional<std::filesystem::path> local_app() {
    auto b = local_base();
    if (!b) return std::nullopt;
    return *b / "verozeraz";
}

}  // namespace vz::paths
