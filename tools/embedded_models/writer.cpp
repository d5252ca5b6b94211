#include <cstring>
#include <stdexcept>

#include <zlib.h>

#include "model_gen.h"

namespace vz::modelgen {
namespace {

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_f32(std::vector<std::uint8_t>& out, float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    put_u32(out, u);
}
void put_vec(std::vector<std::uint8_t>& out, Vec3 v) {
    put_f32(out, v.x);
    put_f32(out, v.y);
    put_f32(out, v.z);
}

}  // namespace

std::vector<std::uint8_t> encode(const ModelFile& model) {
    std::vector<std::uint8_t> out{'Q', 'F', 'A', 'C'};
    put_u32(out, 1);
    put_u32(out, static_cast<std::uint32_t>(model.pieces.size()));
    for (const Piece& p : model.pieces) {
        put_u32(out, static_cast<std::uint32_t>(p.name.size()));
        out.insert(out.end(), p.name.begin(), p.name.end());
        put_vec(out, p.pivot);
        put_vec(out, p.axis);
        put_f32(out, p.travel);
        put_u32(out, static_cast<std::uint32_t>(p.mesh.vertices.size()));
        for (const airframe::ModelVertex& v : p.mesh.vertices) {
            put_vec(out, v.pos);
            put_vec(out, v.nrm);
            put_vec(out, {v.col.x, v.col.y, v.col.z});
            for (float m : {v.mat.x, v.mat.y, v.mat.z, v.mat.w}) put_f32(out, m);
        }
        put_u32(out, static_cast<std::uint32_t>(p.mesh.indices.size()));
        for (std::uint32_t i : p.mesh.indices) put_u32(out, i);
    }
    return out;
}

std::vector<std::uint8_t> gzip_member(std::span<const std::uint8_t> bytes, const std::string& member_name) {
    z_stream zs{};
    if (deflateInit2(&zs, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::vector<char> name(member_name.begin(), member_name.end());
    name.push_back('\0');
    gz_header header{};
    header.name = reinterpret_cast<Bytef*>(name.data());
    header.os = 3;  // Unix, whatever the machine
    deflateSetHeader(&zs, &header);
    std::vector<std::uint8_t> out(deflateBound(&zs, static_cast<uLong>(bytes.size())) + 64 + name.size());
    zs.next_in = const_cast<Bytef*>(bytes.data());
    zs.avail_in = static_cast<uInt>(bytes.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
    return out;
}

std::vector<ModelFile> make_all() {
    std::vector<ModelFile> all;
    all.push_back(make_f4());
    all.push_back(make_f22());
    all.push_back(make_fa18());
    all.push_back(make_sr71());
    all.push_back(make_concorde());
    all.push_back(make_starship());
    for (ModelFile& m : all)
        for (Piece& p : m.pieces) settle(p);
    return all;
}

}  // namespace vz::modelgen
