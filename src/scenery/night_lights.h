#pragma once
// The night-light raster of the whole Earth carried in the program ("NLM2"): levels of square
// cells, each an independently zlib-compressed block of side x side light bytes. The index is
// built once; inflated cells are shared through a bounded cache, and every user reads through
// a sampler of its own that remembers the cells it touched.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace vz::sources {

struct NightLevel {
    std::uint32_t width = 0, height = 0;  // in cells
    std::uint32_t cell_deg = 0;           // cell size in degrees
    std::uint32_t first = 0;              // global index of its first cell
};

using NightCell = std::vector<std::uint8_t>;  // side x side, row 0 at the north edge

struct NightLights {
    std::vector<NightLevel> levels;
    std::vector<std::uint32_t> offsets;  // N + 1, relative to data_start
    std::span<const std::uint8_t> blob;
    std::uint32_t side = 0;
    std::size_t data_start = 0;
    static constexpr std::size_t max_cells = 1024;
    std::mutex cells_mutex;
    std::unordered_map<std::uint32_t, std::shared_ptr<const NightCell>> cells;
};

// The index over a blob (kept by reference); none when the header does not hold together.
std::unique_ptr<NightLights> parse_night_lights(std::span<const std::uint8_t> blob);
// The process-wide index over the carried raster, built on first use (no levels when the
// carried blob is unusable, so every light reads 0).
NightLights& night_lights_index();

struct NightLightSampler {
    NightLights* lights = nullptr;
    std::uint32_t first = 0, width = 0;
    std::int64_t columns = 0, rows = 0;
    std::array<float, 256> table{};
    std::optional<std::uint32_t> memo_index;
    std::shared_ptr<const NightCell> memo_cell;
    std::unordered_map<std::uint32_t, std::shared_ptr<const NightCell>> seen;  // null: empty or failed
};

NightLightSampler make_sampler(NightLights& lights, const NightLevel& level, const std::array<float, 256>& table);
// The decoded light at sample (X, Y) of the sampler's level: columns wrap, rows clamp.
float night_light_at(NightLightSampler& s, std::int64_t x, std::int64_t y);

// Decoding of a light byte as the terrain and the sky glow use it: (i / 255)^4.4 x 0.5.
std::array<float, 256> night_light_table();

}  // namespace vz::sources
