#include "core/files.h"

#include <cerrno>
#include <chrono>
#include <mutex>
#include <utility>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::expected<void, std::string> write_replace_private(const std::filesystem::path& path,
                                                       const std::filesystem::path& tmp,
                                                       std::string_view data) {
    std::error_code ec;
    std::filesystem::remove(tmp, ec);  // a leftover could carry wider rights
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;  // whatever the umask says
    int err = ok ? 0 : errno;
    for (std::size_t done = 0; ok && done < data.size();) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) { ok = false; err = errno; break; }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && ok) { ok = false; err = errno; }
    if (ok) {
        std::filesystem::rename(tmp, path, ec);
        if (!ec) return {};
    }
    std::filesystem::remove(tmp, ec);
    return std::unexpected(ok ? ec.message() : std::string(std::strerror(err)));
}

std::expected<void, std::string> write_replace_ext(const std::filesystem::path& path,
                                                   std::string_view tmp_ext,
                                                   std::string_view data) {
    std::filesystem::path tmp = path;
    tmp.replace_extension(std::string(tmp_ext));
    return write_replace(path, tmp, data);
}

std::optional<std::filesystem::path> set_aside(const std::filesystem::path& path) {
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    const auto day = std::chrono::floor<std::chrono::days>(now);
    const std::chrono::year_month_day ymd{day};
    const std::chrono::hh_mm_ss hms{now - day};
    const std::string stamp = fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", static_cast<int>(ymd.year()),
                                          static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                          hms.hours().count(), hms.minutes().count(), hms.seconds().count());
    std::error_code ec;
    for (int n = 1; n < 100; ++n) {
        std::filesystem::path aside = path;
        aside += n == 1 ? fmt::format(".bad-{}", stamp) : fmt::format(".bad-{}-{}", stamp, n);
        if (std::filesystem::exists(aside, ec)) continue;
        std::filesystem::rename(path, aside, ec);
        if (ec) std::filesystem::copy_file(path, aside, ec);
        if (ec) return std::nullopt;
        return aside;
    }
    return std::nullopt;
}

namespace {
std::mutex g_kept_mutex;
std::vector<KeptAside> g_kept;
}  // namespace

void tell_kept_aside(KeptAside k) {
    std::lock_guard l(g_kept_mutex);
    g_kept.push_back(std::move(k));
}

std::vector<KeptAside> take_kept_aside() {
    std::lock_guard l(g_kept_mutex);
    return std::exchange(g_kept, {});
}

}  // namespace vz::files
