// Before the program's headers: its vz::bind would hide the socket call bind() in there.
#include "process.h"

#include "frame_runner.h"

#include <fstream>
#include <sstream>
#include <thread>

#include <SDL.h>
#include <spdlog/sinks/base_sink.h>

#include "core/log.h"

#include "i18n.h"
#include "main/shell/cmdline.h"
#include "main/shell/program.h"
#include "main/frame/world_frame.h"
#include "menu/widgets.h"
#include "plane/plane.h"
#include "program_fixture.h"
#include "worldbox.h"

namespace vz::test {

// The program's log, kept as text for the test to read.
struct FrameRunner::LogCapture {
    // A sink that keeps each formatted message; it is written from the program's threads.
    class Keep final : public spdlog::sinks::base_sink<std::mutex> {
    public:
        std::string read() {
            std::lock_guard lock(mutex_);
            return text_;
        }

    protected:
        void sink_it_(const spdlog::details::log_msg& msg) override {
            spdlog::memory_buf_t line;
            formatter_->format(msg, line);
            text_.append(line.data(), line.size());
        }
        void flush_() override {}

    private:
        std::string text_;
    };
    std::shared_ptr<Keep> sink = std::make_shared<Keep>();
    bool filtered = false;
    std::string read() const { return sink->read(); }
};

namespace {

std::optional<SDL_Scancode> scancode_of(std::string_view name) {
    const auto key = bind::key_by_name(name);
    if (!key) return std::nullopt;
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc)
        if (bind::from_scancode(sc) == *key) return static_cast<SDL_Scancode>(sc);
    return std::nullopt;
}

}  // namespace

FrameRunner::FrameRunner(RunnerOptions o) : step_(o.frame_step), log_(std::make_shared<LogCapture>()) {
    log_->sink->set_pattern("%l %n: %v");
    if (!o.log_filter.empty()) {
        log::init_with(o.log_filter, "never");
        log_->filtered = true;
    }
    log::add_sink(log_->sink);
    std::string scenery;
    if (o.worldbox) {
        if (auto dir = Worldbox::folder()) {
            worldbox_ = std::make_unique<Worldbox>(*dir, home_.root() / "worldbox.log");
            scenery = worldbox_->base();
        }
    }
    quiet_settings(home_, scenery);
    if (!o.settings.empty()) {
        const auto file = home_.roaming() / "settings.json";
        auto j = nlohmann::json::parse(read_file(file));
        j.update(o.settings);
        std::ofstream(file) << j.dump();
    }
    if (o.prepare) o.prepare(home_);
    std::vector<std::string> all = {"verozeraz", "--headless", "--no-mcp", "--mute", "--width", std::to_string(o.width),
                                    "--height", std::to_string(o.height)};
    all.insert(all.end(), o.args.begin(), o.args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    main::StartConfig config = main::parse_command_line(static_cast<int>(argv.size()), argv.data());
    config.pixels_per_point = o.pixels_per_point;
    set_language(main::choose_language(config.lang, settings::load(),
                                       [](const char* n) -> const char* { return std::getenv(n); }));
    setenv("QUORL_NO_PAD", "1", 1);
    app_ = std::make_unique<main::App>();
    app_->config = config;
    auto started = main::start_app(nullptr, config);
    if (!started) {
        failure_ = started.error();
        return;
    }
    app_->state = std::move(*started);
    main::AppState& st = *app_->state;
    // The copilot's calls come through the same pump as the tool server's.
    if (!st.tool_server.calls) {
        auto [tx, rx] = Channel<mcp::ToolCall>::make();
        st.tool_server.calls.emplace(std::move(rx));
        tools_.emplace(std::move(tx));
    }
    now_ = main::Clock::now();
    st.last_frame_instant = now_;
    st.frame_clock = [this] { return now_; };
    menu::set_item_recorder([this](std::string_view n, ImVec2 a, ImVec2 b) { items_[std::string(n)] = {a, b}; });
    menu::set_selected_recorder([this](std::string_view n) { items_[std::string(n)].selected = true; });
    menu::set_shown_recorder([this](std::string_view t) { shown_.insert(std::string(t)); });
}

FrameRunner::~FrameRunner() {
    menu::set_item_recorder(nullptr);
    menu::set_selected_recorder(nullptr);
    menu::set_shown_recorder(nullptr);
    if (app_) app_->state.reset();
    log::remove_sink(log_->sink);
    if (log_->filtered) log::init();
}

std::string FrameRunner::log_text() const { return log_->read(); }

bool FrameRunner::has_worldbox() const { return worldbox_ && !worldbox_->base().empty(); }

bool FrameRunner::waits_on_background() {
    const main::AppState& st = s();
    const bool building = std::ranges::any_of(st.models.pending, [](const main::PendingBuild& b) {
        return b.result.valid() && b.result.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    });
    return st.start_pending || st.airport_loading || st.pending_airport_start || st.airport_rx || st.start_elevation ||
           st.holding_for_terrain || main::loading_holds(st) || building;
}

void FrameRunner::frame(std::optional<double> dt) {
    const double d = dt.value_or(step_);
    const bool waiting = waits_on_background();
    now_ += std::chrono::duration_cast<main::Clock::duration>(std::chrono::duration<double>(d));
    if (waiting) std::this_thread::sleep_until(std::max(main::Clock::now(), now_ - std::chrono::milliseconds(1)));
    shown_.clear();
    items_.clear();
    main::run_frame(s());
}

void FrameRunner::frames(int n, std::optional<double> dt) {
    for (int i = 0; i < n; ++i) frame(dt);
}

void FrameRunner::run_for(double seconds) {
    const double end = s().wall_clock + seconds;
    while (s().wall_clock < end) frame();
}

bool FrameRunner::run_until(const std::function<bool()>& done, double seconds) {
    const double end = s().wall_clock + seconds;
    while (!done()) {
        if (s().wall_clock > end) return false;
        frame();
    }
    return true;
}

bool FrameRunner::wait_for(const std::function<bool()>& done, double seconds) {
    const auto end = main::Clock::now() + std::chrono::duration_cast<main::Clock::duration>(std::chrono::duration<double>(seconds));
    while (!done()) {
        if (main::Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        frame();
    }
    return true;
}

void FrameRunner::send_key(std::string_view name, bool down) {
    auto sc = scancode_of(name);
    ASSERT_TRUE(sc) << "no key is named " << name;
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = *sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(*sc);
    main::handle_event(*app_, e);
}

void FrameRunner::key_down(std::string_view name) { send_key(name, true); }
void FrameRunner::key_up(std::string_view name) { send_key(name, false); }

void FrameRunner::tap(std::string_view name) {
    key_down(name);
    frame();
    key_up(name);
    frame();
}

void FrameRunner::hold(std::string_view name, double seconds) {
    key_down(name);
    run_for(seconds);
    key_up(name);
}

void FrameRunner::click(float x, float y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = static_cast<int>(x);
    e.motion.y = static_cast<int>(y);
    main::handle_event(*app_, e);
    frame();
    for (bool down : {true, false}) {
        SDL_Event b{};
        b.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        b.button.button = SDL_BUTTON_LEFT;
        b.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        b.button.clicks = 1;
        b.button.x = static_cast<int>(x);
        b.button.y = static_cast<int>(y);
        main::handle_event(*app_, b);
        frame();
    }
}

void FrameRunner::click(const std::string& item) {
    auto it = items_.find(item);
    ASSERT_NE(it, items_.end()) << item << " is not on the screen";
    click((it->second.min.x + it->second.max.x) * 0.5f, (it->second.min.y + it->second.max.y) * 0.5f);
}

ImVec2 FrameRunner::centre_of(const std::string& item) const {
    auto it = items_.find(item);
    if (it == items_.end()) {
        ADD_FAILURE() << item << " is not on the screen";
        return ImVec2(-1, -1);
    }
    return ImVec2((it->second.min.x + it->second.max.x) * 0.5f, (it->second.min.y + it->second.max.y) * 0.5f);
}

void FrameRunner::move_pointer(float x, float y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = static_cast<int>(x);
    e.motion.y = static_cast<int>(y);
    main::handle_event(*app_, e);
}

void FrameRunner::quick_click(float x, float y, int clicks) {
    move_pointer(x, y);
    for (bool down : {true, false}) {
        SDL_Event b{};
        b.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        b.button.button = SDL_BUTTON_LEFT;
        b.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        b.button.clicks = static_cast<Uint8>(clicks);
        b.button.x = static_cast<int>(x);
        b.button.y = static_cast<int>(y);
        main::handle_event(*app_, b);
    }
}

void FrameRunner::quick_click(const std::string& item, int clicks) {
    const ImVec2 c = centre_of(item);
    quick_click(c.x, c.y, clicks);
}

void FrameRunner::quick_tap(std::string_view name) {
    key_down(name);
    key_up(name);
}

void FrameRunner::type(const std::string& text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text.c_str());
    main::handle_event(*app_, e);
    frame();
}

std::optional<nlohmann::json> FrameRunner::call_tool(const std::string& name, const nlohmann::json& arguments) {
    if (!tools_) {
        ADD_FAILURE() << "the program's own tool server holds the calls";
        return std::nullopt;
    }
    auto [reply, answer] = Channel<mcp::ToolResult>::make();
    tools_->send(mcp::ToolCall{std::move(reply), name, arguments});
    std::optional<nlohmann::json> got;
    run_until([&] { return static_cast<bool>(got = answer.try_recv()); }, 60);
    return got;
}

nlohmann::json FrameRunner::answer_json(const nlohmann::json& result) {
    if (!result.contains("content") || result["content"].empty()) return {};
    const std::string text = result["content"][0].value("text", "");
    auto j = nlohmann::json::parse(text, nullptr, false);
    return j.is_discarded() ? nlohmann::json(text) : j;
}

std::size_t FrameRunner::resident_bytes() {
    std::ifstream in("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

void start_windowless(main::App& app, main::Clock::time_point& clock) {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    auto started = main::start_app(nullptr, app.config);
    ASSERT_TRUE(started) << started.error();
    app.state = std::move(*started);
    clock = main::Clock::now();
    app.state->last_frame_instant = clock;
    app.state->frame_clock = [&clock] { return clock += std::chrono::milliseconds(50); };
}

double indicated_kt(main::AppState& s) {
    return s.flight.aircraft ? plane::flight_data(*s.flight.aircraft).indicated_airspeed_kt : 0.0;
}

double height_above_ground_ft(main::AppState& s) { return main::altimeter_reading(s).height_above_ground_m / 0.3048; }

double climb_fpm(main::AppState& s) {
    return s.flight.aircraft ? plane::flight_data(*s.flight.aircraft).vertical_speed_fpm : 0.0;
}

}  // namespace vz::test
