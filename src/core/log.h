#pragma once
// Logging: one spdlog logger per module target ("verozeraz::settings" ...), all writing
// level and target to standard error. The filter comes from VEROZERAZ_LOG
// (default "warn,verozeraz=info"), the colour style from VEROZERAZ_LOG_STYLE.
#include <memory>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

namespace vz::log {

inline constexpr std::string_view default_filter = "warn,verozeraz=info";

// Installs the sinks and the filter; safe to call more than once (the last call wins).
void init();
// Same, with the filter and style given directly (tests).
void init_with(std::string_view filter, std::string_view style);

// The level a filter gives a target: comma-separated "level" or "target=level"
// directives; the longest target prefix that matches wins, a bare level is the default.
spdlog::level::level_enum level_for(std::string_view filter, std::string_view target);

// The logger of a target, made on first use with the level the filter gives it.
std::shared_ptr<spdlog::logger> get(std::string_view target);

// A second sink every logger writes to, those made later too, until it is taken away (tests
// that run the program in their own process read its log this way).
void add_sink(spdlog::sink_ptr sink);
void remove_sink(const spdlog::sink_ptr& sink);

}  // namespace vz::log
