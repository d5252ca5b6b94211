#include "hangar/zip.h"

#include <fstream>
#include <memory>
#include <set>

#include <fmt/format.h>
#include <zlib.h>

#include "core/utf8.h"

namespace vz::hangar {

namespace {

std::uint64_t le(std::span<const std::uint8_t> b, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + std::size_t(i)];
    return v;
}

constexpr std::uint32_t eocd_sig = 0x06054b50, eocd64_locator_sig = 0x07064b50, eocd64_sig = 0x06064b50;
constexpr std::uint32_t central_sig = 0x02014b50, local_sig = 0x04034b50;

// The ZIP64 extra field replaces the sizes and offset that read as all ones.
void apply_zip64(std::span<const std::uint8_t> extra, ZipMember& m, bool big_size, bool big_comp, bool big_off) {
    for (std::size_t i = 0; i + 4 <= extra.size();) {
        std::size_t id = le(extra, i, 2), len = le(extra, i + 2, 2);
        if (i + 4 + len > extra.size()) return;
        if (id == 1) {
            std::size_t p = i + 4, end = i + 4 + len;
            auto take = [&](std::uint64_t& field) {
                if (p + 8 <= end) field = le(extra, p, 8), p += 8;
            };
            if (big_size) take(m.size);
            if (big_comp) take(m.compressed);
            if (big_off) take(m.local_offset);
            return;
        }
        i += 4 + len;
    }
}

bool windows_name_ok(std::string_view c) {
    if (c.empty() || c == "." || c == "..") return false;
    for (unsigned char ch : c)
        if (ch < 32 || std::string_view("<>:\"|?*").find(char(ch)) != std::string_view::npos) return false;
    if (c.back() == ' ' || c.back() == '.') return false;
    std::string stem(c.substr(0, c.find('.')));
    for (char& ch : stem) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    static const std::set<std::string, std::less<>> reserved = {
        "CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
        "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    return !reserved.contains(stem);
}

}  // namespace

std::expected<ZipDirectoryPlace, std::string> find_zip_directory(std::span<const std::uint8_t> tail,
                                                                 std::uint64_t tail_offset, std::uint64_t file_size) {
    if (tail.size() < 22) return std::unexpected(std::string("too short for a zip"));
    std::size_t at = tail.size() - 22;
    while (true) {
        if (le(tail, at, 4) == eocd_sig && at + 22 + le(tail, at + 20, 2) == tail.size()) break;
        if (at == 0 || tail.size() - at > 22 + 65535) return std::unexpected(std::string("no end of directory"));
        --at;
    }
    ZipDirectoryPlace p{le(tail, at + 16, 4), le(tail, at + 12, 4), le(tail, at + 10, 2)};
    if ((p.offset == 0xFFFFFFFF || p.size == 0xFFFFFFFF || p.entries == 0xFFFF) && at >= 20 &&
        le(tail, at - 20, 4) == eocd64_locator_sig) {
        std::uint64_t rec = le(tail, at - 20 + 8, 8);
        if (rec < tail_offset || rec - tail_offset + 56 > tail.size())
            return std::unexpected(std::string("the zip64 directory record lies outside what was read"));
        std::size_t r = std::size_t(rec - tail_offset);
        if (le(tail, r, 4) != eocd64_sig) return std::unexpected(std::string("bad zip64 directory record"));
        p.entries = le(tail, r + 32, 8);
        p.size = le(tail, r + 40, 8);
        p.offset = le(tail, r + 48, 8);
    }
    if (p.offset > file_size || p.size > file_size - p.offset)
        return std::unexpected(std::string("the directory lies outside the file"));
    if (p.entries > zip_limits::members)
        return std::unexpected(fmt::format("it has more than {} members", zip_limits::members));
    return p;
}

std::expected<std::vector<ZipMember>, std::string> read_zip_directory(std::span<const std::uint8_t> d,
                                                                      std::uint64_t entries) {
    std::vector<ZipMember> out;
    std::set<std::string, std::less<>> names;
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < entries; ++i) {
        if (at + 46 > d.size() || le(d, at, 4) != central_sig)
            return std::unexpected(fmt::format("directory entry {} is damaged", i));
        ZipMember m;
        const std::uint16_t made_by = std::uint16_t(le(d, at + 4, 2));
        m.flags = std::uint16_t(le(d, at + 8, 2));
        m.method = std::uint16_t(le(d, at + 10, 2));
        m.crc = std::uint32_t(le(d, at + 16, 4));
        m.compressed = le(d, at + 20, 4);
        m.size = le(d, at + 24, 4);
        const std::size_t name_len = le(d, at + 28, 2), extra_len = le(d, at + 30, 2), comment_len = le(d, at + 32, 2);
        const std::uint32_t attrs = std::uint32_t(le(d, at + 38, 4));
        m.local_offset = le(d, at + 42, 4);
        if (at + 46 + name_len + extra_len + comment_len > d.size())
            return std::unexpected(fmt::format("directory entry {} is damaged", i));
        m.name.assign(reinterpret_cast<const char*>(d.data() + at + 46), name_len);
        apply_zip64(d.subspan(at + 46 + name_len, extra_len), m, m.size == 0xFFFFFFFF, m.compressed == 0xFFFFFFFF,
                    m.local_offset == 0xFFFFFFFF);
        m.folder = !m.name.empty() && (m.name.back() == '/' || m.name.back() == '\\');
        m.link = (made_by >> 8) == 3 && ((attrs >> 16) & 0170000) == 0120000;
        if (!names.insert(m.name).second) return std::unexpected(fmt::format("it names {} twice", m.name));
        if (!m.folder && m.size > zip_limits::member_bytes)
            return std::unexpected(fmt::format("{} unpacks to more than {} bytes", m.name, zip_limits::member_bytes));
        if (m.method == 0 && m.compressed != m.size) return std::unexpected(fmt::format("{} is damaged", m.name));
        if (m.method != 0 && m.size > zip_limits::ratio_floor &&
            m.size / std::max<std::uint64_t>(m.compressed, 1) > zip_limits::ratio)
            return std::unexpected(fmt::format("{} is packed too tightly to be real", m.name));
        out.push_back(std::move(m));
        at += 46 + name_len + extra_len + comment_len;
    }
    return out;
}

std::expected<std::vector<ZipMember>, std::string> read_zip(std::span<const std::uint8_t> archive) {
    return read_zip(archive_in_memory(archive));
}

ArchiveBytes archive_in_memory(std::span<const std::uint8_t> archive) {
    return {archive.size(), [archive](std::uint64_t offset, std::uint64_t length)
                                -> std::expected<std::vector<std::uint8_t>, std::string> {
                if (offset > archive.size()) return std::vector<std::uint8_t>{};
                auto part = archive.subspan(std::size_t(offset), std::size_t(std::min<std::uint64_t>(length, archive.size() - offset)));
                return std::vector<std::uint8_t>(part.begin(), part.end());
            }};
}

std::expected<ArchiveBytes, std::string> archive_file(const std::filesystem::path& path) {
    auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!*in || ec) return std::unexpected(fmt::format("{}: cannot be read", path.string()));
    return ArchiveBytes{size, [in, path, size](std::uint64_t offset, std::uint64_t length)
                                  -> std::expected<std::vector<std::uint8_t>, std::string> {
                            if (offset > size) return std::vector<std::uint8_t>{};
                            std::vector<std::uint8_t> out(std::size_t(std::min<std::uint64_t>(length, size - offset)));
                            in->clear();
                            in->seekg(static_cast<std::streamoff>(offset));
                            in->read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
                            if (static_cast<std::size_t>(in->gcount()) != out.size())
                                return std::unexpected(fmt::format("{}: cannot be read", path.string()));
                            return out;
                        }};
}

std::expected<std::vector<ZipMember>, std::string> read_zip(const ArchiveBytes& archive) {
    constexpr std::uint64_t tail_bytes = 22 + 65535 + 20 + 56;
    const std::uint64_t tail_at = archive.size > tail_bytes ? archive.size - tail_bytes : 0;
    auto tail = archive.read(tail_at, archive.size - tail_at);
    if (!tail) return std::unexpected(tail.error());
    auto place = find_zip_directory(*tail, tail_at, archive.size);
    if (!place && tail_at > 0 && archive.size <= zip_limits::whole_search) {
        // A zip64 record can lie further back than the tail looked at: retry over the whole file.
        auto whole = archive.read(0, archive.size);
        if (!whole) return std::unexpected(whole.error());
        place = find_zip_directory(*whole, 0, archive.size);
    }
    if (!place) return std::unexpected(place.error());
    auto directory = archive.read(place->offset, place->size);
    if (!directory) return std::unexpected(directory.error());
    return read_zip_directory(*directory, place->entries);
}

std::expected<std::vector<std::uint8_t>, std::string> read_member(const ArchiveBytes& archive, const ZipMember& m) {
    if (m.local_offset >= archive.size) return std::unexpected(fmt::format("{}: damaged local header", m.name));
    auto header = archive.read(m.local_offset, 30);
    if (!header) return std::unexpected(header.error());
    auto start = member_data_offset(*header, m);
    if (!start) return std::unexpected(start.error());
    if (*start > archive.size) return std::unexpected(fmt::format("{}: cut short", m.name));
    auto data = archive.read(*start, m.compressed);
    if (!data) return std::unexpected(data.error());
    return unpack_member(*data, m);
}

std::optional<std::string> zip_safe_path(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos || !utf8::valid(name)) return std::nullopt;
    if (name.front() == '/' || name.front() == '\\') return std::nullopt;
    if (name.size() >= 2 && name[1] == ':') return std::nullopt;
    std::string out;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view c = name.substr(start, end - start);
        if (c == "..") return std::nullopt;
        if (!c.empty() && c != ".") {
            if (!windows_name_ok(c)) return std::nullopt;
            if (!out.empty()) out += '/';
            out += c;
        }
        start = end + 1;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::expected<std::uint64_t, std::string> member_data_offset(std::span<const std::uint8_t> b, const ZipMember& m) {
    if (b.size() < 30 || le(b, 0, 4) != local_sig) return std::unexpected(fmt::format("{}: damaged local header", m.name));
    return m.local_offset + 30 + le(b, 26, 2) + le(b, 28, 2);
}

std::expected<std::vector<std::uint8_t>, std::string> unpack_member(std::span<const std::uint8_t> data,
                                                                    const ZipMember& m) {
    if (m.flags & 1) return std::unexpected(fmt::format("{}: encrypted", m.name));
    if (m.compressed > data.size()) return std::unexpected(fmt::format("{}: cut short", m.name));
    data = data.first(std::size_t(m.compressed));
    std::vector<std::uint8_t> out;
    if (m.method == 0) {
        out.assign(data.begin(), data.end());
    } else if (m.method == 8) {
        // Never more than the directory declares: a member that inflates further is refused.
        out.resize(std::size_t(m.size) + 1);
        z_stream z{};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::unexpected(fmt::format("{}: inflate failed", m.name));
        z.next_in = const_cast<Bytef*>(data.data());
        z.avail_in = uInt(data.size());
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        int rc = inflate(&z, Z_FINISH);
        std::size_t produced = out.size() - z.avail_out;
        inflateEnd(&z);
        if (rc != Z_STREAM_END) return std::unexpected(fmt::format("{}: bad compressed data", m.name));
        out.resize(produced);
    } else {
        return std::unexpected(fmt::format("{}: compression method {} is not supported", m.name, m.method));
    }
    if (out.size() != m.size) return std::unexpected(fmt::format("{}: size differs from the directory", m.name));
    if (crc32(0, out.data(), uInt(out.size())) != m.crc) return std::unexpected(fmt::format("{}: CRC-32 mismatch", m.name));
    return out;
}

std::expected<std::vector<std::uint8_t>, std::string> read_member(std::span<const std::uint8_t> archive,
                                                                  const ZipMember& m) {
    return read_member(archive_in_memory(archive), m);
}

}  // namespace vz::hangar
