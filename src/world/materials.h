#pragma once
// Photo-scanned ground materials from a public texture library: for each scan its colour,
// normal and displacement maps, turned into the two textures of one layer of the renderer's
// material library and sent to the renderer. A layer whose scan fails keeps what it has.
#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/channel.h"

namespace vz::net { struct HttpClient; }

namespace vz::materials {

inline constexpr std::uint32_t side = 1024;
inline constexpr std::size_t texels = std::size_t{side} * side;

struct GroundScan {
    std::string_view asset;
    std::uint32_t layer = 0;
    float size = 1;     // metres of ground per repeat
    float range = 0;    // metres of relief between height 0 and 1
    float bump = 1;     // strength applied to the normal map
    float photo = 0;    // how much of the scan's variation the renderer keeps
    float chroma = 0;   // how much of its colour shifts
    float flatten = 1;  // metres: scale of the large-scale variation removed
};

inline constexpr std::array<GroundScan, 12> ground_scans = {{
    {"leafy_grass", 0, 2, 0.05f, 0.55f, 0.9f, 0.5f, 0.45f},
    {"brown_mud_dry", 1, 1.3f, 0.05f, 0.8f, 0.9f, 0.5f, 0.45f},
    {"rock_face_03", 2, 2.7f, 0.3f, 1, 0.9f, 0.5f, 0.45f},
    {"sand_01", 3, 1.5f, 0.03f, 0.8f, 0.8f, 0.5f, 0.45f},
    {"asphalt_02", 4, 3, 0.008f, 0.6f, 0.8f, 0.5f, 0.45f},
    {"forest_leaves_02", 5, 3, 0.05f, 0.6f, 0.8f, 0.5f, 0.45f},
    {"brown_mud_leaves_01", 7, 1.3f, 0.04f, 0.6f, 0.9f, 0.5f, 0.45f},
    {"aerial_grass_rock", 8, 15, 0.15f, 0.7f, 0.55f, 0.3f, 1},
    {"aerial_ground_rock", 9, 20, 0.15f, 0.7f, 0.55f, 0.3f, 1},
    {"aerial_rocks_02", 10, 50, 1.2f, 1, 0.55f, 0.3f, 1.5f},
    {"coast_sand_01", 11, 15, 0.1f, 0.8f, 0.55f, 0.3f, 1},
    {"aerial_asphalt_01", 12, 30, 0.01f, 0.6f, 0.55f, 0.3f, 1},
}};

// What goes to the renderer; both images are side x side RGBA8, rows from the top.
struct GroundScanResult {
    std::vector<std::uint8_t> albedo;  // flattened colour, height in alpha
    std::vector<std::uint8_t> normal;  // normal x, y; cavity; height
    float size = 0, range = 0, chroma = 0, photo = 0;
    std::uint32_t layer = 0;
};
using ScanChannel = Channel<GroundScanResult>;

// The maps of one scan as downloaded and brought to side x side.
struct ScanMaps {
    std::vector<std::uint8_t> colour;         // RGB8
    std::vector<std::uint8_t> normal;         // RGB8, green up (OpenGL convention)
    std::vector<std::uint16_t> displacement;  // grey
};

// Approximate Gaussian blur of a side x side image that wraps at its edges: three box blurs
// along rows then columns, each the same cost for any sigma.
void blur_wrapped(std::vector<float>& image, double sigma);
// The box radius blur_wrapped uses for sigma.
int box_radius(double sigma);
// The library's textures of one scan.
GroundScanResult make_result(const GroundScan& scan, const ScanMaps& maps);
// The cache file name of a map: the URL's last segment kept to [A-Za-z0-9._-], or
// "{map}.jpg" when that leaves nothing or begins with ".".
std::string map_file_name(std::string_view url, std::string_view map);
// One map of the asset's file list ("Diffuse", "nor_gl", "Displacement"), fetched through the
// cache, decoded and resized to side x side RGBA8.
std::expected<std::vector<std::uint8_t>, std::string> fetch_texture(const nlohmann::json& files, net::HttpClient& client,
                                                                   std::string_view asset, std::string_view map);
// One scan from the library at `base`: sends at most one result and ends.
void fetch_thread(ScanChannel::Sender tx, std::shared_ptr<net::HttpClient> client, std::string base, GroundScan scan);

// The start: one detached thread per scan, in table order, each with its own sender; none
// (said once) without a service address, or offline with no scan cached.
ScanChannel::Receiver start_ground_scans(std::shared_ptr<net::HttpClient> client, const std::string& base);

}  // namespace vz::materials
