// A get_aircraft_state round trip over loopback: client line out, the connection thread, the
// channel, the pump on a "main thread", the answer back. Once with a pump that spins (the cost
// of the path itself) and once with a pump that runs once a frame at 60 Hz (what a client of
// the running simulator sees: mostly the wait for the next frame).
#include <atomic>
#include <thread>

#include <benchmark/benchmark.h>

#include "copilot/pump.h"
#include "mcp/rpc.h"
#include "../tests/mcp_fakes.h"

namespace {

using namespace std::chrono_literals;

void round_trips(benchmark::State& state, std::chrono::microseconds frame) {
    auto started = vz::mcp::rpc::start(0);
    if (!started) {
        state.SkipWithError(started.error().c_str());
        return;
    }
    std::uint16_t port = started->port;
    vz::copilot::ServerLink link(std::move(*started));
    vz::test::FakeContext ctx;
    ctx.place.running = true;
    std::jthread main_thread([&](std::stop_token st) {
        while (!st.stop_requested()) {
            vz::copilot::pump(link, ctx);
            if (frame.count() > 0) std::this_thread::sleep_for(frame);
            else std::this_thread::yield();
        }
    });
    vz::test::LineClient c(port);
    const std::string line = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_aircraft_state"}})";
    std::size_t bytes = 0;
    for (auto _ : state) {
        c.send_line(line);
        auto answer = c.read_line();
        if (!answer) {
            state.SkipWithError("no answer");
            break;
        }
        bytes += answer->size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    main_thread.request_stop();
    main_thread.join();
}

void BM_McpRoundTripSpinningPump(benchmark::State& state) { round_trips(state, 0us); }
BENCHMARK(BM_McpRoundTripSpinningPump)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_McpRoundTripPumpAt60Hz(benchmark::State& state) { round_trips(state, 16667us); }
BENCHMARK(BM_McpRoundTripPumpAt60Hz)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

}  // namespace
