/*
 * Builds the fixed catalogue of lessons and grades a lesson while it is flown. A run comes from
 * begin and is then passed to update with each flight sample; update charges the faults, tests the
 * current step and moves to the next. When the last step is done, or the run ends early, finish
 * writes the result into the run, and from then on update changes nothing. All progress lives in
 * the caller's LessonRun, while the catalogue is built once and only read. Points start at their
 * full value and can only fall.
 */
#include "lessons.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace vz::lessons {

namespace {

// Most lessons start from the home airfield, runway 18/36, 340 ft.
constexpr std::string_view home = "LTBF";

// Sets a heading condition in every case, so a lesson that leaves the heading free must reset it
// afterwards. The heading tolerance and the time limit keep their defaults, 10 degrees and 600 s.
StepDef hold_level(Text t, double alt, double hdg, double hold, double tol = 150) {
    StepDef s;
    s.instruction = t;
    s.altitude_ft = alt;
    s.altitude_tol_ft = tol;
    s.heading_deg = hdg;
    s.hold_s = hold;
    s.floor_agl_ft = 500;
    return s;
}

// With no hold time the step is done at the first sample within 100 ft: a climb to 4000 ft ends at
// 3900 ft, a descent to 3000 ft at 3100 ft.
StepDef reach_altitude(Text t, double alt) {
    StepDef s;
    s.instruction = t;
    s.altitude_ft = alt;
    s.altitude_tol_ft = 100;
    s.floor_agl_ft = 500;
    return s;
}

// On the wheels and stopped; at the lesson's target airport when `near_nm` is given.
StepDef land_and_stop(Text t, std::optional<double> near_nm, double time_limit, double stopped_kt = 5) {
    // No height floor is set, as a landing has to pass through every height down to the ground.
    // Without `near_nm` a stop anywhere counts.
    StepDef s;
    s.instruction = t;
    s.on_ground = true;
    s.ground_speed_max_kt = stopped_kt;
    s.near_target_nm = near_nm;
    s.time_limit_s = time_limit;
    return s;
}

// Height has only a lower bound, so climbing past it still counts, but at least 55 kt is needed at
// the same moment. A floor would end the lesson just after lift-off, so there is none.
StepDef climb_out(Text t, double agl) {
    StepDef s;
    s.instruction = t;
    s.on_ground = false;
    s.agl_ft.lo = agl;
    s.speed_kt.lo = 55;
    s.time_limit_s = 300;
    return s;
}

constexpr Text land_here{"Land on the runway and stop", "Atterrissez sur la piste et arrêtez-vous",
                         "Piste inin ve durun"};

// A lesson that starts on the final approach of a runway, this far out at this speed.
LessonDef on_final(std::string_view aircraft, std::string_view airport, std::string_view runway, double final_nm,
                   double speed_kt) {
    // The start altitude keeps its default, since a final start is placed by its distance from the
    // threshold.
    LessonDef d;
    d.aircraft = aircraft;
    d.airport = airport;
    d.start = StartKind::Final;
    d.runway = runway;
    d.final_nm = final_nm;
    d.speed_kt = speed_kt;
    return d;
}

// A lesson's number is its position here. The number of entries must equal lesson_count, because
// lesson() and begin() clamp the index with that constant and not with the size of this vector.
std::vector<LessonDef> make_catalogue() {
    std::vector<LessonDef> c;
    auto add = [&](LessonDef d) { c.push_back(std::move(d)); };

    {
        LessonDef d;
        d.title = {"Straight and level", "Vol en palier", "Düz ve ufki uçuş"};
        d.description = {"Hold 3000 ft and heading 090 with the trim.", "Tenez 3000 ft et le cap 090 avec le compensateur.",
                         "Trim ile 3000 ft ve 090 başını koruyun."};
        d.aircraft = "c172";
        d.airport = home;
        d.heading_deg = 90;
        // The lesson starts at the default 3000 ft and on 090, already inside the conditions: 2850
        // to 3150 ft and 080 to 100.
        d.steps.push_back(hold_level({"Hold 3000 ft and heading 090 for 30 s", "Tenez 3000 ft et cap 090 pendant 30 s",
                                      "30 sn boyunca 3000 ft ve 090 başını koruyun"},
                                     3000, 90, 30));
        add(std::move(d));
    }
    {
        LessonDef d;
        d.title = {"Climbing", "La montée", "Tırmanış"};
        d.description = {"Climb at full power to 4000 ft and level off.", "Montez plein gaz à 4000 ft et mettez en palier.",
                         "Tam güçle 4000 ft'e tırmanın ve ufki uçuşa geçin."};
        d.aircraft = "c172";
        d.airport = home;
        // Starts 1500 ft below the target, so that there is a climb to fly; the first step ends at
        // 3900 ft and the second asks for 3850 to 4150 ft.
        d.altitude_ft = 2500;
        d.speed_kt = 90;
        d.steps.push_back(reach_altitude({"Climb to 4000 ft", "Montez à 4000 ft", "4000 ft'e tırmanın"}, 4000));
        d.steps.push_back(hold_level({"Level off at 4000 ft for 20 s", "Palier à 4000 ft pendant 20 s",
                                      "20 sn boyunca 4000 ft'te ufki uçun"},
                                     4000, 0, 20));
        // The 0 passed above only fills the parameter. Left in place it would demand a heading
        // between 350 and 010.
        d.steps.back().heading_deg.reset();
        add(std::move(d));
    }
    {
        LessonDef d;
        d.title = {"Descending", "La descente", "Alçalma"};
        d.description = {"Reduce power, descend to 3000 ft and level off.",
                         "Réduisez, descendez à 3000 ft et mettez en palier.",
                         "Gücü azaltın, 3000 ft'e alçalın ve ufki uçuşa geçin."};
        d.aircraft = "c172";
        d.airport = home;
        // From 4500 ft the pupil has 1400 ft to lose before the first step is done at 3100 ft.
        d.altitude_ft = 4500;
        d.steps.push_back(reach_altitude({"Descend to 3000 ft", "Descendez à 3000 ft", "3000 ft'e alçalın"}, 3000));
        d.steps.push_back(hold_level({"Level off at 3000 ft for 20 s", "Palier à 3000 ft pendant 20 s",
                                      "20 sn boyunca 3000 ft'te ufki uçun"},
                                     3000, 0, 20));
        d.steps.back().heading_deg.reset();
        add(std::move(d));
    }
    {
        LessonDef d;
        d.title = {"Medium turns", "Virages moyens", "Orta yatışlı dönüşler"};
        d.description = {"Turn from 090 to 270 with 20 to 30 degrees of bank, holding the altitude.",
                         "Virez du 090 au 270 avec 20 à 30 degrés d'inclinaison, à altitude constante.",
                         "İrtifayı koruyarak 20-30 derece yatışla 090'dan 270'e dönün."};
        d.aircraft = "c172";
        d.airport = home;
        d.heading_deg = 90;
        // The steps test heading and altitude; bank enters only through this limit, which leaves
        // 10 degrees above the steepest bank the text asks for.
        d.bank_limit_deg = 40;
        // With a hold of 0 the step ends as soon as the heading is within 10 degrees of 270, at
        // 260 in a turn through south. The tolerance of 250 ft is wider than in the roll-out step
        // that follows.
        StepDef turn = hold_level({"Turn to heading 270", "Virez au cap 270", "270 başına dönün"}, 3000, 270, 0, 250);
        turn.time_limit_s = 300;
        d.steps.push_back(turn);
        d.steps.push_back(hold_level({"Roll out and hold 270 for 20 s", "Sortez du virage et tenez 270 pendant 20 s",
                                      "Dönüşü bitirin, 20 sn 270'i koruyun"},
                                     3000, 270, 20, 200));
        add(std::move(d));
    }
    {
        LessonDef d;
        d.title = {"Steep turns", "Virages serrés", "Dik dönüşler"};
        d.description = {"Hold a 45-degree bank turn at constant altitude.",
                         "Tenez un virage à 45 degrés d'inclinaison à altitude constante.",
                         "Sabit irtifada 45 derece yatışlı dönüşü sürdürün."};
        d.aircraft = "c172";
        d.airport = home;
        // The default limit of 45 would charge points inside the 40 to 50 degrees that the step
        // itself asks for.
        d.bank_limit_deg = 60;
        StepDef s = hold_level({"Bank 45° and hold 3000 ft for 20 s", "Inclinez à 45° et tenez 3000 ft pendant 20 s",
                                "45° yatın ve 20 sn 3000 ft'i koruyun"},
                               3000, 0, 20, 200);
        // The heading changes all through the turn, so it can't be a condition.
        s.heading_deg.reset();
        // Compared with the absolute bank, so a turn to either side will do.
        s.bank_deg = {40, 50};
        d.steps.push_back(s);
        add(std::move(d));
    }
    {
        LessonDef d;
        d.title = {"Slow flight", "Vol lent", "Yavaş uçuş"};
        d.description = {"Fly level at 55 to 65 kt without stalling.", "Volez en palier entre 55 et 65 kt sans décrocher.",
                         "Tutunma kaybı olmadan 55-65 kt'ta ufki uçun."};
        d.aircraft = "c172";
        d.airport = home;
        // Below 48 kt points are lost as too slow. Between 48 and 55 kt the step's conditions
        // merely fail, which restarts its hold.
        d.stall_speed_kt = 48;
        StepDef s = hold_level({"Slow to 55-65 kt and hold 3000 ft for 20 s",
                                "Ralentissez à 55-65 kt et tenez 3000 ft pendant 20 s",
                                "55-65 kt'a yavaşlayın ve 20 sn 3000 ft'i koruyun"},
                               3000, 0, 20, 200);
        s.heading_deg.reset();
        s.speed_kt = {55, 65};
        d.steps.push_back(s);
        add(std::move(d));
    }
    {
        LessonDef d;
        d.title = {"Take-off", "Le décollage", "Kalkış"};
        d.description = {"Take off from runway 36 and climb to 1000 ft above the ground.",
                         "Décollez de la piste 36 et montez à 1000 ft sol.",
                         "36 pistinden kalkın ve yerden 1000 ft'e tırmanın."};
        d.aircraft = "dr400";
        d.airport = home;
        d.start = StartKind::Runway;
        d.runway = "36";
        d.steps.push_back(climb_out({"Take off and climb to 1000 ft above the ground", "Décollez et montez à 1000 ft sol",
                                     "Kalkın ve yerden 1000 ft'e tırmanın"},
                                    1000));
        add(std::move(d));
    }
    {
        LessonDef d;
        d.title = {"The circuit", "Le tour de piste", "Trafik paterni"};
        d.description = {"Take off from runway 36, fly the circuit at 1000 ft and land.",
                         "Décollez de la piste 36, faites le tour de piste à 1000 ft et atterrissez.",
                         "36 pistinden kalkın, 1000 ft'te paterni uçun ve inin."};
        d.aircraft = "c172";
        d.airport = home;
        d.start = StartKind::Runway;
        d.runway = "36";
        d.steps.push_back(climb_out({"Take off and climb to 1000 ft above the ground", "Décollez et montez à 1000 ft sol",
                                     "Kalkın ve yerden 1000 ft'e tırmanın"},
                                    1000));
        // The step's clock starts when the climb-out is done, which leaves 900 s for the rest of
        // the circuit. The 1.5 nm keep a landing elsewhere from counting.
        d.steps.push_back(land_and_stop({"Fly the circuit, land and stop", "Faites le tour de piste, atterrissez et arrêtez-vous",
                                         "Paterni uçun, inin ve durun"},
                                        1.5, 900));
        add(std::move(d));
    }
    {
        // 4 nm at 75 kt take about 190 s, well inside the 600 s given for the landing.
        LessonDef d = on_final("c172", home, "36", 4, 75);
        d.title = {"Approach and landing", "Approche et atterrissage", "Yaklaşma ve iniş"};
        d.description = {"From 4 nm final, land on runway 36.", "Depuis 4 nm en finale, atterrissez en piste 36.",
                         "4 nm son yaklaşmadan 36 pistine inin."};
        d.steps.push_back(land_and_stop(land_here, 1.5, 600));
        add(std::move(d));
    }
    {
        LessonDef d;
        d.title = {"Flying to a VOR", "Rejoindre un VOR", "VOR'a uçuş"};
        d.description = {"NAV 1 is tuned to the Edremit VOR (EDR): follow the needle to the station.",
                         "Le NAV 1 est réglé sur le VOR d'Edremit (EDR) : suivez l'aiguille jusqu'à la station.",
                         "NAV 1 Edremit VOR'una (EDR) ayarlı: ibreyi izleyerek istasyona uçun."};
        d.aircraft = "c172";
        d.airport = home;
        d.altitude_ft = 3500;
        d.heading_deg = 270;
        d.speed_kt = 110;
        d.target_navaid = "EDR";
        StepDef s;
        s.instruction = {"Fly to the EDR VOR", "Rejoignez le VOR EDR", "EDR VOR'una uçun"};
        // The step has no hold time, so coming within 2 nm once is enough. In 2400 s at 110 kt the
        // aircraft covers about 73 nm.
        s.near_target_nm = 2;
        s.floor_agl_ft = 1000;
        s.time_limit_s = 2400;
        d.steps.push_back(s);
        add(std::move(d));
    }
    {
        LessonDef d;
        d.title = {"Following a route", "Suivre une route", "Rota takibi"};
        d.description = {"Follow the GPS route back to Karvelin and land.",
                         "Suivez la route GPS jusqu'à Karvelin et atterrissez.",
                         "GPS rotasını izleyerek Karvelin'e dönün ve inin."};
        d.aircraft = "c172";
        d.airport = home;
        // Placed 15 nm north of the field and heading south, so the route leads straight back. The
        // first step ends 3 nm out, after 12 nm or some 430 s at the default 100 kt.
        d.offset_nm = 15;
        d.offset_bearing_deg = 0;
        d.heading_deg = 180;
        d.destination = home;
        StepDef s;
        s.instruction = {"Follow the route to the airfield", "Suivez la route jusqu'au terrain", "Rotayı meydana kadar izleyin"};
        s.near_target_nm = 3;
        // On a 3-degree path the aircraft is about 950 ft above the runway at 3 nm, still over
        // this floor. The landing step that follows has none.
        s.floor_agl_ft = 800;
        s.time_limit_s = 1200;
        d.steps.push_back(s);
        d.steps.push_back(land_and_stop(land_here, 1.5, 900));
        add(std::move(d));
    }
    {
        LessonDef d = on_final("c172", "LTBJ", "16L", 8, 85);
        d.title = {"ILS approach", "Approche ILS", "ILS yaklaşması"};
        d.description = {"NAV 1 is on the ILS of runway 16L at Izmir: follow the localizer and the glide slope down.",
                         "Le NAV 1 est sur l'ILS de la piste 16L d'Izmir : suivez le localizer et le glide.",
                         "NAV 1 İzmir 16L pistinin ILS'inde: yön ve süzülüş ibrelerini izleyerek alçalın."};
        d.steps.push_back(land_and_stop(land_here, 1.5, 900));
        add(std::move(d));
    }
    {
        LessonDef d;
        d.title = {"Engine failure", "Panne moteur", "Motor arızası"};
        d.description = {"The engine stops: glide at 65 kt and land in a field or on the runway.",
                         "Le moteur s'arrête : planez à 65 kt et posez-vous dans un champ ou sur la piste.",
                         "Motor duruyor: 65 kt'ta süzülün ve bir tarlaya ya da piste inin."};
        d.aircraft = "c172";
        d.airport = home;
        d.heading_deg = 0;
        d.engine_failure = true;
        d.stall_speed_kt = 48;
        StepDef glide;
        glide.instruction = {"Glide at 60-75 kt for 15 s", "Planez à 60-75 kt pendant 15 s", "15 sn 60-75 kt'ta süzülün"};
        // The band lies above the 48 kt set as the stall speed, so leaving it at the slow end
        // breaks the hold before it costs points as too slow.
        glide.speed_kt = {60, 75};
        glide.hold_s = 15;
        // Less than the default, since a glide without the engine can't last long. No floor is set
        // either, because the descent can't be stopped.
        glide.time_limit_s = 120;
        d.steps.push_back(glide);
        // No distance is given, so a stop in a field counts as much as one on the runway.
        d.steps.push_back(land_and_stop({"Land and stop", "Posez-vous et arrêtez-vous", "İnin ve durun"}, std::nullopt, 600));
        add(std::move(d));
    }
    {
        LessonDef d = on_final("c172", home, "36", 4, 75);
        d.title = {"Crosswind landing", "Atterrissage vent de travers", "Yan rüzgârda iniş"};
        d.description = {"Land on runway 36 with 12 kt of wind from the east.",
                         "Atterrissez en piste 36 avec 12 kt de vent d'est.",
                         "Doğudan 12 kt rüzgârla 36 pistine inin."};
        d.wind_kt = 12;
        // Wind from 090 blows square across runway 36, so all 12 kt are crosswind.
        d.wind_from_deg = 90;
        d.steps.push_back(land_and_stop(land_here, 1.5, 600));
        add(std::move(d));
    }
    {
        LessonDef d = on_final("c172", home, "36", 4, 75);
        d.title = {"Night landing", "Atterrissage de nuit", "Gece inişi"};
        d.description = {"At nine in the evening, land on the lit runway 36.",
                         "À neuf heures du soir, atterrissez sur la piste 36 éclairée.",
                         "Akşam saat dokuzda ışıklı 36 pistine inin."};
        d.local_hour = 21;
        d.steps.push_back(land_and_stop(land_here, 1.5, 600));
        add(std::move(d));
    }
    {
        LessonDef d;
        d.title = {"Flying in rough air", "Vol en air agité", "Türbülanslı havada uçuş"};
        d.description = {"Under an overcast sky in gusty wind, hold 3000 ft and heading 360.",
                         "Sous un ciel couvert et un vent en rafales, tenez 3000 ft et le cap 360.",
                         "Kapalı gökyüzü ve sert rüzgârda 3000 ft ve 360 başını koruyun."};
        d.aircraft = "c172";
        d.airport = home;
        d.heading_deg = 0;
        d.weather_preset = "Overcast";
        // Here 0 is a real target, heading 360, and is not reset. The error is taken around the
        // circle, so 355 and 005 are both 5 degrees off.
        d.steps.push_back(hold_level({"Hold 3000 ft and heading 360 for 40 s", "Tenez 3000 ft et cap 360 pendant 40 s",
                                      "40 sn boyunca 3000 ft ve 360 başını koruyun"},
                                     3000, 0, 40, 200));
        add(std::move(d));
    }
    {
        LessonDef d = on_final("747", "LTBJ", "16L", 10, 160);
        d.title = {"Airliner approach", "Approche en avion de ligne", "Yolcu uçağıyla yaklaşma"};
        d.description = {"Bring the airliner down the ILS of runway 16L at Izmir and stop on the runway.",
                         "Amenez l'avion de ligne sur l'ILS de la piste 16L d'Izmir et arrêtez-vous sur la piste.",
                         "Yolcu uçağını İzmir 16L ILS'inden indirin ve pistte durun."};
        // Stricter than the default of 45 degrees.
        d.bank_limit_deg = 30;
        d.stall_speed_kt = 120;
        // Looser than the light aircraft's landings: within 2 nm instead of 1.5, and stopped means
        // at most 10 kt instead of 5.
        d.steps.push_back(land_and_stop(land_here, 2, 900, 10));
        add(std::move(d));
    }
    return c;
}

// The smaller angle between two headings, 0 to 180. fmod leaves a value between -360 and 360, so
// one correction is enough: 350 against 10 gives 340, then -20, and the result is 20.
double heading_error(double a, double b) {
    double d = std::fmod(a - b, 360.0);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return std::abs(d);
}

// Points lost per second of a fault, and the most one fault can cost.
struct FaultCost {
    double per_second, cap;
};
// Indexed by the value of Fault, so the rows must stay in the order of the enum; update also reads
// rows 0 to 2 by number.
constexpr std::array<FaultCost, static_cast<std::size_t>(Fault::Count)> costs{{
    {1.0, 20},  // Bank
    {2.0, 30},  // Slow
    {1.0, 30},  // NotHeld
    {0, 25},    // HardLanding, once per touchdown
}};
// Vertical speed is negative in a descent, so a hard landing is one below this value, sinking
// faster than 600 ft a minute.
constexpr double hard_landing_fpm = -600;
// Against the cap of 25, the first hard landing costs 15 points, the second 10 and later ones
// nothing.
constexpr double hard_landing_points = 15;

void lose(LessonRun& run, Fault f, double points) {
    auto i = static_cast<std::size_t>(f);
    // Takes no more than the fault has left under its cap: with 19.5 of 20 already lost, a charge
    // of 2 takes 0.5. `points` must not be negative, as clamp needs its lower bound at or below
    // its upper one.
    double take = std::clamp(costs[i].cap - run.lost[i], 0.0, points);
    run.lost[i] += take;
    // The caps add up to 105, more than the 100 points at the start, so the score has to be
    // stopped at 0.
    run.points = std::max(0.0, run.points - take);
}

// Composes the texts of the result in Turkish, then puts the interface's language back.
class TurkishTexts {
  public:
    TurkishTexts() : previous_(language_byte()) { set_language(Language::Turkish); }
    // Restoring in the destructor covers every way out of the scope, an exception from the
    // formatting included.
    ~TurkishTexts() { set_language_byte(previous_); }
    // A copy would restore the language a second time, at a moment nobody expects, so copying is
    // ruled out.
    TurkishTexts(const TurkishTexts&) = delete;
    TurkishTexts& operator=(const TurkishTexts&) = delete;

  private:
    std::uint8_t previous_;
};

enum class End : std::uint8_t { Completed, Crashed, TooLow, OutOfTime };

void finish(LessonRun& run, End end) {
    // Must stand before the first text is fetched, since pick and fault_text answer in the
    // language set at that moment.
    TurkishTexts turkish;
    LessonResult r;
    r.lesson = run.lesson;
    // Rounded to a tenth before the pass test below, so 69.96 becomes 70 and passes.
    r.score = std::round(run.points * 10) / 10;
    r.duration_s = run.elapsed;
    for (std::size_t i = 0; i < run.lost.size(); ++i)
        if (run.lost[i] > 0) r.lost.push_back({std::string(fault_text(static_cast<Fault>(i))), run.lost[i]});
    switch (end) {
        case End::Completed: break;
        case End::Crashed: r.unfinished_reason = pick("The aircraft crashed", "L'avion s'est écrasé", "Uçak kaza yaptı"); break;
        case End::TooLow: r.unfinished_reason = pick("Too low", "Trop bas", "Çok alçak"); break;
        case End::OutOfTime:
            // The format is chosen at run time, so the compiler can't check it: each of the three
            // wordings must hold the same placeholders. The step is counted from 0 inside and from
            // 1 in the text.
            r.unfinished_reason = fmt::format(fmt::runtime(pick("Step {} not done in time", "Étape {} non faite à temps",
                                                                "{}. adım zamanında yapılmadı")),
                                              run.step + 1);
            break;
    }
    // A lesson that ended early can't pass, however many points are left.
    r.passed = end == End::Completed && r.score >= pass_mark;
    if (r.passed)
        r.message = fmt::format(fmt::runtime(pick("Lesson passed with {} points", "Leçon réussie avec {} points",
                                                  "Ders {} puanla geçildi")),
                                r.score);
    else if (end == End::Completed)
        r.message = fmt::format(fmt::runtime(pick("{} points: {} are needed to pass", "{} points : il en faut {} pour réussir",
                                                  "{} puan: geçmek için {} gerekli")),
                                r.score, pass_mark);
    else
        r.message = r.unfinished_reason;
    // Setting the result is also what marks the run as over for update.
    run.result = std::move(r);
}

}  // namespace

std::span<const LessonDef> catalogue() {
    // Built at the first call and kept until the program ends, so spans and references into it
    // stay valid.
    static const std::vector<LessonDef> table = make_catalogue();
    return table;
}

// An index past the end gives the last lesson instead of reading outside the table.
const LessonDef& lesson(std::size_t index) { return catalogue()[std::min(index, lesson_count - 1)]; }

LessonRun begin(std::size_t index) {
    LessonRun run;
    run.lesson = std::min(index, lesson_count - 1);
    return run;
}

// A condition the step doesn't give is skipped, so a step without any is met by every sample. The
// bounds are inclusive: exactly 150 ft off still passes a tolerance of 150.
bool step_met(const StepDef& st, const Sample& s) {
    if (st.altitude_ft && std::abs(s.altitude_ft - *st.altitude_ft) > st.altitude_tol_ft) return false;
    if (st.heading_deg && heading_error(s.heading_deg, *st.heading_deg) > st.heading_tol_deg) return false;
    if (!st.speed_kt.contains(s.ias_kt)) return false;
    if (!st.bank_deg.contains(std::abs(s.bank_deg))) return false;
    if (!st.vertical_fpm.contains(s.vertical_fpm)) return false;
    if (!st.agl_ft.contains(s.agl_ft)) return false;
    if (st.on_ground && *st.on_ground != s.on_ground) return false;
    if (st.ground_speed_max_kt && s.ground_speed_kt > *st.ground_speed_max_kt) return false;
    // A sample without a distance fails the condition, so a step near a target can't be done while
    // the distance is unknown.
    if (st.near_target_nm && (!s.target_nm || *s.target_nm > *st.near_target_nm)) return false;
    return true;
}

Advance update(LessonRun& run, const Sample& s, double dt) {
    Advance out;
    // Nothing moves once there is a result, so a further call can neither change the score nor
    // finish the run twice.
    if (run.result || dt <= 0) return out;
    const LessonDef& def = lesson(run.lesson);
    run.elapsed += dt;
    // Tested before the faults, so the impact isn't charged as a hard landing as well.
    if (s.crashed) {
        finish(run, End::Crashed);
        out.finished = true;
        return out;
    }

    // Faults of the whole lesson.
    if (!s.on_ground) {
        run.airborne_seen = true;
        // Charged by time and not by call, so the frame rate makes no difference: 12 s beyond the
        // limit cost 12 points, and after 20 s the cap is reached.
        if (std::abs(s.bank_deg) > def.bank_limit_deg) lose(run, Fault::Bank, costs[0].per_second * dt);
        if (def.stall_speed_kt && s.ias_kt < *def.stall_speed_kt) lose(run, Fault::Slow, costs[1].per_second * dt);
    } else if (!run.was_on_ground && run.airborne_seen && run.last_vertical_fpm < hard_landing_fpm) {
        // Reached on the first ground sample after flight, judged by the sink rate of the sample
        // before, as the current one may already show the descent stopped. A start on the runway
        // is no touchdown, because nothing has been airborne yet. After a bounce each new contact
        // is judged again.
        lose(run, Fault::HardLanding, hard_landing_points);
    }
    // Stored only after the touchdown test, which needs the values of the previous sample.
    run.was_on_ground = s.on_ground;
    run.last_vertical_fpm = s.vertical_fpm;

    // Keeps the index below within the list once all steps are done.
    if (run.step >= def.steps.size()) return out;
    const StepDef& st = def.steps[run.step];
    run.step_time += dt;
    // The floor belongs to the current step and counts only in the air, so it stops applying when
    // a step without one begins.
    if (st.floor_agl_ft && !s.on_ground && s.agl_ft < *st.floor_agl_ft) {
        finish(run, End::TooLow);
        out.finished = true;
        return out;
    }
    if (step_met(st, s)) {
        run.step_captured = true;
        // The sample that first meets the conditions counts too: at 0.5 s a sample, a hold of 20 s
        // takes 40 samples in a row.
        run.step_held += dt;
    } else {
        // Once the pupil has the conditions of a held step, drifting out of them costs points.
        if (run.step_captured && st.hold_s > 0) lose(run, Fault::NotHeld, costs[2].per_second * dt);
        // The hold starts again from zero, so 19 s of 20 are lost by one sample outside. The
        // capture stays, and further time outside keeps costing points.
        run.step_held = 0;
    }
    // For a step without a hold the time test is true from the start, so the capture is what makes
    // it wait for its conditions.
    if (run.step_captured && run.step_held >= st.hold_s) {
        out.step_done = true;
        run.step += 1;
        run.step_held = run.step_time = 0;
        // Cleared so that the next step costs nothing before its own conditions have been met
        // once.
        run.step_captured = false;
        if (run.step >= def.steps.size()) {
            finish(run, End::Completed);
            out.finished = true;
        }
        // Returns before the time test, so a step done on its very last sample counts as done. One
        // call finishes one step at most.
        return out;
    }
    if (run.step_time > st.time_limit_s) {
        finish(run, End::OutOfTime);
        out.finished = true;
    }
    return out;
}

std::string_view fault_text(Fault f) {
    switch (f) {
        case Fault::Bank: return pick("Bank beyond the limit", "Inclinaison au-delà de la limite", "Sınırı aşan yatış");
        case Fault::Slow: return pick("Too slow", "Trop lent", "Çok yavaş");
        case Fault::NotHeld: return pick("Target not held", "Consigne non tenue", "Hedef korunamadı");
        case Fault::HardLanding: return pick("Hard landing", "Atterrissage dur", "Sert iniş");
        // Count only gives the number of faults; it has no text and yields an empty view.
        case Fault::Count: break;
    }
    return {};
}

// Uses the texts stored in the result, so the line stays in Turkish whatever the interface shows.
// Losses are rounded to a tenth and written without trailing zeros, as in "Çok yavaş -4.2; Sert
// iniş -15"; with nothing lost the line is empty.
std::string lost_points_line(const LessonResult& r) {
    std::string out;
    for (const LostPoints& l : r.lost) {
        if (!out.empty()) out += "; ";
        out += fmt::format("{} -{:g}", l.text, std::round(l.points * 10) / 10);
    }
    return out;
}

}  // namespace vz::lessons
