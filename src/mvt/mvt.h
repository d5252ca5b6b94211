#pragma once
// Mapbox Vector Tile reading: our own Protocol Buffers wire reading, only the layers asked
// for, geometry as in version 2 of the format. Decoding never fails: bad input degrades to a
// partial or empty tile. A separate strict check tells whether a tile keeps to the format.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace vz::mvt {

struct Point {
    float x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};
using Part = std::vector<Point>;

// Text, Number (every numeric kind widened to f64) or Bool.
using MvtValue = std::variant<std::string, double, bool>;

// Feature properties: a small map kept as a list (a key occurs once; later tags replace).
struct Properties {
    std::vector<std::pair<std::string, MvtValue>> items;
    const MvtValue* find(std::string_view key) const {
        for (auto& [k, v] : items)
            if (k == key) return &v;
        return nullptr;
    }
    void set(std::string_view key, const MvtValue& v);
    bool empty() const { return items.empty(); }
    std::size_t size() const { return items.size(); }
};

struct MvtFeature {
    std::vector<Part> geometry;
    Properties properties;
    std::uint64_t geom_type = 0;  // 0 unknown, 1 point, 2 line string, 3 polygon
};

struct MvtLayer {
    std::vector<MvtFeature> features;
    float extent = 4096.0f;
};

using MvtTile = std::unordered_map<std::string, MvtLayer>;

MvtTile decode_tile(std::span<const std::uint8_t> bytes, std::span<const std::string_view> layers);
inline MvtTile decode_tile(std::string_view bytes, std::span<const std::string_view> layers) {
    return decode_tile(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), layers);
}

// The first way in which the tile (after gzip, if any) breaks version 2 of the format, none
// when it keeps to it.
std::optional<std::string> validate_tile(std::span<const std::uint8_t> bytes);

// Fills the rings (even-odd over all of them) into a one-byte raster, raising each covered
// pixel to `value`. Coordinates in pixels; pixel centres are sampled.
void rasterize_polygons(std::span<std::uint8_t> buf, std::size_t width, std::size_t height,
                        std::span<const Part> rings, std::uint8_t value);

// gzip input (1f 8b, at least three bytes) inflated; none when it does not inflate.
bool is_gzip(std::span<const std::uint8_t> bytes);
bool gunzip(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out);

}  // namespace vz::mvt
