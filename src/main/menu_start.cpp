// The start-location sections of the menu (Search, Places, Airports, the start point) and the
// airport picker of the destination.
#include <array>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "airports/db.h"
#include "airports/lookup.h"
#include "core/lang.h"
#include "core/utf8.h"
#include "main/app.h"
#include "main/globe.h"
#include "main/menu.h"
#include "menu/widgets.h"

namespace vz::main {

// ImGui calls this when the edited text needs its buffer resized. The string may move to new
// memory in resize, so Buf has to be pointed at the new data; otherwise ImGui would go on writing
// to the old block. Other callback events, which a caller could switch on through flags, pass
// through untouched.
static int resize_callback(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* str = static_cast<std::string*>(data->UserData);
        str->resize(static_cast<std::size_t>(data->BufTextLen));
        data->Buf = str->data();
    }
    return 0;
}

// A one-line text field over a string; true when Enter was pressed in it.
bool text_field(const char* id, std::string& text, std::string_view hint, float width, ImVec2 padding, int flags) {
    ImGui::SetNextItemWidth(width);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, padding);
    // ImGui wants a null-terminated hint, which a string_view doesn't promise, hence the copy.
    std::string h(hint);
    // The size passed counts the terminating null: a string of capacity 15 offers 16 bytes. With
    // EnterReturnsTrue the result means Enter, not "edited", yet the text still follows the
    // typing, and callers that search while the user types depend on that.
    bool enter = ImGui::InputTextWithHint(id, h.c_str(), text.data(), text.capacity() + 1,
                                          ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_EnterReturnsTrue | flags,
                                          resize_callback, &text);
    ImGui::PopStyleVar();
    return enter;
}


namespace {

// Degrees, north and east positive, in the order shown. The array size is written out, so adding a
// place means raising it too; with too few entries the rest would be default ones and still get a
// label.
constexpr std::array<ScenicPlace, 15> kScenic = {{
    {"Orbelik, Karvelin", home_lat, home_lon},
    {"Kuşcenneti (Lake Manyas)", 40.185, 27.965},
    {"Mount Ida (Kaz Dağları)", 39.7, 26.85},
    {"Ayvalık", 39.3185, 26.6936},
    {"Dardanelles", 40.145, 26.4},
    {"Golden Gate", 37.8085, -122.465},
    {"Manhattan", 40.758, -73.9855},
    {"Yosemite Valley", 37.734, -119.6},
    {"Matterhorn", 45.995, 7.7},
    {"Paris", 48.8584, 2.2945},
    {"Rio de Janeiro", -22.9519, -43.2105},
    {"Hong Kong", 22.293, 114.1694},
    {"Sydney Harbour", -33.8523, 151.2108},
    {"Dubai", 25.1972, 55.2744},
    {"Black Forest", 48.05, 8.15},
}};

// The order matters twice: airports_body shows the list as it stands, and places_list takes its
// first entries by position. An entry inserted near the top therefore changes both.
constexpr std::array<QuickAirport, 21> kQuick = {{
    {home_airport_code, "Karvelin"},
    {"LTFD", "Edremit Koca Seyit"},
    {"LTFM", "Istanbul"},
    {"LTAC", "Ankara Esenboğa"},
    {"LTBJ", "İzmir Adnan Menderes"},
    {"KSFO", "San Francisco"},
    {"KJFK", "New York JFK"},
    {"KLAX", "Los Angeles"},
    {"EGLL", "London Heathrow"},
    {"LFPG", "Paris CDG"},
    {"LSZH", "Zürich"},
    {"OMDB", "Dubai"},
    {"VHHH", "Hong Kong"},
    {"RJTT", "Tokyo Haneda"},
    {"YSSY", "Sydney"},
    {"NZQN", "Queenstown"},
    {"TNCM", "St Maarten"},
    {"LXGB", "Gibraltar"},
    {"LFLJ", "Courchevel"},
    {"KHAF", "Half Moon Bay"},
    {"KOSH", "Oshkosh"},
}};

// The destination picker shows these by name, with the code in the hover text. Some codes also
// appear in kQuick, so a change to an airport's name may be needed in both tables.
constexpr std::array<QuickAirport, 9> kAbroad = {{
    {"LGMT", "Mytilene (Lesbos)"},
    {"LBSF", "Sofia"},
    {"LGAV", "Athens"},
    {"LIRF", "Rome"},
    {"EDDF", "Frankfurt"},
    {"LFPG", "Paris CDG"},
    {"EGLL", "London Heathrow"},
    {"OMDB", "Dubai"},
    {"KJFK", "New York JFK"},
}};

// Codes alone: places_list takes the hover name from the database.
constexpr std::array<std::string_view, 4> kHomeExtra = {"LTBR", "LTBA", "LTFE", "LTAI"};

// Turns an index into its record and throws if the database has none. The section summaries call
// this every frame with indices kept in the app state, so a stale index there would throw while
// drawing, not show a blank.
const airports::Airport& airport(std::uint32_t index) {
    const airports::Airport* a = airports::get(airports::db(), index);
    if (a == nullptr) throw std::logic_error(fmt::format("airport index {} outside the database", index));
    return *a;
}

// Returns a view into the caller's text, so the text must outlive the result. The cast is needed
// because isspace is undefined for negative values, which the bytes of letters such as "Ş" can be
// where char is signed. Text of blanks alone gives an empty view.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Compares exactly, without tolerance: for Paris, latitude 48.8584 matches and 48.8585 doesn't.
// The coordinates must therefore come from the table unrounded. With no start point set the answer
// is false.
bool at_place(const MenuState& m, const ScenicPlace& p) {
    return m.start_point && m.start_point->first == p.lat && m.start_point->second == p.lon;
}

// Leaves its results as requests in the frame inputs and doesn't move the start point itself.
void search_body(AppState& s, MenuFrameInputs& in) {
    MenuState& m = s.menu;
    float w = ImGui::GetContentRegionAvail().x;
    std::string hint = language() == Language::Turkish
                           ? fmt::format("Şehir, adres veya havalimanı ({})", home_airport_hint)
                           : std::string(pick("City, address, or airport (SFO, EGLL)",
                                              "Ville, adresse ou aéroport (SFO, EGLL)", ""));
    // The 56 leaves room for the 6-pixel gap and the 48-pixel button, with 2 to spare: at a width
    // of 300 the field gets 244 and the row ends at 298. A wider button needs a larger number
    // here.
    bool enter = text_field("##search", m.search_text, hint, w - 56, ImVec2(8, 6));
    menu::note_item("search field");
    ImGui::SameLine(0, 6);
    bool go;
    {
        menu::FontSize fs(14);
        go = ImGui::Button(std::string(pick("Go", "Aller", "Git")).append("##go").c_str(), ImVec2(48, 28));
    }
    menu::note_item("go");
    // Enter and the button do the same, and blank text makes no request. The request gets its own
    // string because t merely points into the search field's text.
    if (enter || go) {
        std::string_view t = trim(m.search_text);
        if (!t.empty()) in.search_request = std::string(t);
    }
    // Runs each frame on the text as typed, so matches appear without Enter.
    auto found = airports::search(airports::db(), m.search_text);
    if (!found.empty()) {
        ImGui::Dummy(ImVec2(0, 2));
        menu::WrapRow row;
        for (std::uint32_t index : found) {
            const airports::Airport& a = airport(index);
            std::string text = fmt::format("✈ {}  {}", a.ident, utf8::prefix(a.name, 28));
            // The row must hear the label's width before the label is drawn, to decide whether it
            // still fits. Text and size have to be the same in both calls, or the wrapping goes
            // wrong.
            row.next(menu::pick_width(text, 12));
            if (menu::pick_label(text, m.chosen_airport == index, 12)) in.airport_request = index;
        }
    }
    ImGui::Dummy(ImVec2(0, 2));
    menu::wrapped_label(
        pad_drives_ui
            ? pick("Or turn the globe (left stick, triggers to zoom) and press X at the crosshair.",
                   "Ou tournez le globe (stick gauche, gâchettes pour zoomer) et appuyez sur X au viseur.",
                   "Ya da küreyi çevirin (sol çubuk, yakınlaştırmak için tetikler) ve nişangâhta X'e basın.")
            : pick("Or drag the globe, scroll to zoom, and click where you want to start.",
                   "Ou faites glisser le globe, zoomez à la molette et cliquez là où vous voulez partir.",
                   "Ya da küreyi sürükleyin, tekerlekle yakınlaştırın ve başlamak istediğiniz yere tıklayın."),
        11.5f, menu::muted_text);
}

void places_body(AppState& s, MenuFrameInputs& in) {
    menu::WrapRow row;
    for (const ScenicPlace& p : kScenic) {
        std::string_view name = menu::tr(p.name);
        row.next(menu::pick_width(name, 12.5f));
        // The label is translated but the request carries the table's own name, along with the
        // exact coordinates that at_place compares.
        if (menu::pick_label(name, at_place(s.menu, p), 12.5f)) in.place_request = PlaceRequest{p.lat, p.lon, std::string(p.name)};
    }
}

void airports_body(AppState& s, MenuFrameInputs& in) {
    const auto& db = airports::db();
    menu::WrapRow row;
    for (const QuickAirport& q : kQuick) {
        auto index = airports::find_by_code(db, q.code);
        // A code the database doesn't know is passed over before the row is told of it, so it
        // leaves no gap.
        if (!index) continue;
        row.next(menu::pick_width(q.code, 12.5f));
        if (menu::pick_label(q.code, s.menu.chosen_airport == *index, 12.5f, menu::tr(q.name))) in.airport_request = *index;
    }
    menu::wrapped_label(pad_drives_ui ? pick("Or put an airport square on the globe in the crosshair and press X.",
                                             "Ou placez un carré d'aéroport du globe dans le viseur et appuyez sur X.",
                                             "Ya da küredeki bir havalimanı karesini nişangâha getirip X'e basın.")
                                      : pick("Or click an airport square on the globe; double-click to go right away.",
                                             "Ou cliquez sur un carré d'aéroport du globe ; double-clic pour y aller directement.",
                                             "Ya da küredeki bir havalimanı karesine tıklayın; hemen gitmek için çift tıklayın."),
                        11.5f, menu::muted_text);
}

// The chosen start point: its name and where it is.
void start_point_summary(const AppState& s) {
    const MenuState& m = s.menu;
    // Returning here also guards the dereference of start_point further down.
    if (!m.start_point) {
        menu::wrapped_label(pick("Pick a place to start from.", "Choisissez un lieu de départ.",
                                 "Başlamak için bir yer seçin."),
                            12.5f, menu::muted_text);
        return;
    }
    if (!s.start_place_name.empty()) menu::wrapped_label(s.start_place_name, 14, menu::light_text);
    auto [lat, lon] = *m.start_point;
    // The sign becomes a letter: -33.8523, 151.2108 reads "33.8523° S  151.2108° E". Zero counts
    // as north and east.
    menu::label(fmt::format("{:.4f}° {}  {:.4f}° {}", std::abs(lat), lat >= 0 ? menu::tr("N") : menu::tr("S"),
                            std::abs(lon), lon >= 0 ? menu::tr("E") : menu::tr("W")),
                12, menu::muted_text);
}

}  // namespace

// This and the three functions below return views of constant arrays that last as long as the
// program, so callers may keep them.
std::span<const ScenicPlace> scenic_places() { return kScenic; }
std::span<const QuickAirport> quick_airports() { return kQuick; }
std::span<const QuickAirport> abroad_airports() { return kAbroad; }
std::span<const std::string_view> home_extra_codes() { return kHomeExtra; }

// Search, Places and Airports only file requests in the frame inputs, while the Destination
// section changes the app state at once. Each heading's summary is computed before its body runs,
// so it shows the state from before a click in that body.
void start_point_section(AppState& s, MenuFrameInputs& in) {
    MenuState& m = s.menu;
    std::string_view search = trim(m.search_text);
    std::string search_summary = search.empty() ? std::string() : std::string(utf8::prefix(m.search_text, 18));
    menu::collapsible_section("search", pick("Search", "Recherche", "Ara"), search_summary, true,
                              [&] { search_body(s, in); });

    std::string places_summary;
    for (const ScenicPlace& p : kScenic)
        if (at_place(m, p)) {
            places_summary = menu::tr(p.name);
            break;
        }
    menu::collapsible_section("places", pick("Places", "Lieux", "Yerler"), places_summary, false,
                              [&] { places_body(s, in); });

    std::string dest_summary = s.destination_airport ? airport(*s.destination_airport).ident : std::string();
    menu::collapsible_section("dest", pick("Destination (flight plan)", "Destination (plan de vol)", "Varış (uçuş planı)"),
                              dest_summary, false, [&] {
                                  // places_list returns a value just in the frame of a click, so
                                  // in other frames the destination and the route stay as they
                                  // are.
                                  if (auto picked = places_list(m.destination_query, s.destination_airport)) {
                                      // A click on the destination again takes it away.
                                      if (picked == s.destination_airport) {
                                          // The route goes together with the destination, or a
                                          // flight plan would remain with nowhere to end.
                                          s.destination_airport.reset();
                                          s.route.reset();
                                      } else {
                                          route_to_airport(s, *picked);
                                      }
                                  }
                              });

    std::string airport_summary = m.chosen_airport ? airport(*m.chosen_airport).ident : std::string();
    menu::collapsible_section("airports", pick("Airports", "Aéroports", "Havalimanları"), airport_summary, false,
                              [&] { airports_body(s, in); });

    ImGui::Dummy(ImVec2(0, 6));
    menu::section_heading(pick("START POINT", "POINT DE DÉPART", "BAŞLANGIÇ NOKTASI"));
    // The box behind the text can be sized only once the text has been laid out, but must lie
    // under it. So the text is drawn first into channel 1, the box afterwards into channel 0, and
    // the merge puts channel 0 beneath.
    ImVec2 top = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->ChannelsSplit(2);
    dl->ChannelsSetCurrent(1);
    ImGui::SetCursorScreenPos(ImVec2(top.x + 10, top.y + 10));
    ImGui::BeginGroup();
    // The wrap position is measured in window coordinates, hence GetCursorPosX and not the screen
    // position. The cursor is already 10 pixels in, so with x at 20 and 280 available the text
    // wraps at 290, 10 short of the right edge.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - 10);
    start_point_summary(s);
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    // After EndGroup the last item is the whole group, so this is the bottom of all the text plus
    // 10 pixels of padding. An item drawn in between would spoil the measure.
    float bottom = ImGui::GetItemRectMax().y + 10;
    dl->ChannelsSetCurrent(0);
    dl->AddRectFilled(top, ImVec2(top.x + ImGui::GetContentRegionAvail().x, bottom), menu::premultiplied(8, 8, 8, 8), 8);
    dl->ChannelsMerge();
    ImGui::SetCursorScreenPos(ImVec2(top.x, bottom));
    // Moving the cursor alone doesn't extend the window's content. This empty item does, so the
    // padding at the bottom of the box counts towards the layout.
    ImGui::Dummy(ImVec2(0, 0));
}

// Returns the airport clicked in this frame, or nothing. The current one is used just for
// highlighting, and a click on it is returned like the others: the caller decides what that means,
// as start_point_section does by clearing the destination. The query is edited in place and must
// persist between frames.
std::optional<std::uint32_t> places_list(std::string& query, std::optional<std::uint32_t> current) {
    const auto& db = airports::db();
    std::optional<std::uint32_t> result;
    // Shared by the groups below, so that they all report a click through result. The row is
    // passed in because each group wraps on its own.
    auto pick_row = [&](std::string_view text, std::uint32_t index, float size, std::string_view hover, menu::WrapRow& row) {
        row.next(menu::pick_width(text, size));
        if (menu::pick_label(text, current == index, size, hover)) result = index;
    };
    {
        menu::WrapRow row;
        for (std::size_t i = 0; i < 6; ++i)
            if (auto index = airports::find_by_code(db, kQuick[i].code))
                pick_row(kQuick[i].code, *index, 12.5f, menu::tr(kQuick[i].name), row);
        for (std::string_view code : kHomeExtra)
            if (auto index = airports::find_by_code(db, code)) pick_row(code, *index, 12.5f, airport(*index).name, row);
    }
    menu::label(pick("Abroad", "À l'étranger", "Yurtdışı"), 11.5f, menu::muted_text);
    {
        menu::WrapRow row;
        // The formatted hover text is a temporary, which lives until the pick_row call ends;
        // pick_row must not keep the view it is given.
        for (const QuickAirport& q : kAbroad)
            if (auto index = airports::find_by_code(db, q.code))
                pick_row(menu::tr(q.name), *index, 12.5f, fmt::format("{} · {}", q.code, airport(*index).name), row);
    }
    // The Enter result is ignored, since the matches below follow the text on each frame.
    text_field("##another_airport", query,
               pick("Another airport (name or code)", "Autre aéroport (nom ou code)", "Başka havalimanı (ad ya da kod)"),
               ImGui::GetContentRegionAvail().x, ImVec2(8, 5));
    menu::note_item("another airport");
    // Holds the search back until the trimmed query has two bytes. Bytes, not letters: "S" is too
    // short, while "Ş" alone takes two in UTF-8 and passes.
    if (trim(query).size() >= 2) {
        auto found = airports::search(db, query);
        if (!found.empty()) {
            menu::WrapRow row;
            for (std::uint32_t index : found) {
                const airports::Airport& a = airport(index);
                pick_row(fmt::format("{}  {}", a.ident, utf8::prefix(a.name, 26)), index, 12, {}, row);
            }
        }
    }
    return result;
}

}  // namespace vz::main
