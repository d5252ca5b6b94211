#include "render/generated_cache.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include <unistd.h>
#include <zlib.h>

#include "airframe/bake.h"
#include "core/files.h"
#include "core/log.h"
#include "core/paths.h"

namespace vz::render::generated {
namespace {

constexpr char magic[8] = {'V', 'Z', 'G', 'E', 'N', 'T', 'X', '1'};
constexpr std::size_t header_bytes = sizeof magic + 8 + 8 + 8;

std::uint64_t checksum(std::span<const std::uint8_t> data) { return fingerprint(data); }

std::uint64_t key_hash(std::string_view key) {
    return checksum({reinterpret_cast<const std::uint8_t*>(key.data()), key.size()});
}

std::filesystem::path file_of(const std::filesystem::path& dir, std::string_view name) {
    return dir / (std::string(name) + ".bin");
}

template <class T>
void put(std::string& out, T v) {
    char b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    out.append(b, sizeof v);
}
template <class T>
T get(const std::string& in, std::size_t at) {
    T v;
    std::memcpy(&v, in.data() + at, sizeof v);
    return v;
}

}  // namespace

std::optional<std::filesystem::path> folder() {
    if (const char* dir = std::getenv("VEROZERAZ_GENERATED_DIR"); dir != nullptr && *dir != '\0')
        return std::filesystem::path(dir);
    auto base = paths::local_app();
    if (!base) return std::nullopt;
    return *base / "generated";
}

namespace {
// The file's data when its magic, key and checksum match, of `bytes` bytes or, without it, of
// the count its header gives.
std::optional<std::vector<std::uint8_t>> read_checked(const std::filesystem::path& dir, std::string_view name,
                                                      std::string_view key, std::optional<std::size_t> bytes) {
    auto text = files::read_all(file_of(dir, name));
    if (!text || text->size() < header_bytes) return std::nullopt;
    if (std::memcmp(text->data(), magic, sizeof magic) != 0) return std::nullopt;
    if (get<std::uint64_t>(*text, sizeof magic) != key_hash(key)) return std::nullopt;
    const std::uint64_t count = get<std::uint64_t>(*text, sizeof magic + 8);
    if ((bytes && count != *bytes) || text->size() - header_bytes != count) return std::nullopt;
    std::vector<std::uint8_t> data(text->begin() + header_bytes, text->end());
    if (get<std::uint64_t>(*text, sizeof magic + 16) != checksum(data)) return std::nullopt;
    return data;
}
}  // namespace

std::uint64_t fingerprint(std::span<const std::uint8_t> data, std::uint64_t seed) {
    std::uint64_t h = seed;  // FNV-1a
    for (std::uint8_t b : data) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::optional<std::vector<std::uint8_t>> load(const std::filesystem::path& dir, std::string_view name,
                                              std::string_view key, std::size_t bytes) {
    return read_checked(dir, name, key, bytes);
}

std::optional<std::vector<std::uint8_t>> load(const std::filesystem::path& dir, std::string_view name,
                                              std::string_view key) {
    return read_checked(dir, name, key, std::nullopt);
}

std::optional<std::vector<std::uint8_t>> load_packed(const std::filesystem::path& dir, std::string_view name,
                                                     std::string_view key, std::size_t bytes) {
    constexpr std::size_t most = std::numeric_limits<uInt>::max();  // one call of zlib's
    auto packed = read_checked(dir, name, key, std::nullopt);
    if (!packed || packed->size() > most || bytes > most) return std::nullopt;
    std::vector<std::uint8_t> data(bytes);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    z.next_in = packed->data();
    z.avail_in = static_cast<uInt>(packed->size());
    z.next_out = data.data();
    z.avail_out = static_cast<uInt>(data.size());
    // All of it, and no more than it should hold.
    const int rc = inflate(&z, Z_FINISH);
    const bool whole = rc == Z_STREAM_END && z.avail_out == 0 && z.avail_in == 0;
    inflateEnd(&z);
    if (!whole) return std::nullopt;
    return data;
}

bool store_packed(const std::filesystem::path& dir, std::string_view name, std::string_view key,
                  std::span<const std::uint8_t> data) {
    if (data.size() > std::numeric_limits<uInt>::max() / 2) return false;
    z_stream z{};
    if (deflateInit(&z, Z_BEST_SPEED) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    // Grown a piece at a time: the packed data is a small part of the whole.
    std::vector<std::uint8_t> packed;
    constexpr std::size_t piece = 1 << 20;
    int rc = Z_OK;
    while (rc == Z_OK) {
        packed.resize(z.total_out + piece);
        z.next_out = packed.data() + z.total_out;
        z.avail_out = static_cast<uInt>(piece);
        rc = deflate(&z, Z_FINISH);
    }
    packed.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return false;
    return store(dir, name, key, packed);
}

void forget(const std::filesystem::path& dir, std::string_view name) {
    std::error_code ec;
    std::filesystem::remove(file_of(dir, name), ec);
}

bool store(const std::filesystem::path& dir, std::string_view name, std::string_view key,
           std::span<const std::uint8_t> data) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::string out(magic, sizeof magic);
    put<std::uint64_t>(out, key_hash(key));
    put<std::uint64_t>(out, data.size());
    put<std::uint64_t>(out, checksum(data));
    out.append(reinterpret_cast<const char*>(data.data()), data.size());
    // Two programs starting at once may both write, and so may two model builds of one program:
    // each through a temporary of its own.
    static std::atomic<std::uint64_t> writes{0};
    const auto path = file_of(dir, name);
    auto tmp = path;
    tmp += "." + std::to_string(::getpid()) + "-" + std::to_string(writes.fetch_add(1)) + ".tmp";
    auto ok = files::write_replace(path, tmp, out);
    if (!ok) {
        std::error_code gone;
        std::filesystem::remove(tmp, gone);
        log::get("verozeraz::render")->debug("generated {} not kept: {}", name, ok.error());
    }
    return ok.has_value();
}

std::vector<std::uint8_t> load_or_make(const std::optional<std::filesystem::path>& dir, std::string_view name,
                                       std::string_view key, std::size_t bytes,
                                       const std::function<std::vector<std::uint8_t>()>& make) {
    if (dir)
        if (auto kept = load(*dir, name, key, bytes)) return std::move(*kept);
    std::vector<std::uint8_t> data = make();
    if (dir && data.size() == bytes) store(*dir, name, key, data);
    return data;
}

void keep_bakes(const std::optional<std::filesystem::path>& dir) {
    if (!dir) {
        airframe::keep_bakes(std::nullopt);
        return;
    }
    airframe::keep_bakes(airframe::BakeKeeping{
        [dir = *dir](std::string_view name, std::string_view key, std::size_t bytes) { return load(dir, name, key, bytes); },
        [dir = *dir](std::string_view name, std::string_view key, std::span<const std::uint8_t> data) {
            return store(dir, name, key, data);
        }});
}

}  // namespace vz::render::generated
