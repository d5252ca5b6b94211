#pragma once
// The network check: one probe per outside service, each on a thread of its own, with the
// same two certificate stores as every download; each answer is the round-trip time or why
// the service could not be reached. A probe that works only on the other store switches the
// whole program to it.
#include <chrono>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/channel.h"

namespace vz::settings { struct ServiceSettings; }

namespace vz::net {

struct Error;

struct CheckService {
    std::string label;  // shown on the page, in English: the page translates it
    std::string host;   // the service's base address (a setting), which tags the answer
    std::string url;    // the probe
};

// The place whose weather and traffic the probes ask for.
struct CheckPlace {
    std::string airport = "LTBF";
    double lat = 39.6453, lon = 27.8833;
};

namespace check {
struct Certificate {
    bool operator==(const Certificate&) const = default;
};
struct Timeout {
    bool operator==(const Timeout&) const = default;
};
struct Status {
    std::uint16_t code = 0;
    bool operator==(const Status&) const = default;
};
struct Other {
    std::string message;  // at most 60 characters
    bool operator==(const Other&) const = default;
};
}  // namespace check
using CheckFailure = std::variant<check::Certificate, check::Timeout, check::Status, check::Other>;

struct CheckReply {
    std::string host;
    // The probe asked: two services may share one host (a school's mirror, a test's fake), so
    // the page finds each service's own answer by it.
    std::string url;
    std::variant<std::uint64_t, CheckFailure> result;  // milliseconds, or the failure
};

struct CheckRequest {
    Channel<CheckReply>::Sender out;
    std::chrono::milliseconds limit{8000};
    std::string url;
    std::string host;
};

inline constexpr std::chrono::milliseconds check_limit{8000};

// The nine services in the page's order, from the settings' addresses.
std::vector<CheckService> connectivity_list(const settings::ServiceSettings& services, const CheckPlace& place = {});

// The body of one probe thread: sends one reply and ends.
void check_thread(CheckRequest request);
// Starts one probe thread per service, in order; the page drains the receiver.
Channel<CheckReply>::Receiver start_network_check(const std::vector<CheckService>& services,
                                                  std::chrono::milliseconds limit = check_limit);

// Whether an error is the HTTP client's time limit running out.
bool is_timeout_error(const Error& e);

}  // namespace vz::net
