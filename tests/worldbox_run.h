#pragma once
// One program run over the worldbox region for picture tests: a home and a scenery server of its
// own, the program started on the low preset in clear weather, waited on until it has reported
// what the test waits for and has ended after its last shot, its pictures, log and the server's
// requests kept for the checks. The shots' times count from the arrival of the scenery in view
// (the program holds their clock until then), so a slow machine pictures what a fast one does.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process.h"
#include "program_fixture.h"
#include "scenery/image.h"
#include "worldbox.h"

namespace vz::test {

struct WorldboxRun {
    bool started = false;   // the server and the program were there to run
    bool reported = false;  // the awaited line came within the deadline
    int exit = -1;
    std::string log;
    std::vector<sources::RgbaImage> shots;  // in the order asked for; empty where missing
    std::map<std::string, std::vector<int>> requests;
};

// The program started with `args` after the options every such run shares, taking a shot for
// each of `shots` ("T" or "T@yaw,pitch,distance", as after a --shot path's @). Several may run at
// once, each in its own home, set up one after the other in the test's thread.
class WorldboxProgram {
public:
    WorldboxProgram(const std::filesystem::path& dir, const std::vector<std::string>& args,
                    const std::vector<std::string>& shots)
        : box_(dir, home_.root() / "requests.log"), shots_(shots.size()) {
        if (box_.base().empty()) return;
        quiet_settings(home_, box_.base());
        std::vector<std::string> all = {"--headless", "--no-mcp", "--no-menu", "--graphics", "low", "--weather", "clear",
                                        "--aircraft", "c172", "--no-hud", "--hold", "60", "--imagery",
                                        box_.imagery_template(), "--max-zoom", "14"};
        all.insert(all.end(), args.begin(), args.end());
        for (std::size_t i = 0; i < shots.size(); ++i) all.insert(all.end(), {"--shot", shot_path(i).string() + "@" + shots[i]});
        auto env = home_env(home_, offscreen_env);
        env["QUORL_NO_PAD"] = "1";
        child_.emplace(spawn(home_.root(), all, env));
    }

    // Waits until the program has logged `report` and has ended after its last shot.
    WorldboxRun finish(const std::string& report) {
        WorldboxRun run;
        if (!child_) return run;
        run.started = true;
        run.reported = child_->wait_for_log(report_deadline, report);
        // The shots wait for their frames, slow ones on a software renderer with the town in view.
        run.exit = child_->wait(2 * report_deadline);
        run.log = child_->stderr_text();
        for (std::size_t i = 0; i < shots_; ++i) run.shots.push_back(read_picture(shot_path(i)));
        run.requests = box_.requests();
        return run;
    }

private:
    std::filesystem::path shot_path(std::size_t i) const { return home_.root() / ("shot" + std::to_string(i) + ".png"); }

    TempHome home_;
    Worldbox box_;
    std::size_t shots_;
    std::optional<Child> child_;
};

inline WorldboxRun run_over_worldbox(const std::filesystem::path& dir, const std::vector<std::string>& args,
                                     const std::vector<std::string>& shots, const std::string& report) {
    return WorldboxProgram(dir, args, shots).finish(report);
}

// Whether `first` was logged before `then` (both logged).
inline bool logged_before(const std::string& log, const std::string& first, const std::string& then) {
    const auto a = log.find(first), b = log.find(then);
    return a != std::string::npos && b != std::string::npos && a < b;
}

// The checks every such run shares: the program logged `report` before it took its shots, timed
// them from the arrival of the scenery in view, ended well and wrote its pictures `width` pixels
// wide. A fatal failure when it did not.
inline void expect_shots_after(const WorldboxRun& run, const std::string& report, std::uint32_t width) {
    ASSERT_TRUE(run.started) << "the worldbox server did not start";
    EXPECT_TRUE(run.reported) << run.log;
    EXPECT_EQ(run.exit, 0) << run.log;
    EXPECT_TRUE(logged_before(run.log, report, "saved screenshot")) << run.log;
    EXPECT_TRUE(shots_timed_from_arrival(run.log)) << run.log;
    for (const auto& shot : run.shots) ASSERT_EQ(shot.width, width) << run.log;
}

// The red, green and blue of a picture's pixel.
inline const std::uint8_t* pixel(const sources::RgbaImage& im, std::uint32_t x, std::uint32_t y) {
    return &im.pixels[(std::size_t{y} * im.width + x) * 4];
}

}  // namespace vz::test
