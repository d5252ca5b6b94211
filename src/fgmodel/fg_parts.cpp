/*
 * Turns one FlightGear model load into a drawable aircraft. Reading the model XML fills the load
 * with nodes, files and animations. The build then decodes the textures, sorts each node's
 * animations from innermost to outermost, bakes fixed placements into the vertices and turns the
 * moving ones into a chain of hinge parts. Meshes with the same hinge, zone and look are merged
 * under that chain. Textures come first because a layer number goes into each vertex, and the sort
 * must precede the mesh pass, which reads the animation order as nesting.
 */
#include "fgmodel/fg_parts.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <compare>
#include <cmath>
#include <fstream>
#include <map>
#include <tuple>

#include "airframe/texture_set.h"
#include "core/log.h"
#include "fgmodel/model_xml.h"
#include "fgmodel/text.h"
#include "hangar/fg_model_ref.h"
#include "scenery/image.h"

namespace vz::fgmodel {

using airframe::ControlTerm;
using airframe::ModelPart;
using airframe::ModelVertex;
using airframe::Vec3;

namespace {

constexpr float deg = 0.017453292f;
constexpr std::size_t texture_file_bytes = 64u << 20;
// 67,108,864 pixels, or 256 MiB once expanded to RGBA. Both decoders here test it before they
// allocate, so a small file with a huge declared size costs nothing.
constexpr std::uint64_t most_picture_pixels = 8192ull * 8192ull;

std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

// An uncompressed 24- or 32-bit BMP.
std::optional<RgbaPicture> decode_bmp(std::span<const std::uint8_t> b) {
    // 54 bytes cover the two headers, so the fixed offsets read below stay inside the buffer.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return std::nullopt;
    const std::uint32_t data = le32(b, 10);
    const auto w = static_cast<std::int32_t>(le32(b, 18));
    const auto h = static_cast<std::int32_t>(le32(b, 22));
    const std::uint16_t bits = static_cast<std::uint16_t>(b[28] | b[29] << 8);
    const std::uint32_t compression = le32(b, 30);
    // A negative height means the top row comes first. INT32_MIN has no positive counterpart, so
    // it has to go before std::abs below.
    if (w <= 0 || h == 0 || h == INT32_MIN || (bits != 24 && bits != 32) || (compression != 0 && compression != 3))
        return std::nullopt;
    const std::uint64_t rows = static_cast<std::uint64_t>(std::abs(h));
    if (std::uint64_t(w) * rows > most_picture_pixels) return std::nullopt;
    // Rows are padded to a multiple of four bytes: 3 pixels at 24 bits are 9 bytes and take a
    // stride of 12.
    const std::uint64_t stride = (std::uint64_t(w) * bits / 8 + 3) / 4 * 4;
    // Done in 64 bits, and after the pixel limit, so the product cannot wrap and let a short file
    // through to the row copy.
    if (data + stride * rows > b.size()) return std::nullopt;
    RgbaPicture p{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(rows), {}};
    p.rgba.resize(std::size_t(p.width) * p.height * 4);
    for (std::uint64_t y = 0; y < rows; ++y) {
        const std::uint64_t src_row = h > 0 ? rows - 1 - y : y;  // positive height: bottom row first
        const std::uint8_t* s = b.data() + data + src_row * stride;
        std::uint8_t* d = p.rgba.data() + y * p.width * 4;
        for (std::uint32_t x = 0; x < p.width; ++x, s += bits / 8, d += 4) {
            // The file stores blue, green, red; the picture wants red first.
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            d[3] = bits == 32 ? s[3] : 255;
        }
    }
    return p;
}

std::optional<std::vector<std::uint8_t>> read_bytes(const std::filesystem::path& p) {
    std::error_code ec;
    auto size = std::filesystem::file_size(p, ec);
    // The size is tested before the buffer is made. A missing file ends here too, through the
    // error code.
    if (ec || size > texture_file_bytes) return std::nullopt;
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> out(size);
    if (size > 0 && !in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size))) return std::nullopt;
    return out;
}

// Tries the path as named, then the same name with other extensions, as a model may name a file
// that exists only in another format. A candidate that is missing or does not decode just passes
// the turn to the next one.
std::optional<RgbaPicture> load_texture(const std::filesystem::path& path) {
    const std::filesystem::path first = path;
    std::vector<std::filesystem::path> candidates{first};
    for (const char* ext : {".png", ".rgb", ".jpg", ".dds"}) candidates.push_back(std::filesystem::path(first).replace_extension(ext));
    for (const auto& c : candidates) {
        auto bytes = read_bytes(c);
        if (!bytes) continue;
        const auto& b = *bytes;
        // SGI magic 01 DA with one byte per channel. decode_sgi does not test these bytes itself,
        // so a new caller has to do it first. If it fails, the general decoder still gets the
        // bytes.
        if (b.size() >= 512 && b[0] == 0x01 && b[1] == 0xDA && b[3] == 1)
            if (auto p = decode_sgi(b)) return p;
        if (auto p = decode_picture(b)) return p;
    }
    return std::nullopt;
}

float srgb_to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// Model axes to body axes: body x is model y, body y is model z, body z is model x. The cyclic
// swap keeps handedness, so rotation angles need no sign change. The offset is already in body
// axes and is added after the swap.
Vec3 body_point(Vec3 p, const std::array<float, 3>& off) { return {p.y + off[0], p.z + off[1], p.x + off[2]}; }
// Directions take the same swap without the offset; adding it would tilt the axes.
Vec3 body_dir(Vec3 d) { return {d.y, d.z, d.x}; }
Vec3 v3(const std::array<float, 3>& a) { return {a[0], a[1], a[2]}; }

Mat4 translation(Vec3 t) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, t.x, t.y, t.z, 1}; }

// The turn by `angle` about `axis` through `centre`.
Mat4 turn_about(Vec3 centre, Vec3 axis, float angle) {
    Vec3 a = airframe::normal_rule(axis);
    const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    const Mat4 r{t * a.x * a.x + c,       t * a.x * a.y + s * a.z, t * a.x * a.z - s * a.y, 0,
                 t * a.x * a.y - s * a.z, t * a.y * a.y + c,       t * a.y * a.z + s * a.x, 0,
                 t * a.x * a.z + s * a.y, t * a.y * a.z - s * a.x, t * a.z * a.z + c,       0,
                 0,                       0,                       0,                       1};
    return airframe::mat_mul(translation(centre), airframe::mat_mul(r, translation(-centre)));
}

// Fills the drives a hinge does not use. A fixed hinge starts from it as well and then sets gain 0
// and its rest value as the offset.
ControlTerm null_drive() {
    ControlTerm t;
    t.channel = 10;
    return t;
}

ControlTerm drive_of(const FgAnimation& a) {
    ControlTerm t;
    // The clamp keeps a mapping of -1 from becoming a huge unsigned curve number.
    t.curve = static_cast<std::uint32_t>(std::max(a.mapping, 0));
    t.a = a.rise[0];
    t.b = a.rise[1];
    t.c = a.fall[0];
    t.d = a.fall[1];
    t.channel = a.driver;
    t.index = a.gear_index;
    t.k = a.side;
    t.gain = a.factor;
    t.offset = a.offset;
    return t;
}

// Sums over all edges, so a slightly bent polygon or one with collinear corners still gets a
// usable normal. The unit square walked counter-clockwise in x and y sums to (0, 0, 2), twice its
// area, facing +z. Indices are not checked here: refs_valid must have passed first.
Vec3 newell(const std::vector<Vec3>& pos, const std::vector<AcRef>& refs) {
    Vec3 n{};
    for (std::size_t i = 0; i < refs.size(); ++i) {
        Vec3 a = pos[refs[i].index], b = pos[refs[(i + 1) % refs.size()].index];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return airframe::normal_rule(n);
}

bool refs_valid(const AcSurface& s, std::size_t vertices) {
    return std::all_of(s.refs.begin(), s.refs.end(), [&](const AcRef& r) { return r.index < vertices; });
}

// Propeller beats gear, and gear beats a control surface, when a piece is marked as more than one.
// 255 stands for no surface.
std::uint8_t piece_role(bool propeller, bool gear, std::uint8_t surface) {
    if (propeller) return airframe::ROLE_PROPELLER;
    if (gear) return airframe::ROLE_GEAR;
    return surface == 255 ? std::uint8_t{airframe::ROLE_NONE} : surface;
}

}  // namespace

std::optional<RgbaPicture> decode_sgi(std::span<const std::uint8_t> b) {
    if (b.size() < 512) return std::nullopt;
    const bool rle = b[2] == 1;
    const std::uint32_t w = be16(b, 6), h = be16(b, 8);
    std::uint32_t ch = be16(b, 10);
    // Zero channels are treated as one, so there is at least one plane to read.
    if (ch < 2) ch = 1;
    if (w == 0 || h == 0 || std::uint64_t{w} * h > most_picture_pixels) return std::nullopt;
    const std::size_t plane = std::size_t{w} * h;
    // Planes past the fourth are dropped, but the size checks below still count them, because the
    // file has to hold them.
    const std::uint32_t kept = std::min<std::uint32_t>(ch, 4);
    std::vector<std::vector<std::uint8_t>> planes(kept, std::vector<std::uint8_t>(plane, 0));
    if (!rle) {
        if (b.size() < 512 + std::uint64_t{ch} * plane) return std::nullopt;
        for (std::uint32_t k = 0; k < kept; ++k)
            std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(512 + k * plane), plane, planes[k].begin());
    } else {
        // The row tables follow the 512-byte header: a 4-byte start for each row of each channel,
        // then as many lengths, hence 8 bytes each. Only the starts are used; a row ends at a zero
        // count, at full width or at the end of the data.
        if (b.size() < 512 + 8ull * h * ch) return std::nullopt;
        for (std::uint32_t k = 0; k < kept; ++k)
            for (std::uint32_t y = 0; y < h; ++y) {
                // Starts are grouped by channel: with h = 100, row 5 of channel 2 is entry 205.
                // The start comes from the file and may lie past its end; the loop then does not
                // run and the row stays 0.
                std::size_t at = be32(b, 512 + 4 * (std::size_t{k} * h + y));
                std::uint8_t* row = planes[k].data() + std::size_t{y} * w;
                std::uint32_t x = 0;
                while (at < b.size() && x < w) {
                    const std::uint8_t c = b[at++];
                    const std::uint32_t n = c & 0x7f;
                    if (n == 0) break;
                    // The high bit marks literal bytes, otherwise one value repeats: 0x83 copies
                    // the next three bytes, 0x05 writes the next byte five times. Writes are
                    // bounded by w in both cases, so an overlong run cannot spill into the next
                    // row.
                    if (c & 0x80) {
                        for (std::uint32_t i = 0; i < n && at < b.size(); ++i, ++at)
                            if (x < w) row[x++] = b[at];
                    } else {
                        if (at >= b.size()) break;
                        const std::uint8_t v = b[at++];
                        for (std::uint32_t i = 0; i < n && x < w; ++i) row[x++] = v;
                    }
                }
            }
    }
    RgbaPicture p{w, h, std::vector<std::uint8_t>(plane * 4)};
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t s = std::size_t{h - 1 - y} * w + x;  // the file stores the bottom row first
            std::uint8_t* d = p.rgba.data() + (std::size_t{y} * w + x) * 4;
            // One plane is grey, two are grey with alpha, three are colour, four are colour with
            // alpha. Without an alpha plane the pixel is opaque.
            if (kept == 1) d[0] = d[1] = d[2] = planes[0][s], d[3] = 255;
            else if (kept == 2) d[0] = d[1] = d[2] = planes[0][s], d[3] = planes[1][s];
            else {
                d[0] = planes[0][s];
                d[1] = planes[1][s];
                d[2] = planes[2][s];
                d[3] = kept >= 4 ? planes[3][s] : 255;
            }
        }
    return p;
}

// BMP goes to the decoder above, everything else to the scenery image decoder.
std::optional<RgbaPicture> decode_picture(std::span<const std::uint8_t> b) {
    if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return decode_bmp(b);
    auto img = sources::decode_image(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    if (!img) return std::nullopt;
    return RgbaPicture{img->width, img->height, std::move(img->pixels)};
}

std::vector<std::uint8_t> resize_square(const RgbaPicture& p, std::uint32_t side) {
    std::vector<std::uint8_t> out(std::size_t{side} * side * 4);
    // Leaves the layer all zero, and keeps the width - 1 and height - 1 below from wrapping.
    if (p.width == 0 || p.height == 0) return out;
    const float sx = float(p.width) / float(side), sy = float(p.height) / float(side);
    for (std::uint32_t y = 0; y < side; ++y) {
        // Samples at pixel centres. Shrinking 4 rows to 2 gives source positions 0.5 and 2.5, each
        // midway between two rows. When enlarging, the first position would fall below 0 and the
        // last past the edge, so both are clamped.
        float fy = std::clamp((float(y) + 0.5f) * sy - 0.5f, 0.0f, float(p.height - 1));
        auto y0 = static_cast<std::uint32_t>(fy);
        std::uint32_t y1 = std::min(y0 + 1, p.height - 1);
        float ty = fy - float(y0);
        for (std::uint32_t x = 0; x < side; ++x) {
            float fx = std::clamp((float(x) + 0.5f) * sx - 0.5f, 0.0f, float(p.width - 1));
            auto x0 = static_cast<std::uint32_t>(fx);
            std::uint32_t x1 = std::min(x0 + 1, p.width - 1);
            float tx = fx - float(x0);
            auto at = [&](std::uint32_t xx, std::uint32_t yy, int c) {
                return float(p.rgba[(std::size_t{yy} * p.width + xx) * 4 + c]);
            };
            for (int c = 0; c < 4; ++c) {
                float top = at(x0, y0, c) * (1 - tx) + at(x1, y0, c) * tx;
                float bottom = at(x0, y1, c) * (1 - tx) + at(x1, y1, c) * tx;
                out[(std::size_t{y} * side + x) * 4 + c] =
                    static_cast<std::uint8_t>(std::clamp(top * (1 - ty) + bottom * ty + 0.5f, 0.0f, 255.0f));
            }
        }
    }
    return out;
}

// The side falls as the count grows, to bound memory: 3 layers of 2048 and 12 of 1024 both take 48
// MiB, and the limit of 256 layers at 512 takes 256 MiB.
std::uint32_t texture_side(std::size_t n) {
    if (n == 0) return 4;
    if (n < 4) return 2048;
    if (n < 13) return 1024;
    return 512;
}

airframe::AircraftModel build_from_load(FgModelLoad& load, const hangar::FgModelRef& ref, FgBuildStats* stats) {
    auto object_of = [&](const FgNode& n) -> const AcObject& { return load.files[n.file].objects[n.object]; };

    // Textures, each path read once; also those of pieces hidden later.
    std::vector<RgbaPicture> pictures;
    std::map<std::filesystem::path, int> texture_index;
    auto texture_path = [&](const FgNode& n) -> std::optional<std::filesystem::path> {
        const AcObject& o = object_of(n);
        if (!o.texture || o.texture->empty()) return std::nullopt;
        // Normalised, so that "a/../b.png" and "b.png" count as one texture.
        return (load.files[n.file].directory / *o.texture).lexically_normal();
    };
    for (const FgNode& n : load.nodes) {
        auto path = texture_path(n);
        if (!path || texture_index.contains(*path)) continue;
        int index = -1;
        std::string why;
        // Tested on the name as written, since joining an absolute path to a directory discards
        // the directory.
        if (std::filesystem::path(*object_of(n).texture).is_absolute())
            why = "an absolute path is not read";
        else if (!ref.folder.empty() && !inside_folder(ref.folder, *path))
            why = "it leads out of the aircraft folder";
        if (why.empty() && pictures.size() >= ac_limits::textures)
            why = fmt::format("the model has more than {} textures", ac_limits::textures);
        if (!why.empty()) {
            load.warnings.push_back(fmt::format("texture {} refused: {}", path->generic_string(), why));
        } else if (auto p = load_texture(*path)) {
            index = static_cast<int>(pictures.size());
            pictures.push_back(std::move(*p));
        } else {
            load.warnings.push_back(fmt::format("texture {} unreadable", path->generic_string()));
        }
        // Failures are stored too, as -1, so a bad texture shared by many nodes is tried and
        // reported once. -1 is also the layer of an untextured piece.
        texture_index[*path] = index;
    }
    auto set = std::make_shared<airframe::TextureSet>();
    set->size = texture_side(pictures.size());
    for (const RgbaPicture& p : pictures) set->layers.push_back(resize_square(p, set->size));
    // Frees the full-size pictures before the meshes are built; only the resized layers are needed
    // from here on.
    pictures.clear();

    // Innermost animation first.
    for (FgNode& n : load.nodes)
        std::stable_sort(n.animations.begin(), n.animations.end(), [](const FgAnimRef& a, const FgAnimRef& b) {
            if (a.model_depth != b.model_depth) return a.model_depth > b.model_depth;
            // A total order even for NaN, which plain < would not give and which the sort needs to
            // stay well defined.
            if (auto c = std::strong_order(a.object_depth, b.object_depth); c != 0) return c > 0;
            return a.number < b.number;
        });

    const std::array<float, 3> off = ref.offset;
    float zmin = INFINITY, zmax = -INFINITY;
    for (const FgNode& n : load.nodes) {
        const Mat4& pl = load.files[n.file].transform;
        for (const auto& v : object_of(n).vertices) {
            float z = airframe::mat_apply(pl, v3(v)).x + off[2];
            zmin = std::min(zmin, z);
            zmax = std::max(zmax, z);
        }
    }
    // With no vertices the bounds are still infinite and inverted; they become 0 so that the lines
    // below stay finite.
    if (!(zmax >= zmin)) zmin = zmax = 0;
    // The rear 22 percent of the length: a model from z = -5 to 5 gets its line at 2.8. The length
    // counts as at least 1.
    const float tail_line = zmax - 0.22f * std::max(zmax - zmin, 1.0f);
    // Sideways distance from the centre line beyond which a piece counts as wing: 1.6 for a span
    // of 10.
    const float half_wing = 0.16f * std::max(ref.span, 1.0f);

    std::vector<ModelPart> parts;
    // Both maps hold indices into parts, not pointers, because parts grows and may move its
    // elements.
    std::map<std::pair<std::vector<std::uint64_t>, std::uint8_t>, std::size_t> hinges;
    using MeshKey = std::tuple<std::optional<std::size_t>, std::uint8_t, bool, std::uint8_t, std::uint8_t, std::uint8_t>;
    std::map<MeshKey, std::size_t> mesh_parts;
    std::size_t triangles = 0;

    for (const FgNode& n : load.nodes) {
        const AcObject& obj = object_of(n);
        const AcFile& file = load.files[n.file];
        if (obj.surfaces.empty()) continue;

        Mat4 F = airframe::mat_identity();
        std::vector<const FgAnimation*> moving;
        bool gear = false, propeller = false, hidden = false;
        std::uint8_t gear_no = 0, surface = 255, side = 0, engine_show = 0;
        // Runs innermost first, so the first gear or surface mark found is the closest one and
        // wins. For engine_show the last, outermost test wins.
        for (const FgAnimRef& r : n.animations) {
            const FgAnimation& a = load.animations[r.animation];
            if (a.has_gear && !gear) gear = true, gear_no = a.gear;
            if (a.surface != 255 && surface == 255) surface = a.surface, side = a.right_side;
            if (a.engine_speed) propeller = true;
            if (a.kind == 2) {
                // A select without a speed test is settled now and can hide the piece for good.
                // One with a speed test is passed on as the part's visibility.
                if (a.speed_test == 255 && a.visible == 0) hidden = true;
                if (a.speed_test != 255) engine_show = a.speed_test;
                continue;
            }
            if (a.mapping >= 0) {
                moving.push_back(&a);
                continue;
            }
            if (std::abs(a.rest) <= 1e-6f) continue;
            // A fixed step outside a moving one acts after that motion, so it cannot be baked into
            // the vertices and becomes a hinge of its own. Fixed steps inside the first moving one
            // are baked into F.
            if (!moving.empty()) {
                moving.push_back(&a);
                continue;
            }
            const Mat4 step = a.kind == 0 ? turn_about(v3(a.centre), v3(a.axis), a.rest * deg)
                                          : translation(v3(a.axis) * a.rest);
            // Each step is further out than those before it, so it multiplies from the left.
            F = airframe::mat_mul(step, F);
        }
        if (hidden) continue;
        {
            std::string low = obj.name;
            for (char& c : low)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (low.find("shadow") != std::string::npos || low.find("halo") != std::string::npos ||
                low.find("light-cone") != std::string::npos || low == "lightcone")
                continue;
        }

        // The file's placement acts first: animation centres and axes are given in the placed
        // model's frame, not the AC3D file's.
        const Mat4 FP = airframe::mat_mul(F, file.transform);
        std::vector<Vec3> pos;
        pos.reserve(obj.vertices.size());
        float xmin = INFINITY, xmax = -INFINITY, bzmin = INFINITY, bzmax = -INFINITY;
        for (const auto& v : obj.vertices) {
            Vec3 p = body_point(airframe::mat_apply(FP, v3(v)), off);
            pos.push_back(p);
            xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x);
            bzmin = std::min(bzmin, p.z), bzmax = std::max(bzmax, p.z);
        }
        const float cx = pos.empty() ? 0 : (xmin + xmax) / 2, cz = pos.empty() ? 0 : (bzmin + bzmax) / 2;
        std::uint8_t zone;
        // With the lines at 1.6 and 2.8, a piece centred at x = -3, z = 0 gets zone 2, and the
        // same piece at z = 3 gets zone 1. Propeller and gear marks override position.
        if (propeller || engine_show != 0) zone = 5;
        else if (gear) zone = 6;
        else if (std::abs(cx) > half_wing && cz < tail_line) zone = cx < 0 ? 2 : 3;
        else zone = cz > tail_line ? 1 : 0;

        float layer = -1;
        if (auto tp = texture_path(n))
            if (auto it = texture_index.find(*tp); it != texture_index.end()) layer = static_cast<float>(it->second);

        auto polygon = [](const AcSurface& s) { return (s.flags & 0xF) == 0 && s.refs.size() >= 3; };
        const bool smooth_any = std::any_of(obj.surfaces.begin(), obj.surfaces.end(),
                                            [](const AcSurface& s) { return (s.flags & 0x10) != 0; });
        // Stays empty when no surface is smooth; the reads of acc are guarded by the same flag
        // bit.
        std::vector<Vec3> acc(smooth_any ? pos.size() : 0);
        for (const AcSurface& s : obj.surfaces) {
            if (!polygon(s) || !(s.flags & 0x10) || !refs_valid(s, pos.size())) continue;
            Vec3 fn = newell(pos, s.refs);
            // Unit normals are added, so a small face weighs as much as a large one.
            for (const AcRef& r : s.refs) acc[r.index] = acc[r.index] + fn;
        }
        for (Vec3& a : acc) a = airframe::normal_rule(a);
        // Compared with the angle between a face and the averaged normal, not between two faces.
        // Two faces 90 degrees apart average at 45 from each; cos 45 = 0.71 exceeds cos 61 = 0.48,
        // so the default crease smooths them.
        const float crease_limit = std::cos(std::clamp(obj.crease, 0.0f, 180.0f) * deg);

        airframe::PartMesh meshes[2];  // opaque, see-through
        for (const AcSurface& s : obj.surfaces) {
            if (!polygon(s) || !refs_valid(s, pos.size())) continue;
            static const AcMaterial plain{};
            // A material number past the list gets the default white material.
            const AcMaterial& m = s.mat < file.materials.size() ? file.materials[s.mat] : plain;
            const Vec3 fn = newell(pos, s.refs);
            const bool see = m.trans > 0.15f || engine_show == 2;
            // The floor of 0.02 keeps a fully transparent material faintly visible. At trans 0.15
            // or less the piece is plain opaque, unless engine_show is 2.
            const float alpha = see ? std::min(1.0f, std::max(0.02f, 1 - m.trans)) : 1.0f;
            float rough = std::clamp(1 - 0.75f * std::clamp(m.shi / 128.0f, 0.0f, 1.0f), 0.2f, 1.0f);
            // Roughness itself is at most 1, so adding 2 marks a glowing material without losing
            // it: shi 32 gives 0.8125, and 2.8125 when glowing.
            if (std::max({m.emis[0], m.emis[1], m.emis[2]}) > 0.3f) rough += 2.0f;
            const airframe::Vec4 col{srgb_to_linear(m.rgb[0]), srgb_to_linear(m.rgb[1]), srgb_to_linear(m.rgb[2]), alpha};
            airframe::PartMesh& out = meshes[see ? 1 : 0];
            const std::uint32_t first = out.base();
            // Each corner gets its own vertex, since normal, colour and texture position can
            // differ between faces that share a point. v is flipped because decoded pictures have
            // their top row first.
            for (const AcRef& r : s.refs) {
                Vec3 nrm = fn;
                if ((s.flags & 0x10) && dot(acc[r.index], fn) >= crease_limit) nrm = acc[r.index];
                out.push({pos[r.index], nrm, col,
                          {r.u * obj.texrep[0] + obj.texoff[0], 1 - (r.v * obj.texrep[1] + obj.texoff[1])},
                          {float(airframe::M_TEX), 24.0f, rough, layer}});
            }
            // A fan from the first corner: five corners give (0,1,2), (0,2,3) and (0,3,4).
            for (std::uint32_t i = 1; i + 1 < s.refs.size(); ++i) {
                out.tri(first, first + i, first + i + 1);
                ++triangles;
            }
        }

        // Hinge parts, outermost first; a chain shared by pieces of one zone is one part.
        std::optional<std::size_t> parent;
        std::vector<std::uint64_t> key;
        // Walks backwards because the list is innermost first. The key grows by one animation per
        // step, so chains 7, 3 and 7, 5 share the hinge for 7 and split after it. The zone is in
        // the key, so pieces in different zones get separate hinges.
        for (std::size_t i = moving.size(); i-- > 0;) {
            const FgAnimation& a = *moving[i];
            // The index in load.animations identifies the animation; that vector must not grow
            // while these pointers are held.
            key.push_back(static_cast<std::uint64_t>(&a - load.animations.data()));
            if (auto it = hinges.find({key, zone}); it != hinges.end()) {
                parent = it->second;
                continue;
            }
            ModelPart h;
            h.name = "fg";
            h.parent = parent;
            h.pivot = body_point(v3(a.centre), off);
            h.axis = {1, 0, 0};
            h.zone = zone;
            h.occludes = true;
            const Vec3 axis = body_dir(v3(a.axis));
            airframe::Driven d{null_drive(), null_drive(), null_drive(), {}};
            if (a.kind == 0) {
                // A fixed turn becomes a constant swing, with the rest angle turned from degrees
                // to radians. The fixed slide below keeps its metres.
                if (a.mapping >= 0) d.swing = drive_of(a);
                else d.swing.gain = 0, d.swing.offset = a.rest * deg;
                h.pivot = body_point(v3(a.centre), off);
                h.axis = axis;
                h.motion = d;
            } else if (a.kind == 1) {
                if (a.mapping >= 0) d.slide = drive_of(a);
                else d.slide.gain = 0, d.slide.offset = a.rest;
                d.slide_axis = axis;
                h.motion = d;
            }
            // The hinge's role comes from its own animation, not from the marks collected for the
            // whole piece.
            h.damage_role = piece_role(a.engine_speed != 0, a.has_gear != 0, a.surface);
            h.role_index = h.damage_role == airframe::ROLE_GEAR ? std::min<std::uint8_t>(a.gear, 5)
                           : (h.damage_role == airframe::ROLE_NONE || h.damage_role == airframe::ROLE_PROPELLER) ? 0
                                                                                                                 : a.right_side;
            parts.push_back(std::move(h));
            parent = parts.size() - 1;
            hinges[{key, zone}] = *parent;
        }

        const std::uint8_t role = piece_role(propeller || engine_show != 0, gear, surface);
        const std::uint8_t role_index = role == airframe::ROLE_GEAR ? std::min<std::uint8_t>(gear_no, 5)
                                        : (role == airframe::ROLE_NONE || role == airframe::ROLE_PROPELLER) ? 0
                                                                                                            : side;
        for (int see = 0; see < 2; ++see) {
            airframe::PartMesh& m = meshes[see];
            if (m.indices.empty()) continue;
            // For other roles, pieces that differ only in index share a mesh, and that part keeps
            // the index of the first piece.
            const bool keyed_index = role == 1 || role == 2 || role == 7 || role == 10;
            MeshKey k{parent, zone, see == 1, engine_show, role, static_cast<std::uint8_t>(keyed_index ? role_index : 0)};
            if (auto it = mesh_parts.find(k); it != mesh_parts.end()) {
                airframe::PartMesh& into = parts[it->second].mesh;
                // Taken before the insert: if 40 vertices are already there, index 2 of the added
                // mesh becomes 42.
                const std::uint32_t shift = into.base();
                into.vertices.insert(into.vertices.end(), m.vertices.begin(), m.vertices.end());
                for (std::uint32_t i : m.indices) into.indices.push_back(i + shift);
                continue;
            }
            ModelPart p;
            p.name = "fg mesh";
            p.mesh = std::move(m);
            p.parent = parent;
            p.zone = zone;
            p.damage_role = role;
            p.role_index = role_index;
            p.apart = see == 1;
            p.occludes = see == 0;
            p.visibility = engine_show;
            parts.push_back(std::move(p));
            mesh_parts[k] = parts.size() - 1;
        }
    }

    // Has to come before the set is moved into the model below.
    if (stats) *stats = {triangles, set->layers.size(), set->size};
    airframe::AircraftModel model = airframe::finish_model(std::move(parts));
    model.textures = std::move(set);
    return model;
}

std::expected<airframe::AircraftModel, std::string> build_fg_model(const hangar::FgModelRef& ref) {
    const auto start = std::chrono::steady_clock::now();
    FgModelLoad load;
    load.aircraft = &ref;
    (void)read_model_xml(load, ref.model, airframe::mat_identity(), 0);
    auto log = log::get("verozeraz::fgmodel");
    // Logged also when nothing is left: they say which file and line was refused.
    auto log_warnings = [&] {
        // At most 12 are logged, so a badly broken model cannot flood the log.
        for (std::size_t i = 0; i < load.warnings.size() && i < 12; ++i)
            log->warn("FlightGear model: {}", load.warnings[i]);
    };
    if (load.nodes.empty()) {
        log_warnings();
        return std::unexpected(fmt::format("its model {} has nothing in it", ref.model.generic_string()));
    }
    FgBuildStats stats;
    airframe::AircraftModel model = build_from_load(load, ref, &stats);
    // After the build, because refused and unreadable textures add their warnings there.
    log_warnings();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    log->info("FlightGear model {}: {} pieces, {} triangles, {} textures at {}\u00b2, read in {:.0f} ms",
              ref.model.generic_string(), model.parts.size(), stats.triangles, stats.textures, stats.texture_size, ms);
    return model;
}

}  // namespace vz::fgmodel
