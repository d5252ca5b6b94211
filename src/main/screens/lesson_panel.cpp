// The lesson panel of the flight screen: the lesson's title, its steps with the one being
// flown marked, the hold under way and the points so far.
#include <fmt/format.h>
#include <imgui.h>

#include "core/lang.h"
#include "main/app.h"
#include "main/screens/lesson_screens.h"
#include "menu/widgets.h"
#include "panel/ui.h"

namespace vz::lessons {

void panel(const std::string& header, const LessonRun& run, std::span<const StepDef> steps, float wrap_width) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap_width);
    panel::wrapped_text(header, 13, menu::amber);
    ImGui::Separator();
    const ImU32 done = menu::premultiplied(115, 217, 140, 255), now = menu::premultiplied(255, 217, 77, 255);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const StepDef& st = steps[i];
        std::string_view text = st.instruction.get();
        if (i < run.step) {
            panel::wrapped_text(fmt::format("✓ {}", text), 13, done);
        } else if (i == run.step) {
            std::string line = fmt::format("▶ {}", text);
            if (st.hold_s > 0 && run.step_held > 0) line += fmt::format(" ({:.0f}/{:.0f} s)", run.step_held, st.hold_s);
            panel::wrapped_text(line, 13, now);
        } else {
            panel::wrapped_text(fmt::format("  {}", text), 13, menu::muted_text);
        }
    }
    ImGui::Separator();
    panel::text(fmt::format(fmt::runtime(pick("Points: {:.0f}", "Points : {:.0f}", "Puan: {:.0f}")), run.points), 13, menu::light_text);
    ImGui::PopTextWrapPos();
}

}  // namespace vz::lessons

namespace vz::main {

namespace {
// Frames slower than the longest step the clock takes leave the simulation behind the
// computer's clock: a timed step then takes longer than its seconds say.
bool time_runs_slow(const AppState& s) { return s.real_time_share < 0.9; }
}  // namespace

std::optional<std::string> slow_time_text(const AppState& s) {
    if (!time_runs_slow(s)) return std::nullopt;
    return fmt::format(fmt::runtime(pick("Time runs slow: {:.0f}% of real time (frames too slow)",
                                         "Le temps ralentit : {:.0f} % du temps réel (images trop lentes)",
                                         "Zaman yavaş akıyor: gerçek zamanın %{:.0f} hızında (kareler çok yavaş)")),
                       s.real_time_share * 100);
}

void slow_time_note(const AppState& s) {
    if (!time_runs_slow(s)) return;
    panel::wrapped_text(fmt::format(fmt::runtime(pick("The simulation runs at {:.0f}% of real time: timed steps take longer.",
                                                      "La simulation tourne à {:.0f} % du temps réel : les étapes chronométrées durent plus longtemps.",
                                                      "Simülasyon gerçek zamanın %{:.0f} hızında: süreli adımlar daha uzun sürer.")),
                                    s.real_time_share * 100),
                        12, menu::warning_text);
}

}  // namespace vz::main
