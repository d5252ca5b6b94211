#include "hangar/state.h"

#include <nlohmann/json.hpp>

#include "core/paths.h"
#include "fgmodel/text.h"

namespace vz::hangar {

namespace {
std::mutex services_lock;
Services current_services;
}  // namespace

void set_services(Services s) {
    std::lock_guard g(services_lock);
    current_services = std::move(s);
}

Services services() {
    std::lock_guard g(services_lock);
    return current_services;
}

std::string catalogue_url() { return services().fgaddon_mirror_host + "/flightgear/ftp/Aircraft-2020/catalog.xml"; }

HangarRecords& hangar_records() {
    static HangarRecords records;
    return records;
}

net::Agent http_agent() {
    auto agents = net::build_agents(30);
    return net::working_store().load() == 1 ? agents.second : agents.first;
}

}  // namespace vz::hangar
