/*
 * Unpacks a gzip-compressed model and reads it into named pieces with pivot, hinge axis,
 * deflection and mesh. load_model_pieces inflates the data into a buffer, and read_model_file
 * walks that buffer from front to back through a Reader, whose position moves with each read, so
 * the reads must stay in the order of the file's fields. Damaged input ends in a Fault carrying
 * the model's name or the range that did not fit, and no partial result is returned.
 */
#include "airframe/model_format.h"

#include <array>
#include <cstring>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <zlib.h>

#include "core/utf8.h"

namespace vz::airframe {
namespace {

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> d) : d_(d) {}

    std::span<const std::uint8_t> take(std::size_t n) {
        // The first test keeps the subtraction in the second from wrapping below zero; written as
        // pos_ + n > size, a huge n could overflow and pass. A failed take leaves the position
        // where it was.
        if (n > d_.size() || pos_ > d_.size() - n)
            throw Fault(fmt::format("range end index {} out of range for slice of length {}",
                                    static_cast<unsigned long long>(pos_) + n, d_.size()));
        auto s = d_.subspan(pos_, n);
        pos_ += n;
        return s;
    }
    std::uint32_t u32() {
        // Put together low byte first, so the result does not depend on the byte order of the
        // machine: bytes 2, 1, 0, 0 give 258.
        auto s = take(4);
        return static_cast<std::uint32_t>(s[0]) | static_cast<std::uint32_t>(s[1]) << 8 |
               static_cast<std::uint32_t>(s[2]) << 16 | static_cast<std::uint32_t>(s[3]) << 24;
    }
    float f32() {
        std::uint32_t u = u32();
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    Vec3 vec3() {
        // Initialisers in one declaration run from left to right, which keeps the reads in file
        // order; as arguments of a function call they could run in any order.
        float x = f32(), y = f32(), z = f32();
        return {x, y, z};
    }
    std::size_t pos() const { return pos_; }
    void seek(std::size_t p) { pos_ = p; }

private:
    std::span<const std::uint8_t> d_;
    std::size_t pos_ = 0;
};

[[noreturn]] void assert_eq_failed(std::string_view left, std::string_view right, std::string_view message) {
    throw Fault(fmt::format("assertion `left == right` failed: {}\n  left: {}\n right: {}", message, left, right));
}

}  // namespace

std::string utf8_lossy(std::span<const std::uint8_t> b) {
    return utf8::lossy({reinterpret_cast<const char*>(b.data()), b.size()});
}

std::vector<std::uint8_t> gunzip_member(std::string_view name, std::span<const std::uint8_t> data) {
    z_stream zs{};
    // Adding 16 to the window bits makes zlib expect a gzip header and check the gzip trailer.
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) throw Fault(fmt::format("{} model", name));
    std::vector<std::uint8_t> out;
    std::array<std::uint8_t, 32768> buf;
    zs.next_in = const_cast<Bytef*>(data.data());
    // Large inputs are fed in pieces that fit zlib's 32-bit counters.
    std::size_t left = data.size();
    int rc = Z_OK;
    while (true) {
        // Refilled only when zlib has used up the last piece; it advances next_in itself, so the
        // next piece follows on directly.
        if (zs.avail_in == 0 && left > 0) {
            zs.avail_in = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
            left -= zs.avail_in;
        }
        zs.next_out = buf.data();
        zs.avail_out = static_cast<uInt>(buf.size());
        rc = inflate(&zs, Z_NO_FLUSH);
        out.insert(out.end(), buf.data(), buf.data() + (buf.size() - zs.avail_out));
        // Tested after each block, so the output passes the limit by at most 32768 bytes before
        // the Fault, however far a small input would expand.
        if (out.size() > max_model_bytes) {
            inflateEnd(&zs);
            throw Fault(fmt::format("{} model: inflates past {} MiB", name, max_model_bytes >> 20));
        }
        // Bytes behind the end of the first gzip member are not read.
        if (rc == Z_STREAM_END) break;
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && left == 0) break;  // truncated
        if (rc != Z_OK) break;
    }
    inflateEnd(&zs);
    // Only a stream that reached its end counts, so truncated or corrupt data never yields the
    // part already inflated. The zlib state is released above, before the throw.
    if (rc != Z_STREAM_END) throw Fault(fmt::format("{} model", name));
    return out;
}

QfacPieces read_model_file(std::string_view name, std::span<const std::uint8_t> file) {
    Reader r(file);
    auto magic = r.take(4);
    static constexpr std::array<std::uint8_t, 4> want{'Q', 'F', 'A', 'C'};
    if (!std::equal(magic.begin(), magic.end(), want.begin()))
        assert_eq_failed(fmt::format("{}", magic), fmt::format("{}", want), fmt::format("{} model: not a model file", name));
    std::uint32_t version = r.u32();
    if (version != 1) assert_eq_failed(fmt::format("{}", version), "1", fmt::format("{} model: unknown version", name));
    std::uint32_t count = r.u32();
    QfacPieces pieces;
    for (std::uint32_t p = 0; p < count; ++p) {
        std::uint32_t len = r.u32();
        std::string piece_name = utf8_lossy(r.take(len));
        QfacPiece piece;
        piece.pivot = r.vec3();
        piece.hinge_axis = r.vec3();
        piece.max_deflection = r.f32();
        std::uint32_t nv = r.u32();
        // Check the whole block before reserving, so a broken count cannot ask for gigabytes.
        std::size_t at = r.pos();
        // A vertex takes 13 floats in the file: position, normal and colour with 3 each and 4 for
        // the material, so 52 bytes against 64 in memory. The take only tests the length, and the
        // seek goes back to the first vertex.
        r.take(static_cast<std::size_t>(nv) * 52);
        r.seek(at);
        piece.mesh.vertices.reserve(nv);
        for (std::uint32_t v = 0; v < nv; ++v) {
            ModelVertex mv;
            mv.pos = r.vec3();
            mv.nrm = r.vec3();
            Vec3 c = r.vec3();
            mv.col = {c.x, c.y, c.z, 1.0f};
            mv.uv = {0, 0};
            float m0 = r.f32(), m1 = r.f32(), m2 = r.f32(), m3 = r.f32();
            mv.mat = {m0, m1, m2, m3};
            piece.mesh.vertices.push_back(mv);
        }
        std::uint32_t ni = r.u32();
        at = r.pos();
        // The same test as for the vertices, here ahead of the resize. The index values are not
        // compared with nv at this point; check_indices does that for a part.
        r.take(static_cast<std::size_t>(ni) * 4);
        r.seek(at);
        piece.mesh.indices.resize(ni);
        for (std::uint32_t i = 0; i < ni; ++i) piece.mesh.indices[i] = r.u32();
        // A second piece of one name would silently hide the first from the type's build.
        if (pieces.contains(piece_name))
            throw Fault(fmt::format("{} model: piece \"{}\" appears twice", name, piece_name));
        pieces.emplace(std::move(piece_name), std::move(piece));
    }
    return pieces;
}

QfacPieces load_model_pieces(std::string_view name, std::span<const std::uint8_t> data) {
    // The buffer can go at the return, because the pieces hold copies of the names and numbers and
    // no views into it.
    std::vector<std::uint8_t> file = gunzip_member(name, data);
    return read_model_file(name, file);
}

}  // namespace vz::airframe
