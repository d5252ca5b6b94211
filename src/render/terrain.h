#pragma once
// The terrain tiles on the GPU and how they are drawn: one vertex buffer and three textures
// per tile, one shared index layout for all of them, and the per-frame `Tile` records that
// place each tile around the camera (made by the frame step from the World's list).
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/vec3.h"
#include "gpu/gpu.h"
#include "render/globals.h"
#include "scenery/terrain_tile.h"
#include "scenery/tile_id.h"

namespace vz::render {

struct Renderer;

inline constexpr std::uint32_t terrain_cells = 64;            // cells across a tile
inline constexpr std::uint32_t terrain_side = 65;             // grid vertices across
inline constexpr std::uint32_t terrain_vertex_count = 4485;   // grid and four skirts
inline constexpr std::uint32_t terrain_grid_indices = 24576;  // two triangles per cell
inline constexpr std::uint32_t terrain_tile_indices = 26112;  // with the skirts
inline constexpr std::uint32_t tess_patch_side = 17;          // patch vertices across
inline constexpr std::uint32_t tess_patch_indices = 1536;
inline constexpr std::size_t max_terrain_draws = 1024;
inline constexpr std::size_t tile_stride = 256;               // uniform slots
inline constexpr std::uint32_t cover_side = 64;               // zoom-14 tiles across the cover square
inline constexpr std::size_t cover_bytes = cover_side * cover_side;

// The `Tile` uniform of one drawn tile (48 bytes, std140).
struct TileUniform {
    std::array<float, 4> offset{};  // centre minus camera (m); w cell size (m)
    std::array<float, 4> info{};    // zoom; corner in zoom-14 tiles minus the cover corner; packed corner bits
    std::array<float, 4> tess{};    // tessellated block: first column, first row, width, height
};
static_assert(sizeof(TileUniform) == 48);

// One tile's GPU resources, from its upload until the World drops the tile.
struct TerrainTileGpu {
    gpu::Buffer vertices;  // TerrainVertex, also read as storage by the cell and patch draws
    gpu::Texture imagery, mask, lights;
    gpu::BindGroup group;  // group 1 without the per-draw uniform window
    // How far (m) the grid's vertices lie from the coarse grids of every second and every
    // fourth vertex (`coarse_steps`); infinite where unknown.
    std::array<float, 2> coarse_error{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
};

// A far tile is drawn from a coarser grid of its own vertices (every second or fourth) where
// none of the vertices left out would move on the screen by more than `max_coarse_error_px`
// from the nearest block it draws, and only beyond `coarse_from_m`, where the sea's waves
// begin to fade (its vertices then filter the waves for the coarse spacing).
inline constexpr std::array<std::uint32_t, 2> coarse_steps = {2, 4};
inline constexpr float max_coarse_error_px = 0.5f;
inline constexpr float coarse_from_m = 2500.0f;
// The largest distance of a grid vertex from the triangles of the grid of every `step`th one.
float coarse_grid_error(std::span<const sources::TerrainVertex> vertices, std::uint32_t step);

inline constexpr std::uint8_t all_quadrants = 0xF;
// The grid in 4 x 4 blocks of 16 x 16 cells, bit 4 row + column (row 0 north, column 0 west).
inline constexpr std::uint32_t terrain_blocks = 4;
inline constexpr std::uint16_t all_blocks = 0xFFFF;

struct TerrainDraw {
    std::shared_ptr<const TerrainTileGpu> tile;
    TileUniform u;
    // The quadrants drawn (bit 0 north-west, 1 north-east, 2 south-west, 3 south-east): a
    // parent tile covers only where its finer children are missing.
    std::uint8_t quadrants = all_quadrants;
    float radius = 0;  // bounding sphere around the tile's centre (m); 0 when unknown
    // The blocks the view can see: the G-buffer leaves out the others' cells (the masks seen
    // from above and the shadow cascades still take the whole tile).
    std::uint16_t blocks = all_blocks;
    // How far the nearest of those blocks lies from the camera (m); 0 when unknown.
    float nearest = 0;
};

// The grid step a tile's plain draw takes for a view of `focal_px` (its focal length in pixels):
// 1, or one of `coarse_steps` for a far tile whose coarse grid shows no different.
std::uint32_t terrain_step(const TerrainDraw& d, float focal_px);

// The blocks of a tile's grid that its G-buffer draw covers: those in view within its quadrants.
std::uint16_t gbuffer_blocks(const TerrainDraw& d);
// The index ranges of "tile idx" that draw a tile's grid in some blocks (runs that meet joined),
// then its skirts: all four, or only the stretches under those blocks.
struct BlockRanges {
    static constexpr std::size_t most = terrain_cells * terrain_blocks / 2 + 4 * terrain_blocks;
    std::array<std::uint32_t, most> first{}, count{};
    std::size_t n = 0;
};
// With `step`, the same of the coarse layout `tile_indices(step)`.
BlockRanges block_ranges(std::uint16_t blocks, bool all_skirts, std::uint32_t step = 1);
// The triangles that draw sends through the plain pipeline: grid cells and skirts.
std::uint32_t gbuffer_triangles(const TerrainDraw& d, std::uint32_t step = 1);

// --- The frame step's side: where the camera stands over the Mercator tiling ---

struct TerrainCamera {
    double fx = 0, fy = 0;      // normalised Mercator position
    double d = 0;               // altitude above the ground under the camera (may be negative)
    double h = 0;               // max(d, 0)
    std::int64_t cx = 0, cy = 0;  // the cover square's corner (zoom-14 tiles), before clamping
    std::uint32_t tx = 0, ty = 0; // the camera's zoom-14 tile, clamped
    std::uint32_t packed = 0;   // clamped corner x | y << 14
};
// The camera at an Earth-centred position over ground of `ground` metres.
TerrainCamera terrain_camera(V3 camera, double ground);
// The grid cell size (m) of a tile row.
double terrain_cell_size(std::uint8_t z, std::uint32_t y);
// The block of cells near the camera that is drawn tessellated; all zero when there is none.
std::array<float, 4> tess_block(TileId id, const TerrainCamera& c);
// The whole record of a tile whose centre is `centre` (Earth-centred).
TileUniform tile_uniform(TileId id, V3 centre, V3 camera, const TerrainCamera& c);

// One building tile in view with its fade-in (0..1).
struct CoverTile {
    std::uint32_t x = 0, y = 0;
    float fade = 0;
};
// The 64 x 64 light-cover bytes around the camera's zoom-14 tile, eroded at the edges.
std::vector<std::uint8_t> light_cover(std::span<const CoverTile> tiles, std::uint32_t tx, std::uint32_t ty);

// --- Index layouts (shared by every tile) ---
// Grid then skirts; with `step` 2 or 4 the coarse grid of every step-th vertex and its skirts,
// in the same order (rows of cells, then the north, south, west and east edges).
std::vector<std::uint16_t> tile_indices(std::uint32_t step = 1);
std::vector<std::uint16_t> patch_indices();  // one 17 x 17 patch
std::array<std::uint16_t, 6> cell_indices();

// --- Renderer side ---

struct TerrainPass {
    gpu::Pipeline plain, cells, tess, shadow;
    // The plain draw built for a plain day (`plain_day`), without the code of the terms such a
    // frame's ground never takes.
    gpu::Pipeline plain_day;
    gpu::Pipeline water_top, shore_cover;  // the tiles from above into a mask's green or red
    // A software renderer runs every branch of a shader for every pixel and every vertex on one
    // thread: there the ground goes without the near material detail and the tessellated relief.
    bool lite = false;
    gpu::Handle layout;       // TerrainVertex
    gpu::Handle no_vertices;  // for the draws that read the vertices as storage
    gpu::Buffer tile_idx, tess_idx, cell_idx;
    std::array<gpu::Buffer, 2> coarse_idx;  // tile_indices of coarse_steps
    std::vector<std::uint8_t> steps;        // this frame's grid step of each tile of the main list
    gpu::Buffer tiles;        // max_terrain_draws slots of tile_stride bytes
    gpu::Texture cover;       // "light cover"
    gpu::GLuint_t s_imagery = 0, s_clamp = 0;
    std::unordered_map<TileId, std::shared_ptr<const TerrainTileGpu>> uploaded;
    std::vector<std::uint8_t> staging;
};

// The pipelines, the shared index buffers and the per-frame buffers; `lite` for a software renderer.
std::expected<void, std::string> make_terrain(TerrainPass& t, std::uint32_t samples, gpu::GLuint_t imagery_sampler,
                                              gpu::GLuint_t clamp_sampler, bool lite = false);
// A finished tile's GPU resources; the sizes of every level are checked first.
std::expected<std::shared_ptr<const TerrainTileGpu>, std::string> make_terrain_tile(const TerrainPass& t,
                                                                                    const sources::TerrainTile& tile,
                                                                                    std::int32_t max_side);
// Writes the frame's tile uniforms, the main list first and the far list into the slots left
// (max_terrain_draws in all), and a new cover raster; with the view's `focal_px`, each main
// tile's grid step, which its G-buffer draw and its shadows take alike.
void upload_terrain_frame(TerrainPass& t, std::span<const TerrainDraw> draws, std::span<const TerrainDraw> far,
                          std::span<const std::uint8_t> cover, float focal_px = 0);
// Whether the frame `g` is a plain day for the ground: no town glow in the air, storm deck,
// storm cell, lightning, smoke volume, fire light, crater, scorch mark or photorealistic zone
// (the clouds' shadows, the moon and the spot lights are still drawn). Each test is the one the
// shaders make before they add such a term, so that the plain day's program draws what the
// whole one would.
bool plain_day(const Globals& g);
// Whether the sun stands high enough over every point of the tile that the ground's own town
// lights are out there (they show from a sine of 0.1 down).
bool lights_out(const Globals& g, const TerrainDraw& d);
// Records the terrain into the begun G-buffer pass (group 0 bound). With the frame's globals,
// on a plain day, the plain draws of the tiles whose lights are out take the plain day's
// program.
void draw_terrain(const TerrainPass& t, std::span<const TerrainDraw> draws, const Globals* day = nullptr);
// Records the terrain's depth into a shadow cascade whose light matrix is `cascade`: only the
// tiles whose bounding spheres reach its square. Group 0 and the cascade's group 2 must be
// bound, and upload_terrain_frame must have run this frame.
void draw_terrain_shadow(const TerrainPass& t, std::span<const TerrainDraw> draws, const Mat4& cascade);
// The tiles seen from above into a begun mask pass whose one target is Rgba16Float: "water top"
// writes the height of our water surface into green, "shore cover" 1 into red where ground is
// drawn. Main list then far list, each tile with its uniform slot of this frame, those that
// `keep` accepts (all when it is empty). Group 0 and the view's group 2 must be bound. Gives
// the number of tiles drawn.
// What a top-down pass writes: our water's height into green (the photo tiles' coverage), the
// ground as 1 into red, or our water as 0 into red over it (the shore's land masks).
enum class TopMask : std::uint8_t { WaterTop, ShoreCover, ShoreWater };
std::size_t draw_terrain_top(const TerrainPass& t, std::span<const TerrainDraw> draws, std::span<const TerrainDraw> far,
                             TopMask which, const std::function<bool(const TerrainDraw&)>& keep = {});
TerrainPass& terrain_pass(Renderer& r);
// Whether a tile's bounding sphere reaches the square of an orthographic light matrix.
bool reaches_cascade(const TerrainDraw& d, const Mat4& cascade);

}  // namespace vz::render
