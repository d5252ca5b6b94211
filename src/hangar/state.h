#pragma once
// What the hangar knows for the whole process about the repository's aircraft: the catalogue
// entries with their install status, the state of the catalogue download, and the service
// addresses it talks to.
#include <cstdint>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "net/http.h"

namespace vz::hangar {

// Scheme and host of each service, no trailing "/" (settings.json keys of the same names).
struct Services {
    std::string fgaddon_mirror_host = "https://mirrors.ibiblio.org";
    std::string fgaddon_mirror_domain = "ibiblio.org";
    std::string fgaddon_repository_host = "https://sourceforge.net";
    // Where the hangar's help line points for the collection (not in settings.json yet).
    std::string fgaddon_wiki_host = "wiki.flightgear.org";
};
void set_services(Services s);
Services services();
std::string catalogue_url();

struct ProbeFlyable {
    std::string kind, power, base, model_word;
    double mass_kg = 0, span_m = 0, stall_kt = 0, top_kt = 0;
    bool own_model = false;
};
struct ProbeNotFlyable {
    std::string reason;
};
using ProbeOutcome = std::variant<ProbeFlyable, ProbeNotFlyable>;

// What a probe found out about a catalogue aircraft without installing it.
struct AircraftReport {
    std::string title;
    std::string author;
    std::string description;
    std::string license_name;
    std::string license_url;
    std::string notes;
    ProbeOutcome outcome;
    std::uint8_t license_class = 2;
};

struct NotProbed {};
struct ProbeFailed {
    std::string reason;
};
using ProbeState = std::variant<NotProbed, AircraftReport, ProbeFailed>;

struct NotInstalled {};
struct Downloading {
    std::uint64_t received = 0, total = 0;
};
struct Installing {};
struct Installed {};
struct InstallFailed {
    std::string reason;
};
using InstallStatus = std::variant<NotInstalled, Downloading, Installing, Installed, InstallFailed>;

struct HangarEntry {
    std::string dir;
    std::string id;
    std::string name;
    std::string author;
    std::vector<std::string> urls;
    std::string revision;
    ProbeState probe;
    InstallStatus install;
    std::uint64_t file_size = 0;
};

struct CatalogueNotFetched {};
struct CatalogueFetching {};
struct CatalogueLoaded {};
struct CatalogueFailed {
    std::string reason;
};
using CatalogueState = std::variant<CatalogueNotFetched, CatalogueFetching, CatalogueLoaded, CatalogueFailed>;

struct HangarRecords {
    std::mutex lock;
    std::vector<HangarEntry> entries;
    CatalogueState catalogue;
    // Counts the program's starts in this process: a job leaves its result only in the records
    // of the start that began it.
    std::uint64_t generation = 0;
};
HangarRecords& hangar_records();

// The agent of the catalogue download: 30 s per request, on the certificate store that works.
net::Agent http_agent();

}  // namespace vz::hangar
