// The hangar screen's rules without a window: the card grid, the catalogue's default choice,
// its filter and search, the row texts, and the removal of an installed aircraft.
#include <filesystem>

#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "core/lang.h"
#include "hangar/folders.h"
#include "hangar/state.h"
#include "main/app.h"
#include "main/screens/hangar_ui.h"
#include "test_env.h"

namespace {

using namespace vz::hangar;
using namespace vz::hangar_ui;

// Builds a catalogue entry by hand; left at the defaults it is neither probed nor installed, so
// each test names only the state it is about.
HangarEntry entry(std::string dir, std::string name, ProbeState probe = NotProbed{}, InstallStatus install = NotInstalled{}) {
    HangarEntry e;
    e.dir = std::move(dir);
    // The id is copied from e.dir because dir has already been moved from and no longer holds the
    // text.
    e.id = e.dir;
    e.name = std::move(name);
    e.probe = std::move(probe);
    e.install = std::move(install);
    return e;
}

// The flyable flag picks which outcome the report holds. The title and licence are set either way,
// so a grounded aircraft still has both to show or search.
AircraftReport report(std::string title, bool flyable, std::string licence = "GNU GPL v2 or later") {
    AircraftReport r;
    r.title = std::move(title);
    r.license_name = std::move(licence);
    if (flyable) r.outcome = ProbeFlyable{"Light single", "1 × 160 hp", "light single", "JSBSim"};
    else r.outcome = ProbeNotFlyable{"it is a helicopter"};
    return r;
}

// The numbers fit cards of at least 250 with gaps of 14. At 514 two cards fit, (514 - 14) / 2 =
// 250, while 513 falls back to one card of the full width. At 1000 there are three, (1000 - 2 *
// 14) / 3 = 324. A width under 250 still gives one column, narrowed to what there is.
TEST(HangarGrid, ColumnsAndCardSizesFollowTheWidth) {
    struct Case {
        float available;
        int columns;
        float card_w;
    } cases[] = {{1000, 3, 324}, {250, 1, 250}, {514, 2, 250}, {513, 1, 513}, {200, 1, 200}};
    for (const Case& c : cases) {
        const Grid g = grid_layout(c.available);
        EXPECT_EQ(g.columns, c.columns) << c.available;
        EXPECT_FLOAT_EQ(g.card_w, c.card_w) << c.available;
        EXPECT_NEAR(g.card_h, c.card_w * 196 / 340 + 62, 1e-3) << c.available;
    }
    // The picture is the card's height without the 62 below it: 324 * 196 / 340 = 186.78.
    EXPECT_NEAR(grid_layout(1000).picture_h, 186.78f, 0.01f);
}

TEST(HangarCatalogue, TheDefaultChoiceKeepsAListedDirThenPrefersFlyableThenJsbsim) {
    // Alpha has only a name that mentions JSBSim, Bravo a report that grounds it and Charlie a
    // flyable report, so taking the first entry or going by the name alone would give the wrong
    // answer.
    const std::vector<HangarEntry> probed = {entry("a", "Alpha (JSBSim)"), entry("b", "Bravo", report("Bravo", false)),
                                             entry("c", "Charlie", report("Charlie", true))};
    EXPECT_EQ(default_selection(probed, std::nullopt), "c") << "a flyable report wins over an earlier JSBSim name";
    EXPECT_EQ(default_selection(probed, "b"), "b");
    EXPECT_EQ(default_selection(probed, "gone"), "c") << "a choice whose entry is gone is replaced";
    const std::vector<HangarEntry> named = {entry("y", "Yak (YASim)"), entry("j", "Jet (JSBSim)")};
    // With no reports to go by the name decides, and "j" wins although it comes second.
    EXPECT_EQ(default_selection(named, std::nullopt), "j");
    EXPECT_EQ(default_selection({entry("y", "Yak (YASim)")}, std::nullopt), "y");
    // An empty catalogue gives no choice at all, even when a dir was chosen before.
    EXPECT_EQ(default_selection({}, "y"), std::nullopt);
}

// The second argument is the search text, where an empty one matches every entry, and the third
// shows the unflyable rows. A failed probe and a report that says not flyable both count as
// unflyable.
TEST(HangarCatalogue, UnflyableRowsHideUnlessShownOrInstalledAndTheSearchIgnoresCase) {
    const HangarEntry failed = entry("heli", "Heli", ProbeFailed{"no"});
    const HangarEntry failed_installed = entry("heli2", "Heli 2", ProbeFailed{"no"}, Installed{});
    const HangarEntry grounded = entry("rocket", "Rocket", report("Rocket", false));
    // An entry that was never probed is not unflyable, so it is listed without the third argument.
    const HangarEntry plain = entry("c172p", "Cessna 172P");
    const HangarEntry accented = entry("dr400", "Robin", report("Élan Robin", true));
    EXPECT_FALSE(entry_listed(failed, "", false));
    EXPECT_TRUE(entry_listed(failed, "", true));
    EXPECT_TRUE(entry_listed(failed_installed, "", false));
    EXPECT_FALSE(entry_listed(grounded, "", false));
    EXPECT_TRUE(entry_listed(plain, "", false));
    EXPECT_TRUE(entry_listed(plain, "cessna", false));
    EXPECT_TRUE(entry_listed(plain, "172p", false)) << "the dir matches too";
    EXPECT_FALSE(entry_listed(plain, "robin", false));
    // Neither the dir "dr400" nor the name "Robin" holds this text, so the title must have
    // matched. Lowering has to handle É as well, which a pass over the ASCII letters alone would
    // leave as it is.
    EXPECT_TRUE(entry_listed(accented, "élan", false)) << "the report's title is searched, lowered";
    EXPECT_FALSE(entry_listed(accented, "dr5", false));
}

TEST(HangarCatalogue, RowTextsAndTags) {
    // The expected texts below are English and the language is shared by the whole process, so it
    // is set here and not left to whichever test ran before.
    vz::set_language(vz::Language::English);
    HangarEntry e = entry("c172p", "Cessna 172P (JSBSim)");
    e.file_size = 2048;
    // Only the start is compared, which leaves the wording of the size after it free.
    EXPECT_TRUE(entry_detail(e).starts_with("JSBSim · ")) << entry_detail(e);
    EXPECT_EQ(entry_title(entry("x", "")), "x");
    EXPECT_EQ(entry_detail(entry("r", "R", report("R", false, "CC"))), "can't be flown here · CC");
    EXPECT_EQ(entry_detail(entry("f", "F", ProbeFailed{"x"})), "couldn't be read");
    // 44 characters, not bytes: a licence of two-byte letters is cut after the 44th.
    auto e_acute = [](int n) {
        // Each é takes two bytes in UTF-8, so a cut that counted bytes would keep fewer letters
        // than one that counts characters.
        std::string out;
        for (int i = 0; i < n; ++i) out += "é";
        return out;
    };
    // "Light single · " is 15 characters, which leaves 29 of the 44 for the licence: two of its 31
    // letters are dropped.
    EXPECT_EQ(entry_detail(entry("l", "L", report("L", true, e_acute(31)))), "Light single · " + e_acute(29));

    struct Case {
        InstallStatus status;
        std::optional<std::string> text;
    } cases[] = {{NotInstalled{}, std::nullopt},
                 {Downloading{0, 1000}, "0%"},
                 {Downloading{500, 1000}, "50%"},
                 {Downloading{7, 0}, "700%"},
                 {Installing{}, "unpacking"},
                 {Installed{}, "installed"},
                 {InstallFailed{"x"}, "!"}};
    for (const Case& c : cases) {
        auto tag = status_tag(c.status);
        // Comparing optionals checks in one step that a tag is there and what it says; only
        // NotInstalled has none. With a total of 0 the tag counts 7 bytes as 700%, while
        // download_fraction below stops at 1.
        EXPECT_EQ(tag ? std::optional(tag->text) : std::nullopt, c.text);
    }
    vz::set_language(vz::Language::Turkish);
    EXPECT_EQ(status_tag(Installed{})->text, "kurulu");
    // Back to English, so that Turkish does not leak into tests that run later in this process.
    vz::set_language(vz::Language::English);
    EXPECT_FLOAT_EQ(download_fraction({7, 0}), 1.0f) << "an unknown total fills the bar once bytes arrive";
    EXPECT_FLOAT_EQ(download_fraction({250, 1000}), 0.25f);
    // More bytes than the announced total must not push the bar past full.
    EXPECT_FLOAT_EQ(download_fraction({2000, 1000}), 1.0f);
}

TEST(HangarRemoval, TheFolderAndTypeGoAndTheSelectionStaysOnItsType) {
    vz::test::TempHome home;
    const vz::aircraft::Spec* base = vz::aircraft::find_spec("c172");
    // Has to stop the test, since register_as dereferences base.
    ASSERT_NE(base, nullptr);
    // Registers a copy of the c172 under another alias. The alias is "fg:" followed by the folder
    // name, and that is how removing "first" finds the type to drop.
    auto register_as = [&](const std::string& alias) {
        vz::aircraft::Spec spec = *base;
        spec.aliases = {alias};
        spec.name = alias;
        return vz::aircraft::register_spec(std::move(spec));
    };
    register_as("fg:first");
    // This pointer is still looked up after the first type is removed, so the test also relies on
    // a removal leaving the other types at their addresses.
    const vz::aircraft::Spec* second = register_as("fg:second");
    for (const char* d : {"first", "second"}) home.write(aircraft_dir() / d / "source.json", "{}");
    {
        HangarRecords& h = hangar_records();
        // The block ends the lock before remove_installed runs, which changes these same records.
        std::lock_guard g(h.lock);
        h.entries = {entry("first", "First", NotProbed{}, Installed{}), entry("second", "Second", NotProbed{}, Installed{})};
    }
    // Searches the current list at each call, so the same type gives a lower index once one before
    // it is gone. A type that is not listed gives the list's size.
    auto index_of = [](const vz::aircraft::Spec* spec) {
        auto all = vz::aircraft::all_specs();
        return static_cast<std::size_t>(std::find(all.begin(), all.end(), spec) - all.begin());
    };
    vz::main::AppState s;
    // Another type selected: it stays selected although its index moves down by one.
    s.menu.aircraft_index = index_of(second);
    remove_installed(s, "first");
    EXPECT_FALSE(std::filesystem::exists(aircraft_dir() / "first"));
    EXPECT_EQ(vz::aircraft::find_spec("fg:first"), nullptr);
    EXPECT_EQ(s.menu.aircraft_index, index_of(second));
    {
        HangarRecords& h = hangar_records();
        std::lock_guard g(h.lock);
        // The entry stays in the catalogue and only its install state goes back, so the aircraft
        // can still be listed.
        EXPECT_TRUE(std::holds_alternative<NotInstalled>(h.entries[0].install));
        EXPECT_TRUE(std::holds_alternative<Installed>(h.entries[1].install));
    }
    // The selected type removed: the first type is selected.
    remove_installed(s, "second");
    EXPECT_EQ(s.menu.aircraft_index, 0u);
    EXPECT_EQ(vz::aircraft::find_spec("fg:second"), nullptr);
}

TEST(HangarLinks, OnlyWebAddressesAreOpened) {
    // The right scheme is not enough: an https address with a space or a line break in it is
    // refused too, as is an empty text.
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "", "https://a b", "https://x\n--flag", "ftp://x"})
        EXPECT_FALSE(open_address(bad)) << bad;
}

}  // namespace
