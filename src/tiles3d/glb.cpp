#include "tiles3d/glb.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/json_read.h"
#include "scenery/image.h"
#include "scenery/sources.h"
#include "tiles3d/geodesy.h"
#include "tiles3d/photonight.h"
#include "tiles3d/relight.h"

namespace vz::tiles3d {

namespace {

using Json = nlohmann::json;
using Mat = std::array<double, 16>;  // column-major, as glTF writes it

// What one tile may make, whatever its file says: glTF instancing lets a few kilobytes name
// millions of vertices, and every one costs memory and time on a fetch thread.
constexpr std::size_t max_mesh_instances = 1 << 16;
constexpr std::size_t max_primitives = 1 << 16;    // primitives looked at, over every instance
constexpr std::size_t max_vertices = 1 << 20;
constexpr std::size_t max_indices = 6u << 20;
constexpr std::size_t max_textures = 64;
constexpr double farthest_position = 1e8;  // m from the Earth's centre, along each axis

const Json* at(const Json& o, const char* key) {
    if (!o.is_object()) return nullptr;
    auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
}
const Json* at(const Json* o, const char* key) { return o ? at(*o, key) : nullptr; }
const Json* index(const Json* a, std::uint64_t i) {
    if (!a || !a->is_array() || i >= a->size()) return nullptr;
    return &(*a)[i];
}
// A number written as a non-negative integer (the reader keeps those unsigned; a document
// built in memory may hold them signed).
std::optional<std::uint64_t> unsigned_of(const Json* v) {
    if (!v || !v->is_number_integer()) return std::nullopt;
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    const std::int64_t i = v->get<std::int64_t>();
    if (i < 0) return std::nullopt;
    return static_cast<std::uint64_t>(i);
}
std::uint64_t unsigned_or_zero(const Json* v) { return unsigned_of(v).value_or(0); }

std::uint32_t le32(std::string_view b, std::size_t o) {
    return std::uint32_t(std::uint8_t(b[o])) | std::uint32_t(std::uint8_t(b[o + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[o + 2])) << 16 | std::uint32_t(std::uint8_t(b[o + 3])) << 24;
}

Mat mul(const Mat& a, const Mat& b) {
    Mat r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
            r[c * 4 + row] = s;
        }
    return r;
}

Mat local_matrix(const Json& node) {
    if (const Json* m = at(node, "matrix"); m && m->is_array() && m->size() == 16) {
        Mat r{};
        for (std::size_t i = 0; i < 16; ++i) r[i] = (*m)[i].is_number() ? (*m)[i].get<double>() : 0.0;
        return r;
    }
    auto t = json_numbers(node, "translation", {0, 0, 0});
    auto q = json_numbers(node, "rotation", {0, 0, 0, 1});
    auto s = json_numbers(node, "scale", {1, 1, 1});
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    Mat r{};
    r[0] = (1 - 2 * (y * y + z * z)) * s[0];
    r[1] = (2 * (x * y + z * w)) * s[0];
    r[2] = (2 * (x * z - y * w)) * s[0];
    r[4] = (2 * (x * y - z * w)) * s[1];
    r[5] = (1 - 2 * (x * x + z * z)) * s[1];
    r[6] = (2 * (y * z + x * w)) * s[1];
    r[8] = (2 * (x * z + y * w)) * s[2];
    r[9] = (2 * (y * z - x * w)) * s[2];
    r[10] = (1 - 2 * (x * x + y * y)) * s[2];
    r[12] = t[0];
    r[13] = t[1];
    r[14] = t[2];
    r[15] = 1;
    return r;
}

// Whether [offset, offset + length) lies inside a buffer of `size` bytes, without overflow.
bool fits(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    return offset <= size && length <= size - offset;
}

// The index accessor's values; `room` is how many more the tile may take.
std::expected<std::vector<std::uint32_t>, std::string> read_indices(const Json& root, std::string_view bin,
                                                                    std::uint64_t number, std::size_t room) {
    const Json* acc = index(at(root, "accessors"), number);
    auto view_number = unsigned_of(at(acc, "bufferView"));
    if (!view_number) return std::unexpected(std::string("sparse indices"));
    const std::uint64_t count = unsigned_or_zero(at(acc, "count"));
    if (count > room) return std::unexpected(fmt::format("tile with more than {} indices", max_indices));
    const Json* view = index(at(root, "bufferViews"), *view_number);
    const std::uint64_t a = unsigned_or_zero(at(view, "byteOffset")), b = unsigned_or_zero(at(acc, "byteOffset"));
    auto type = unsigned_of(at(acc, "componentType"));
    std::uint64_t size = 0;
    if (type == 5121u) size = 1;
    else if (type == 5123u) size = 2;
    else if (type == 5125u) size = 4;
    else return std::unexpected(type ? fmt::format("index type Some({})", *type) : std::string("index type None"));
    if (a > std::numeric_limits<std::uint64_t>::max() - b) return std::unexpected(std::string("indices out of range"));
    const std::uint64_t offset = a + b;
    if (count > std::numeric_limits<std::uint64_t>::max() / size || !fits(offset, count * size, bin.size()))
        return std::unexpected(std::string("indices out of range"));
    std::vector<std::uint32_t> out(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::size_t o = offset + i * size;
        std::uint32_t v = std::uint8_t(bin[o]);
        if (size >= 2) v |= std::uint32_t(std::uint8_t(bin[o + 1])) << 8;
        if (size == 4) v |= std::uint32_t(std::uint8_t(bin[o + 2])) << 16 | std::uint32_t(std::uint8_t(bin[o + 3])) << 24;
        out[i] = v;
    }
    return out;
}

std::int8_t snorm(double v) {
    double r = std::round(127.0 * v);
    if (!(r >= -127)) r = r > 0 ? 127 : -127;
    return static_cast<std::int8_t>(std::clamp(r, -127.0, 127.0));
}

std::string trim(std::string_view s) {
    const char* ws = " \t\r\n\f\v";
    auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(ws);
    return std::string(s.substr(b, e - b + 1));
}

// floor(v) as a cell number, negative and NaN values giving 0.
std::uint64_t cell_of(float v, std::uint64_t cells) {
    if (!(v > 0)) return 0;
    const double f = std::floor(static_cast<double>(v));
    return std::min<std::uint64_t>(f >= 1e18 ? cells - 1 : static_cast<std::uint64_t>(f), cells - 1);
}

}  // namespace

std::vector<double> json_numbers(const Json& object, const char* key, std::vector<double> defaults) {
    const Json* a = at(object, key);
    if (!a || !a->is_array() || a->empty() || a->size() != defaults.size()) return defaults;
    std::vector<double> out(a->size());
    for (std::size_t i = 0; i < a->size(); ++i) out[i] = (*a)[i].is_number() ? (*a)[i].get<double>() : 0.0;
    return out;
}

std::expected<std::vector<float>, std::string> read_accessor(const Json& root, std::string_view bin,
                                                             std::uint64_t number, std::size_t components) {
    const Json* acc = index(at(root, "accessors"), number);
    if (!acc || !acc->is_object()) return std::unexpected(std::string("sparse accessor"));
    auto view_number = unsigned_of(at(acc, "bufferView"));
    if (!view_number) return std::unexpected(std::string("sparse accessor"));
    const std::uint64_t count = unsigned_or_zero(at(acc, "count"));
    const Json* nv = at(acc, "normalized");
    const bool normalized = nv && nv->is_boolean() && nv->get<bool>();
    const std::uint64_t type = unsigned_or_zero(at(acc, "componentType"));
    std::uint64_t size = 0;
    switch (type) {
        case 5120: case 5121: size = 1; break;
        case 5122: case 5123: size = 2; break;
        case 5126: size = 4; break;
        default: return std::unexpected(fmt::format("component type {}", type));
    }
    const Json* view = index(at(root, "bufferViews"), *view_number);
    const std::uint64_t a = unsigned_or_zero(at(view, "byteOffset")), b = unsigned_or_zero(at(acc, "byteOffset"));
    const std::uint64_t e = components * size;
    const std::uint64_t stride = unsigned_of(at(view, "byteStride")).value_or(e);
    const std::uint64_t big = std::numeric_limits<std::uint64_t>::max();
    if (count > 0) {
        bool over = a > big - b;
        std::uint64_t offset = over ? 0 : a + b;
        over = over || (stride != 0 && count - 1 > big / stride);
        std::uint64_t span = over ? 0 : stride * (count - 1);
        over = over || span > big - e || offset > big - e - span;
        if (over || offset + e + span > bin.size()) return std::unexpected(std::string("accessor out of range"));
    }
    const std::uint64_t offset = a + b;
    std::vector<float> out;
    out.reserve(count * components);
    for (std::uint64_t j = 0; j < count; ++j)
        for (std::size_t c = 0; c < components; ++c) {
            const std::size_t o = offset + j * stride + c * size;
            const auto u8 = [&](std::size_t k) { return std::uint8_t(bin[o + k]); };
            float v = 0;
            switch (type) {
                case 5120: {
                    const float s = static_cast<float>(static_cast<std::int8_t>(u8(0)));
                    v = normalized ? std::max(s / 127.0f, -1.0f) : s;
                    break;
                }
                case 5121: v = normalized ? u8(0) / 255.0f : u8(0); break;
                case 5122: {
                    const float s = static_cast<float>(static_cast<std::int16_t>(u8(0) | u8(1) << 8));
                    v = normalized ? std::max(s / 32767.0f, -1.0f) : s;
                    break;
                }
                case 5123: {
                    const unsigned s = u8(0) | u8(1) << 8;
                    v = normalized ? static_cast<float>(s) / 65535.0f : static_cast<float>(s);
                    break;
                }
                default: {
                    const std::uint32_t bits = le32(bin, o);
                    std::memcpy(&v, &bits, 4);
                }
            }
            out.push_back(v);
        }
    return out;
}

std::expected<PhotoMesh, std::string> decode_glb_tile(std::string_view bytes,
                                                      const std::shared_ptr<sources::Sources>& sources) {
    pave::FeatureSource features;
    if (sources)
        features = [sources](TileId t) -> std::shared_ptr<const sources::TileFeatures> {
            auto f = sources::tile_features(*sources, t);
            return f ? *f : nullptr;
        };
    return decode_glb_tile_features(bytes, features);
}

std::expected<PhotoMesh, std::string> decode_glb_tile_features(std::string_view bytes, const pave::FeatureSource& features) {
    using Err = std::unexpected<std::string>;
    // 1. The container.
    const std::size_t n = bytes.size();
    if (n < 4) return Err("short glb");
    if (le32(bytes, 0) != 0x46546C67u) return Err("not a glb");
    if (n < 20) return Err("glb without json");
    std::optional<Json> root;
    std::string_view bin;
    std::size_t o = 12;
    while (true) {
        if (o + 8 > n) return Err("short glb");
        const std::uint64_t len = le32(bytes, o), type = le32(bytes, o + 4);
        if (o + 8 + len > n) return Err("short chunk");
        std::string_view data = bytes.substr(o + 8, len);
        if (type == 0x004E4942u) {
            bin = data;
        } else if (type == 0x4E4F534Au) {
            auto parsed = json_read::parse(data);
            if (!parsed) return Err(parsed.error().message);
            root = std::move(*parsed);
        }
        if (n < o + 8 + len + 8) break;
        o += 8 + len;
    }
    if (!root) return Err("glb without json");
    const Json& r = *root;

    // 2-3. The scene's node graph, with the y-up axes turned to z-up ECEF at the top.
    struct Instance {
        std::uint64_t mesh;
        Mat world;
    };
    std::vector<Instance> instances;
    {
        const std::uint64_t scene_number = unsigned_or_zero(at(r, "scene"));
        const Json* nodes = at(index(at(r, "scenes"), scene_number), "nodes");
        struct Entry {
            std::uint64_t node;
            Mat parent;
        };
        std::vector<Entry> stack;
        // glTF nodes form a tree: a node reached a second time has two parents or is its own
        // ancestor, and walking every path of such a graph can take forever.
        const Json* all_nodes = at(r, "nodes");
        std::vector<bool> reached(all_nodes && all_nodes->is_array() ? all_nodes->size() : 0, false);
        auto reach = [&](std::uint64_t k) {
            if (k >= reached.size()) return true;  // an absent node is an empty one, with no children
            if (reached[k]) return false;
            reached[k] = true;
            return true;
        };
        auto twice = [](std::uint64_t k) { return fmt::format("node {} is reached twice (two parents or a cycle)", k); };
        const Mat z_up{1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
        if (nodes && nodes->is_array())
            for (const Json& e : *nodes)
                if (auto k = unsigned_of(&e)) {
                    if (!reach(*k)) return Err(twice(*k));
                    stack.push_back({*k, z_up});
                }
        static const Json empty = Json::object();
        while (!stack.empty()) {
            Entry en = stack.back();
            stack.pop_back();
            const Json* node = index(all_nodes, en.node);
            if (!node) node = &empty;
            const Mat w = mul(en.parent, local_matrix(*node));
            if (auto m = unsigned_of(at(*node, "mesh"))) {
                if (instances.size() >= max_mesh_instances)
                    return Err(fmt::format("tile with more than {} mesh instances", max_mesh_instances));
                instances.push_back({*m, w});
            }
            if (const Json* ch = at(*node, "children"); ch && ch->is_array())
                for (const Json& c : *ch)
                    if (auto k = unsigned_of(&c)) {
                        if (!reach(*k)) return Err(twice(*k));
                        stack.push_back({*k, w});
                    }
        }
    }

    // 4-5. Primitives.
    std::vector<V3> ecef;
    std::vector<std::array<float, 2>> uvs;
    std::vector<std::uint32_t> indices;
    struct Range {
        std::optional<std::uint64_t> key;
        std::size_t first, end;
    };
    std::vector<Range> ranges;
    std::size_t primitives_seen = 0;
    // Elements read, kept or not: primitives may all name one large accessor (or indices that
    // all fall outside their primitive), and reading it again for each would take minutes.
    std::size_t vertices_read = 0, indices_read = 0;
    auto count_of = [&](std::uint64_t accessor) { return unsigned_or_zero(at(index(at(r, "accessors"), accessor), "count")); };
    const std::string too_many_vertices = fmt::format("tile with more than {} vertices", max_vertices);
    const std::string too_many_indices = fmt::format("tile with more than {} indices", max_indices);
    for (const Instance& inst : instances) {
        const Json* prims = at(index(at(r, "meshes"), inst.mesh), "primitives");
        if (!prims || !prims->is_array()) continue;
        for (const Json& p : *prims) {
            if (++primitives_seen > max_primitives)
                return Err(fmt::format("tile with more than {} primitives", max_primitives));
            if (auto mode = unsigned_of(at(p, "mode")); mode && *mode != 4) continue;
            if (const Json* ext = at(p, "extensions"); ext && ext->is_object()) {
                const Json* d = at(ext, "KHR_draco_mesh_compression");
                if (d && !d->is_null()) return Err("Draco-compressed tile (not supported)");
            }
            std::optional<std::uint64_t> key;
            if (auto mat = unsigned_of(at(p, "material")))
                if (auto tex = unsigned_of(at(at(at(index(at(r, "materials"), *mat), "pbrMetallicRoughness"),
                                                 "baseColorTexture"),
                                              "index")))
                    key = unsigned_of(at(index(at(r, "textures"), *tex), "source"));
            const Json* attrs = at(p, "attributes");
            auto pos_acc = unsigned_of(at(attrs, "POSITION"));
            if (!pos_acc) return Err("no positions");
            const std::uint64_t vertex_count = count_of(*pos_acc);
            if (vertex_count > max_vertices - vertices_read) return Err(too_many_vertices);
            auto uv_acc = unsigned_of(at(attrs, "TEXCOORD_0"));
            // Each vertex has its coordinates: a list of another length is a broken file.
            if (uv_acc && count_of(*uv_acc) != vertex_count)
                return Err(fmt::format("texture coordinates for {} vertices, positions for {}", count_of(*uv_acc), vertex_count));
            vertices_read += vertex_count;
            auto pos = read_accessor(r, bin, *pos_acc, 3);
            if (!pos) return Err(pos.error());
            const std::size_t m = pos->size() / 3;
            std::vector<float> tc;
            if (uv_acc) {
                auto t = read_accessor(r, bin, *uv_acc, 2);
                if (!t) return Err(t.error());
                tc = std::move(*t);
                // Floats of the file may be NaN or infinite; the texture would be read there.
                if (!std::all_of(tc.begin(), tc.end(), [](float v) { return std::isfinite(v); }))
                    return Err("texture coordinates that are not finite");
            }
            const std::size_t base = ecef.size();
            if (auto ia = unsigned_of(at(p, "indices"))) {
                auto idx = read_indices(r, bin, *ia, max_indices - indices_read);
                if (!idx) return Err(idx.error());
                indices_read += idx->size();
                for (std::uint32_t v : *idx)
                    if (v < m) indices.push_back(static_cast<std::uint32_t>(base + v));
            } else {
                if (m > max_indices - indices_read) return Err(too_many_indices);
                indices_read += m;
                for (std::size_t i = 0; i < m; ++i) indices.push_back(static_cast<std::uint32_t>(base + i));
            }
            indices.resize(indices.size() / 3 * 3);
            const Mat& W = inst.world;
            for (std::size_t i = 0; i < m; ++i) {
                const double x = (*pos)[3 * i], y = (*pos)[3 * i + 1], z = (*pos)[3 * i + 2];
                const V3 p{W[0] * x + W[4] * y + W[8] * z + W[12], W[1] * x + W[5] * y + W[9] * z + W[13],
                           W[2] * x + W[6] * y + W[10] * z + W[14]};
                // A NaN or infinite float, or a node matrix of enormous numbers, would make the
                // whole tile's centre, and so every vertex of it, not finite.
                if (!(std::fabs(p.x) <= farthest_position && std::fabs(p.y) <= farthest_position &&
                      std::fabs(p.z) <= farthest_position))
                    return Err("positions off the Earth (not finite or beyond 100000 km)");
                ecef.push_back(p);
                std::array<float, 2> t{};
                if (2 * i + 1 < tc.size()) t = {tc[2 * i], tc[2 * i + 1]};
                uvs.push_back(t);
            }
            ranges.push_back({key, base, base + m});
        }
    }
    // 6.
    if (ecef.empty() || indices.empty()) return Err("empty tile");

    // 7. Textures, one per distinct key in order of first appearance.
    std::vector<std::optional<std::uint64_t>> keys;
    std::vector<PrimitiveRange> packed_ranges;
    for (const Range& rg : ranges) {
        auto it = std::find(keys.begin(), keys.end(), rg.key);
        if (it == keys.end()) {
            if (keys.size() >= max_textures) return Err(fmt::format("tile with more than {} textures", max_textures));
            it = keys.insert(keys.end(), rg.key);
        }
        packed_ranges.push_back({static_cast<std::size_t>(it - keys.begin()), rg.first, rg.end});
    }
    std::vector<AtlasImage> images;
    for (const auto& key : keys) {
        AtlasImage im{1, 1, {128, 128, 128, 255}};
        if (key) {
            const Json* image = index(at(r, "images"), *key);
            if (auto view_number = unsigned_of(at(image, "bufferView"))) {
                const Json* view = index(at(r, "bufferViews"), *view_number);
                const std::uint64_t off = unsigned_or_zero(at(view, "byteOffset"));
                const std::uint64_t len = unsigned_or_zero(at(view, "byteLength"));
                if (!fits(off, len, bin.size())) return Err("image out of range");
                auto decoded = sources::decode_image(bin.substr(off, len));
                if (!decoded) return Err(decoded.error());
                im = {decoded->width, decoded->height, std::move(decoded->pixels)};
            }
        }
        relight::relight_texture(im.width, im.height, im.rgba);
        images.push_back(std::move(im));
    }

    PhotoMesh mesh;
    // 8. One texture: kept as it is; several: packed.
    if (images.size() == 1) {
        mesh.mips = build_mip_chain(images[0].width, images[0].height, std::move(images[0].rgba));
    } else {
        PackedAtlas a = pack_atlas(images, packed_ranges, uvs);
        uvs = std::move(a.uvs);
        mesh.mips = build_mip_chain(a.atlas.width, a.atlas.height, std::move(a.atlas.rgba));
    }

    // 9. Onto the sphere, vertex by vertex.
    V3 mean{};
    for (const V3& p : ecef) mean += p;
    mean = mean / static_cast<double>(ecef.size());
    mesh.centre = sphere_of_ecef(mean);
    const TileFrame f = tile_frame(mesh.centre);
    mesh.east = f.east;
    mesh.north = f.north;
    mesh.up = f.up;
    const std::size_t nv = ecef.size();
    std::vector<Geodetic> geo(nv);
    std::vector<std::array<float, 3>> positions(nv);
    for (std::size_t i = 0; i < nv; ++i) {
        geo[i] = geodetic_of_ecef(ecef[i]);
        const V3 d = sphere_of_geodetic(geo[i]) - mesh.centre;
        positions[i] = {static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.z)};
    }
    // 10. Paving, with the map's roads and airport surfaces.
    if (features && pave::enabled())
        (void)pave::pave_mesh({positions, geo, mesh.centre, mesh.east, mesh.north, mesh.up}, features);
    // 11. The night photo: which map building each vertex belongs to, and its turn.
    std::vector<std::uint8_t> codes;
    if (features) {
        photonight::NightPhoto night =
            photonight::building_codes({positions, geo, mesh.centre, mesh.east, mesh.north, mesh.up}, features);
        codes = std::move(night.codes);
        mesh.roof_lights = std::move(night.roof_lights);
    }

    // 12. Normals: face normals summed, unnormalised, on each corner.
    std::vector<std::array<float, 3>> normals(nv, {0, 0, 0});
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const auto& p0 = positions[indices[t]];
        const auto& p1 = positions[indices[t + 1]];
        const auto& p2 = positions[indices[t + 2]];
        const float ax = p1[0] - p0[0], ay = p1[1] - p0[1], az = p1[2] - p0[2];
        const float bx = p2[0] - p0[0], by = p2[1] - p0[1], bz = p2[2] - p0[2];
        const std::array<float, 3> c{ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j) normals[indices[t + k]][j] += c[j];
    }
    // 13. Which way the photographed walls were lit.
    mesh.sun_hint = {0, 0, 0, 0};
    if (!mesh.mips.empty())
        mesh.sun_hint = relight::sun_hint(positions, uvs, indices, f.up, mesh.mips[0].width, mesh.mips[0].height,
                                          mesh.mips[0].rgba);

    // 14. Vertices.
    mesh.vertices.resize(nv);
    for (std::size_t i = 0; i < nv; ++i) {
        PhotoVertex& v = mesh.vertices[i];
        v.position = positions[i];
        v.uv = uvs[i];
        const auto& s = normals[i];
        const float inv = 1.0f / std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
        if (inv == 0 || !std::isnormal(inv)) {
            v.normal = {snorm(f.up.x), snorm(f.up.y), snorm(f.up.z)};
        } else {
            v.normal = {snorm(s[0] * inv), snorm(s[1] * inv), snorm(s[2] * inv)};
        }
        v.building = i < codes.size() ? codes[i] : 0;
    }
    mesh.indices = std::move(indices);

    // 15. Ground samples.
    const std::size_t step = nv >= 64 ? nv / 64 : 1;
    for (std::size_t i = 0; i < nv; i += step) mesh.ground_samples.push_back({geo[i].lat, geo[i].lon, geo[i].h});

    // 16. Attributions.
    if (const Json* c = at(at(r, "asset"), "copyright"); c && c->is_string()) {
        std::string_view text = c->get_ref<const std::string&>();
        while (true) {
            auto semi = text.find(';');
            std::string piece = trim(text.substr(0, semi));
            if (!piece.empty()) mesh.attributions.push_back(std::move(piece));
            if (semi == std::string_view::npos) break;
            text = text.substr(semi + 1);
        }
    }

    // 17. Local positions and the triangle grid.
    const std::array<float, 3> e32{float(f.east.x), float(f.east.y), float(f.east.z)};
    const std::array<float, 3> n32{float(f.north.x), float(f.north.y), float(f.north.z)};
    const std::array<float, 3> u32{float(f.up.x), float(f.up.y), float(f.up.z)};
    auto dot32 = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    mesh.local_positions.resize(nv);
    float min_e = std::numeric_limits<float>::infinity(), min_n = min_e, max_e = -min_e, max_n = -min_e;
    for (std::size_t i = 0; i < nv; ++i) {
        const auto& p = positions[i];
        mesh.local_positions[i] = {dot32(p, e32), dot32(p, n32), dot32(p, u32)};
        const float e = mesh.local_positions[i][0], nn = mesh.local_positions[i][1];
        if (!std::isnan(e)) min_e = std::min(min_e, e), max_e = std::max(max_e, e);
        if (!std::isnan(nn)) min_n = std::min(min_n, nn), max_n = std::max(max_n, nn);
    }
    if (min_e > max_e) min_e = max_e = 0;
    if (min_n > max_n) min_n = max_n = 0;
    mesh.grid_min = {min_e, min_n};
    mesh.grid_max = {max_e, max_n};
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
        if (mesh.indices[t] < nv && mesh.indices[t + 1] < nv && mesh.indices[t + 2] < nv)
            mesh.triangles.push_back({mesh.indices[t], mesh.indices[t + 1], mesh.indices[t + 2]});
    const std::size_t T = mesh.triangles.size();
    double k = T == 0 ? 1.0 : std::clamp(std::ceil(std::sqrt(static_cast<double>(T) / 3.0)), 1.0, 64.0);
    const float ext_e = max_e - min_e, ext_n = max_n - min_n;
    mesh.grid_cell = std::max(std::max(ext_e, ext_n) / static_cast<float>(k), 0.5f);
    mesh.grid_nx = cell_of(ext_e / mesh.grid_cell, 256) + 1;
    mesh.grid_ny = cell_of(ext_n / mesh.grid_cell, 256) + 1;
    const std::uint64_t cells = mesh.grid_nx * mesh.grid_ny;
    struct Span {
        std::uint64_t x0, x1, y0, y1;
    };
    std::vector<Span> spans(T);
    std::vector<std::uint32_t> counts(cells + 1, 0);
    for (std::size_t t = 0; t < T; ++t) {
        float lo_e = std::numeric_limits<float>::infinity(), lo_n = lo_e, hi_e = -lo_e, hi_n = -lo_e;
        for (std::uint32_t vi : mesh.triangles[t]) {
            const auto& p = mesh.local_positions[vi];
            lo_e = std::fmin(lo_e, p[0]), hi_e = std::fmax(hi_e, p[0]);
            lo_n = std::fmin(lo_n, p[1]), hi_n = std::fmax(hi_n, p[1]);
        }
        Span s{cell_of((lo_e - min_e) / mesh.grid_cell, mesh.grid_nx), cell_of((hi_e - min_e) / mesh.grid_cell, mesh.grid_nx),
               cell_of((lo_n - min_n) / mesh.grid_cell, mesh.grid_ny), cell_of((hi_n - min_n) / mesh.grid_cell, mesh.grid_ny)};
        spans[t] = s;
        for (std::uint64_t y = s.y0; y <= s.y1; ++y)
            for (std::uint64_t x = s.x0; x <= s.x1; ++x) ++counts[x + y * mesh.grid_nx];
    }
    mesh.cell_starts.assign(cells + 1, 0);
    for (std::uint64_t c = 0; c < cells; ++c) mesh.cell_starts[c + 1] = mesh.cell_starts[c] + counts[c];
    mesh.cell_triangles.resize(mesh.cell_starts[cells]);
    std::vector<std::uint32_t> fill(mesh.cell_starts.begin(), mesh.cell_starts.end() - 1);
    for (std::size_t t = 0; t < T; ++t) {
        const Span& s = spans[t];
        for (std::uint64_t y = s.y0; y <= s.y1; ++y)
            for (std::uint64_t x = s.x0; x <= s.x1; ++x)
                mesh.cell_triangles[fill[x + y * mesh.grid_nx]++] = static_cast<std::uint32_t>(t);
    }
    return mesh;
}

}  // namespace vz::tiles3d
