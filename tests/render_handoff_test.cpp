// The frame's hand-off to the renderer: the lines it logs once per run (scripted checks wait
// on them) belong to each program state, not to the process.
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include "core/log.h"
#include "main/app.h"
#include "main/frame/render_handoff.h"
#include "render/render.h"

namespace {

using namespace vz;

// The render target's lines while it lives, at info whatever the run's filter says.
class RenderLog {
public:
    RenderLog() : logger_(log::get("verozeraz::render")), level_(logger_->level()) {
        sink_->set_pattern("%v");
        logger_->sinks().push_back(sink_);
        logger_->set_level(spdlog::level::info);
    }
    ~RenderLog() {
        auto& sinks = logger_->sinks();
        std::erase(sinks, sink_);
        logger_->set_level(level_);
    }
    // What was logged since the last call.
    std::string take() {
        std::string t = out_.str();
        out_.str({});
        return t;
    }

private:
    std::ostringstream out_;
    std::shared_ptr<spdlog::sinks::ostream_sink_st> sink_ = std::make_shared<spdlog::sinks::ostream_sink_st>(out_);
    std::shared_ptr<spdlog::logger> logger_;
    spdlog::level::level_enum level_;
};

TEST(RenderHandoff, EachProgramStateTellsItsOwnFirstDraws) {
    RenderLog logged;
    render::FrameInputs in;
    in.terrain.resize(3);
    in.roads.resize(2);
    main::AppState a, b;
    main::tell_first_draws(a.render_frame.told, in, 0);
    std::string first = logged.take();
    EXPECT_NE(first.find("terrain drawn (3 tiles)"), std::string::npos) << first;
    EXPECT_NE(first.find("streets drawn (2 tiles)"), std::string::npos) << first;
    EXPECT_EQ(first.find("trees drawn"), std::string::npos) << first;  // none drawn yet
    EXPECT_EQ(first.find("airfield objects drawn"), std::string::npos) << first;
    // Once in a state's run; what it had not drawn yet it tells when it first does.
    in.trees.resize(1);
    main::tell_first_draws(a.render_frame.told, in, 4);
    const std::string again = logged.take();
    EXPECT_EQ(again.find("terrain drawn"), std::string::npos) << again;
    EXPECT_NE(again.find("trees drawn (1 tiles)"), std::string::npos) << again;
    EXPECT_NE(again.find("airfield objects drawn (4 instances)"), std::string::npos) << again;
    // A second program state in the same process tells its own first frame again.
    main::tell_first_draws(b.render_frame.told, in, 0);
    const std::string second = logged.take();
    EXPECT_NE(second.find("terrain drawn (3 tiles)"), std::string::npos) << second;
    EXPECT_NE(second.find("trees drawn (1 tiles)"), std::string::npos) << second;
}

}  // namespace
