// The network check page: the nine outside services tested at once, one thread each, a line
// per service as its answer comes in, and a verdict that says what to ask the network's
// administrator for. The frame only polls the answers; it never waits for them.
#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "main/app.h"
#include "main/screens/settings_pages.h"
#include "menu/widgets.h"
#include "net/http.h"

namespace vz::main {

namespace {

std::string_view t(std::string_view english) { return menu::tr(english); }

constexpr ImU32 good = menu::premultiplied(120, 220, 130, 255);
constexpr ImU32 bad = menu::premultiplied(255, 120, 90, 255);

// Without an http object the program does not count as offline.
bool offline(const AppState& s) { return s.http && s.http->offline; }

// The branch is picked at compile time for each kind of failure, and the last one takes every kind
// not named above it, which therefore needs a message member. Translated formats are known only at
// run time, hence fmt::runtime; a status of 403 reads "answered 403 (a filter's page?)".
std::string reason_text(const net::CheckFailure& f) {
    return std::visit(
        [](const auto& r) -> std::string {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, net::check::Certificate>)
                return std::string(t("certificate not trusted: install the network's certificate (in Turkish schools, the MEB certificate)"));
            else if constexpr (std::is_same_v<R, net::check::Timeout>)
                return std::string(t("no answer (blocked or slow)"));
            else if constexpr (std::is_same_v<R, net::check::Status>)
                return fmt::format(fmt::runtime(t("answered {} (a filter's page?)")), r.code);
            else
                return fmt::format(fmt::runtime(t("cannot connect ({})")), r.message);
        },
        f);
}

}  // namespace

// Takes all the answers that are waiting and returns at once. With three in the channel, three
// rows are added in this call and the fourth attempt ends the loop. Dropping the channel is what
// marks the check as finished; the rows stay for the page and the summary.
void poll_network_check(AppState& s) {
    auto& p = s.settings_pages;
    if (!p.network_check) return;
    net::CheckReply row;
    bool gone = false;
    for (;;) {
        auto st = p.network_check->try_recv(row);
        if (st == Channel<net::CheckReply>::Status::Ok) {
            p.check_rows.push_back(std::move(row));
            continue;
        }
        // An empty channel leaves this false, so the check goes on and is polled again later.
        gone = st == Channel<net::CheckReply>::Status::Disconnected;
        break;
    }
    // Every service has answered; a channel whose senders are all gone can bring no more.
    if (p.check_rows.size() > 8 || gone) p.network_check.reset();
}

// The old channel is dropped before the new check starts, so late answers from an earlier run
// cannot end up among the new rows. The addresses come from the last saved settings, the same list
// the page later matches its rows against.
void start_network_check(AppState& s) {
    auto& p = s.settings_pages;
    p.check_rows.clear();
    p.network_check.reset();
    p.network_check = net::start_network_check(net::connectivity_list(s.last_saved.services));
}

// An open channel means the check is still running, whatever rows have come in. Before the first
// test the text is empty; nine rows with two failures give "2 not reached".
std::string network_summary(const AppState& s) {
    const auto& p = s.settings_pages;
    if (p.network_check) return std::string(t("testing…"));
    if (p.check_rows.empty()) return {};
    std::size_t failed = 0;
    for (const auto& r : p.check_rows) failed += std::holds_alternative<net::CheckFailure>(r.result) ? 1 : 0;
    if (failed == 0) return std::string(t("all reached"));
    return fmt::format(fmt::runtime(t("{} not reached")), failed);
}

void network_check_page(AppState& s) {
    auto& p = s.settings_pages;
    // Polled before anything is drawn, so the button, the rows and the verdict below all see the
    // same state.
    poll_network_check(s);
    page_text(s,
              t("The maps, terrain and weather come from these servers. On a school network a filter may block some of "
                "them, or the network's certificate (in Turkish schools, the MEB certificate) may be missing from this computer."),
              12, menu::muted_text, true);
    ImGui::Dummy(ImVec2(0, 4));
    // Read before the button is handled. A click in this frame therefore shows "testing…" only
    // from the next one, and since starting a check clears the rows, the page ends early this
    // time.
    const bool running = p.network_check.has_value();
    // Started offline, the program reaches no server, the check's probes included.
    if (page_button(s, t("Test the connection"), "test connection", !running && !offline(s))) start_network_check(s);
    if (running) {
        ImGui::SameLine(0, 8);
        page_text(s, t("testing…"), 12, menu::muted_text);
    }
    if (offline(s))
        page_text(s, t("Started offline (--offline): nothing is downloaded."), 12, menu::premultiplied(255, 190, 60, 255), true);
    // Returns before the style is pushed, so push and pop stay in balance.
    if (p.check_rows.empty()) return;

    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 1.5f));
    bool any_certificate = false, any_other = false;
    if (ImGui::BeginTable("##network_rows", 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings)) {
        // Goes by the list of services and not by the order of arrival, so lines do not change
        // places while answers come in. A row whose address is no longer in the saved settings
        // finds no match and is not shown.
        for (const net::CheckService& service : net::connectivity_list(s.last_saved.services)) {
            auto row = std::find_if(p.check_rows.begin(), p.check_rows.end(),
                                    [&](const net::CheckReply& r) { return r.url == service.url; });
            if (row == p.check_rows.end()) continue;
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            if (const auto* ms = std::get_if<std::uint64_t>(&row->result)) {
                page_text(s, "✓", 14, good);
                ImGui::TableNextColumn();
                page_text(s, fmt::format("{} · {} · {} ms", t(service.label), service.host, *ms), 12, menu::light_text);
            } else {
                // A result that holds no time must hold a failure, or std::get would throw. The
                // conditional below it selects which of the two flags is set.
                const auto& f = std::get<net::CheckFailure>(row->result);
                (std::holds_alternative<net::check::Certificate>(f) ? any_certificate : any_other) = true;
                page_text(s, "✗", 14, bad);
                ImGui::TableNextColumn();
                page_text(s, fmt::format("{} · {}\n{}", t(service.label), service.host, reason_text(f)), 12, bad);
            }
        }
        // Unlike End for a window, EndTable may be called only when BeginTable returned true.
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    // No advice is given on partial answers: a service still to come could change which verdict
    // applies.
    if (running) return;
    ImGui::Dummy(ImVec2(0, 4));
    const ImU32 verdict = menu::premultiplied(255, 200, 90, 255);
    // A certificate problem takes precedence: with two certificate failures and three timeouts
    // only the certificate advice appears, though the table lists all five.
    if (any_certificate)
        page_text(s,
                  t("Certificate: the network looks inside HTTPS and this computer does not trust it. Install the network's "
                    "certificate (in Turkish schools: the MEB certificate, from the school's IT teacher), then try again."),
                  12, verdict, true);
    else if (any_other)
        page_text(s,
                  t("Blocked servers: ask the network's administrator (in schools: the IT teacher) to allow the addresses "
                    "marked ✗. VARSEK.md lists them all."),
                  12, verdict, true);
    // Zero stands for the computer's own store and any other value for the built-in list. It is
    // read after the check has ended, so the line describes the store in use once the probes have
    // run.
    std::string_view store = net::working_store().load() == 0 ? t("this computer's own store")
                                                              : t("the built-in list (this computer's store did not work)");
    page_text(s, fmt::format(fmt::runtime(t("Certificates: {}")), store), 11, menu::muted_text, true);
}

}  // namespace vz::main
