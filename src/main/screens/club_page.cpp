// The club sign-in page and the club's line in the start menu. The page never talks to the
// network: it reads the hub's shared status and sends the hub thread its commands.
#include <algorithm>
#include <cmath>
#include <mutex>

#include <fmt/format.h>
#include <imgui.h>

#include "core/lang.h"
#include "core/utf8.h"
#include "hub.h"
#include "main/app.h"
#include "main/screens/lesson_screens.h"
#include "main/screens/menu.h"
#include "menu/fit.h"
#include "menu/widgets.h"
#include "panel/ui.h"
#include "scores.h"

namespace vz::main {

namespace {

// A compile-time colour shared by the signed-in page and the status row, so the dot looks the same
// in both.
constexpr ImU32 signed_in_dot = menu::premultiplied(46, 230, 166, 255);

// Returns a copy of the status, so a page that takes it once works on one consistent state for the
// whole frame, even if the hub thread changes the shared one meanwhile. Without a hub the answer
// is a plain SignedOut with no message.
hub::HubStatus status_of(AppState& s) { return s.hub_shared ? hub::clone_status(*s.hub_shared) : hub::HubStatus{hub::SignedOut{}}; }

// Writes the shared status under its lock, which is held just for the assignment. Without a hub
// there is nothing to write to and the call does nothing.
void set_status(AppState& s, hub::HubStatus st) {
    if (!s.hub_shared) return;
    std::lock_guard l(s.hub_shared->lock);
    s.hub_shared->status = std::move(st);
}

// A command to the hub thread; when the thread is gone it is dropped.
void send(AppState& s, hub::HubCommand c) {
    // The result of the send is discarded on purpose: a command that cannot be delivered raises no
    // error on the page.
    if (s.hub_tx) (void)s.hub_tx->send(std::move(c));
}

// The characters are overwritten before clear(), because clear() by itself only sets the length to
// zero and leaves the old bytes in the buffer.
void wipe(std::string& secret) {
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

// The result is a view into the caller's string, so it must not outlive that string or be used
// after it changes.
std::string_view trim_white(std::string_view s) {
    // The range from tab to carriage return covers the ASCII control spaces (codes 9 to 13). Other
    // bytes, including those of wider Unicode spaces, count as text.
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// Draws through the menu's label and also reports the text to panel::note_drawn, which text drawn
// directly here has to do by its own call.
void label(std::string_view text, float size, ImU32 colour) {
    menu::label(text, size, colour);
    panel::note_drawn(text);
}

// Drawn only when the status copy holds SignedIn. status_of gives that state only if hub_shared
// exists, so the pointer is used further down without a test; another caller would have to keep
// the same condition.
void signed_in_page(AppState& s, const hub::Profile& p) {
    label("●", 13, signed_in_dot);
    ImGui::SameLine();
    // A profile without a class shows the name alone, with no dangling separator.
    label(p.class_name.empty() ? p.name : fmt::format("{} · {}", p.name, p.class_name), 14.5f, menu::light_text);
    ImGui::SameLine();
    {
        menu::FontSize fs(12.5f);
        std::string_view out = pick("Sign out", "Se déconnecter", "Çıkış yap");
        if (ImGui::Button(fmt::format("{}##sign_out", out).c_str())) send(s, hub::command::SignOut{});
        menu::note_item("sign out");
        panel::note_drawn(out);
    }
    double seconds = 0;
    std::uint32_t waiting = 0;
    std::optional<std::chrono::system_clock::time_point> last;
    {
        // The three values are copied together under one lock so that they belong to the same
        // moment, and the lock is released before any drawing, so the hub thread does not wait for
        // the page.
        std::lock_guard l(s.hub_shared->lock);
        seconds = s.hub_shared->session_seconds;
        waiting = s.hub_shared->results_waiting;
        last = s.hub_shared->last_upload;
    }
    muted_note(session_line(seconds, waiting, last, s.utc_now()));
    muted_note(pick("Time counts while the QuorlFlight window is in front and not minimised. Lesson results go to the club's "
                    "page under QuorlFlight.",
                    "Le temps compte tant que la fenêtre de QuorlFlight est au premier plan et non réduite. Les résultats des "
                    "leçons vont sur la page du club, sous QuorlFlight.",
                    "Süre, QuorlFlight penceresi öndeyken ve simge durumunda değilken sayılır. Derslerin sonuçları kulüp "
                    "sayfasında QuorlFlight adıyla görünür."));
}

// Works on the status copy taken at the start of the frame. A request made here changes the shared
// status, so the fields and the button turn grey from the next frame on.
void sign_in_form(AppState& s, const hub::HubStatus& st) {
    const bool busy = std::holds_alternative<hub::SigningIn>(st);
    std::optional<std::string> message;
    // Two states can carry text for the user: Message always has one, SignedOut has one only
    // sometimes. In the other states nothing is drawn above the fields.
    if (const auto* m = std::get_if<hub::Message>(&st)) message = m->text;
    else if (const auto* o = std::get_if<hub::SignedOut>(&st)) message = o->message;
    if (message) {
        menu::wrapped_label(*message, 13, menu::premultiplied(255, 179, 0, 255));
        panel::note_drawn(*message);
    }
    bool requested = false;
    ImGui::BeginDisabled(busy);
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 3));
    // EndTable may be called only when BeginTable returned true, while the style variable is
    // popped in either case.
    if (ImGui::BeginTable("##club_fields", 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings)) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        label(pick("User name", "Nom d'utilisateur", "Kullanıcı adı"), 13, menu::light_text);
        ImGui::TableNextColumn();
        text_field("##club_user", s.club.user_name, pick("first.last", "prenom.nom", "ad.soyad"), 230, ImVec2(6, 4));
        menu::note_item("club user name");
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        label(pick("Password", "Mot de passe", "Şifre"), 13, menu::light_text);
        ImGui::TableNextColumn();
        // Enter in this field ends the entry and asks for the sign-in.
        if (text_field("##club_password", s.club.password, "", 230, ImVec2(6, 4), ImGuiInputTextFlags_Password)) requested = true;
        menu::note_item("club password");
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    {
        menu::FontSize fs(12);
        std::string_view keep = pick("Remember me on this computer (not on a shared one)",
                                     "Se souvenir de moi sur cet ordinateur (pas sur un ordinateur partagé)",
                                     "Bu bilgisayarda beni hatırla (ortak bilgisayarda işaretleme)");
        ImGui::Checkbox(fmt::format("{}##club_keep", keep).c_str(), &s.club.keep);
        menu::note_item("club keep");
        panel::note_drawn(keep);
    }
    ImGui::EndDisabled();
    {
        ImGui::BeginDisabled(busy);
        menu::FontSize fs(13.5f);
        // The part after ## in the button's label is its identity, so the button stays the same
        // widget while its visible text changes with the state or the language.
        std::string_view text = busy ? pick("Signing in…", "Connexion…", "Giriş yapılıyor…") : pick("Sign in", "Se connecter", "Giriş yap");
        if (ImGui::Button(fmt::format("{}##sign_in", text).c_str(), ImVec2(110, 28))) requested = true;
        menu::check_button_text(text);
        menu::note_item("sign in");
        panel::note_drawn(text);
        ImGui::EndDisabled();
    }
    if (requested && !busy) {
        std::string_view user = trim_white(s.club.user_name);
        if (!user.empty() && !s.club.password.empty()) {
            // The status must change before the command goes out. Set afterwards, it could
            // overwrite an answer the hub thread had already written, and the form would stay
            // stuck on signing in.
            set_status(s, hub::SigningIn{});
            // The field's own buffer is overwritten, not just emptied.
            hub::command::SignIn c{club_email(user, s.club.domain), s.club.password, s.club.keep};
            // The wipe has to come after the command is built, since the command takes the
            // password from this field.
            wipe(s.club.password);
            send(s, std::move(c));
        } else {
            set_status(s, hub::Message{"Kullanıcı adı ve şifreyi yaz."});
        }
    }
    muted_note(pick("The user name and password the club's teacher gave (the same as on the club's page). No account? Ask the "
                    "club's teacher. You may also fly without signing in: then nothing is recorded on the club's page.",
                    "Le nom d'utilisateur et le mot de passe donnés par l'enseignant du club (les mêmes que sur la page du "
                    "club). Pas de compte ? Demandez à l'enseignant. On peut aussi voler sans se connecter : rien n'est alors "
                    "enregistré sur la page du club.",
                    "Kulüp öğretmeninin verdiği kullanıcı adı ve şifre (kulüp sayfasındakiyle aynı). Hesabın yoksa kulüp "
                    "öğretmenine başvur. Giriş yapmadan da uçabilirsin; o zaman kulüp sayfasına süre ve sonuç kaydedilmez."));
}

}  // namespace

// Turns a typed name into the plain form used before the @: lower case, Turkish letters replaced
// by their ASCII neighbours and everything outside a-z, 0-9, '-', '.' and '_' dropped. For example
// "ayşe.çelik" gives "ayse.celik". A name with no usable character gives an empty string.
std::string fold_user_name(std::string_view user_name) {
    std::string out;
    for (std::size_t i = 0; i < user_name.size();) {
        // Decoding goes by code point, because a letter such as ş takes two bytes in UTF-8 and a
        // byte-wise comparison would never match it.
        auto d = utf8::decode(user_name, i);
        i += d.len;
        char32_t c = scores::lower_turkish(d.cp);
        switch (c) {
            case U'ç': c = U'c'; break;
            case U'ğ': c = U'g'; break;
            case U'ı': c = U'i'; break;
            case U'ö': c = U'o'; break;
            case U'ş': c = U's'; break;
            case U'ü': c = U'u'; break;
            default: break;
        }
        if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U'-' || c == U'.' || c == U'_')
            out += static_cast<char>(c);
    }
    return out;
}

std::string club_email(std::string_view user_name, std::string_view domain) {
    std::string_view u = trim_white(user_name);
    // Text with an @ is taken as a complete address and only trimmed; folding it would drop the @
    // itself.
    if (u.find('@') != std::string_view::npos) return std::string(u);
    return fmt::format("{}@{}", fold_user_name(u), domain);
}

std::string session_line(double seconds, std::uint32_t waiting, std::optional<std::chrono::system_clock::time_point> last,
                         std::chrono::system_clock::time_point now) {
    // Negative or not a number counts as nothing; the cast saturates.
    double whole = std::isfinite(seconds) ? std::clamp(std::trunc(seconds), 0.0, 1e15) : (seconds > 0 ? 1e15 : 0.0);
    // The clamp keeps the value within 64 bits, so the conversion is defined. For 3725.9 seconds
    // the fraction is cut to 3725, which prints as 1:02:05; the hours are not wrapped at 24.
    auto s = static_cast<std::uint64_t>(whole);
    std::string duration = fmt::format("{}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60);
    // The format string is chosen by language at run time, hence fmt::runtime. Each translation
    // must keep its one {} placeholder, as a mismatch shows up only when the line is built.
    std::string line = fmt::format(fmt::runtime(pick("This session: {}", "Cette session : {}", "Bu oturumda sayılan süre: {}")), duration);
    if (waiting > 0)
        line += fmt::format(fmt::runtime(pick(" · {} result(s) waiting to be sent", " · {} résultat(s) en attente d'envoi",
                                              " · {} sonuç gönderilmeyi bekliyor")),
                            waiting);
    // The system clock can be set back, which would make the age negative; it is then shown as 0.
    if (last) {
        auto ago = std::chrono::duration_cast<std::chrono::seconds>(now - *last).count();
        line += fmt::format(fmt::runtime(pick(" · last sent {} s ago", " · dernier envoi il y a {} s", " · son gönderim {} sn önce")),
                            std::max<std::int64_t>(ago, 0));
    }
    return line;
}

void muted_note(std::string_view text) {
    menu::wrapped_label(text, 11.5f, menu::muted_text);
    panel::note_drawn(text);
}

// Only SignedIn gets the signed-in page. The other states, a message or a running sign-in
// included, are shown by the form.
void club_sign_in_page(AppState& s) {
    hub::HubStatus st = status_of(s);
    if (const auto* in = std::get_if<hub::SignedIn>(&st)) signed_in_page(s, in->profile);
    else sign_in_form(s, st);
}

// Takes a fresh copy of the status at each call, so two calls in one frame can differ.
bool club_signed_in(AppState& s) { return std::holds_alternative<hub::SignedIn>(status_of(s)); }

std::string club_summary(AppState& s) {
    hub::HubStatus st = status_of(s);
    if (const auto* in = std::get_if<hub::SignedIn>(&st)) return in->profile.name;
    return std::string(pick("Not signed in", "Non connecté", "Giriş yapılmadı"));
}

void club_status_row(AppState& s) {
    hub::HubStatus st = status_of(s);
    // Every form of the row is as high as its button, so that a change of the status does not
    // move the start panel's buttons under it.
    if (std::holds_alternative<hub::SigningIn>(st) || std::holds_alternative<hub::SignedIn>(st)) {
        // The smaller font is in force only for this block, but the alignment it computes stays
        // with the current line, so the labels below sit at the height of a button of that size.
        menu::FontSize fs(12.5f);
        ImGui::AlignTextToFramePadding();
    }
    if (std::holds_alternative<hub::SigningIn>(st)) {
        label(pick("Club: signing in…", "Club : connexion…", "Kulüp: giriş yapılıyor…"), 12.5f, menu::muted_text);
    } else if (const auto* in = std::get_if<hub::SignedIn>(&st)) {
        label("●", 12, signed_in_dot);
        ImGui::SameLine();
        label(fmt::format(fmt::runtime(pick("Club: {}", "Club : {}", "Kulüp: {}")), in->profile.name), 12.5f, menu::light_text);
    } else {
        menu::FontSize fs(12.5f);
        std::string_view text = pick("Sign in with the club account", "Se connecter au compte du club", "Kulüp hesabıyla giriş yap");
        // The row does not sign in by itself; it only opens the settings.
        if (ImGui::Button(fmt::format("{}##club_row", text).c_str())) s.menu.settings_open = true;
        menu::note_item("club sign in");
        panel::note_drawn(text);
    }
}

}  // namespace vz::main
