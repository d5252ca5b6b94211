#pragma once
// Airport layouts for the tests: a flat one made by hand, and one built from the worldbox
// region's cached tiles, read offline.
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "airports/layout.h"
#include "airports/lookup.h"
#include "net/http.h"
#include "scenery/sources.h"
#include "test_paths.h"

namespace vz::test {

// A flat layout (ground at 0) in the middle of the Pacific, without runways or stands.
inline airports::AirportLayout flat_layout() {
    auto f = airports::layout_frame(-30, -150);
    airports::AirportLayout l;
    l.origin = l.anchor = f.origin;
    l.east = f.east;
    l.north = f.north;
    l.up = f.up;
    l.grid_origin = {-6000, -6000};
    l.grid_cols = l.grid_rows = 2;
    l.cell_size = 12000;
    l.heights.assign(4, 0.0f);
    l.radius = 3000;
    return l;
}

inline airports::LayoutRunway layout_runway(airports::LocalPoint a, airports::LocalPoint b, bool lighted = false) {
    airports::LayoutRunway r;
    r.end_a = a;
    r.end_b = b;
    r.length = airports::len(b - a);
    r.direction = {(b.x - a.x) / r.length, (b.y - a.y) / r.length};
    r.width = 45;
    r.paved = true;
    r.lighted = lighted;
    return r;
}

// None without the data set or when the layout cannot be built.
inline std::optional<airports::AirportLayout> worldbox_layout(const std::string& code) {
    auto box = shared_data_dir() / "worldbox";
    if (!std::filesystem::exists(box / "vector" / "14")) return std::nullopt;
    auto cache = std::filesystem::temp_directory_path() / ("vz-wblayout-" + std::to_string(::getpid()));
    std::filesystem::create_directories(cache);
    std::error_code ec;
    std::filesystem::create_directory_symlink(box / "vector", cache / "vec", ec);
    std::filesystem::create_directory_symlink(box / "terrarium", cache / "elev", ec);
    auto src = sources::new_without_maptiles(net::new_client(cache, true), "");
    auto airport = airports::find_by_code(airports::db(), code);
    std::optional<airports::AirportLayout> out;
    if (airport)
        if (auto built = airports::build_layout(*src, *airport)) out = std::move(*built);
    std::filesystem::remove_all(cache);
    return out;
}

}  // namespace vz::test
