/*
 * Wraps one string as the single text item of a tool answer, so a failed call has the same shape
 * as a successful one and differs only in the isError flag.
 */
#include "copilot/results.h"

namespace vz::copilot {

namespace {
ToolResult one_text(std::string text, bool error) {
    nlohmann::json item = nlohmann::json::object();
    item["type"] = "text";
    item["text"] = std::move(text);
    nlohmann::json r = nlohmann::json::object();
    r["content"] = nlohmann::json::array({std::move(item)});
    r["isError"] = error;
    return r;
}
}  // namespace

ToolResult text_result(std::string text) { return one_text(std::move(text), false); }
ToolResult error_result(std::string text) { return one_text(std::move(text), true); }
ToolResult error_result_str(std::string_view text) { return one_text(std::string(text), true); }

}  // namespace vz::copilot
