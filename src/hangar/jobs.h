#pragma once
// The hangar's background jobs: the catalogue download, the probes and the installs. Each runs
// on a detached thread of its own and leaves its result in the shared records, which the
// hangar screen copies once a frame; nothing here waits on the frame or the frame on it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hangar/state.h"

namespace vz::hangar {

// The dirs whose probe is running (at most `max_probes`). Lock order: the hangar records'
// lock before this one.
struct ProbingRecords {
    std::mutex lock;
    std::vector<std::string> dirs;
};
ProbingRecords& probing_records();
inline constexpr std::size_t max_probes = 3;

// The records as a start finds them: no catalogue, no entries, no probe running, no package's
// zip directory known. A job still running from before leaves its result nowhere.
void reset_records();

// Starts the catalogue job unless one runs or the catalogue is loaded.
void start_catalogue_fetch();
// The catalogue job of the records' generation `generation`.
void catalogue_thread(std::uint64_t generation);
// The dirs of the entries whose per-package cache folder exists, in list order.
std::vector<std::string> cached_entries(const std::vector<HangarEntry>& entries);

// Starts a probe of the entry unless it has a result, is being probed, or three run already
// (the request is then dropped, not queued).
void start_probe(std::string_view dir);
void probe_thread(std::string dir, std::uint64_t generation);

// One installation handed from the install panel to its thread.
struct InstallJob {
    std::string dir;
    HangarEntry entry;
    std::uint64_t generation = 0;  // of the records it was begun in
};
// The install panel's press: under one holding of the lock, an entry that is not already
// downloading or installing becomes Downloading (0 of its size) and its job is given; else
// nothing, so two presses start one install.
std::optional<InstallJob> begin_install(std::string_view dir);
void install_thread(InstallJob job);
// Runs install_thread on a new detached thread.
void start_install_thread(InstallJob job);
void set_install_status(const InstallJob& job, InstallStatus status);

}  // namespace vz::hangar
