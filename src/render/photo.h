#pragma once
// Photorealistic 3D tiles on the GPU, so far their coverage mask: the meshes drawn from above
// into "photo mask", which tells the other passes where a mesh stands (and, in green, the
// height of our own water there). The mask exists only once tiles have come; until then the
// passes read the 1 x 1 placeholder and the zone costs them one uniform test.
#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gpu/gpu.h"
#include "render/globals.h"

namespace vz::render {

struct Renderer;

inline constexpr std::uint32_t photo_mask_side = 4096;
inline constexpr double photo_mask_half = 11500.0;  // m, half side of the mask's square
inline constexpr std::uint32_t photo_mask_slot = 4;  // cascades-buffer slot of the mask's view
inline constexpr std::size_t max_photo_draws = 4096;
inline constexpr std::size_t photo_stride = 256;

// 24 bytes: position relative to the tile origin, texture coordinates, normal and tag.
struct PhotoVertex {
    std::array<float, 3> pos{};
    std::array<float, 2> uv{};
    std::array<std::int8_t, 4> nrm{};
};
static_assert(sizeof(PhotoVertex) == 24);

// The `PhotoTile` uniform (32 bytes): origin minus camera, geometric error; fade, leaving.
struct PhotoTileUniform {
    std::array<float, 4> offset{};
    std::array<float, 4> lod{};
};
static_assert(sizeof(PhotoTileUniform) == 32);

struct PhotoMeshGpu {
    gpu::Buffer vertices, indices;  // PhotoVertex, u32
    std::uint32_t index_count = 0;
    float radius = 0;  // m, of the vertices around the tile origin
    gpu::Texture photo;  // "photo": the tile's photograph with its mip chain (sRGB)
};

// One level of a tile's photograph: width x height RGBA texels.
struct PhotoLevel {
    std::uint32_t width = 0, height = 0;
    std::span<const std::uint8_t> rgba;
};

struct PhotoDraw {
    std::shared_ptr<const PhotoMeshGpu> mesh;
    PhotoTileUniform u;
};

// A tile's mesh on the GPU; indices that name no vertex or leave a triangle unfinished are refused.
std::expected<std::shared_ptr<const PhotoMeshGpu>, std::string> make_photo_mesh(std::span<const PhotoVertex> vertices,
                                                                                std::span<const std::uint32_t> indices);

struct PhotoPass {
    gpu::Pipeline mask;        // "photo mask": red 1 where a mesh is drawn
    gpu::Pipeline draw;        // "photo": the meshes into the G-buffer
    gpu::Pipeline shadow;      // "photo shadow": into a sun cascade, cut at the band, the water and the cuts
    gpu::Pipeline shadow_fast; // "photo shadow fast": the same without a fragment stage
    gpu::GLuint_t sampler = 0; // the photographs' (anisotropic, not owned)
    gpu::Handle layout;        // photo vertex
    gpu::Buffer tiles;         // "photo tiles", max_photo_draws slots of photo_stride bytes
    gpu::Texture mask_texture; // "photo mask", made with the first tiles
    bool drawn_last_frame = false;
    std::vector<std::uint8_t> staging;
    gpu::Pipeline skin;         // "skin": the pieces of destroyed photographed buildings
    gpu::Handle skin_layout;    // skin vertex
    gpu::Buffer slots;          // "skin slots", max_skin_slots of 64 bytes
    std::size_t slots_uploaded = 0;
};

// --- Skins: the photographed pieces of destroyed buildings ---
inline constexpr std::size_t max_skin_slots = 65536;
inline constexpr std::size_t skin_slot_window = 1u << 20;  // bytes of slots one draw may reach

// The `Slot` record (64 bytes): three rows of a piece's rotation with its camera-relative
// offset in the fourth, then its tint, whose fourth is 1 while the piece exists.
struct SkinSlot {
    std::array<float, 16> v{};
};
static_assert(sizeof(SkinSlot) == 64);

// One tile's share of a skin: 28-byte skin vertices, three per triangle.
struct SkinChunkGpu {
    gpu::Buffer vertices;
    std::uint32_t vertex_count = 0;
};
// A skin's chunk drawn with the photograph of its tile; its vertices' slot numbers count
// from `first_slot` (a multiple of four).
struct SkinDraw {
    std::shared_ptr<const SkinChunkGpu> chunk;
    std::shared_ptr<const PhotoMeshGpu> photo;
    std::uint32_t first_slot = 0;
};
std::shared_ptr<SkinChunkGpu> make_skin_chunk(std::span<const std::uint8_t> vertices);
void write_skin_chunk(SkinChunkGpu& c, std::size_t offset, std::span<const std::uint8_t> bytes);

std::expected<void, std::string> make_photo_pass(PhotoPass& p, std::uint32_t samples, gpu::GLuint_t photo_sampler);
// Writes the frame's tile uniforms (at most max_photo_draws).
void upload_photo_frame(PhotoPass& p, std::span<const PhotoDraw> draws);
// Makes the mask texture if there is none yet; true when it was made now.
bool ensure_photo_mask(PhotoPass& p);
// Records the meshes into a begun mask pass (group 0 and the mask view's group 2 bound).
void draw_photo_mask(const PhotoPass& p, std::span<const PhotoDraw> draws);
// A tile's mesh with its photograph (level 0 first); a level of the wrong size is refused.
std::expected<std::shared_ptr<const PhotoMeshGpu>, std::string> make_photo_tile(std::span<const PhotoVertex> vertices,
                                                                                std::span<const std::uint32_t> indices,
                                                                                std::span<const PhotoLevel> levels);
// Records the tiles into the begun G-buffer pass (group 0 bound).
void draw_photo_tiles(const PhotoPass& p, std::span<const PhotoDraw> draws);
// Writes the frame's skin slots (at most max_skin_slots).
void upload_skin_slots(PhotoPass& p, std::span<const SkinSlot> slots);
// Records the skins into the begun G-buffer pass (group 0 bound): each draw whose first slot
// lies among the slots uploaded, its slot window bound at 64 bytes a slot from there.
void draw_skins(const PhotoPass& p, std::span<const SkinDraw> draws);
PhotoPass& photo_pass(Renderer& r);

// The tiles that reach sun cascade `k` (of the matrices `cascades`), drawn into its begun pass
// (group 0 and the cascade's group 2 bound); nothing unless the mask is valid and the
// photographs are relit. Returns how many were drawn and how many of them took the fast pipeline.
struct PhotoShadowCount {
    std::size_t drawn = 0, fast = 0;
};
PhotoShadowCount draw_photo_shadows(const PhotoPass& p, std::span<const PhotoDraw> draws, const Globals& g,
                                    std::span<const Mat4> cascades, std::uint32_t k);

}  // namespace vz::render
