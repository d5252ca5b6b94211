#include "hangar/install.h"

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <set>

#include <nlohmann/json.hpp>

#include "aircraft/aircraft.h"
#include "core/log.h"
#include "core/num.h"
#include "core/utf8.h"
#include "hangar/catalogue.h"
#include "hangar/convert.h"
#include "hangar/folders.h"
#include "hangar/load.h"
#include "hangar/probe.h"
#include "hangar/zip.h"

namespace vz::hangar {

namespace {

constexpr std::string_view skip_extensions[] = {"wav", "ogg", "mp3", "flac", "nas", "pdf", "odt", "doc",
                                                "docx", "htm", "html", "xcf", "psd", "svg", "blend", "blend1"};
constexpr std::string_view skip_folders[] = {"doc", "docs", "documentation", "help", "tutorials",
                                             "gui", "nasal", "sounds", "splash", "splashs"};

bool listed(std::span<const std::string_view> list, std::string_view s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

// The member's path inside the aircraft folder, or none when the installer leaves it out.
std::optional<std::string> member_target(const ZipMember& m, std::string_view dir) {
    if (m.folder || m.link) return std::nullopt;
    auto safe = zip_safe_path(m.name);
    if (!safe) return std::nullopt;
    std::string rel = *safe;
    if (std::size_t slash = rel.find('/'); slash != std::string::npos) {
        std::string_view first = std::string_view(rel).substr(0, slash);
        if (first.size() == dir.size() && num::lower_ascii(first) == num::lower_ascii(dir)) rel = rel.substr(slash + 1);
    }
    std::string_view last = rel;
    if (std::size_t s = rel.rfind('/'); s != std::string::npos) last = std::string_view(rel).substr(s + 1);
    std::string ext;
    if (std::size_t dot = last.rfind('.'); dot != std::string_view::npos && dot != 0) ext = num::lower_ascii(last.substr(dot + 1));
    if (listed(skip_extensions, ext)) return std::nullopt;
    if (ext == "xml") return rel;
    if (std::size_t slash = rel.find('/'); slash != std::string::npos)
        if (listed(skip_folders, num::lower_ascii(std::string_view(rel).substr(0, slash)))) return std::nullopt;
    return rel;
}

std::string source_json(const HangarEntry& e, const std::optional<AircraftReport>& report, const std::string& zip) {
    const Services svc = services();
    std::string author = e.author.empty() && report ? report->author : e.author;
    nlohmann::json j = {
        {"author", author},
        {"catalog", catalogue_url()},
        {"folder", e.dir},
        {"id", e.id},
        {"license", report ? report->license_name : std::string(repository_license)},
        {"license_url", report ? report->license_url : gpl2_url()},
        {"name", e.name},
        {"repository_license", repository_license},
        {"revision", e.revision},
        {"source", "FlightGear aircraft catalogue (FGAddon)"},
        {"url", fmt::format("{}/p/flightgear/fgaddon/HEAD/tree/trunk/Aircraft/{}/", svc.fgaddon_repository_host, e.dir)},
        {"zip", zip},
    };
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The system's reason for the last failed call.
std::error_code last_error(int fallback = EIO) { return {errno != 0 ? errno : fallback, std::generic_category()}; }

// The whole file written, or the path and the system's reason why not.
std::expected<void, std::string> write_whole(const std::filesystem::path& path, std::string_view data) {
    errno = 0;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return std::unexpected(path_error(path, last_error()));
    std::error_code failed;
    errno = 0;
    if (!data.empty() && std::fwrite(data.data(), 1, data.size(), out) != data.size()) failed = last_error();
    errno = 0;
    if (std::fclose(out) != 0 && !failed) failed = last_error();
    if (failed) return std::unexpected(path_error(path, failed));
    return {};
}

// No overall limit (a package can take long on a slow line), but a connection and each stretch
// of the body must come in time: a mirror that stalls must not hold the install for good.
net::Agent install_agent(const InstallTimeouts& t) {
    net::Agent a{net::agent_config(net::working_store().load() != 1)};
    a.config.timeout_s = 0;
    a.config.connect_timeout_s = t.connect_s;
    a.config.receive_timeout_s = t.receive_s;
    return a;
}

// One address's download into `file`, in pieces of a mebibyte with progress after each. Gives
// the reason when it failed.
std::optional<std::string> download_package(const net::Agent& agent, const std::string& url, const HangarEntry& entry,
                                            const std::filesystem::path& file, const InstallProgress& progress) {
    errno = 0;
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) return path_error(file, last_error());
    std::vector<char> piece;
    piece.reserve(download_piece);
    std::uint64_t received = 0, total = entry.file_size;
    bool declared = false;
    std::error_code write_failed;  // the system's reason, from the write that failed
    auto flush = [&] {
        if (piece.empty() || write_failed) return;
        errno = 0;
        if (std::fwrite(piece.data(), 1, piece.size(), out) != piece.size()) write_failed = last_error();
        received += piece.size();
        piece.clear();
        progress(Downloading{received, total});
    };
    net::Request req;
    req.url = url;
    req.body_limit = package_limit;
    req.on_body = [&](std::string_view data, const net::Response& so_far) {
        if (!declared) {
            declared = true;
            if (auto len = so_far.header("content-length"))
                if (auto n = num::parse_u64(*len)) total = *n;
        }
        while (!data.empty()) {
            const std::size_t take = std::min(data.size(), download_piece - piece.size());
            piece.insert(piece.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(take));
            data.remove_prefix(take);
            if (piece.size() == download_piece) flush();
            if (write_failed) return false;
        }
        return true;
    };
    auto r = net::send(agent, req);
    if (r) flush();
    errno = 0;
    if (std::fclose(out) != 0 && !write_failed) write_failed = last_error();
    if (write_failed) return path_error(file, write_failed);
    if (!r) return r.error().message;
    if (!r->body_ok) return fmt::format("the package is larger than {} bytes", package_limit);
    if (!declared)
        if (auto len = r->header("content-length"))
            if (auto n = num::parse_u64(*len)) total = *n;
    if (total != 0 && received < total) return fmt::format("cut short at {} of {} bytes", received, total);
    return std::nullopt;
}

}  // namespace

std::expected<std::size_t, std::string> unpack_package(std::span<const std::uint8_t> archive, std::string_view dir,
                                                       const std::filesystem::path& staging) {
    return unpack_package(archive_in_memory(archive), dir, staging);
}

std::expected<std::size_t, std::string> unpack_package(const ArchiveBytes& archive, std::string_view dir,
                                                       const std::filesystem::path& staging) {
    auto members = read_zip(archive);
    if (!members) return std::unexpected("the zip doesn't open: " + members.error());
    if (members->empty()) return std::unexpected(std::string("the zip is empty"));
    // Sizes are checked against the directory while unpacking, so the directory's sum caps
    // the whole aircraft before anything is written.
    std::uint64_t total = 0;
    std::set<std::string, std::less<>> targets;
    std::vector<std::pair<const ZipMember*, std::string>> plan;
    for (const ZipMember& m : *members) {
        auto rel = member_target(m, dir);
        if (!rel) continue;
        if (!targets.insert(num::lower_ascii(*rel)).second)
            return std::unexpected(fmt::format("the zip names {} twice", *rel));
        total += m.size;
        if (total > zip_limits::aircraft_bytes)
            return std::unexpected(fmt::format("the aircraft unpacks to more than {} bytes", zip_limits::aircraft_bytes));
        plan.emplace_back(&m, std::move(*rel));
    }
    std::size_t written = 0;
    for (const auto& [m, rel] : plan) {
        auto bytes = read_member(archive, *m);
        const std::filesystem::path target = staging / std::filesystem::path(rel);
        if (!bytes) return std::unexpected(fmt::format("{}: {}", target.string(), bytes.error()));
        std::error_code ec;
        std::filesystem::create_directories(target.parent_path(), ec);
        if (ec) return std::unexpected(ec.message());
        auto saved = write_whole(target, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        if (!saved) return std::unexpected(std::move(saved.error()));
        ++written;
    }
    if (written == 0) return std::unexpected(std::string("the zip is empty"));
    return written;
}

std::expected<void, std::string> install_aircraft(const HangarEntry& entry, const InstallProgress& progress,
                                                  const InstallTimeouts& timeouts) {
    const std::filesystem::path base = aircraft_dir();
    const std::filesystem::path staging = base / ("." + entry.dir + ".part");
    const std::filesystem::path download = base / ("." + entry.dir + ".zip");
    const std::filesystem::path final_dir = base / entry.dir;
    std::error_code ec;
    std::filesystem::create_directories(base, ec);
    std::filesystem::remove_all(staging, ec);

    std::string failure = "it lists no download";
    std::string used;
    const net::Agent agent = install_agent(timeouts);
    for (const std::string& url : entry.urls) {
        if (auto why = download_package(agent, url, entry, download, progress)) {
            failure = fmt::format("{}: {}", url, *why);
            continue;
        }
        used = url;
        break;
    }
    // The download file goes whatever happens next.
    struct RemoveDownload {
        const std::filesystem::path& path;
        ~RemoveDownload() {
            std::error_code e;
            std::filesystem::remove(path, e);
        }
    } remove_download{download};
    if (used.empty()) return std::unexpected(failure);
    progress(Installing{});

    // A failed install leaves nothing behind: the staging folder goes with the failure.
    auto fail = [&](std::string why) -> std::expected<void, std::string> {
        std::error_code e;
        std::filesystem::remove_all(staging, e);
        return std::unexpected(std::move(why));
    };
    auto archive = archive_file(download);
    if (!archive) return fail("the zip doesn't open: " + archive.error());
    auto unpacked = unpack_package(*archive, entry.dir, staging);
    if (!unpacked) return fail(unpacked.error());

    std::optional<AircraftReport> report;
    {
        HangarRecords& h = hangar_records();
        std::lock_guard g(h.lock);
        for (const HangarEntry& e : h.entries)
            if (e.dir == entry.dir) {
                if (auto* r = std::get_if<AircraftReport>(&e.probe)) report = *r;
                break;
            }
    }
    if (auto saved = write_whole(staging / "source.json", source_json(entry, report, used)); !saved)
        return fail(std::move(saved.error()));
    std::filesystem::remove_all(final_dir, ec);
    std::filesystem::rename(staging, final_dir, ec);
    if (ec) return fail(ec.message());
    auto loaded = load_installed_aircraft(final_dir);
    if (!loaded) {
        std::filesystem::remove_all(final_dir, ec);
        return std::unexpected(loaded.error());
    }
    return {};
}

int fg_install_cli(const std::vector<std::string>& names) {
    const net::Agent agent = http_agent();
    if (!catalogue_for_cli(agent)) return 1;
    int failures = 0;
    for (const std::string& name : names) {
        std::optional<HangarEntry> entry;
        {
            HangarRecords& h = hangar_records();
            std::lock_guard g(h.lock);
            for (const HangarEntry& e : h.entries)
                if (num::lower_ascii(e.dir) == num::lower_ascii(name) || num::lower_ascii(e.id) == num::lower_ascii(name)) {
                    entry = e;
                    break;
                }
        }
        if (!entry) {
            std::fprintf(stderr, "%s: not in the catalogue\n", name.c_str());
            ++failures;
            continue;
        }
        auto probe = probe_catalogue_aircraft(agent, entry->dir);
        if (probe) {
            if (auto* no = std::get_if<ProbeNotFlyable>(&probe->outcome))
                std::fprintf(stderr, "%s: %s — can't be flown here: %s\n", entry->dir.c_str(), probe->title.c_str(),
                             no->reason.c_str());
            else if (auto* ok = std::get_if<ProbeFlyable>(&probe->outcome))
                std::fprintf(stderr, "%s\n",
                             fmt::format("{}: {} · {} · {:.0f} kg · stall {:.0f} kt · top {:.0f} kt · {}", entry->dir,
                                         probe->title, ok->kind, ok->mass_kg, ok->stall_kt, ok->top_kt,
                                         probe->license_name)
                                 .c_str());
        }
        {
            HangarRecords& h = hangar_records();
            std::lock_guard g(h.lock);
            for (HangarEntry& e : h.entries)
                if (e.dir == entry->dir) {
                    if (probe) e.probe = *probe;
                    else e.probe = ProbeFailed{probe.error()};
                    break;
                }
        }
        std::uint64_t printed = 0;
        auto r = install_aircraft(*entry, [&](InstallStatus s) {
            if (auto* d = std::get_if<Downloading>(&s)) {
                std::uint64_t mib = d->received / 1'048'576;
                if (mib >= printed + 10) {
                    printed = mib;
                    std::fprintf(stderr, "  %llu / %llu MB\n", static_cast<unsigned long long>(mib),
                                 static_cast<unsigned long long>(d->total / 1'048'576));
                }
            }
        });
        if (!r) {
            std::fprintf(stderr, "%s: %s\n", entry->dir.c_str(), r.error().c_str());
            ++failures;
            continue;
        }
        const std::string alias = "fg:" + entry->dir;
        const aircraft::Spec* spec = aircraft::find_spec(alias);
        std::fprintf(stderr, "%s: installed in %s (--aircraft %s)\n  %s\n", entry->dir.c_str(),
                     (aircraft_dir() / entry->dir).string().c_str(), alias.c_str(),
                     spec ? spec->description.c_str() : "?");
    }
    return failures;
}

}  // namespace vz::hangar
