#include "tiles3d/disk_cache.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/files.h"
#include "net/http.h"

namespace vz::tiles3d {

namespace fs = std::filesystem;

namespace {
std::uint64_t stamp_of(std::string_view b) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | std::uint8_t(b[i]);
    return v;
}
}  // namespace

std::uint64_t cache_key(std::string_view url) {
    std::string_view path = url.substr(0, url.find('?'));
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (char c : path) {
        h ^= std::uint8_t(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

std::optional<fs::path> cache_file(const fs::path& folder, std::string_view url) {
    std::string_view path = url.substr(0, url.find('?'));
    if (path.size() <= 3 || !path.ends_with(".glb")) return std::nullopt;
    const std::uint64_t key = cache_key(url);
    return folder / fmt::format("{:02x}", key >> 56) / fmt::format("{:016x}.glb", key);
}

std::optional<std::string> read_cached(const fs::path& file, std::uint64_t now) {
    auto bytes = files::read_all(file);
    if (!bytes) return std::nullopt;
    if (bytes->size() > 8 && stamp_of(*bytes) > now) return bytes->substr(8);
    std::error_code ec;
    fs::remove(file, ec);
    return std::nullopt;
}

void store_cached(const fs::path& file, std::uint64_t expiry, std::string_view body) {
    std::string data(8, '\0');
    for (int i = 0; i < 8; ++i) data[i] = static_cast<char>(expiry >> (8 * i) & 0xff);
    data.append(body);
    (void)net::write_cache_file(file, data);
}

void trim_disk_cache(const fs::path& folder, std::uint64_t now, std::uint64_t limit) {
    struct Kept {
        std::uint64_t stamp, size;
        fs::path path;
    };
    std::vector<Kept> kept;
    std::error_code ec;
    fs::directory_iterator top(folder, ec);
    if (ec) return;
    for (const auto& entry : top) {
        // Links are never followed: the pass deletes, and must not reach outside its folder.
        std::error_code link_ec;
        if (entry.is_symlink(link_ec) || link_ec) continue;
        std::error_code sub_ec;
        fs::directory_iterator sub(entry.path(), sub_ec);
        if (sub_ec) continue;
        for (const auto& f : sub) {
            const fs::path& p = f.path();
            std::error_code e2;
            if (f.is_symlink(e2) || e2) {
                fs::remove(p, e2);  // the link itself, never what it points at
                continue;
            }
            // The extension after the last '.', where that '.' is not the name's first character.
            const std::string name = p.filename().string();
            const auto dot = name.rfind('.');
            const bool glb = dot != std::string::npos && dot > 0 && name.substr(dot + 1) == "glb";
            if (glb) {
                std::ifstream in(p, std::ios::binary);
                char head[8];
                if (in && in.read(head, 8) && in.gcount() == 8) {
                    const std::uint64_t stamp = stamp_of(std::string_view(head, 8));
                    if (stamp > now) {
                        auto size = fs::file_size(p, e2);
                        kept.push_back({stamp, e2 ? 0 : static_cast<std::uint64_t>(size), p});
                        continue;
                    }
                }
            }
            fs::remove(p, e2);
        }
    }
    std::uint64_t total = 0;
    for (const Kept& k : kept) total += k.size;
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.stamp < b.stamp; });
    for (const Kept& k : kept) {
        if (total <= limit) break;
        fs::remove(k.path, ec);
        total -= k.size;
    }
}

void start_trim_thread(fs::path folder) {
    std::thread([folder = std::move(folder)] {
        try {
            const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
            trim_disk_cache(folder, now > 0 ? static_cast<std::uint64_t>(now) : 0);
        } catch (...) {
        }
    }).detach();
}

}  // namespace vz::tiles3d
