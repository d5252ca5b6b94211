#include "core/log.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace vz::log {
namespace {

// Every logger's second sink: it hands each message on to the sinks added at run time, so that
// one can be added or taken away while other threads log.
class Tee final : public spdlog::sinks::base_sink<std::mutex> {
public:
    void add(spdlog::sink_ptr s) {
        std::lock_guard lock(mutex_);
        sinks_.push_back(std::move(s));
    }
    void remove(const spdlog::sink_ptr& s) {
        std::lock_guard lock(mutex_);
        std::erase(sinks_, s);
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        for (const auto& s : sinks_) s->log(msg);
    }
    void flush_() override {
        for (const auto& s : sinks_) s->flush();
    }

private:
    std::vector<spdlog::sink_ptr> sinks_;
};

struct Registry {
    std::mutex mutex;
    std::string filter{default_filter};
    spdlog::sink_ptr sink;
    std::shared_ptr<Tee> tee = std::make_shared<Tee>();
    std::unordered_map<std::string, std::shared_ptr<spdlog::logger>> loggers;
};

// Never destroyed: a detached worker (a download, a place search) may still log while the
// process runs its exit handlers, and must not find the loggers and their sink freed.
Registry& registry() {
    static Registry* const r = new Registry;
    return *r;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::optional<spdlog::level::level_enum> parse_level(std::string_view s) {
    std::string l;
    for (char c : s) l.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    if (l == "trace") return spdlog::level::trace;
    if (l == "debug") return spdlog::level::debug;
    if (l == "info") return spdlog::level::info;
    if (l == "warn" || l == "warning") return spdlog::level::warn;
    if (l == "error") return spdlog::level::err;
    if (l == "off" || l == "none") return spdlog::level::off;
    return std::nullopt;
}

spdlog::sink_ptr make_sink(std::string_view style) {
    spdlog::color_mode mode = spdlog::color_mode::automatic;
    if (style == "always") mode = spdlog::color_mode::always;
    else if (style == "never") mode = spdlog::color_mode::never;
    auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(mode);
    sink->set_pattern("%Y-%m-%dT%H:%M:%S.%eZ %^%-5l%$ %n: %v");
    return sink;
}

}  // namespace

spdlog::level::level_enum level_for(std::string_view filter, std::string_view target) {
    auto level = spdlog::level::err;  // a filter without a bare level shows errors only
    std::size_t best = 0;
    bool have_target_match = false;
    while (!filter.empty()) {
        std::size_t comma = filter.find(',');
        std::string_view item = trim(filter.substr(0, comma));
        filter = comma == std::string_view::npos ? std::string_view{} : filter.substr(comma + 1);
        if (item.empty()) continue;
        std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            if (auto l = parse_level(item)) {
                if (!have_target_match) level = *l;
            } else if (target.starts_with(item) && item.size() >= best) {
                // A bare target name turns everything on for it.
                best = item.size();
                have_target_match = true;
                level = spdlog::level::trace;
            }
            continue;
        }
        std::string_view name = trim(item.substr(0, eq));
        auto l = parse_level(trim(item.substr(eq + 1)));
        if (!l) continue;
        if (target.starts_with(name) && name.size() >= best) {
            best = name.size();
            have_target_match = true;
            level = *l;
        }
    }
    return level;
}

void init_with(std::string_view filter, std::string_view style) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.filter = std::string(filter);
    r.sink = make_sink(style);
    for (auto& [name, logger] : r.loggers) {
        logger->sinks().clear();
        logger->sinks().push_back(r.sink);
        logger->sinks().push_back(r.tee);
        logger->set_level(level_for(r.filter, name));
    }
}

void init() {
    const char* f = std::getenv("VEROZERAZ_LOG");
    const char* s = std::getenv("VEROZERAZ_LOG_STYLE");
    init_with(f ? std::string_view(f) : default_filter, s ? std::string_view(s) : std::string_view{});
}

std::shared_ptr<spdlog::logger> get(std::string_view target) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.loggers.find(std::string(target));
    if (it != r.loggers.end()) return it->second;
    if (!r.sink) r.sink = make_sink({});
    auto logger = std::make_shared<spdlog::logger>(std::string(target), spdlog::sinks_init_list{r.sink, r.tee});
    logger->set_level(level_for(r.filter, target));
    logger->flush_on(spdlog::level::warn);
    r.loggers.emplace(std::string(target), logger);
    return logger;
}

void add_sink(spdlog::sink_ptr sink) { registry().tee->add(std::move(sink)); }

void remove_sink(const spdlog::sink_ptr& sink) { registry().tee->remove(sink); }

}  // namespace vz::log
