// The start card: while a new flight's scenery loads, the whole window shows the aircraft, where
// the flight starts, the wind and QNH, the loading bar, a tip and how to skip; it fades out
// over 0.6 s once the load has finished or the pilot skips it.
#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "aircraft/aircraft.h"
#include "core/lang.h"
#include "main/app.h"
#include "main/screens/flight_screen.h"
#include "main/screens/menu.h"
#include "menu/widgets.h"
#include "panel/ui.h"
#include "weather/weather.h"

namespace vz::main {

namespace {

constexpr double fade_s = 0.6;

struct Tip {
    std::string_view en, fr, tr;
};
constexpr std::array<Tip, 9> tips = {{
    {"C switches between the chase view and the cockpit; drag the mouse to look around.",
     "C passe de la vue extérieure au cockpit ; glissez la souris pour regarder autour.",
     "C takip görünümü ile kokpit arasında geçiş yapar; etrafa bakmak için fareyi sürükleyin."},
    {"F4 starts or stops the engine; for a start by hand: Ins battery, Page Up mixture, I magnetos, hold O.",
     "F4 démarre ou coupe le moteur ; pour un démarrage à la main : Inser batterie, Page ↑ mélange, I magnétos, maintenir O.",
     "F4 motoru çalıştırır ya da durdurur; elle çalıştırmak için: Ins akü, Page Up karışım, I manyetolar, O'yu basılı tutun."},
    {"J shows the radio navigation instruments; the Radio page of the panel (Tab) tunes VORs and ILSs.",
     "J affiche les instruments de radionavigation ; la page Radios du panneau (Tab) règle VOR et ILS.",
     "J telsiz seyrüsefer göstergelerini açar; panelin (Tab) Telsiz sayfasından VOR ve ILS istasyonları ayarlanır."},
    {"X sets the altimeter to the QNH before take-off and on the way down.",
     "X cale l'altimètre au QNH avant le décollage et en descente.",
     "X kalkıştan önce ve alçalırken altimetreyi QNH'ye ayarlar."},
    {"F and V move the flaps a notch; L the landing gear; B the wheel brakes.",
     "F et V sortent ou rentrent les volets d'un cran ; L le train ; B les freins.",
     "F ve V flapları bir kademe oynatır; L iniş takımını, B tekerlek frenlerini çalıştırır."},
    {"Tab opens the flight panel: instruments, places, weather, fuel and balance.",
     "Tab ouvre le panneau de vol : instruments, lieux, météo, carburant et centrage.",
     "Tab uçuş panelini açar: göstergeler, yerler, hava durumu, yakıt ve denge."},
    {"R starts again in the air over where you are; G goes to any place or address.",
     "R repart en vol au-dessus de votre position ; G va à n'importe quel lieu ou adresse.",
     "R bulunduğunuz yerin üzerinde havada yeniden başlatır; G istediğiniz bir yere ya da adrese götürür."},
    {"The weather and the traffic are real: METAR at the airports, live aircraft around you.",
     "La météo et le trafic sont réels : METAR des aéroports, avions en vol autour de vous.",
     "Hava durumu ve trafik gerçek: havalimanlarında METAR, çevrenizde canlı uçaklar."},
    {"F1 lists every key; joysticks and pedals are set up in Settings, Bindings.",
     "F1 liste toutes les touches ; joysticks et palonniers se règlent dans Réglages, Assignations.",
     "F1 bütün tuşları listeler; lövye ve pedallar Ayarlar > Atamalar'dan ayarlanır."},
}};

// A grey or a colour at the card's opacity, premultiplied as the designs write colours.
ImU32 at_alpha(int r, int g, int b, double a) {
    auto k = [a](int c) { return static_cast<int>(std::lround(c * a)); };
    return menu::premultiplied(k(r), k(g), k(b), k(255));
}

// A text centred on x with its top at y.
void centred(ImDrawList* dl, float x, float y, std::string_view text, float size, ImU32 colour) {
    menu::paint_text(dl, ImVec2(x - menu::text_width(text, size) * 0.5f, y), menu::Anchor::TopLeft, text, size, colour);
    panel::note_drawn(text);
}

// A text centred on x, broken at its spaces into lines at most `width` wide, the first with its
// top at y.
void centred_wrapped(ImDrawList* dl, float x, float y, std::string_view text, float size, ImU32 colour, float width) {
    std::string line;
    auto flush = [&] {
        centred(dl, x, y, line, size, colour);
        y += size * 1.3f;
        line.clear();
    };
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = text.find(' ', i);
        if (j == std::string_view::npos) j = text.size();
        const std::string_view word = text.substr(i, j - i);
        std::string longer = line.empty() ? std::string(word) : line + " " + std::string(word);
        if (!line.empty() && menu::text_width(longer, size) > width) {
            flush();
            longer = std::string(word);
        }
        line = std::move(longer);
        i = j + 1;
    }
    if (!line.empty()) flush();
}

}  // namespace

std::optional<std::string> start_card_weather_note(const weather::Weather& w) {
    // The wind and QNH above are the weather set in the program until a live report has come:
    // the card says so, as the weather panel does.
    if (!w.live_weather || w.live_report) return std::nullopt;
    return w.live_status.empty() ? std::string(menu::tr("Waiting for a report…")) : w.live_status;
}

double start_card_alpha(const LoadingOverlay& card, double now) {
    if (!card.finished) return 1.0;
    return std::clamp(1.0 - (now - *card.finished) / fade_s, 0.0, 1.0);
}

bool start_card_covers(const AppState& s) {
    return s.flying && s.loading && s.flight.spec && ImGui::GetCurrentContext() != nullptr &&
           start_card_alpha(*s.loading, s.real_clock) >= 1.0;
}

std::string_view start_card_tip(std::uint64_t seed) {
    const Tip& t = tips[seed % tips.size()];
    return pick(t.en, t.fr, t.tr);
}

std::string start_card_weather(double wind_from, double wind_speed, double qnh) {
    double from = std::fmod(wind_from, 360.0);
    if (from < 0) from += 360;
    if (std::lround(from) >= 360) from = 0;
    return fmt::format(fmt::runtime(pick("Wind {:03.0f}° / {:.0f} kt  ·  QNH {:.0f} hPa", "Vent {:03.0f}° / {:.0f} kt  ·  QNH {:.0f} hPa",
                                         "Rüzgâr {:03.0f}° / {:.0f} kt  ·  QNH {:.0f} hPa")),
                       from, wind_speed * 1.94384, qnh);
}

StartCardSizes start_card_sizes(float screen_w) {
    StartCardSizes z;
    z.picture_w = std::min(screen_w / 2, 680.0f);
    z.picture_h = z.picture_w * 392.0f / 680.0f;
    z.bar_w = std::min(z.picture_w, 460.0f);
    return z;
}

std::string start_card_status(const LoadingOverlay& card) {
    if (card.finished) return std::string(pick("Ready", "Prêt", "Hazır"));
    if (!card.ground_ready)
        return std::string(pick("Loading the scenery: waiting for the ground's height…", "Chargement du décor : en attente du relief…",
                                "Manzara yükleniyor: arazi yüksekliği bekleniyor…"));
    return fmt::format(fmt::runtime(pick("Loading the scenery: {} pieces to come…", "Chargement du décor : encore {} morceaux…",
                                         "Manzara yükleniyor: {} parça bekleniyor…")),
                       card.backlog);
}

void skip_start_card(AppState& s) {
    if (!s.loading || s.loading->finished) return;
    s.loading->progress = 1;
    s.loading->finished = s.real_clock;
}

void start_card(AppState& s) {
    if (!s.flying || !s.loading || !s.flight.spec || ImGui::GetCurrentContext() == nullptr) return;
    LoadingOverlay& card = *s.loading;
    // Any click while the card is up and not fading skips it.
    if (!card.finished)
        for (int b = 0; b < ImGuiMouseButton_COUNT; ++b)
            if (ImGui::IsMouseClicked(b)) skip_start_card(s);
    const double a = start_card_alpha(card, s.real_clock);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const ImVec2 p0 = vp->Pos, p1(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y);
    const float mid_x = (p0.x + p1.x) * 0.5f, mid_y = (p0.y + p1.y) * 0.5f;
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    panel::set_drawn_sink(&s.screens.drawn);
    dl->AddRectFilled(p0, p1, at_alpha(8, 11, 16, a));

    const StartCardSizes z = start_card_sizes(vp->Size.x);
    const ImVec2 pa(mid_x - z.picture_w * 0.5f, mid_y - 0.3f * z.picture_w - z.picture_h * 0.5f);
    const ImVec2 pb(pa.x + z.picture_w, pa.y + z.picture_h);
    if (const gpu::Texture* tex = thumbnail_texture(s, *s.flight.spec))
        dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(tex->id())), pa, pb, ImVec2(0, 0), ImVec2(1, 1),
                     at_alpha(255, 255, 255, a));
    const float y1 = pb.y + 18;
    centred(dl, mid_x, y1, s.flight.spec->name, 26, at_alpha(255, 255, 255, a));
    centred(dl, mid_x, y1 + 36, s.message.text, 15, at_alpha(255, 196, 64, a));
    centred(dl, mid_x, y1 + 61, start_card_weather(s.weather.wind_from, s.weather.wind_speed, s.weather.qnh), 14,
            at_alpha(170, 170, 170, a));
    if (const auto note = start_card_weather_note(s.weather))
        centred_wrapped(dl, mid_x, y1 + 133, *note, 12, at_alpha(150, 150, 150, a), z.picture_w);
    const ImVec2 ba(mid_x - z.bar_w * 0.5f, y1 + 98), bb(mid_x + z.bar_w * 0.5f, y1 + 104);
    dl->AddRectFilled(ba, bb, at_alpha(45, 45, 45, a), 3);
    const float fill = z.bar_w * static_cast<float>(std::clamp(card.progress, 0.0, 1.0));
    if (fill > 0) dl->AddRectFilled(ba, ImVec2(ba.x + fill, bb.y), at_alpha(255, 196, 64, a), 3);
    centred(dl, mid_x, y1 + 113,
            start_card_status(card),
            13, at_alpha(150, 150, 150, a));
    centred(dl, mid_x, p1.y - 70, start_card_tip(card.tip_seed), 14, at_alpha(200, 200, 200, a));
    centred(dl, mid_x, p1.y - 40, pick("Enter or click: skip", "Entrée ou clic : passer", "Enter ya da tıklama: geç"), 12,
            at_alpha(110, 110, 110, a));
    panel::set_drawn_sink(nullptr);
}

}  // namespace vz::main
