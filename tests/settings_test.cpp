/*
 * Pins down how the settings and graphics files are found, read, held in range, written and set
 * aside when they do not read. The parse tests hand text straight to parse or parse_graphics, with
 * no disk involved. The file tests first make a TempHome, so that the paths lead into a folder of
 * the test's own, and then go through the load and save calls. The log's sinks and the list behind
 * take_kept_aside outlast a single load, so tests that watch them take off the sink they added and
 * empty the list.
 */
#include "settings.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <chrono>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/files.h"
#include "core/log.h"
#include "test_env.h"

using namespace vz::settings;
using vz::test::TempHome;

TEST(SettingsFile, NoFileGivesDefaults) {
    TempHome home;
    ASSERT_EQ(settings_path(), home.roaming() / "settings.json");
    Settings s = load();
    EXPECT_EQ(s, Settings{});
    // The values are spelled out as well as compared with Settings{}, since that comparison alone
    // would still hold if a default were changed by mistake.
    EXPECT_FALSE(s.language.has_value());
    EXPECT_EQ(s.camera, 0);
    EXPECT_EQ(s.minimap_zoom, 12);
    EXPECT_EQ(s.minimap_size, 280.0f);
    EXPECT_EQ(s.minimap_height, 280.0f);
    EXPECT_EQ(s.mouse_look_speed, 1.0);
    EXPECT_EQ(s.volume, 1.0f);
    EXPECT_EQ(s.cockpit_fov, 58.0f);
    EXPECT_TRUE(s.sound && s.hud && s.taa && s.minimap && s.landing_guidance && s.live_traffic &&
                s.real_weather && s.real_clock);
    EXPECT_FALSE(s.minimap_plan);
    EXPECT_FALSE(s.minimap_heading_up);
}

// The settings folder comes from XDG_CONFIG_HOME or, failing that, from HOME. With both gone there
// is no path at all, and loading must still give the defaults instead of using an empty optional.
TEST(SettingsFile, NoKnownFolderGivesNoPath) {
    TempHome home;
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    EXPECT_FALSE(settings_path().has_value());
    EXPECT_FALSE(graphics_path().has_value());
    EXPECT_EQ(load(), Settings{});
    EXPECT_FALSE(graphics_file_exists());
}

TEST(SettingsFile, LoadReadsTheFile) {
    TempHome home;
    home.write(home.roaming() / "settings.json",
               R"({"volume": 0.25, "language": "fr", "hud": false, "minimap_zoom": 9})");
    Settings s = load();
    // 0.25 has an exact binary form, so the float can be compared without a tolerance.
    EXPECT_EQ(s.volume, 0.25f);
    EXPECT_EQ(s.language, vz::Language::French);
    EXPECT_FALSE(s.hud);
    EXPECT_EQ(s.minimap_zoom, 9);
}

// A settings text with the map width and height expected after defaults and limits are applied.
struct MinimapCase {
    const char* text;
    float width;
    float height;
};

// A file cut short or garbled is kept aside, told once, and never written over: live traffic,
// the school's mirrors and the rest come back as soon as the file is put back.
TEST(SettingsFile, AFileThatDoesNotReadIsKeptAside) {
    // Four ways not to read: an object cut off inside a string, bytes that are not JSON, valid
    // JSON that is not an object, and an empty file. The hex escape ends at the g, which is not a
    // hex digit, so the second text starts with the bytes 1 and 2.
    for (const char* text : {R"({"live_traffic": false, "traffic_host": "https://mir)", "\x01\x02garbage", "[1, 2]", ""}) {
        TempHome home;
        const auto path = home.roaming() / "settings.json";
        home.write(path, text);
        EXPECT_EQ(load(), Settings{}) << text;
        EXPECT_FALSE(std::filesystem::exists(path));
        // The end of the kept name depends on the clock, so the file is looked for by its prefix.
        std::vector<std::filesystem::path> kept;
        for (const auto& e : std::filesystem::directory_iterator(home.roaming()))
            if (e.path().filename().string().starts_with("settings.json.bad-")) kept.push_back(e.path());
        // This has to stop the test on failure, because kept[0] is used below.
        ASSERT_EQ(kept.size(), 1u) << text;
        EXPECT_EQ(vz::test::read_file(kept[0]), text);
        // Taking the notices also empties the list. The check for exactly one therefore needs the
        // list to be empty at the start of each round, which the second take below confirms.
        auto notice = vz::files::take_kept_aside();
        ASSERT_EQ(notice.size(), 1u);
        EXPECT_EQ(notice[0].file, "settings.json");
        EXPECT_EQ(notice[0].kept, kept[0].filename().string());
        EXPECT_TRUE(vz::files::take_kept_aside().empty());  // told once
        // The first save writes a new file beside the kept one.
        ASSERT_TRUE(save_to(path, Settings{}));
        EXPECT_EQ(vz::test::read_file(kept[0]), text);
    }
    // A good file, or none, is left where it is.
    TempHome home;
    home.write(home.roaming() / "settings.json", R"({"hud": false})");
    EXPECT_FALSE(load().hud);
    EXPECT_TRUE(std::filesystem::exists(home.roaming() / "settings.json"));
    EXPECT_TRUE(vz::files::take_kept_aside().empty());
}

// A number that is not finite cannot be written in JSON but as one beyond a double's range (or as
// a word JSON does not know): such a file is one that does not read, as above. Its every value
// falls back to the default, the log says so and the file is kept aside; a finite number beyond
// a value's range is held within it.
TEST(SettingsFile, ANumberThatIsNotFiniteGivesTheDefaultsAndALogLine) {
    // 1e999 overflows a double, and NaN and -Infinity are not JSON words, so all three fail while
    // parsing. The valid "hud": false beside the first one is lost too, which is why the whole
    // object is compared with the defaults.
    for (const char* text : {R"({"volume": 1e999, "hud": false})", R"({"cockpit_fov": NaN})", R"({"mouse_look_speed": -Infinity})"}) {
        SCOPED_TRACE(text);
        TempHome home;
        home.write(home.roaming() / "settings.json", text);
        std::ostringstream out;
        // The sink keeps a reference to out while the logger lives on after this block, so it must
        // come off again before out is destroyed. pop_back removes whichever sink was added last,
        // so no other may be added in between.
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
        auto logger = vz::log::get("verozeraz::settings");
        logger->sinks().push_back(sink);
        const Settings s = load();
        logger->sinks().pop_back();
        EXPECT_EQ(s, Settings{});
        EXPECT_NE(out.str().find("settings.json could not be read; it is kept as settings.json.bad-"), std::string::npos) << out.str();
        EXPECT_EQ(vz::files::take_kept_aside().size(), 1u);
    }
    TempHome home;
    // 1e308 still fits in a double, whose limit is about 1.8e308, so this file parses. The limits
    // have to be applied while the value is a double: converting 1e308 to int first would be
    // undefined. The results are the nearest ends of the ranges: volume 1, field of view 35 and
    // zoom 17.
    home.write(home.roaming() / "settings.json", R"({"volume": 1e308, "cockpit_fov": -1e308, "minimap_zoom": 1e308})");
    const Settings s = load();
    EXPECT_EQ(s.volume, 1.0f);
    EXPECT_EQ(s.cockpit_fov, 35.0f);
    EXPECT_EQ(s.minimap_zoom, 17);
}

// Where the file can be neither read nor kept aside (a folder the program may not write), the
// start's several reads warned about it three times; once.
TEST(SettingsFile, AFileThatCannotBeKeptAsideIsWarnedAboutOnce) {
    TempHome home;
    const auto path = home.write(home.roaming() / "settings.json", "{\"hud\": fal");
    // Every name it could be kept under is taken, for the next few seconds.
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    // The stamps run from one second before now to twenty after, so the loads below must happen
    // within that time. That makes 22 stamps with 99 names each, 2178 files in all.
    for (int s = -1; s <= 20; ++s) {
        const auto t = now + std::chrono::seconds(s);
        const auto day = std::chrono::floor<std::chrono::days>(t);
        const std::chrono::year_month_day ymd{day};
        const std::chrono::hh_mm_ss hms{t - day};
        // The stamp is in UTC with each part padded by zeros, so a time of 09:05:07 ends in
        // 090507. It must match the name the loader builds, or the loader would find a free name
        // and keep the file aside after all.
        const std::string stamp = fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", static_cast<int>(ymd.year()),
                                              static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                              hms.hours().count(), hms.minutes().count(), hms.seconds().count());
        // The first name for a second has no number; the following ones end in -2 up to -99.
        for (int n = 1; n < 100; ++n)
            home.write(home.roaming() / (n == 1 ? fmt::format("settings.json.bad-{}", stamp)
                                                : fmt::format("settings.json.bad-{}-{}", stamp, n)),
                       "");
    }
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    auto logger = vz::log::get("verozeraz::settings");
    logger->sinks().push_back(sink);
    // Every read still has to give the defaults; it is only the warning that must not repeat.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(load(), Settings{});
    logger->sinks().pop_back();
    const std::string said = out.str();
    // The sink ends each message with one line break, so counting the breaks counts the messages.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("could not be read nor kept aside"), std::string::npos) << said;
    // Since it could not be moved, the damaged file must still be in its place with its text
    // unchanged.
    EXPECT_EQ(vz::test::read_file(path), "{\"hud\": fal");
}

TEST(SettingsParse, MinimapSizeAndHeight) {
    // Both sides are held between 240 and 640. A missing height takes the width from the file, so
    // a size of 100 gives 240 by 240 and a size of 1000 gives 640 by 640. A height given alone
    // leaves the width at its default of 280.
    const MinimapCase cases[] = {
        {R"({"minimap_size": 300})", 300, 300},
        {R"({"minimap_size": 100})", 240, 240},
        {R"({"minimap_size": 1000})", 640, 640},
        {R"({"minimap_height": 1000})", 280, 640},
        {R"({"minimap_size": 100, "minimap_height": 500})", 240, 500},
        // An unusable height follows the unclamped width.
        {R"({"minimap_size": 300, "minimap_height": "tall"})", 300, 300},
        {R"({"minimap_size": "wide", "minimap_height": 400})", 280, 400},
    };
    for (const auto& c : cases) {
        Settings s = parse(c.text);
        EXPECT_EQ(s.minimap_size, c.width) << c.text;
        EXPECT_EQ(s.minimap_height, c.height) << c.text;
    }
}

TEST(SettingsParse, MinimapZoomClampedThenTruncated) {
    // The range is 3 to 17 and the fraction is cut, not rounded: 16.99 gives 16. A number in
    // quotes is a string, so "7" gives the default 12 and not 7.
    const std::pair<const char*, int> cases[] = {
        {"12.9", 12}, {"2", 3}, {"40", 17}, {"-5", 3}, {"16.99", 16}, {"3", 3}, {"\"7\"", 12},
    };
    for (auto [value, want] : cases) {
        // The value is pasted in as raw JSON, so the quotes inside a case decide whether it is
        // read as a string or a number.
        std::string text = std::string(R"({"minimap_zoom": )") + value + "}";
        EXPECT_EQ(parse(text).minimap_zoom, want) << text;
    }
}

TEST(SettingsParse, NumbersClampedAndWrongTypesDefault) {
    // Two different outcomes: a number outside its range moves to the nearest end, while a value
    // of the wrong type gives the default. Volume shows both, as -1 becomes 0 but "loud" and null
    // become 1.
    EXPECT_EQ(parse(R"({"mouse_look_speed": 10})").mouse_look_speed, 3.0);
    EXPECT_EQ(parse(R"({"mouse_look_speed": 0.1})").mouse_look_speed, 0.25);
    EXPECT_EQ(parse(R"({"cockpit_fov": 20})").cockpit_fov, 35.0f);
    EXPECT_EQ(parse(R"({"cockpit_fov": 90.5})").cockpit_fov, 85.0f);
    EXPECT_EQ(parse(R"({"volume": "loud"})").volume, 1.0f);
    EXPECT_EQ(parse(R"({"volume": -1})").volume, 0.0f);
    EXPECT_EQ(parse(R"({"volume": null})").volume, 1.0f);
    // Switches take only true or false. A 0 or the string "false" is not converted, so the default
    // of true stays.
    EXPECT_TRUE(parse(R"({"sound": 0})").sound);
    EXPECT_TRUE(parse(R"({"hud": "false"})").hud);
    EXPECT_TRUE(parse(R"({"minimap_plan": true})").minimap_plan);
}

TEST(SettingsParse, CameraAndLanguage) {
    // The camera is a word in the file and a number in memory. The exact word "cockpit" gives 1; a
    // different case, another word or even the number 1 gives 0.
    EXPECT_EQ(parse(R"({"camera": "cockpit"})").camera, 1);
    EXPECT_EQ(parse(R"({"camera": "Cockpit"})").camera, 0);
    EXPECT_EQ(parse(R"({"camera": "chase"})").camera, 0);
    EXPECT_EQ(parse(R"({"camera": 1})").camera, 0);

    EXPECT_EQ(parse(R"({"language": "tr"})").language, vz::Language::Turkish);
    EXPECT_EQ(parse(R"({"language": "en"})").language, vz::Language::English);
    // An unknown code, null or a number leaves the language unset, which differs from choosing
    // English.
    EXPECT_FALSE(parse(R"({"language": "de"})").language.has_value());
    EXPECT_FALSE(parse(R"({"language": null})").language.has_value());
    EXPECT_FALSE(parse(R"({"language": 1})").language.has_value());
}

TEST(SettingsParse, NotAnObjectGivesDefaults) {
    // Nothing is salvaged from a text that fails as a whole. In the last one a complete object is
    // followed by stray text, and its volume of 0.5 is dropped as well.
    for (const char* text : {R"([{"volume": 0.5}])", R"({"volume": 0.5)", "", "null", "\"x\"",
                             R"({"volume": 0.5} trailing)"}) {
        EXPECT_EQ(parse(text), Settings{}) << text;
    }
}

TEST(SettingsWrite, ExactText) {
    Settings s;
    s.volume = 0.8f;
    s.language = vz::Language::French;
    s.camera = 1;
    s.cockpit_fov = 60.0f;
    s.minimap_zoom = 14;
    s.minimap_size = 300.0f;
    s.mouse_look_speed = 1.5;
    s.minimap_plan = true;
    s.real_clock = false;
    // The keys come out in alphabetical order with two spaces of indent and no line break at the
    // end. The volume shows the float 0.8 widened to a double. The height stays 280 although the
    // size was set to 300, because it follows the width only when a file is read without a usable
    // height.
    const char* want =
        "{\n"
        "  \"camera\": \"cockpit\",\n"
        "  \"cockpit_fov\": 60.0,\n"
        "  \"hud\": true,\n"
        "  \"landing_guidance\": true,\n"
        "  \"language\": \"fr\",\n"
        "  \"live_traffic\": true,\n"
        "  \"minimap\": true,\n"
        "  \"minimap_heading_up\": false,\n"
        "  \"minimap_height\": 280.0,\n"
        "  \"minimap_plan\": true,\n"
        "  \"minimap_size\": 300.0,\n"
        "  \"minimap_zoom\": 14,\n"
        "  \"mouse_look_speed\": 1.5,\n"
        "  \"real_clock\": false,\n"
        "  \"real_weather\": true,\n"
        "  \"sound\": true,\n"
        "  \"taa\": true,\n"
        "  \"volume\": 0.800000011920929\n"
        "}";
    EXPECT_EQ(to_text(s), want);
}

TEST(SettingsWrite, ValueFormsForNoneAndNonFinite) {
    Settings s;
    // JSON has no form for infinity or NaN, so they are written as null, which parse takes as a
    // wrong type and turns into the default.
    s.mouse_look_speed = std::numeric_limits<double>::infinity();
    s.volume = std::numeric_limits<float>::quiet_NaN();
    auto j = nlohmann::json::parse(to_text(s));
    EXPECT_TRUE(j["language"].is_null());
    EXPECT_EQ(j["camera"], "chase");
    EXPECT_TRUE(j["mouse_look_speed"].is_null());
    EXPECT_TRUE(j["volume"].is_null());
    // A language that is not set is written as null and not left out, so the count stays at 18.
    EXPECT_EQ(j.size(), 18u);
    for (auto lang : {vz::Language::English, vz::Language::Turkish}) {
        s.language = lang;
        EXPECT_EQ(nlohmann::json::parse(to_text(s))["language"], vz::language_code(lang));
    }
}

TEST(SettingsWrite, SaveAndLoadRoundTrip) {
    TempHome home;
    Settings s;
    // Values such as 0.3 and 71.3 have no exact binary form, so they show that float to text and
    // back loses nothing. Each number must lie within its range, or load would clamp it and the
    // final comparison would fail.
    s.volume = 0.3f;
    s.cockpit_fov = 71.3f;
    s.minimap_size = 333.3f;
    s.minimap_height = 401.7f;
    s.mouse_look_speed = 2.25;
    s.minimap_zoom = 5;
    s.language = vz::Language::Turkish;
    s.camera = 1;
    s.sound = false;
    s.taa = false;
    s.minimap_heading_up = true;
    s.live_traffic = false;
    auto path = *settings_path();
    // The folder must not exist yet, so that the save is seen to create it.
    ASSERT_FALSE(std::filesystem::exists(path.parent_path()));
    ASSERT_TRUE(save_to(path, s).has_value());
    EXPECT_EQ(vz::test::read_file(path), to_text(s));
    // The text goes to this temporary name first, and a successful save must not leave it behind.
    EXPECT_FALSE(std::filesystem::exists(home.roaming() / "settings.json.tmp"));
    EXPECT_EQ(load(), s);
}

// A school behind a mirror points the outside services elsewhere; what it does not set keeps
// the default and stays out of the file.
TEST(SettingsServices, AddressesFromTheFileOnlyWhenPlain) {
    const ServiceSettings d = default_services();
    EXPECT_EQ(Settings{}.services, d);
    EXPECT_TRUE(d.radar_tile_host.starts_with("https://"));
    // Accepted addresses lose the spaces around them and the slash at the end, but keep a port or
    // a path; plain http is allowed too. Another scheme, a user name, a query, a value that is not
    // a string and a missing host each leave that one address at its default, without affecting
    // the others.
    Settings s = parse(R"({"radar_tile_host": " https://radar.mirror.school:8443/ ", "geocoder_host": "http://10.0.0.5",
        "traffic_host": "ftp://x", "forecast_host": "https://user@evil.test", "elevation_host": "https://e?k=1",
        "imagery_host": 5, "vector_tiles_url": "https://tiles.mirror.school/planet", "live_weather_host": "https://",
        "map_tiles_host": "http://127.0.0.1:9000/"})");
    EXPECT_EQ(s.services.map_tiles_host, "http://127.0.0.1:9000");
    EXPECT_EQ(d.map_tiles_host, "https://tile.googleapis.com");
    EXPECT_EQ(s.services.radar_tile_host, "https://radar.mirror.school:8443");
    EXPECT_EQ(s.services.geocoder_host, "http://10.0.0.5");
    EXPECT_EQ(s.services.vector_tiles_url, "https://tiles.mirror.school/planet");
    EXPECT_EQ(s.services.traffic_host, d.traffic_host);
    EXPECT_EQ(s.services.forecast_host, d.forecast_host);
    EXPECT_EQ(s.services.elevation_host, d.elevation_host);
    EXPECT_EQ(s.services.imagery_host, d.imagery_host);
    EXPECT_EQ(s.services.live_weather_host, d.live_weather_host);

    auto j = nlohmann::json::parse(to_text(s));
    EXPECT_EQ(j.size(), 22u);  // the 18 keys and the four addresses set
    EXPECT_EQ(j["radar_tile_host"], "https://radar.mirror.school:8443");
    EXPECT_FALSE(j.contains("traffic_host"));
    // Addresses equal to the default are left out when writing and filled in again when reading,
    // so the round trip still gives equal settings.
    EXPECT_EQ(parse(to_text(s)), s);
    EXPECT_EQ(nlohmann::json::parse(to_text(Settings{})).size(), 18u);
}

// The aircraft repository's addresses survive the program rewriting the file.
TEST(SettingsServices, RepositoryAddressesAreKeptWhenTheFileIsWritten) {
    const ServiceSettings d = default_services();
    // The domain is a bare name without a scheme, unlike the two hosts, and is kept as given.
    // Further down, a domain containing a path and a host with a file scheme both fall back to
    // their defaults.
    Settings s = parse(R"({"fgaddon_mirror_host": "http://127.0.0.1:8123/mirror/", "fgaddon_mirror_domain": "127.0.0.1",
        "fgaddon_repository_host": "https://repo.school"})");
    EXPECT_EQ(s.services.fgaddon_mirror_host, "http://127.0.0.1:8123/mirror");
    EXPECT_EQ(s.services.fgaddon_mirror_domain, "127.0.0.1");
    EXPECT_EQ(s.services.fgaddon_repository_host, "https://repo.school");
    EXPECT_EQ(parse(to_text(s)), s);
    Settings bad = parse(R"({"fgaddon_mirror_domain": "x/../y", "fgaddon_mirror_host": "file:///etc"})");
    EXPECT_EQ(bad.services.fgaddon_mirror_domain, d.fgaddon_mirror_domain);
    EXPECT_EQ(bad.services.fgaddon_mirror_host, d.fgaddon_mirror_host);
}

TEST(SettingsWrite, FailureIsReportedAndOldFileStays) {
    TempHome home;
    auto path = home.roaming() / "settings.json";
    home.write(path, "{}");
    // A folder where the temporary file should go makes the write fail.
    std::filesystem::create_directories(home.roaming() / "settings.json.tmp");
    auto r = save_to(path, Settings{});
    ASSERT_FALSE(r.has_value());
    EXPECT_FALSE(r.error().empty());
    // The new text never reached the real name, so the old content must be intact.
    EXPECT_EQ(vz::test::read_file(path), "{}");
}

// --- Graphics ---

GraphicsSettings row(GraphicsLevel p) {
    // Starting from a default object matters: the preset leaves the frame cap, anti-aliasing and
    // sync alone, so a row holds their default values.
    GraphicsSettings g;
    apply_preset(g, p);
    return g;
}

TEST(GraphicsPresets, RowsAndRecognition) {
    GraphicsSettings low = row(GraphicsLevel::Low);
    EXPECT_EQ(low.scale, 0.6f);
    EXPECT_EQ(low.shadows, GraphicsLevel::Off);
    EXPECT_EQ(low.clouds, GraphicsLevel::Low);
    EXPECT_EQ(low.trees, GraphicsLevel::Low);
    EXPECT_EQ(low.cars, GraphicsLevel::Low);
    EXPECT_FALSE(low.ao);
    // There is no separate row for Off; it gives the same values as Low.
    EXPECT_EQ(row(GraphicsLevel::Off), low);

    GraphicsSettings med = row(GraphicsLevel::Medium);
    EXPECT_EQ(med.scale, 0.75f);
    EXPECT_EQ(med.shadows, GraphicsLevel::Low);
    EXPECT_EQ(med.city, GraphicsLevel::Medium);
    EXPECT_EQ(med.cars, GraphicsLevel::Medium);
    EXPECT_FALSE(med.ao);

    GraphicsSettings ultra = row(GraphicsLevel::Ultra);
    EXPECT_EQ(ultra.scale, 1.5f);
    EXPECT_EQ(ultra.shadows, GraphicsLevel::Ultra);
    EXPECT_EQ(ultra.terrain, GraphicsLevel::Ultra);
    // Cars stop at High, even in the Ultra row.
    EXPECT_EQ(ultra.cars, GraphicsLevel::High);
    EXPECT_TRUE(ultra.ao);

    // The defaults are the High row.
    EXPECT_EQ(row(GraphicsLevel::High), GraphicsSettings{});
    EXPECT_EQ(graphics_preset_of(GraphicsSettings{}), GraphicsLevel::High);

    // Off is not in this list because its row equals Low and would be recognised as Low.
    for (auto p : {GraphicsLevel::Low, GraphicsLevel::Medium, GraphicsLevel::High,
                   GraphicsLevel::Ultra}) {
        GraphicsSettings g = row(p);
        // Cap, anti-aliasing and sync are not part of a preset.
        g.fps_cap = 144;
        g.taa = false;
        g.vsync = false;
        EXPECT_EQ(graphics_preset_of(g), p) << level_name(p);
        // Applying the same preset again must not reset the three values changed above.
        apply_preset(g, p);
        EXPECT_EQ(g.fps_cap, 144);
        EXPECT_FALSE(g.taa || g.vsync);
    }

    // One field that differs from a row is enough for no preset to match. The scale is compared
    // closely too: the High row with 1.01 is no longer High.
    GraphicsSettings u = ultra;
    u.ao = false;
    EXPECT_FALSE(graphics_preset_of(u).has_value());
    GraphicsSettings h;
    h.scale = 1.01f;
    EXPECT_FALSE(graphics_preset_of(h).has_value());
    h = GraphicsSettings{};
    h.trees = GraphicsLevel::Ultra;
    EXPECT_FALSE(graphics_preset_of(h).has_value());
}

TEST(GraphicsParse, PresetWinsOverOtherKeys) {
    // With a named preset, the scale, cars and ao keys here are ignored, while taa and fps_cap are
    // still read because no preset covers them.
    GraphicsSettings g =
        parse_graphics(R"({"preset": "ultra", "scale": 2.0, "cars": "Low", "ao": false,
                           "taa": false, "fps_cap": 60})");
    GraphicsSettings want = row(GraphicsLevel::Ultra);
    want.taa = false;
    want.fps_cap = 60;
    EXPECT_EQ(g, want);

    // Preset names are read without regard to case or to spaces around them, and "off" gives the
    // Low row.
    EXPECT_EQ(parse_graphics(R"({"preset": "off"})"), row(GraphicsLevel::Low));
    EXPECT_EQ(parse_graphics(R"({"preset": "  MEDIUM "})"), row(GraphicsLevel::Medium));
}

TEST(GraphicsParse, CustomKeysRead) {
    // The whole object is compared, so a key that changed some other field would show up as well.
    struct Case {
        const char* text;
        GraphicsSettings want;
    };
    // Builds an expected value by changing a few fields of the defaults.
    auto with = [](auto f) {
        GraphicsSettings g;
        f(g);
        return g;
    };
    // Each quality key has its own set of levels: "Off" works for cars and shadows but not for
    // clouds, and cars refuse "Ultra". Unlike preset names, level names must match in case, so
    // "low" keeps the default. A preset that is not a string is ignored and the single keys count.
    // The scale is held between 0.5 and 2.
    const Case cases[] = {
        {R"({"preset": "custom", "clouds": "Off"})", GraphicsSettings{}},
        {R"({"cars": "Ultra"})", GraphicsSettings{}},
        {R"({"cars": "Off"})", with([](auto& g) { g.cars = GraphicsLevel::Off; })},
        {R"({"shadows": "Off"})", with([](auto& g) { g.shadows = GraphicsLevel::Off; })},
        {R"({"shadows": "Ultra", "trees": "Low", "city": "Medium"})", with([](auto& g) {
             g.shadows = GraphicsLevel::Ultra;
             g.trees = GraphicsLevel::Low;
             g.city = GraphicsLevel::Medium;
         })},
        {R"({"terrain": "low", "scenery": 3})", GraphicsSettings{}},
        {R"({"preset": 3, "scenery": "Ultra"})",
         with([](auto& g) { g.scenery = GraphicsLevel::Ultra; })},
        {R"({"scale": 0.2})", with([](auto& g) { g.scale = 0.5f; })},
        {R"({"scale": 3})", with([](auto& g) { g.scale = 2.0f; })},
        {R"({"scale": 0.8})", with([](auto& g) { g.scale = 0.8f; })},
        {R"({"scale": "big"})", GraphicsSettings{}},
        {R"({"ao": false, "taa": false, "vsync": false})", with([](auto& g) {
             g.ao = false;
             g.taa = false;
             g.vsync = false;
         })},
        {R"({"ao": 0})", GraphicsSettings{}},
        {R"([1, 2])", GraphicsSettings{}},
        {R"({"scale": 0.8)", GraphicsSettings{}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_graphics(c.text), c.want) << c.text;
}

TEST(GraphicsParse, FpsCap) {
    // A number that is not one of the offered caps gives 0 and is not moved to the nearest one, so
    // 75 does not become 60. 60.0 is a JSON float and not an integer, so it gives 0 as well.
    const std::pair<const char*, int> cases[] = {
        {"75", 0},    {"144", 144}, {"60.0", 0}, {"-60", 0},   {"\"60\"", 0},
        {"240", 240}, {"30", 30},   {"165", 165}, {"65596", 60},  // low 16 bits: 65536 + 60
    };
    for (auto [value, want] : cases) {
        // Each value is tried with and without a preset, since the cap has to be read the same way
        // in both cases.
        std::string custom = std::string(R"({"fps_cap": )") + value + "}";
        std::string preset = std::string(R"({"preset": "Low", "fps_cap": )") + value + "}";
        EXPECT_EQ(parse_graphics(custom).fps_cap, want) << custom;
        EXPECT_EQ(parse_graphics(preset).fps_cap, want) << preset;
    }
}

TEST(GraphicsWrite, ExactTextAndRoundTrip) {
    GraphicsSettings g = row(GraphicsLevel::Low);
    g.fps_cap = 60;
    g.vsync = false;
    // A named preset is written together with all its values. When this text is read back the name
    // decides, so the widened 0.6 of the scale has no effect.
    const char* want =
        "{\n"
        "  \"ao\": false,\n"
        "  \"cars\": \"Low\",\n"
        "  \"city\": \"Low\",\n"
        "  \"clouds\": \"Low\",\n"
        "  \"fps_cap\": 60,\n"
        "  \"preset\": \"Low\",\n"
        "  \"scale\": 0.6000000238418579,\n"
        "  \"scenery\": \"Low\",\n"
        "  \"shadows\": \"Off\",\n"
        "  \"taa\": true,\n"
        "  \"terrain\": \"Low\",\n"
        "  \"trees\": \"Low\",\n"
        "  \"vsync\": false\n"
        "}";
    EXPECT_EQ(graphics_to_text(g), want);

    // No row has these values, so the preset is written as "custom" and the round trip depends on
    // the single keys being read.
    GraphicsSettings c;
    c.scale = 1.3f;
    c.clouds = GraphicsLevel::Ultra;
    c.cars = GraphicsLevel::Off;
    c.fps_cap = 165;
    auto j = nlohmann::json::parse(graphics_to_text(c));
    EXPECT_EQ(j["preset"], "custom");
    EXPECT_EQ(j["cars"], "Off");
    EXPECT_EQ(parse_graphics(graphics_to_text(c)), c);
    for (auto p : {GraphicsLevel::Medium, GraphicsLevel::High, GraphicsLevel::Ultra})
        EXPECT_EQ(nlohmann::json::parse(graphics_to_text(row(p)))["preset"], level_name(p));

    GraphicsSettings bad;
    // As in the settings file, a number that is not finite is written as null.
    bad.scale = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(nlohmann::json::parse(graphics_to_text(bad))["scale"].is_null());
}

TEST(GraphicsFile, SaveLoadAndExists) {
    TempHome home;
    EXPECT_FALSE(graphics_file_exists());
    EXPECT_EQ(load_graphics(), GraphicsSettings{});
    GraphicsSettings g;
    g.scale = 1.25f;
    g.shadows = GraphicsLevel::Medium;
    g.fps_cap = 90;
    g.taa = false;
    save_graphics(g);
    // This must stop the test on failure, because the path is dereferenced below.
    ASSERT_EQ(graphics_path(), home.roaming() / "graphics.json");
    EXPECT_TRUE(graphics_file_exists());
    EXPECT_EQ(vz::test::read_file(*graphics_path()), graphics_to_text(g));
    EXPECT_EQ(load_graphics(), g);

    // A failed save says why and leaves the old file.
    std::filesystem::create_directories(home.roaming() / "graphics.json.tmp");
    EXPECT_FALSE(save_graphics(GraphicsSettings{}));
    // The failed save held the defaults, which differ from g, so getting g back proves that the
    // old file was kept.
    EXPECT_EQ(load_graphics(), g);
}
