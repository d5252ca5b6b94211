#pragma once
// The eleven copilot tools as the tool server lists them: name, description and the members of
// their arguments. The argument decoder and the input schemas both read this one table, so
// what "tools/list" promises is what the decoder accepts.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vz::mcp {

// The JSON types of argument members, named as the decoder's messages name them.
enum class FieldType : std::uint8_t {
    F64,     // a number; integers accepted
    Usize,   // an unsigned count
    I32,     // a signed 32-bit integer
    Bool,
    String,
    Any,     // any JSON value, interpreted by the tool
};

struct FieldInfo {
    std::string_view name;
    FieldType type;
    bool required;
    std::string_view description;
    std::string_view schema_extra;  // JSON object text merged into the member's schema, or ""
};

struct ToolInfo {
    std::string_view name;
    std::string_view description;
    std::string_view args_struct;  // the argument record's name; "" when arguments are ignored
    std::span<const FieldInfo> fields;
};

inline constexpr std::size_t tool_count = 11;

// In listing order; the index is the tool's kind.
const std::array<ToolInfo, tool_count>& tools();

// The JSON Schema of a tool's arguments.
nlohmann::json input_schema(const ToolInfo& tool);

// The result of "tools/list": {"tools": [{name, description, inputSchema}, ...]}.
const nlohmann::json& tools_list_result();

}  // namespace vz::mcp
