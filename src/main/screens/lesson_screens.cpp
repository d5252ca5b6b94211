// The flight panel's Lessons and Scores pages, their pupil chooser, score tables and exports,
// and the lesson result window.
#include "main/screens/lesson_screens.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <imgui.h>

#include "aircraft/aircraft.h"
#include "core/files.h"
#include "core/lang.h"
#include "core/paths.h"
#include "main/app.h"
#include "main/shell/csv.h"
#include "main/screens/flight_panel_ui.h"
#include "main/screens/menu.h"
#include "main/screens/pause_screen.h"
#include "menu/widgets.h"
#include "panel/ui.h"

namespace vz::main {

namespace {

using panel_ui::u32;
constexpr ImU32 green_u32 = u32({120, 230, 140, 255}), orange_u32 = u32({255, 160, 80, 255});
constexpr unsigned lesson_total = static_cast<unsigned>(lessons::lesson_count);

std::string_view guest() { return pick("Guest", "Invité", "Misafir"); }

void post_lesson_choice(AppState& s, ScreenChoice c, std::size_t lesson = 0) {
    s.screens.choice = std::to_underlying(c);
    s.screens.choice_lesson = lesson;
}

// A selectable label noted for the tests under `item`.
bool pick_named(std::string_view text, bool selected, float size, const std::string& item) {
    ImGui::PushID(item.c_str());
    bool clicked = menu::pick_label(text, selected, size);
    menu::note_item(item);
    ImGui::PopID();
    panel::note_drawn(text);
    return clicked;
}

// Items drawn inside a hairline frame with 6 points of margin.
template <class F>
void framed(F body) {
    ImGui::BeginGroup();
    ImGui::Indent(6);
    panel::space(4);
    body();
    panel::space(2);
    ImGui::Unindent(6);
    ImGui::EndGroup();
    ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddRect(ImVec2(a.x, a.y), ImVec2(std::max(b.x + 6, a.x + ImGui::GetContentRegionAvail().x), b.y + 2),
                                        menu::premultiplied(40, 46, 56, 255), 6);
    panel::space(4);
}

std::string mark_text(const std::optional<double>& v) { return v ? fmt::format("{:.0f}", *v) : std::string("–"); }

// From the result of lesson `flown`: a lesson at the same airport in the type flown starts at
// once; one that takes the pupil to another airport or type is asked first, as from the list.
void start_after(AppState& s, std::size_t flown, std::size_t lesson) {
    const lessons::LessonDef& d = lessons::lesson(lesson);
    const aircraft::Spec* spec = aircraft::find_spec(d.aircraft);
    if (d.airport == lessons::lesson(flown).airport && spec != nullptr && spec == s.flight.spec)
        post_lesson_choice(s, ScreenChoice::StartLesson, lesson);
    else
        s.screens.lesson_to_confirm = lesson;
}

}  // namespace

LessonMarks lesson_marks(const std::vector<scores::ScoreRow>& rows, std::string_view student, unsigned lesson) {
    LessonMarks m;
    for (const scores::ScoreRow& r : rows) {
        if (r.lesson != lesson || !scores::same_name(r.student, student)) continue;
        ++m.attempts;
        m.passed = m.passed || r.passed;
        if (r.unfinished_reason.empty()) m.best = std::max(m.best.value_or(r.points), r.points);
    }
    return m;
}

std::string lesson_name(std::size_t index) { return fmt::format("{}. {}", index + 1, lessons::lesson(index).title.get()); }

std::string students_table_file(const scores::ScoreStore& store) {
    std::vector<std::string> head = {std::string(pick("Student", "Élève", "Öğrenci")),
                                     std::string(pick("Lessons passed", "Leçons réussies", "Geçilen ders")),
                                     std::string(pick("Mean of bests", "Moyenne des records", "En iyilerin ortalaması"))};
    for (std::size_t i = 0; i < lessons::lesson_count; ++i) head.push_back(lesson_name(i));
    head.emplace_back(pick("Last flight", "Dernier vol", "Son uçuş"));
    std::string text = "\xEF\xBB\xBF" + csv_line(head);
    for (const std::string& name : store.students) {
        scores::StudentResults r = scores::student_results(store.rows, name);
        std::vector<std::string> line = {name, fmt::format("{}/{}", r.lessons_passed, lesson_total),
                                         r.mean_best ? fmt::format("{:.0f}", *r.mean_best) : std::string()};
        for (unsigned i = 0; i < lesson_total; ++i) {
            auto best = lesson_marks(store.rows, name, i).best;
            line.push_back(best ? fmt::format("{:.0f}", *best) : std::string());
        }
        line.push_back(r.last_flight);
        text += csv_line(line);
    }
    return text;
}

std::expected<std::filesystem::path, std::string> export_scores(const scores::ScoreStore& store, bool every_flight,
                                                                const std::optional<std::filesystem::path>& folder) {
    std::error_code ec;
    if (!folder || !std::filesystem::is_directory(*folder, ec)) return std::unexpected(std::string("no desktop"));
    const std::string date = scores::local_time_text().date;
    std::filesystem::path path =
        *folder / fmt::format("QuorlFlight-{}-{}.csv", every_flight ? "ders-kayitlari" : "puan-tablosu", date);
    std::string data = every_flight ? scores::table_text(store.rows) : students_table_file(store);
    if (auto w = files::write_replace_ext(path, "csv.tmp", data); !w) return std::unexpected(w.error());
    return path;
}

// --- The pieces of the pages ---

void scores_export(AppState& s) {
    menu::WrapRow row(6);
    for (bool every : {false, true}) {
        std::string_view label = every ? pick("Save every flight", "Enregistrer tous les vols", "Bütün uçuş kayıtlarını kaydet")
                                       : pick("Save the table to the desktop", "Enregistrer le tableau sur le bureau",
                                              "Tabloyu masaüstüne kaydet");
        row.next(menu::text_width(label, 13) + 2 * ImGui::GetStyle().FramePadding.x);
        if (!panel_ui::button(label, every ? "export flights" : "export table")) continue;
        auto written = export_scores(s.scores, every, paths::desktop());
        std::string text = written ? fmt::format(fmt::runtime(pick("Saved: {}", "Enregistré : {}", "Kaydedildi: {}")),
                                                 written->string())
                                   : fmt::format(fmt::runtime(pick("Could not save: {}", "Échec de l'enregistrement : {}",
                                                                   "Kaydedilemedi: {}")),
                                                 written.error());
        s.message.set(std::move(text), s.real_clock, 8);
    }
}

void students_table(AppState& s) {
    scores::ScoreStore& st = s.scores;
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(7, 2));
    if (ImGui::BeginTable("##students", 4, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_RowBg | ImGuiTableFlags_NoSavedSettings)) {
        ImGui::TableNextRow();
        for (std::string_view h : {pick("Student", "Élève", "Öğrenci"), pick("Passed", "Réussies", "Geçilen"),
                                   pick("Mean", "Moyenne", "Ortalama"), pick("Last flight", "Dernier vol", "Son uçuş")}) {
            ImGui::TableNextColumn();
            panel::text(h, 11.5f, panel_ui::grey_u32);
        }
        std::optional<std::string> clicked;
        for (const std::string& name : st.students) {
            scores::StudentResults r = scores::student_results(st.rows, name);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            if (pick_named(name, st.selected == name, 13, "student " + name)) clicked = name;
            ImGui::TableNextColumn();
            panel::text(fmt::format("{}/{}", r.lessons_passed, lesson_total), 13, panel_ui::near_white_u32);
            ImGui::TableNextColumn();
            panel::text(mark_text(r.mean_best), 13, panel_ui::amber_u32);
            ImGui::TableNextColumn();
            panel::text(r.last_flight.empty() ? "–" : r.last_flight, 12, panel_ui::grey_u32);
        }
        ImGui::EndTable();
        if (clicked) {
            if (st.selected == *clicked) st.selected.reset();
            else st.selected = *clicked;
            st.pending_deletion.reset();
        }
    }
    ImGui::PopStyleVar();
}

void student_lessons_grid(AppState& s, const std::string& student) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6, 1));
    if (ImGui::BeginTable("##student_lessons", 3, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings)) {
        for (unsigned i = 0; i < lesson_total; ++i) {
            LessonMarks m = lesson_marks(s.scores.rows, student, i);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            panel::text(lesson_name(i), 12, panel_ui::near_white_u32);
            ImGui::TableNextColumn();
            panel::text(mark_text(m.best), 12.5f, m.passed ? green_u32 : m.attempts > 0 ? orange_u32 : panel_ui::grey_u32);
            ImGui::TableNextColumn();
            if (m.attempts > 0)
                panel::text(fmt::format(fmt::runtime(pick("{} tries", "{} essais", "{} deneme")), m.attempts), 11,
                            panel_ui::grey_u32);
            else
                ImGui::TextUnformatted("");
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

void lesson_start_cell(AppState& s, std::size_t lesson) {
    // The lesson moves the pupil to its airport and aircraft: asked first, under its row.
    if (panel_ui::button(pick("Start", "Commencer", "Başla"), fmt::format("start lesson {}", lesson + 1)))
        s.screens.lesson_to_confirm = lesson;
    if (auto best = lesson_marks(s.scores.rows, s.scores.current, static_cast<unsigned>(lesson)).best) {
        ImGui::SameLine();
        panel::text(fmt::format(fmt::runtime(pick("best {:.0f}", "record {:.0f}", "en iyi {:.0f}")), *best), 11.5f,
                    panel_ui::amber_u32);
    }
}

void lesson_start_question(AppState& s) {
    if (!s.screens.lesson_to_confirm) return;
    const std::size_t lesson = *s.screens.lesson_to_confirm;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const float pt = ImGui::GetIO().Fonts->Fonts[0]->FontSize / 16.0f;
    const float width = std::min(440 * pt, std::max(vp->WorkSize.x - 40, 160.0f));
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(width, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16, 14));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, menu::panel_fill);
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove;
    if (ImGui::Begin("##lesson_start_question", nullptr, flags)) {
        menu::note_window_box("lesson start", true);
        panel::text(lesson_name(lesson), 15, panel_ui::near_white_u32);
        panel::space(4);
        panel::wrapped_text(lesson_start_warning(s, lesson), 13, panel_ui::amber_u32);
        panel::space(8);
        if (panel_ui::button(pick("Start the lesson", "Commencer la leçon", "Derse başla"), "confirm lesson start")) {
            s.screens.lesson_to_confirm.reset();
            post_lesson_choice(s, ScreenChoice::StartLesson, lesson);
        }
        ImGui::SameLine();
        if (panel_ui::button(pick("Cancel", "Annuler", "Vazgeç"), "cancel lesson start")) s.screens.lesson_to_confirm.reset();
    }
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
}

void current_student_row(AppState& s) {
    panel::text(pick("Student", "Élève", "Öğrenci"), 12.5f, panel_ui::grey_u32);
    ImGui::SameLine();
    panel::text(s.scores.current.empty() ? guest() : std::string_view(s.scores.current), 14, panel_ui::amber_u32);
}

void student_entry_row(AppState& s) {
    scores::ScoreStore& st = s.scores;
    bool entered = text_field("##student_name", st.name_box, pick("Name Surname", "Prénom Nom", "Ad Soyad"), 180, ImVec2(6, 4));
    menu::note_item("student name box");
    ImGui::SameLine();
    bool chosen = panel_ui::button(pick("Choose", "Choisir", "Seç"), "choose student");
    if ((entered || chosen) && !scores::normalise_name(st.name_box).empty()) {
        std::string name = std::exchange(st.name_box, std::string());
        scores::select_student(st, name);
    }
    if (!st.current.empty()) {
        ImGui::SameLine();
        if (panel_ui::button(pick("guest", "invité", "misafir"), "guest")) scores::select_student(st, "");
    }
}

void student_name_buttons(AppState& s) {
    scores::ScoreStore& st = s.scores;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(5, 5));
    menu::WrapRow row(5);
    std::optional<std::string> clicked;
    for (const std::string& name : st.students) {
        row.next(menu::pick_width(name, 12.5f));
        if (pick_named(name, st.current == name, 12.5f, "pupil " + name)) clicked = name;
    }
    ImGui::PopStyleVar();
    if (clicked) scores::select_student(st, *clicked);
}

// --- The pages ---

void lessons_page(AppState& s) {
    panel_ui::heading(menu::tr("TRAINING LESSONS"));
    panel::wrapped_text(
        pick("Lessons 1–9 at Karvelin: 1–6 in the air in the Cessna (level flight, climbing, descending, turns, slow "
             "flight), 7 a take-off in the Robin, 8 a circuit and 9 a landing; 10–12 navigation (to the Edremit VOR, along "
             "a GPS route, down the ILS at Izmir); 13–16 an engine failure, a crosswind landing, a night landing and rough "
             "air; 17 an airliner's approach at Izmir. Each step shows on screen; the lesson is marked out of 100.",
             "Leçons 1–9 à Karvelin : 1–6 en vol en Cessna (palier, montée, descente, virages, vol lent), 7 un décollage en "
             "Robin, 8 un tour de piste et 9 un atterrissage ; 10–12 navigation (vers le VOR d'Edremit, sur une route GPS, "
             "sur l'ILS d'Izmir) ; 13–16 panne moteur, atterrissage vent de travers, atterrissage de nuit et air agité ; 17 "
             "approche en avion de ligne à Izmir. Chaque étape s'affiche ; la leçon est notée sur 100.",
             "1–9. dersler Karvelin'de: 1–6. dersler Cessna ile havada (düz uçuş, tırmanış, alçalma, dönüşler, yavaş uçuş), "
             "7. ders Robin ile kalkış, 8. ders trafik paterni, 9. ders iniş; 10–12. dersler seyrüsefer (Edremit VOR'una, "
             "GPS rotası boyunca, İzmir'de ILS ile); 13–16. dersler motor arızası, yan rüzgârda iniş, gece inişi ve "
             "türbülanslı hava; 17. ders İzmir'de yolcu uçağıyla yaklaşma. Her adım ekranda yazar; ders 100 üzerinden "
             "puanlanır."),
        11.5f, panel_ui::grey_u32);
    if (s.lesson_run && !s.lesson_run->result) {
        panel::space(4);
        panel::text(fmt::format(fmt::runtime(pick("Now flying lesson {}", "Leçon {} en cours", "Şu an ders {}")),
                                s.lesson_run->lesson + 1),
                    12.5f, panel_ui::amber_u32);
        ImGui::SameLine();
        if (panel_ui::button(pick("stop", "arrêter", "bitir"), "stop lesson")) post_lesson_choice(s, ScreenChoice::StopLesson);
    }
    panel::space(6);
    framed([&] {
        current_student_row(s);
        student_entry_row(s);
        if (!s.scores.students.empty()) student_name_buttons(s);
        panel::wrapped_text(pick("Every lesson flown is kept under this name, with its mark and its mistakes (Scores page).",
                                 "Chaque leçon volée est gardée sous ce nom, avec sa note et ses fautes (page Notes).",
                                 "Uçulan her ders, puanı ve hatalarıyla bu adla kaydedilir (Puanlar sayfası)."),
                            11, panel_ui::near_white_u32);
    });
    panel::space(6);
    // While a lesson holds the clock, the pilot's own choice waits aside and is what changes.
    bool& real = s.held_aside_live ? s.held_aside_live->first : s.weather.real_time;
    {
        menu::FontSize fs(12.5f);
        std::string_view label = pick("Real time: lessons at the time it is now (dark at night)",
                                      "Heure réelle : leçons à l'heure qu'il est (de nuit dans le noir)",
                                      "Gerçek saat: dersler şimdiki saatte (gece ise karanlıkta)");
        ImGui::PushStyleColor(ImGuiCol_Text, panel_ui::near_white_u32);
        ImGui::Checkbox(fmt::format("{}##real_time", label).c_str(), &real);
        ImGui::PopStyleColor();
        menu::note_item("real time");
        panel::note_drawn(label);
    }
    panel::wrapped_text(pick("Off: the lessons are flown at 10:30 in the morning. Lesson 15 is always at night. Applies from "
                             "the next lesson started.",
                             "Désactivé : les leçons se volent à 10 h 30. La leçon 15 est toujours de nuit. Pris en compte à "
                             "la prochaine leçon.",
                             "Kapalıyken dersler sabah 10.30'da uçulur. 15. ders her zaman gecedir. Bir sonraki başlatılan "
                             "derste geçerli olur."),
                        11, panel_ui::grey_u32);
    panel::space(6);
    for (std::size_t i = 0; i < lessons::lesson_count; ++i) {
        panel::text(lesson_name(i), 13.5f, panel_ui::near_white_u32);
        ImGui::SameLine();
        lesson_start_cell(s, i);
        panel::wrapped_text(lessons::lesson(i).description.get(), 11.5f, panel_ui::grey_u32);
        panel::space(4);
    }
}

void scores_page(AppState& s) {
    scores::ScoreStore& st = s.scores;
    panel_ui::heading(pick("CLUB ACCOUNT", "COMPTE DU CLUB", "KULÜP HESABI"));
    club_sign_in_page(s);
    panel::space(8);
    panel_ui::heading(menu::tr("STUDENTS' SCORES"));
    panel::wrapped_text(pick("Each student's best mark in each lesson. The table saves to the desktop as a file Excel or "
                             "LibreOffice Calc opens.",
                             "La meilleure note de chaque élève à chaque leçon. Le tableau s'enregistre sur le bureau, en "
                             "fichier qu'Excel ou LibreOffice Calc ouvre.",
                             "Her öğrencinin her dersteki en iyi puanı. Tablo, Excel ya da LibreOffice Calc ile açılan bir "
                             "dosya olarak masaüstüne kaydedilir."),
                        11.5f, panel_ui::grey_u32);
    panel::space(4);
    scores_export(s);
    panel::space(6);
    if (st.students.empty()) {
        panel::wrapped_text(menu::tr("No one yet: choose a student on the Lessons page and fly a lesson."), 12.5f,
                            panel_ui::near_white_u32);
        return;
    }
    students_table(s);
    if (st.selected) {
        const std::string selected = *st.selected;
        panel::space(8);
        panel_ui::heading(selected);
        student_lessons_grid(s, selected);
        std::string_view label = scores::delete_student_armed(st)
                                     ? pick("Press again to delete this student", "Appuyez encore pour supprimer cet élève",
                                            "Bu öğrenciyi silmek için yeniden basın")
                                     : pick("Delete this student", "Supprimer cet élève", "Bu öğrenciyi sil");
        if (panel_ui::button(label, "delete student")) scores::press_delete_student(st);
    }
    panel::space(10);
    std::string_view label = scores::delete_all_armed(st)
                                 ? pick("Press again: every score is deleted", "Appuyez encore : toutes les notes sont supprimées",
                                        "Yeniden basın: bütün puanlar silinir")
                                 : pick("Delete every score (a new term)", "Tout supprimer (nouvelle période)",
                                        "Bütün puanları sil (yeni dönem)");
    if (panel_ui::button(label, "delete all")) scores::press_delete_all(st);
}

// --- The lesson result window ---

std::string lost_points_text(double points) { return fmt::format("\u2212{:.0f}", points); }

void lesson_result(AppState& s, const std::string& header, const lessons::LessonResult& r) {
    {
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 420);
        const ImU32 colour = r.passed ? green_u32 : u32({255, 120, 80, 255});
        panel::text(header, 14, panel_ui::grey_u32);
        panel::space(4);
        panel::text(fmt::format("{:.0f}", r.score), 44, colour);
        ImGui::SameLine(0, 12);
        // The verdict beside the score: passed or not, out of what, and the mark that passes.
        ImGui::BeginGroup();
        panel::text(r.passed ? pick("Passed", "Réussie", "Geçti") : pick("Not passed", "Non réussie", "Geçilemedi"), 18, colour);
        panel::text(fmt::format(fmt::runtime(pick("out of {:.0f} · {:.0f} to pass", "sur {:.0f} · {:.0f} pour réussir",
                                                  "{:.0f} üzerinden · geçmek için {:.0f}")),
                                lessons::full_points, lessons::pass_mark),
                    12, panel_ui::grey_u32);
        ImGui::EndGroup();
        if (r.message) panel::wrapped_text(*r.message, 14, u32({255, 120, 80, 255}));
        if (!r.lost.empty()) {
            panel::space(6);
            panel::text(pick("Points lost", "Points perdus", "Kaybedilen puanlar"), 12, panel_ui::grey_u32);
            ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 1));
            if (ImGui::BeginTable("##lost", 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings)) {
                for (const lessons::LostPoints& l : r.lost) {
                    ImGui::TableNextRow();
                    ImGui::TableNextColumn();
                    panel::text(l.text, 13, panel_ui::near_white_u32);
                    ImGui::TableNextColumn();
                    panel::text(lost_points_text(l.points), 13, u32({255, 190, 60, 255}));
                }
                ImGui::EndTable();
            }
            ImGui::PopStyleVar();
        } else if (!r.message) {
            panel::text(pick("Nothing lost: well flown!", "Aucun point perdu : bien volé !", "Hiç puan kaybı yok: çok iyi uçtunuz!"),
                        13, panel_ui::near_white_u32);
        }
        panel::space(10);
        menu::FontSize fs(15);
        if (ImGui::Button(fmt::format("{}##again", pick("Try again", "Recommencer", "Tekrar dene")).c_str()))
            start_after(s, r.lesson, r.lesson);
        menu::note_item("try again");
        panel::note_drawn(pick("Try again", "Recommencer", "Tekrar dene"));
        if (r.lesson + 1 < lessons::lesson_count) {
            ImGui::SameLine();
            if (ImGui::Button(fmt::format("{}##next", pick("Next lesson", "Leçon suivante", "Sonraki ders")).c_str()))
                start_after(s, r.lesson, r.lesson + 1);
            menu::note_item("next lesson");
            panel::note_drawn(pick("Next lesson", "Leçon suivante", "Sonraki ders"));
        }
        ImGui::SameLine();
        if (ImGui::Button(fmt::format("{}##close", pick("Close", "Fermer", "Kapat")).c_str()))
            post_lesson_choice(s, ScreenChoice::StopLesson);
        menu::note_item("close result");
        panel::note_drawn(pick("Close", "Fermer", "Kapat"));
        ImGui::PopTextWrapPos();
    }
}

}  // namespace vz::main
