#include "core/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

namespace vz::files {

std::optional<std::string> read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data;
    in.seekg(0, std::ios::end);
    auto size = in.tellg();
    if (size < 0) return std::nullopt;
    data.resize(static_cast<std::size_t>(size));
    in.seekg(0, std::ios::beg);
    if (!data.empty() && !in.read(data.data(), static_cast<std::streamsize>(data.size())))
        return std::nullopt;
    return data;
}

std::expected<void, std::string> write_replace(const std::filesystem::path& path,
                                               const std::filesystem::path& tmp,
                                               std::string_view data) {
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (f == nullptr) return std::unexpected(std::string(std::strerror(errno)));
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    int err = ok ? 0 : errno;
    if (std::fflush(f) != 0 && ok) { ok = false; err = errno; }
    if (std::fclose(f) != 0 && ok) { ok = false; err = errno; }
    if (!ok) return std::unexpected(std::string(std::strerror(err)));
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) return std::unexpected(ec.message());
    return {};
}

std::expected<void, std::string> write_replace_ext(const std::filesystem::path& path,
                                                   std::string_view tmp_ext,
                                                   std::string_view data) {
    std::filesystem::path tmp = path;
    tmp.replace_extension(std::string(tmp_ext));
    return write_replace(path, tmp, data);
}

}  // namespace vz::files
