#pragma once
// A ToolContext and placement host over plain fields, recording what the tools asked for.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "copilot/pump.h"

namespace vz::test {

struct FakePlace : copilot::PlaceHost {
    bool running = false, paused_key = false, pause_menu = false;
    double cruise_mps = 50, heading_deg = 77;
    copilot::GroundHeight ground{};
    std::vector<copilot::AirportRef> airports;  // find_airport compares idents exactly
    std::vector<copilot::AirportRef> search_hits;
    // What the tool did.
    std::vector<std::string> actions;
    copilot::Vec3 position{copilot::earth_radius_m, 0, 0};
    bool on_ground = false;
    double last_alt_m = 0, last_heading_rad = 0, last_speed_mps = 0, last_ground_m = 0;
    std::optional<std::string> last_runway;
    bool last_approach = false;

    bool flight_running() const override { return running; }
    bool paused_by_key() const override { return paused_key; }
    bool pause_menu_open() const override { return pause_menu; }
    double cruise_speed_mps() const override { return cruise_mps; }
    double current_heading_deg() const override { return heading_deg; }
    copilot::GroundHeight ground_height_at(double, double) const override { return ground; }
    std::optional<copilot::AirportRef> find_airport(const std::string& code) override {
        for (const auto& a : airports)
            if (a.ident == code || a.iata == code) return a;
        return std::nullopt;
    }
    std::vector<copilot::AirportRef> search_airports(const std::string&, std::size_t) override { return search_hits; }
    copilot::Vec3 aircraft_position() const override { return position; }
    bool aircraft_on_ground() const override { return on_ground; }
    void prepare_airport(std::uint32_t index, std::optional<std::string> runway, bool approach) override {
        actions.push_back("prepare " + std::to_string(index));
        last_runway = runway;
        last_approach = approach;
    }
    void cancel_airport_placement() override { actions.push_back("cancel"); }
    static copilot::Vec3 at(double lat, double lon, double r) {
        return {r * std::cos(lat) * std::cos(lon), r * std::cos(lat) * std::sin(lon), r * std::sin(lat)};
    }
    void spawn_on_ground_at(double lat, double lon, double g, double h) override {
        actions.push_back("spawn");
        last_ground_m = g;
        last_heading_rad = h;
        position = at(lat, lon, copilot::earth_radius_m + g);
        on_ground = true;
    }
    void recreate_aircraft_at(double lat, double lon, double alt, double h, double v) override {
        actions.push_back("recreate");
        last_alt_m = alt;
        last_heading_rad = h;
        last_speed_mps = v;
        position = at(lat, lon, copilot::earth_radius_m + alt);
        on_ground = false;
    }
    void clear_pause() override {
        actions.push_back("clear_pause");
        paused_key = pause_menu = false;
    }
    void set_flight_running() override {
        actions.push_back("running");
        running = true;
    }
};

struct FakeContext : copilot::ToolContext {
    FakePlace place;
    bool wreck = false;
    int state_reads = 0;
    copilot::AircraftStateInputs inputs;

    bool flight_running() const override { return place.running; }
    bool wrecked() const override { return wreck; }
    copilot::AircraftStateInputs aircraft_state_inputs() override {
        ++state_reads;
        copilot::AircraftStateInputs in = inputs;
        in.flying = place.running;
        in.position = place.position;
        return in;
    }
    copilot::PlaceHost& placement() override { return place; }
};

// A line client of the tool server over a real loopback socket.
class LineClient {
public:
    explicit LineClient(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~LineClient() { ::close(fd_); }
    LineClient(const LineClient&) = delete;
    LineClient& operator=(const LineClient&) = delete;
    bool connected() const { return connected_; }

    // False once the peer has gone.
    bool send_raw(std::string_view data) {
        while (!data.empty()) {
            ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    bool send_line(std::string_view line) { return send_raw(std::string(line) + "\n"); }

    // The next line, or nothing when the connection closed or nothing came in time.
    std::optional<std::string> read_line(std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (auto nl = buf_.find('\n'); nl != std::string::npos) {
                std::string line = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return line;
            }
            if (closed_) return std::nullopt;
            if (!fill(deadline)) return std::nullopt;
        }
    }
    // One tool call and its answer line ("" when none came). Until its first frame is shown the
    // program says it is still starting, and those frames compile its shaders, which on a loaded
    // machine can outlast the server's wait for the simulator: a call that the answer says was
    // not carried out, or whose answer will not come (it is under way), or a screenshot asked
    // while the last is still being captured, is asked again until `limit`. The callers read, or
    // set values that a second call sets alike.
    std::string call_tool(std::string_view tool, std::string_view arguments,
                          std::chrono::milliseconds limit = std::chrono::milliseconds(120000)) {
        const std::string line = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" +
                                 std::string(tool) + R"(","arguments":)" + std::string(arguments) + "}}";
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (!send_line(line)) return "";
            std::string answer = read_line(std::chrono::milliseconds(60000)).value_or("");
            const bool not_done = answer.find(R"("error")") != std::string::npos &&
                                  (answer.find("still starting") != std::string::npos ||
                                   answer.find("was not carried out") != std::string::npos);
            const bool again = answer.find(R"("text":"under way: )") != std::string::npos ||
                               answer.find("A screenshot is already being captured") != std::string::npos;
            if ((!not_done && !again) || std::chrono::steady_clock::now() >= deadline) return answer;
        }
    }
    // True when the server closed the connection within the limit; `received` gets what came first.
    bool closed_by_peer(std::chrono::milliseconds limit = std::chrono::milliseconds(5000), std::string* received = nullptr) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!closed_ && fill(deadline)) {}
        if (received) *received = buf_;
        return closed_;
    }

private:
    bool fill(std::chrono::steady_clock::time_point deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char tmp[65536];
        ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
        if (n <= 0) {
            closed_ = true;  // orderly close or reset
            return false;
        }
        buf_.append(tmp, static_cast<std::size_t>(n));
        return true;
    }
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    std::string buf_;
};

}  // namespace vz::test
