#include "hangar/jobs.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>

#include "core/log.h"
#include "hangar/catalogue.h"
#include "hangar/folders.h"
#include "hangar/install.h"
#include "hangar/remote.h"
#include "hangar/load.h"
#include "hangar/probe.h"

namespace vz::hangar {

namespace {

auto logger() { return log::get("verozeraz::hangar"); }

// Every job body ends here, so that nothing a job throws escapes its thread.
template <class F>
void guarded(std::string_view what, F&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        logger()->error("{}: {}", what, e.what());
    } catch (...) {
        logger()->error("{}: unknown failure", what);
    }
}

template <class F>
void spawn_detached(F&& body) {
    try {
        std::thread(std::forward<F>(body)).detach();
    } catch (const std::system_error&) {
        logger()->critical("failed to spawn thread");
        std::abort();
    }
}

HangarEntry* find_entry(std::vector<HangarEntry>& entries, std::string_view dir) {
    for (HangarEntry& e : entries)
        if (e.dir == dir) return &e;
    return nullptr;
}

}  // namespace

ProbingRecords& probing_records() {
    static ProbingRecords records;
    return records;
}

void reset_records() {
    {
        HangarRecords& h = hangar_records();
        ProbingRecords& p = probing_records();
        std::lock_guard g(h.lock);
        h.entries.clear();
        h.catalogue = CatalogueNotFetched{};
        ++h.generation;
        std::lock_guard pg(p.lock);
        p.dirs.clear();
    }
    // The zip directories read for those entries: a package of the same folder in the next
    // catalogue may lie at another address, with other members.
    forget_zip_indexes();
}

void start_catalogue_fetch() {
    HangarRecords& h = hangar_records();
    std::uint64_t generation = 0;
    {
        std::lock_guard g(h.lock);
        if (std::holds_alternative<CatalogueFetching>(h.catalogue) || std::holds_alternative<CatalogueLoaded>(h.catalogue))
            return;
        h.catalogue = CatalogueFetching{};
        generation = h.generation;
    }
    spawn_detached([generation] { guarded("catalogue", [generation] { catalogue_thread(generation); }); });
}

std::vector<std::string> cached_entries(const std::vector<HangarEntry>& entries) {
    std::vector<std::string> out;
    for (const HangarEntry& e : entries) {
        std::error_code ec;
        if (std::filesystem::is_directory(cache_file_path(e.dir, e.revision), ec)) out.push_back(e.dir);
    }
    return out;
}

void catalogue_thread(std::uint64_t generation) {
    HangarRecords& h = hangar_records();
    auto list = fetch_catalogue(http_agent());
    if (!list) {
        std::lock_guard g(h.lock);
        if (h.generation == generation) h.catalogue = CatalogueFailed{list.error()};
        return;
    }
    const std::vector<std::string> installed = installed_folders();
    {
        std::lock_guard g(h.lock);
        if (h.generation != generation) return;
        h.entries = std::move(*list);
        for (HangarEntry& e : h.entries)
            if (std::find(installed.begin(), installed.end(), e.dir) != installed.end()) e.install = Installed{};
        h.catalogue = CatalogueLoaded{};
    }
    std::vector<std::string> cached;
    {
        std::lock_guard g(h.lock);
        if (h.generation != generation) return;
        cached = cached_entries(h.entries);
    }
    for (const std::string& dir : cached) start_probe(dir);
}

void start_probe(std::string_view dir) {
    HangarRecords& h = hangar_records();
    ProbingRecords& p = probing_records();
    std::uint64_t generation = 0;
    {
        std::lock_guard g(h.lock);
        const HangarEntry* e = find_entry(h.entries, dir);
        if (e == nullptr || !std::holds_alternative<NotProbed>(e->probe)) return;
        std::lock_guard pg(p.lock);
        if (p.dirs.size() >= max_probes || std::find(p.dirs.begin(), p.dirs.end(), dir) != p.dirs.end()) return;
        p.dirs.emplace_back(dir);
        generation = h.generation;
    }
    spawn_detached([d = std::string(dir), generation]() mutable { probe_thread(std::move(d), generation); });
}

void probe_thread(std::string dir, std::uint64_t generation) {
    std::expected<AircraftReport, std::string> result = std::unexpected(std::string("the probe stopped"));
    guarded("probe " + dir, [&] { result = probe_catalogue_aircraft(http_agent(), dir); });
    HangarRecords& h = hangar_records();
    std::lock_guard g(h.lock);
    if (h.generation != generation) return;  // the records have started anew: their probes are their own
    if (HangarEntry* e = find_entry(h.entries, dir)) {
        if (result) e->probe = std::move(*result);
        else e->probe = ProbeFailed{result.error()};
    }
    ProbingRecords& p = probing_records();
    std::lock_guard pg(p.lock);
    std::erase(p.dirs, dir);
}

std::optional<InstallJob> begin_install(std::string_view dir) {
    HangarRecords& h = hangar_records();
    std::lock_guard g(h.lock);
    HangarEntry* e = find_entry(h.entries, dir);
    if (e == nullptr || std::holds_alternative<Downloading>(e->install) || std::holds_alternative<Installing>(e->install))
        return std::nullopt;
    e->install = Downloading{0, e->file_size};
    return InstallJob{e->dir, *e, h.generation};
}

void set_install_status(const InstallJob& job, InstallStatus status) {
    HangarRecords& h = hangar_records();
    std::lock_guard g(h.lock);
    if (h.generation != job.generation) return;
    if (HangarEntry* e = find_entry(h.entries, job.dir)) e->install = std::move(status);
}

void install_thread(InstallJob job) {
    std::expected<void, std::string> r = std::unexpected(std::string("the install stopped"));
    guarded("install " + job.dir, [&] {
        r = install_aircraft(job.entry, [&](InstallStatus s) { set_install_status(job, std::move(s)); });
    });
    if (r) {
        logger()->info("installed {}", job.dir);
        set_install_status(job, Installed{});
    } else {
        logger()->warn("installing {}: {}", job.dir, r.error());
        set_install_status(job, InstallFailed{r.error()});
    }
}

void start_install_thread(InstallJob job) {
    spawn_detached([j = std::move(job)]() mutable { install_thread(std::move(j)); });
}

}  // namespace vz::hangar
