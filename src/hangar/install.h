#pragma once
// One catalogue aircraft downloaded, unpacked into a staging folder, recorded in its
// source.json, put in place and registered as a type.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "hangar/state.h"
#include "hangar/zip.h"

namespace vz::hangar {

using InstallProgress = std::function<void(InstallStatus)>;

// What the installer refuses to download: larger packages are not aircraft.
inline constexpr std::size_t package_limit = 512u << 20;
// The download goes to ".DIR.zip" in pieces of this size, with progress after each.
inline constexpr std::size_t download_piece = 1u << 20;

// The connection must be made, and each stretch of the body come, within these (seconds).
struct InstallTimeouts {
    unsigned connect_s = 20;
    unsigned receive_s = 60;
};

std::expected<void, std::string> install_aircraft(const HangarEntry& entry, const InstallProgress& progress,
                                                  const InstallTimeouts& timeouts = {});

// The installer's unpacking alone: the members of `archive` that we use, written below
// `staging` (which it creates). Gives the number of files written.
std::expected<std::size_t, std::string> unpack_package(std::span<const std::uint8_t> archive, std::string_view dir,
                                                       const std::filesystem::path& staging);
std::expected<std::size_t, std::string> unpack_package(const ArchiveBytes& archive, std::string_view dir,
                                                       const std::filesystem::path& staging);

// Developer mode: installs the named catalogue aircraft; the exit status is the failures.
int fg_install_cli(const std::vector<std::string>& names);

}  // namespace vz::hangar
