#pragma once
// The flown type's paint pictures (views from above, below and the sides, cut into the layers
// of one texture array), the 32-byte uniform that places them on the airframe, and the three
// decal pictures every aircraft shader reads.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "gpu/gpu.h"

namespace vz::aircraft {
struct Paint;
struct Spec;
}  // namespace vz::aircraft

namespace vz::render {

struct Renderer;

// The uniform: box (across, fore and aft, the pictures' front edge ahead of the datum, the side
// views' lower edge below it), then (picture count, relief, sheen, 0). All zero without paint.
std::array<float, 8> paint_uniform(const aircraft::Paint* paint);

// One RGBA8 picture, rows top to bottom.
struct Picture {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};
// Levels of a full chain for a w x h picture: floor(log2(max side)) + 1.
std::uint32_t mip_levels(std::uint32_t w, std::uint32_t h);
// The next level: half the size (at least 1), each byte the rounded mean of its 2 x 2 block,
// the block clamped at the last row and column.
Picture half_level(const Picture& p);
// The next level of an imported aircraft's picture: each colour averaged in linear light and
// weighted by alpha (so cut-out texels lend their colour to none), alpha the rounded mean.
Picture half_level_weighted(const Picture& p);
// The `count` pictures laid side by side in one image, each W / count wide (the columns left
// over are unused). A count of 0 is refused.
std::expected<std::vector<Picture>, std::string> cut_pictures(const Picture& whole, std::uint32_t count);

// The layers of a paint, each with its full mip chain (level 0 first): everything but the upload,
// so that it can be made off the render thread. A stop request ends it early with an error.
using PaintLayers = std::vector<std::vector<Picture>>;
std::expected<PaintLayers, std::string> prepare_paint(const aircraft::Paint& paint, std::stop_token stop = {});
// The texture array of prepared layers.
gpu::Texture upload_paint(const PaintLayers& layers);

// The paint texture array with its full mip chains, made here and now; without paint 1 x 1 x 1
// transparent black. A picture that does not decode stops the program ("an aircraft's paint").
gpu::Texture create_paint_texture(const aircraft::Paint* paint);
// Uploads a picture and its chain into one layer of an array texture.
void upload_layer(const gpu::Texture& t, std::uint32_t layer, Picture level0);
// The same with the chain of `half_level_weighted`.
void upload_layer_weighted(const gpu::Texture& t, std::uint32_t layer, Picture level0);

// The decal array (badge, school logo, title), 1024 x 1024 x 3 with 11 levels, from the
// pictures held in the program; one that does not decode stops the program ("a Varsek logo").
gpu::Texture create_logo_texture();
inline constexpr std::uint32_t logo_side = 1024;

// Makes the type's paint (or none) the one every mesh without its own group is drawn with. The
// pictures are decoded on a worker; until `poll_aircraft_paint` takes them the aircraft is drawn
// in its base colours. A later call drops the pictures an earlier one is still making.
void set_aircraft_paint(Renderer& r, const aircraft::Paint* paint);
// Takes the pictures the worker has made, without waiting; true on the call that put them on.
bool poll_aircraft_paint(Renderer& r);

// A type's thumbnail as a texture the GUI can draw (its id is the ImTextureID): the PNG's bytes
// as they are, with a mip chain for smaller cards. An error for a type without one, or with one
// that does not decode.
std::expected<gpu::Texture, std::string> thumbnail_texture(const aircraft::Spec& spec);

}  // namespace vz::render
