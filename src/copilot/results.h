#pragma once
// The answer of every tool call: {"content": [items], "isError": bool}.
#include <string>
#include <string_view>

#include "mcp/tool_call.h"

namespace vz::copilot {

using mcp::ToolResult;

ToolResult text_result(std::string text);
ToolResult error_result(std::string text);
ToolResult error_result_str(std::string_view text);

}  // namespace vz::copilot
