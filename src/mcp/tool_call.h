#pragma once
// What passes between the tool server's connection threads and the main thread.
#include <string>

#include <nlohmann/json.hpp>

#include "core/channel.h"

namespace vz::mcp {

// The answer of one call: {"content": [...], "isError": bool}, keys in byte order.
using ToolResult = nlohmann::json;

using ReplySender = Channel<ToolResult>::Sender;
using ReplyReceiver = Channel<ToolResult>::Receiver;

// One "tools/call" request. The reply channel has room for exactly one answer.
struct ToolCall {
    ReplySender reply;
    std::string name;
    nlohmann::json arguments = nlohmann::json::object();  // {} when the request had none or null
};

using CallSender = Channel<ToolCall>::Sender;
using CallReceiver = Channel<ToolCall>::Receiver;

}  // namespace vz::mcp
