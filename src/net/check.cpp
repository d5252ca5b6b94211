/*
 * Probes a list of outside services at the same time and reports for each the time taken or the
 * kind of failure. The list is made from the settings, each entry gets a detached thread, and the
 * replies come back through one channel in whatever order the probes end. A probe shares only the
 * channel and the program-wide choice of certificate store with the others, and it may change that
 * choice.
 */
#include "net/check.h"

#include <thread>

#include <fmt/format.h>

#include "core/log.h"
#include "net/http.h"
#include "settings.h"

namespace vz::net {

namespace {
auto logger() { return log::get("verozeraz::net"); }

// The first `n` characters (not bytes) of a UTF-8 text.
std::string first_chars(std::string_view s, std::size_t n) {
    std::size_t i = 0, count = 0;
    while (i < s.size() && count < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte tells the length: 0xC3 >> 5 is 6, so two bytes. A stray continuation byte
        // counts as one character, so the loop moves on whatever the input.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A sequence cut off at the end of the text must not carry the index past it.
        i = std::min(i + len, s.size());
        ++count;
    }
    return std::string(s.substr(0, i));
}

// A limit of 1500 ms becomes 2 s. The floor of 1 matters because send sets no time limit at all
// for 0.
Agent probe_agent(bool system_store, std::chrono::milliseconds limit) {
    Agent a{agent_config(system_store)};
    // Whole seconds, rounded up: the client's limit has no finer step.
    a.config.timeout_s = static_cast<unsigned>(std::max<std::int64_t>(1, (limit.count() + 999) / 1000));
    // A status such as 404 then comes back as an answer, which check_thread reports by its number
    // and not as an error text.
    a.config.status_errors = false;
    return a;
}
}  // namespace

// Relies on the detail text that send writes for a libcurl failure; 28 is libcurl's code for a
// timeout. The space after it keeps longer numbers from matching.
bool is_timeout_error(const Error& e) { return e.detail.starts_with("curl code 28 "); }

std::vector<CheckService> connectivity_list(const settings::ServiceSettings& s, const CheckPlace& p) {
    return {
        {"Satellite imagery", s.imagery_host,
         s.imagery_host + "/ArcGIS/rest/services/World_Imagery/MapServer/tile/1/0/0"},
        {"Terrain heights", s.elevation_host, s.elevation_host + "/elevation-tiles-prod/terrarium/1/0/0.png"},
        // The vector service's setting is the address of its tile document itself.
        {"Map: buildings, roads", s.vector_tiles_url, s.vector_tiles_url},
        {"Airfields, place search", s.geocoder_host, s.geocoder_host + "/status?format=json"},
        {"Weather reports (METAR)", s.live_weather_host,
         fmt::format("{}/api/data/metar?ids={}&format=json", s.live_weather_host, p.airport)},
        {"Weather forecast", s.forecast_host,
         fmt::format("{}/v1/forecast?latitude={:.1f}&longitude={:.1f}&current=temperature_2m", s.forecast_host, p.lat,
                     p.lon)},
        {"Rain radar", s.radar_api_host, s.radar_api_host + "/public/weather-maps.json"},
        {"Live traffic", s.traffic_host,
         fmt::format("{}/v2/point/{:.1f}/{:.1f}/5", s.traffic_host, p.lat, p.lon)},
        {"Ground textures", s.texture_host, s.texture_host + "/info/aerial_grass_rock"},
    };
}

void check_thread(CheckRequest r) {
    unsigned first = working_store().load() & 1u;
    Agent agents[2] = {probe_agent(true, r.limit), probe_agent(false, r.limit)};
    Request req;
    req.url = r.url;
    req.body_limit = 1;  // the body is not wanted: the transfer ends with its first bytes
    // Started once, so a probe that needed the second store reports the time of both attempts
    // together.
    auto start = std::chrono::steady_clock::now();
    // Running over the one-byte limit is no error once a status has arrived: send returns the
    // response without its body.
    auto answer = send(agents[first], req);
    // Only a certificate failure is tried on the other store. If that fails too, the first error
    // is the one reported.
    if (!answer && is_certificate_error(answer.error())) {
        auto other = send(agents[1 - first], req);
        if (other) {
            working_store().store(1 - first);
            logger()->warn("net: certificates: {} failed ({}), {} works", store_name(first), answer.error().message,
                           store_name(1 - first));
            answer = std::move(other);
        }
    }
    CheckReply reply{std::move(r.host), r.url, std::uint64_t{0}};
    if (answer) {
        if (answer->status >= 400) {
            reply.result = CheckFailure{check::Status{static_cast<std::uint16_t>(std::min(answer->status, 65535L))}};
        } else {
            auto took = std::chrono::steady_clock::now() - start;
            reply.result = static_cast<std::uint64_t>(
                std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
        }
    } else if (is_certificate_error(answer.error())) {
        reply.result = CheckFailure{check::Certificate{}};
    } else if (is_timeout_error(answer.error())) {
        reply.result = CheckFailure{check::Timeout{}};
    } else {
        reply.result = CheckFailure{check::Other{first_chars(answer.error().message, 60)}};
    }
    r.out.send(std::move(reply));  // dropped when the page has gone
}

Channel<CheckReply>::Receiver start_network_check(const std::vector<CheckService>& services,
                                                  std::chrono::milliseconds limit) {
    auto [tx, rx] = Channel<CheckReply>::make();
    for (const CheckService& s : services) {
        // The thread gets its own CheckRequest with a copy of the sender, so it needs nothing of
        // this call after the return.
        std::thread(check_thread, CheckRequest{tx, limit, s.url, s.host}).detach();
    }
    return std::move(rx);
}

}  // namespace vz::net
