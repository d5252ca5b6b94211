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

Services services_from_settings() {
    Services s;
    auto text = fgmodel::read_file_text(paths::roaming_app().value_or(".") / "settings.json");
    if (!text) return s;
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (!j.is_object()) return s;
    for (auto [key, field] : {std::pair{"fgaddon_mirror_host", &Services::fgaddon_mirror_host},
                              std::pair{"fgaddon_mirror_domain", &Services::fgaddon_mirror_domain},
                              std::pair{"fgaddon_repository_host", &Services::fgaddon_repository_host}})
        if (auto it = j.find(key); it != j.end() && it->is_string() && !it->get<std::string>().empty())
            s.*field = it->get<std::string>();
    return s;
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
