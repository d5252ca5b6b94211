// libFuzzer target for the vector-tile reader: decoding (every layer name the corpus uses,
// plus the empty one), the strict check and the polygon fill over whatever comes out.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mvt/mvt.h"
#include "../fuzz_entry.h"

extern "C" int VZ_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    static const std::vector<std::string_view> layers = {"", "hello", "water", "building", "transportation",
                                                         "landcover", "landuse", "aeroway", "place"};
    vz::mvt::MvtTile tile = vz::mvt::decode_tile(bytes, layers);
    (void)vz::mvt::validate_tile(bytes);
    std::vector<std::uint8_t> raster(64 * 64);
    for (auto& [name, layer] : tile) {
        for (auto& f : layer.features) {
            std::vector<vz::mvt::Part> rings = f.geometry;
            for (auto& r : rings)
                for (auto& p : r) { p.x *= 64.0f / layer.extent; p.y *= 64.0f / layer.extent; }
            vz::mvt::rasterize_polygons(raster, 64, 64, rings, 1);
        }
    }
    return 0;
}
