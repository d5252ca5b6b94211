// The lesson panel of the flight screen: the lesson's title, its steps with the one being
// flown marked, the hold under way and the points so far.
#include <fmt/format.h>
#include <imgui.h>

#include "main/app.h"
#include "main/lesson_screens.h"

namespace vz::lessons {

// Draws one row per step, with the look chosen by comparing the row's index with run.step: below
// it is done, equal to it is being flown, above it is still to come. Once run.step reaches
// steps.size(), every row is ticked.
void panel(const std::string& header, const LessonRun& run, std::span<const StepDef> steps) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The pivot (1, 0) pins the window's top right corner 8 units in from the work area's right
    // edge, so the auto-sized panel grows to the left and downwards as its text changes.
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x - 8, vp->WorkPos.y + vp->WorkSize.y * 0.3f),
                            ImGuiCond_Always, ImVec2(1, 0));
    ImGui::SetNextWindowBgAlpha(0.72f);
    // NoInputs lets the mouse through to whatever lies behind the panel, and the focus flags keep
    // it from taking the keyboard when it appears.
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                       ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoInputs;
    if (ImGui::Begin("##lesson_panel", nullptr, flags)) {
        ImGui::TextUnformatted(header.c_str());
        ImGui::Separator();
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const StepDef& st = steps[i];
            std::string_view text = st.instruction.get();
            if (i < run.step) {
                // A string_view need not end in a zero byte, so its length goes along with the
                // pointer through "%.*s".
                ImGui::TextColored(ImVec4(0.45f, 0.85f, 0.55f, 1), "✓ %.*s", static_cast<int>(text.size()), text.data());
            } else if (i == run.step) {
                std::string line = fmt::format("▶ {}", text);
                // The hold counter shows only once holding has begun: 3.2 s held of 10 reads
                // "(3/10 s)".
                if (st.hold_s > 0 && run.step_held > 0) line += fmt::format(" ({:.0f}/{:.0f} s)", run.step_held, st.hold_s);
                ImGui::TextColored(ImVec4(1, 0.85f, 0.3f, 1), "%s", line.c_str());
            } else {
                ImGui::TextDisabled("  %.*s", static_cast<int>(text.size()), text.data());
            }
        }
        ImGui::Separator();
        // The format string is picked by language at run time, which fmt accepts only through
        // fmt::runtime.
        ImGui::Text("%s", fmt::format(fmt::runtime(pick("Points: {:.0f}", "Points : {:.0f}", "Puan: {:.0f}")), run.points).c_str());
    }
    // ImGui wants End after every Begin, even one that returned false.
    ImGui::End();
}

}  // namespace vz::lessons

namespace vz::main {

void lesson_screen(AppState& s) {
    if (!s.flying || !s.lesson_run || s.pause_menu_open || ImGui::GetCurrentContext() == nullptr) return;
    const lessons::LessonDef& d = lessons::lesson(s.lesson_run->lesson);
    // Lessons are counted from 0 inside and from 1 on the screen.
    std::string header = fmt::format(fmt::runtime(pick("Lesson {}: {}", "Leçon {} : {}", "Ders {}: {}")),
                                     s.lesson_run->lesson + 1, d.title.get());
    if (s.lesson_run->result) {
        // The result waits for the pilot's choice, with or without the flight screen's boxes.
        header += fmt::format(" · {}", s.scores.current.empty() ? pick("Guest", "Invité", "Misafir") : s.scores.current);
        lesson_result(s, header, *s.lesson_run->result);
        return;
    }
    // This check comes after the result's branch, so hiding the flight screen's boxes hides the
    // steps but not the result.
    if (!s.hud) return;
    lessons::panel(header, *s.lesson_run, d.steps);
    s.screens.drawn.push_back(header);
}

}  // namespace vz::main
