#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "core/lang.h"
#include "i18n.h"

namespace {

using vz::Language;
using namespace vz::i18n;

// Every test sets the language it needs; the program's default (Turkish) is put back after.
class I18nTest : public ::testing::Test {
protected:
    void TearDown() override { vz::set_language(Language::Turkish); }
};

using I18nLookup = I18nTest;
using I18nMessage = I18nTest;

TEST_F(I18nLookup, TellingRowsPerLanguage) {
    struct Row {
        std::string_view english;
        std::optional<std::string_view> fr, tr;
    };
    const Row rows[] = {
        {"N", std::nullopt, "K"},
        {"SE", std::nullopt, "GD"},
        {"SW", "SO", "GB"},
        {"W", "O", "B"},
        {"Storms", "Orages", "Fırtınalı"},
        {"full", "pleine lune", "dolunay"},
        {"Game", "Jeu", "Oyun"},
        {"GAME", "JEU", "OYUN"},
        {"AUTOPILOT", "PILOTE AUTOMATIQUE", "OTOPİLOT"},
        {"HDG / NAV / APR (ILS)", "HDG / NAV / APR (ILS)", "HDG / NAV / APR (ILS)"},
        {"Screenshot", std::nullopt, "Ekran görüntüsü"},
        {"screenshot", "capture d'écran", "ekran görüntüsü"},
        {"Ins", "Inser", std::nullopt},
        {"Page Up / Down", "Page préc. / suiv.", std::nullopt},
        {"Istanbul", std::nullopt, "İstanbul"},
        {"Plan", "Plan de vol", std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.english));
        EXPECT_EQ(lookup_fr(r.english), r.fr);
        EXPECT_EQ(lookup_tr(r.english), r.tr);
        vz::set_language(Language::French);
        EXPECT_EQ(tr(r.english), r.fr.value_or(r.english));
        vz::set_language(Language::Turkish);
        EXPECT_EQ(tr(r.english), r.tr.value_or(r.english));
        EXPECT_EQ(tr_string(r.english), std::string(r.tr.value_or(r.english)));
        vz::set_language(Language::English);
        EXPECT_EQ(tr(r.english), r.english);
    }
}

TEST_F(I18nLookup, MatchesWholeTextExactly) {
    for (std::string_view near_miss : {"game", "Game ", " Game", "GAMe", "Gam", "Games", ""}) {
        SCOPED_TRACE(std::string(near_miss));
        EXPECT_FALSE(lookup_fr(near_miss));
        EXPECT_FALSE(lookup_tr(near_miss));
    }
    // The lookup gives back the caller's own text, not a copy, when there is no entry.
    vz::set_language(Language::French);
    std::string mine = "Not in any table";
    EXPECT_EQ(tr(mine).data(), mine.data());
}

TEST_F(I18nLookup, UnknownLanguageByteReadsAsEnglish) {
    vz::set_language_byte(7);
    EXPECT_EQ(tr("Game"), "Game");
    EXPECT_EQ(tr_message("LEFT WING TORN OFF (TREE)"), "LEFT WING TORN OFF (TREE)");
}

TEST_F(I18nLookup, TablesAreWellFormed) {
    for (auto [name, table] : {std::pair{"french", tables::french()}, {"turkish", tables::turkish()}}) {
        SCOPED_TRACE(name);
        std::set<std::string_view> seen;
        for (std::size_t i = 0; i < table.size(); ++i) {
            const auto& e = table[i];
            EXPECT_TRUE(seen.insert(e.english).second) << "duplicate key " << e.english;
            EXPECT_FALSE(e.english.empty());
            EXPECT_FALSE(e.text.empty()) << e.english;
            if (i > 0) {
                EXPECT_TRUE(tables::key_before(table[i - 1].english, e.english)) << e.english;
            }
            // Every key is found through the public lookup (the sort and the search agree).
            auto found = std::string_view(name) == "french" ? lookup_fr(e.english) : lookup_tr(e.english);
            EXPECT_EQ(found, e.text);
        }
    }
}

TEST_F(I18nLookup, BuiltInAircraftDescriptionsHaveBothTranslations) {
    ASSERT_FALSE(vz::aircraft::builtin_specs().empty());
    for (const auto& spec : vz::aircraft::builtin_specs()) {
        SCOPED_TRACE(spec.description);
        EXPECT_TRUE(lookup_fr(spec.description));
        EXPECT_TRUE(lookup_tr(spec.description));
    }
}

TEST_F(I18nLookup, LoadingTipsTranslated) {
    vz::set_language(Language::French);
    EXPECT_EQ(tr("X sets the altimeter to the QNH before take-off and on the way down."),
              "X cale l'altimètre au QNH avant le décollage et en descente.");
    vz::set_language(Language::Turkish);
    EXPECT_EQ(tr("F1 lists every key; joysticks and pedals are set up in Settings, Bindings."),
              "F1 bütün tuşları listeler; lövye ve pedallar Ayarlar > Atamalar'dan ayarlanır.");
}

TEST_F(I18nMessage, ComposedMessages) {
    const std::tuple<Language, std::string_view, std::string_view> cases[] = {
        {Language::Turkish, "LEFT WING TORN OFF (TREE)", "SOL KANAT KOPTU (AĞAÇ)"},
        {Language::French, "LEFT WING TORN OFF (TREE)", "AILE GAUCHE ARRACHÉE (ARBRE)"},
        {Language::French, "RIGHT AILERON GONE", "AILERON DROIT PERDU"},
        {Language::French, "R ELEVATOR GONE", "PROFONDEUR DROITE PERDUE"},
        {Language::Turkish, "R ELEVATOR GONE", "SAĞ İRTİFA DÜMENİ KAYIP"},
        {Language::French, "L FLAP TORN OFF (FLUTTER)", "VOLET GAUCHE ARRACHÉ (FLOTTEMENT)"},
        // Longest prefix: the rest goes through the phrase rule unless a longer item matches.
        {Language::French, "ENGINE DAMAGED, OIL LEAK", "MOTEUR ENDOMMAGÉ, FUITE D'HUILE"},
        {Language::Turkish, "ENGINE DAMAGED, OIL LEAK", "MOTOR HASARLI, YAĞ KAÇAĞI"},
        {Language::French, "ENGINE DAMAGED, LOSING OIL", "MOTEUR ENDOMMAGÉ, FUITE D'HUILE"},
        {Language::Turkish, "ENGINE DAMAGED, LOSING OIL", "MOTOR HASARLI, YAĞ KAYBEDİYOR"},
        {Language::French, "WING BUCKLED, HANGING", "AILE FLAMBÉE, PENDANTE"},
        // A side given to an item without a side slot is dropped.
        {Language::French, "LEFT ENGINE DEAD", "MOTEUR HORS SERVICE"},
        {Language::Turkish, "RIGHT ENGINE DEAD", "MOTOR DURDU"},
        // A cause not in the table stays as it is.
        {Language::French, "WING TORN OFF (SOMETHING NEW)", "AILE ARRACHÉE (SOMETHING NEW)"},
        {Language::Turkish, "TAIL BROKEN OFF (HARD LANDING)", "KUYRUK KIRILDI (SERT İNİŞ)"},
        // The cause is the last parenthesised part only.
        {Language::French, "WING (X) TORN (GROUND)", "AILE (X) TORN (SOL)"},
        // Nothing matched: the whole text comes back unchanged, cause included.
        {Language::French, "BLUE LIGHTS ON", "BLUE LIGHTS ON"},
        {Language::Turkish, "BLUE LIGHTS ON (TREE)", "BLUE LIGHTS ON (TREE)"},
        {Language::French, "LEFTWING", "LEFTWING"},
        {Language::French, "LEFT", "LEFT"},
        {Language::Turkish, "", ""},
        {Language::English, "LEFT WING TORN OFF (TREE)", "LEFT WING TORN OFF (TREE)"},
    };
    for (const auto& [lang, input, expected] : cases) {
        SCOPED_TRACE(std::string(input));
        vz::set_language(lang);
        EXPECT_EQ(tr_message(input), expected);
    }
}

TEST(I18nPlace, FrenchDeBeforePlaceNames) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Le Caire", "du Caire"},
        {"Les Ulis", "des Ulis"},
        {"La Havane", "de la Havane"},
        {"Istanbul", "d'Istanbul"},
        {"Écully", "d'Écully"},
        {"ïle", "d'ïle"},
        {"Honolulu", "de Honolulu"},
        {"Lesbos", "de Lesbos"},
        {"Les", "de Les"},
        {"", "de "},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(fr_de_place(name), expected) << name;
}

TEST(I18nLanguage, ParseLanguage) {
    const std::pair<std::string_view, std::optional<Language>> cases[] = {
        {"en", Language::English},
        {"english", Language::English},
        {"fr_FR.UTF-8", Language::French},
        {"  Fr \n", Language::French},
        {"TR", Language::Turkish},
        {"tr_TR.UTF-8", Language::Turkish},
        {"\u00a0tr\u3000", Language::Turkish},
        {"\xC0\xA0" "fr", std::nullopt},  // an overlong space is no space
        {"C.UTF-8", std::nullopt},
        {"de_DE", std::nullopt},
        {"x", std::nullopt},
        {"t", std::nullopt},
        {" f ", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"é", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_language(text), expected) << text;
}

}  // namespace
