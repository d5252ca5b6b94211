/*
 * Answers the tool calls waiting on the server's channel, on the thread that calls pump. Each
 * call's name is mapped to a ToolKind, its arguments are decoded, and the matching ToolContext
 * handler or builder runs; the Outcome then becomes a text or error result sent on that call's own
 * reply channel. Screenshots leave this path early, because their reply sender is handed to the
 * context. The default ToolContext handlers here answer with an error, so a context overrides just
 * the tools it supports.
 */
#include "copilot/pump.h"

#include <stdexcept>
#include <vector>

#include "mcp/tools.h"

namespace vz::copilot {

using nlohmann::json;

namespace {

Outcome unavailable(std::string_view tool) {
    return std::unexpected(fmt::format("{} is not available in this version of the simulator", tool));
}

// Runs the tool only when decoding succeeded; otherwise the decoder's message goes back with a
// prefix and the tool never sees the arguments.
template <class Args, class Run>
Outcome with_args(std::expected<Args, std::string> decoded, Run run) {
    if (!decoded) return std::unexpected("invalid arguments: " + decoded.error());
    return run(*decoded);
}

// Gives the reason to refuse a change, or nothing when it may go ahead. The missing flight is
// tested first, so that text wins when both conditions hold.
std::optional<std::string> guard(const ToolContext& ctx) {
    if (!ctx.flight_running()) return std::string(no_flight_text);
    if (ctx.wrecked()) return std::string(wrecked_text);
    return std::nullopt;
}

}  // namespace

Outcome ToolContext::get_navigation(const NavigationArgs&) { return unavailable("get_navigation"); }
Outcome ToolContext::get_environment() { return unavailable("get_environment"); }
Outcome ToolContext::get_traffic(const TrafficArgs&) { return unavailable("get_traffic"); }
Outcome ToolContext::get_airport_info(const AirportArgs&) { return unavailable("get_airport_info"); }
Outcome ToolContext::set_aircraft_config(const AircraftConfigArgs&) { return unavailable("set_aircraft_config"); }
Outcome ToolContext::set_engine(const EngineArgs&) { return unavailable("set_engine"); }
Outcome ToolContext::set_radios(const RadiosArgs&) { return unavailable("set_radios"); }
Outcome ToolContext::set_environment(const EnvironmentArgs&) { return unavailable("set_environment"); }
// Must answer through the sender itself, since pump sends nothing for a screenshot call.
void ToolContext::begin_screenshot(mcp::ReplySender reply, const json&) {
    reply.send(error_result(std::string("take_screenshot is not available in this version of the simulator")),
               std::chrono::seconds(0));
}

// The position in the tool server's list is cast straight to ToolKind, so the list and the enum
// must keep the same order; swapping two entries in one of them would run the wrong tool.
std::optional<ToolKind> tool_kind(std::string_view name) {
    const auto& t = mcp::tools();
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i].name == name) return static_cast<ToolKind>(i);
    return std::nullopt;
}

Outcome execute_tool(ToolContext& ctx, ToolKind kind, const json& a) {
    switch (kind) {
        case ToolKind::get_aircraft_state: return aircraft_state(ctx.aircraft_state_inputs());
        case ToolKind::get_navigation:
            return with_args(decode_navigation(a), [&](const auto& v) { return ctx.get_navigation(v); });
        case ToolKind::get_environment: return ctx.get_environment();
        case ToolKind::get_traffic:
            return with_args(decode_traffic(a), [&](const auto& v) { return ctx.get_traffic(v); });
        case ToolKind::get_airport_info:
            return with_args(decode_airport(a), [&](const auto& v) { return ctx.get_airport_info(v); });
        case ToolKind::set_aircraft_config:
            // The guard of the aircraft setters sits inside the callback, after decoding, so
            // malformed arguments are reported even when no flight is running. The environment and
            // placement cases have no guard and work from the menu.
            return with_args(decode_aircraft_config(a), [&](const auto& v) -> Outcome {
                if (auto g = guard(ctx)) return std::unexpected(*g);
                return ctx.set_aircraft_config(v);
            });
        case ToolKind::set_engine:
            return with_args(decode_engine(a), [&](const auto& v) -> Outcome {
                if (auto g = guard(ctx)) return std::unexpected(*g);
                return ctx.set_engine(v);
            });
        case ToolKind::set_radios:
            return with_args(decode_radios(a), [&](const auto& v) -> Outcome {
                if (auto g = guard(ctx)) return std::unexpected(*g);
                return ctx.set_radios(v);
            });
        case ToolKind::set_environment:
            return with_args(decode_environment(a), [&](const auto& v) { return ctx.set_environment(v); });
        case ToolKind::place_aircraft:
            return with_args(decode_place(a), [&](const auto& v) { return place_aircraft(ctx.placement(), v); });
        case ToolKind::take_screenshot: break;
    }
    // Reached for take_screenshot, or for a value outside the enum.
    throw std::logic_error("internal error: entered unreachable code: screenshots are deferred");
}

void pump(ServerLink& link, ToolContext& ctx) {
    if (!link.calls) return;
    // Calls are collected first and run afterwards, so one that arrives while these run waits for
    // the next pass.
    std::vector<mcp::ToolCall> calls;
    calls.reserve(4);
    for (;;) {
        mcp::ToolCall c;
        // An empty channel and a disconnected one both end the collecting; calls already taken are
        // still answered.
        if (link.calls->try_recv(c) != Channel<mcp::ToolCall>::Status::Ok) break;
        calls.push_back(std::move(c));
    }
    for (mcp::ToolCall& call : calls) {
        ToolResult answer;
        auto kind = tool_kind(call.name);
        if (!kind) {
            answer = error_result(fmt::format("unknown tool: {}", call.name));
        } else if (*kind == ToolKind::take_screenshot) {
            // The reply sender is moved away here, so the send at the end of the loop must be
            // skipped.
            ctx.begin_screenshot(std::move(call.reply), call.arguments);
            continue;
        } else {
            Outcome out = execute_tool(ctx, *kind, call.arguments);
            if (out) {
                // Station names and callsigns come from outside data: text that is not UTF-8
                // is written with replacement characters, and an answer that still cannot be
                // written is a failure, not an answer.
                try {
                    answer = text_result(out->dump(2, ' ', false, json::error_handler_t::replace));
                } catch (const std::exception& e) {
                    answer = error_result(fmt::format("the answer could not be written: {}", e.what()));
                }
            } else {
                answer = error_result(std::move(out.error()));
            }
        }
        // Room for one answer and this is its only writer: never waits. A receiver that has
        // stopped waiting makes the send fail, and the answer is dropped.
        call.reply.send(std::move(answer), std::chrono::seconds(0));
    }
}

}  // namespace vz::copilot
