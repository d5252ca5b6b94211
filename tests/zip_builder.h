#pragma once
// Zip archives made by the tests: stored or deflated members, with every directory field
// open to a test that wants to lie in it.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

namespace vz::test {

struct ZipEntry {
    std::string name;
    std::string data;
    bool deflate = false;
    bool link = false;                          // a Unix symbolic link
    std::optional<std::uint32_t> declared_size{};  // a lie in the directory
    std::optional<std::uint32_t> crc{};            // a lie in the directory
    std::optional<std::uint32_t> declared_compressed{};  // a lie in the directory
};

inline std::string make_zip(const std::vector<ZipEntry>& entries) {
    std::string out, dir;
    auto put = [](std::string& s, std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
    };
    for (const ZipEntry& e : entries) {
        std::string packed = e.data;
        if (e.deflate) {
            z_stream z{};
            deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
            packed.resize(deflateBound(&z, uLong(e.data.size())));
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(e.data.data()));
            z.avail_in = uInt(e.data.size());
            z.next_out = reinterpret_cast<Bytef*>(packed.data());
            z.avail_out = uInt(packed.size());
            deflate(&z, Z_FINISH);
            packed.resize(z.total_out);
            deflateEnd(&z);
        }
        const std::uint32_t crc = e.crc.value_or(
            std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size()))));
        const std::uint32_t size = e.declared_size.value_or(std::uint32_t(e.data.size()));
        const std::uint16_t method = e.deflate ? 8 : 0;
        const std::uint64_t csize = e.declared_compressed.value_or(std::uint32_t(packed.size()));
        const std::size_t offset = out.size();
        put(out, 0x04034b50, 4), put(out, 20, 2), put(out, 0, 2), put(out, method, 2), put(out, 0, 4);
        put(out, crc, 4), put(out, packed.size(), 4), put(out, size, 4), put(out, e.name.size(), 2), put(out, 0, 2);
        out += e.name;
        out += packed;
        put(dir, 0x02014b50, 4), put(dir, e.link ? 0x031E : 20, 2), put(dir, 20, 2), put(dir, 0, 2), put(dir, method, 2);
        put(dir, 0, 4), put(dir, crc, 4), put(dir, csize, 4), put(dir, size, 4), put(dir, e.name.size(), 2);
        put(dir, 0, 2), put(dir, 0, 2), put(dir, 0, 2), put(dir, 0, 2);
        put(dir, e.link ? (0120777u << 16) : 0, 4), put(dir, offset, 4);
        dir += e.name;
    }
    const std::size_t dir_offset = out.size();
    out += dir;
    put(out, 0x06054b50, 4), put(out, 0, 2), put(out, 0, 2), put(out, entries.size(), 2), put(out, entries.size(), 2);
    put(out, dir.size(), 4), put(out, dir_offset, 4), put(out, 0, 2);
    return out;
}

// An aircraft's folder as the repository packs it: every file under "DIR/", deflated.
inline std::string package_of(const std::filesystem::path& folder, const std::string& dir) {
    std::vector<ZipEntry> entries;
    for (const auto& f : std::filesystem::recursive_directory_iterator(folder)) {
        if (!f.is_regular_file()) continue;
        std::ifstream in(f.path(), std::ios::binary);
        ZipEntry e;
        e.name = dir + "/" + std::filesystem::relative(f.path(), folder).generic_string();
        e.data = std::string(std::istreambuf_iterator<char>(in), {});
        e.deflate = true;
        entries.push_back(std::move(e));
    }
    return make_zip(entries);
}

}  // namespace vz::test
