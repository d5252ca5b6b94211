#pragma once
// Small GLB files for the tests, written from a glTF JSON document and a BIN chunk, and a flat
// square photoreal tile at a geodetic place (on the WGS84 ellipsoid) with a PNG of its own.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "png_builder.h"

namespace vz::test {

inline void glb_le32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Chunks are padded to 4 bytes as the container asks (JSON with spaces, BIN with zeros).
inline std::string make_glb(const std::string& json, const std::string& bin, bool with_bin = true) {
    std::string j = json, b = bin;
    while (j.size() % 4) j.push_back(' ');
    while (b.size() % 4) b.push_back('\0');
    std::string out = "glTF";
    glb_le32(out, 2);
    glb_le32(out, 0);
    glb_le32(out, static_cast<std::uint32_t>(j.size()));
    glb_le32(out, 0x4E4F534A);
    out += j;
    if (with_bin) {
        glb_le32(out, static_cast<std::uint32_t>(b.size()));
        glb_le32(out, 0x004E4942);
        out += b;
    }
    return out;
}

template <class T>
void put(std::string& bin, const std::vector<T>& v) {
    bin.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
}

struct Ecef {
    double x, y, z;
};
inline Ecef ecef_of(double lat, double lon, double h) {
    const double a = 6378137.0, e2 = 0.0066943799901413165;
    const double n = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
    return {(n + h) * std::cos(lat) * std::cos(lon), (n + h) * std::cos(lat) * std::sin(lon), (n * (1 - e2) + h) * std::sin(lat)};
}

// A square of side 2 x half (m) centred on (lat, lon) at ellipsoidal height h, as a grid of
// cells x cells quads, with one 4 x 4 PNG; its node's translation carries the ECEF centre
// (turned into glTF's y-up axes), the vertices the offsets from it.
struct SquareTile {
    std::string glb;
    std::vector<Ecef> corners;  // the ECEF positions of the vertices, row by row
};
// `lift` (east, north in m) raises single vertices above h, for bumps and kerbs.
inline SquareTile square_tile(double lat, double lon, double h, double half, int cells,
                              const std::string& copyright = "Provider A; Provider B",
                              const std::function<double(double, double)>& lift = {}) {
    const double m_per_rad = 6371008.8;
    const Ecef c = ecef_of(lat, lon, h);
    std::vector<float> pos, uv;
    SquareTile t;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            const double e = -half + 2 * half * i / cells, n = -half + 2 * half * j / cells;
            const Ecef p = ecef_of(lat + n / m_per_rad, lon + e / (m_per_rad * std::cos(lat)), h + (lift ? lift(e, n) : 0.0));
            t.corners.push_back(p);
            // ECEF (x, y, z) is glTF (x, z, -y).
            pos.insert(pos.end(), {static_cast<float>(p.x - c.x), static_cast<float>(p.z - c.z), static_cast<float>(-(p.y - c.y))});
            uv.insert(uv.end(), {static_cast<float>(i) / cells, static_cast<float>(j) / cells});
        }
    std::vector<std::uint32_t> idx;
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const std::uint32_t a = j * (cells + 1) + i, b = a + 1, d = a + (cells + 1), e = d + 1;
            idx.insert(idx.end(), {a, b, e, a, e, d});
        }
    std::vector<std::uint8_t> px(4 * 4 * 4);
    for (std::size_t k = 0; k < px.size(); k += 4) px[k] = 200, px[k + 1] = 100, px[k + 2] = 50, px[k + 3] = 255;
    const std::string png = encode_png(4, 4, px);
    std::string bin;
    put(bin, pos);
    const std::size_t uv_at = bin.size();
    put(bin, uv);
    const std::size_t idx_at = bin.size();
    put(bin, idx);
    const std::size_t img_at = bin.size();
    bin += png;
    nlohmann::json j = {
        {"asset", {{"version", "2.0"}, {"copyright", copyright}}},
        {"scene", 0},
        {"scenes", {{{"nodes", {0}}}}},
        {"nodes", {{{"mesh", 0}, {"translation", {c.x, c.z, -c.y}}}}},
        {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}, {"TEXCOORD_0", 1}}}, {"indices", 2}, {"material", 0}}}}}}},
        {"materials", {{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}}},
        {"textures", {{{"source", 0}}}},
        {"images", {{{"bufferView", 3}, {"mimeType", "image/png"}}}},
        {"accessors",
         {{{"bufferView", 0}, {"componentType", 5126}, {"count", pos.size() / 3}, {"type", "VEC3"}},
          {{"bufferView", 1}, {"componentType", 5126}, {"count", uv.size() / 2}, {"type", "VEC2"}},
          {{"bufferView", 2}, {"componentType", 5125}, {"count", idx.size()}, {"type", "SCALAR"}}}},
        {"bufferViews",
         {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", uv_at}},
          {{"buffer", 0}, {"byteOffset", uv_at}, {"byteLength", idx_at - uv_at}},
          {{"buffer", 0}, {"byteOffset", idx_at}, {"byteLength", img_at - idx_at}},
          {{"buffer", 0}, {"byteOffset", img_at}, {"byteLength", png.size()}}}},
        {"buffers", {{{"byteLength", bin.size()}}}},
    };
    t.glb = make_glb(j.dump(), bin);
    return t;
}

// The tileset box of a square tile: its ECEF centre and half axes along east, north and up.
inline nlohmann::json square_box(double lat, double lon, double h, double half, double depth = 50) {
    const Ecef c = ecef_of(lat, lon, h);
    const double e[3] = {-std::sin(lon), std::cos(lon), 0};
    const double n[3] = {-std::sin(lat) * std::cos(lon), -std::sin(lat) * std::sin(lon), std::cos(lat)};
    const double u[3] = {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
    return nlohmann::json::array({c.x, c.y, c.z, e[0] * half, e[1] * half, e[2] * half, n[0] * half, n[1] * half,
                                  n[2] * half, u[0] * depth, u[1] * depth, u[2] * depth});
}

}  // namespace vz::test
