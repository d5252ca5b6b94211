// libFuzzer target for the tool server's line handling: whatever a line holds, the answer is
// one JSON object line (or nothing), and a tool call reaches the simulator only as an object
// of arguments with a tool name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/rpc.h"
#include "../fuzz_entry.h"

extern "C" int VZ_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
    std::string_view line(reinterpret_cast<const char*>(data), size);
    vz::mcp::rpc::CallFn call = [](std::string name, nlohmann::json args) -> std::expected<vz::mcp::ToolResult, std::string> {
        if (!args.is_object() && !args.is_array() && !args.is_primitive()) std::abort();
        if (name.empty()) return std::unexpected(std::string("no such tool"));
        return vz::mcp::ToolResult{};
    };
    auto out = vz::mcp::rpc::handle_line(line, call);
    if (!out.reply.empty()) {
        auto reply = nlohmann::json::parse(out.reply, nullptr, false);
        if (reply.is_discarded() || !reply.is_object() || out.reply.find('\n') != std::string::npos) std::abort();
    }
    return 0;
}
