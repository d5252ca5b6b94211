#include "render/generated_cache.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "core/files.h"
#include "core/log.h"
#include "core/paths.h"

namespace vz::render::generated {
namespace {

constexpr char magic[8] = {'V', 'Z', 'G', 'E', 'N', 'T', 'X', '1'};
constexpr std::size_t header_bytes = sizeof magic + 8 + 8 + 8;

std::uint64_t checksum(std::span<const std::uint8_t> data) {
    std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
    for (std::uint8_t b : data) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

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

std::optional<std::vector<std::uint8_t>> load(const std::filesystem::path& dir, std::string_view name,
                                              std::string_view key, std::size_t bytes) {
    auto text = files::read_all(file_of(dir, name));
    if (!text || text->size() != header_bytes + bytes) return std::nullopt;
    if (std::memcmp(text->data(), magic, sizeof magic) != 0) return std::nullopt;
    if (get<std::uint64_t>(*text, sizeof magic) != key_hash(key)) return std::nullopt;
    if (get<std::uint64_t>(*text, sizeof magic + 8) != bytes) return std::nullopt;
    std::vector<std::uint8_t> data(text->begin() + header_bytes, text->end());
    if (get<std::uint64_t>(*text, sizeof magic + 16) != checksum(data)) return std::nullopt;
    return data;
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
    // Two programs starting at once may both write: each through a temporary of its own.
    const auto path = file_of(dir, name);
    auto tmp = path;
    tmp += "." + std::to_string(::getpid()) + ".tmp";
    auto ok = files::write_replace(path, tmp, out);
    if (!ok) log::get("verozeraz::render")->debug("generated {} not kept: {}", name, ok.error());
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

}  // namespace vz::render::generated
