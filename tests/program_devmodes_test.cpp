// The developer modes through the program: the comparison with a JSBSim file, the scripted
// check flights, the fit of local flight-model files and the survey of a loopback catalogue.
#include <filesystem>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "fake_service.h"
#include "program_fixture.h"
#include "test_paths.h"
#include "zip_builder.h"

namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::string> headless_env = {{"SDL_VIDEODRIVER", "offscreen"},
                                                          {"SDL_AUDIODRIVER", "dummy"}};

const fs::path fixture_plane = vz::test::data_dir() / "fgmodel" / "jsb" / "plane" / "plane.xml";

struct Outcome {
    int status;
    std::string out, err;
};

Outcome run(const vz::test::TempHome& home, const std::vector<std::string>& args) {
    auto child = vz::test::spawn(home.root(), args, headless_env);
    const int status = child.wait(std::chrono::duration_cast<std::chrono::seconds>(vz::test::report_deadline));
    return {status, child.stdout_text(), child.stderr_text()};
}

std::size_t count(const std::string& text, const std::regex& re) {
    return static_cast<std::size_t>(std::distance(std::sregex_iterator(text.begin(), text.end(), re), {}));
}

TEST(ProgramDevModes, ComparisonRefusesWhatItCannotCompare) {
    vz::test::TempHome home;
    const std::string types =
        "Cessna 172RG, Robin DR 400/180, Boeing 747-400, F/A-18C Hornet, F-4E Phantom II, F-22A Raptor, "
        "SpaceX Starship, Concorde, SR-71A Blackbird";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{"--jsbsim-compare"}, 2, "--jsbsim-compare takes a JSBSim aircraft file (…/c172p/c172p.xml)\n"},
        {{"--jsbsim-compare", "absent.xml"}, 1, "absent.xml: absent.xml: No such file or directory\n"},
        {{"--aircraft", "XYZ", "--jsbsim-compare", fixture_plane.string()}, 2,
         "no aircraft of ours matches xyz: " + types + "\n"},
    };
    for (const Case& c : cases) {
        Outcome r = run(home, c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

TEST(ProgramDevModes, ComparisonReportsBothModelsAndWhatTheFileLeftUnset) {
    vz::test::TempHome home;
    // The fixture's lift and drag with one more drag term on a property nothing sets.
    std::string text = vz::test::read_file(fixture_plane);
    const std::string cd0 = "<value>0.03</value>";
    const fs::path dir = home.root() / "plane";
    fs::copy(fixture_plane.parent_path(), dir, fs::copy_options::recursive);
    std::string aero = vz::test::read_file(dir / "aero.xml");
    aero.replace(aero.find(cd0), cd0.size(), cd0 + "<sum><value>1</value><property>position/h-agl-ft</property></sum>");
    std::ofstream(dir / "aero.xml") << aero;

    Outcome r = run(home, {"--jsbsim-compare", (dir / "plane.xml").string(), "--aircraft", "a"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("JSBSim \"Test Trainer\"  vs  Cessna 172RG\n\n")) << r.out;
    EXPECT_NE(r.out.find("wing area (m²)                      16.2"), std::string::npos) << r.out;
    // Sixteen rows from -6° to 24°; at 0° the file's CL is 0.25 clean and 0.75 with full flaps.
    EXPECT_EQ(count(r.out, std::regex("\n +-?[0-9]+° ")), 16u) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\n     0°     0\\.250 +[-0-9.]+    0\\.0300 +[-0-9.]+ \\|     0\\.750")))
        << r.out;
    // Numbers without a set precision are printed with every digit they hold: the file's 1362 lb
    // and 900 slug ft², the light single's 1100 kg, the ±0.3 rad aileron travel of a file that
    // sets none, and the file's roll rate of 0 (it has no roll moment).
    EXPECT_NE(r.out.find("\nmass (kg)                     617.792304        1100\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\ninertia roll (kg m²)            1220.238        1285\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n  (JSBSim aileron travel -17.188733853924695° / 17.188733853924695°, roll damping "),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\nroll rate, full aileron 90kt       0 °/s *[0-9]+\\.[0-9]{4,} °/s\n")))
        << r.out;
    for (const char* label : {"stall speed clean", "stall speed flaps"})
        EXPECT_TRUE(std::regex_search(
            r.out, std::regex(std::string("\n") + label + " +[0-9]+\\.[0-9]{4,} kt *[0-9]+\\.[0-9]{4,} kt\n")))
            << label << "\n" << r.out;
    EXPECT_NE(r.out.find("\nOur Spec, and what would match the JSBSim curves (a start for tuning, by hand):\n  cl0"),
              std::string::npos);
    EXPECT_NE(r.out.find("\nProperties the file reads that were taken as 0: position/h-agl-ft\n"), std::string::npos)
        << r.out;
}

TEST(ProgramDevModes, FlyCheckFliesTheThreeRunsOfAType) {
    vz::test::TempHome home;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--fly-check"},
                                                 std::vector<std::string>{"--fly-check", "nothing"}}) {
        Outcome r = run(home, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "--fly-check KEY: one of c172, dr400, 747, fa18, f4, f22, starship, concorde, sr71\n");
        EXPECT_EQ(r.out, "");
    }
    Outcome r = run(home, {"--fly-check", "C172"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("^Cessna 172RG: mass [0-9.]+ kg, cruise [0-9.]+ kt, approach "
                                                    "[0-9.]+ kt, vne [0-9.]+ kt\n")))
        << r.out;
    // The light single leaves the ground as its handbook has it (rotation at 55 KIAS, lift-off
    // by 62), holds six trace points in level flight and stalls.
    std::smatch lift_off;
    EXPECT_TRUE(std::regex_search(r.out, lift_off,
                                  std::regex("\n  take-off: lift-off after [0-9.]+ s, [0-9.]+ m, ([0-9.]+) kt; "
                                             "20 s later [0-9.]+ m\n    notes \\[.*\\], gear \\[true, true")))
        << r.out;
    if (!lift_off.empty()) {
        EXPECT_GE(std::stod(lift_off[1]), 50) << r.out;
        EXPECT_LE(std::stod(lift_off[1]), 62) << r.out;
    }
    EXPECT_EQ(count(r.out, std::regex("  [0-9.]+kt/[0-9.]+m")), 6u) << r.out;
    EXPECT_NE(r.out.find("  -> "), std::string::npos);
    EXPECT_TRUE(std::regex_search(r.out, std::regex("wings \\[[0-9]+\\.[0-9]+, [0-9]+\\.[0-9]+\\]"))) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\n  slow-down, power off: stalls at [0-9.]+ kt, [0-9]+\\.[0-9]°\n")))
        << r.out;
    EXPECT_EQ(r.out.find("CRASHED"), std::string::npos) << r.out;
}

std::string trainer(double cd0);

// An aircraft installed as the hangar installs it: its folder under the roaming aircraft folder
// with a source.json naming its package.
void install(const vz::test::TempHome& home, const std::string& name) {
    const fs::path dir = home.roaming() / "aircraft" / name;
    fs::create_directories(dir.parent_path());
    fs::copy(vz::test::data_dir() / "aircraft" / name, dir, fs::copy_options::recursive);
    home.write(dir / "source.json", "{\"id\": \"" + name + "\"}");
}

// Imported light aircraft of the repository's layouts, each drawn with its own model, take off:
// a JSBSim tourer on a short tricycle gear and a YASim spotter on a tail wheel.
TEST(ProgramDevModes, FlyCheckTakesOffImportedLightAircraft) {
    vz::test::TempHome home;
    for (const std::string name : {"tourer", "spotter"}) {
        install(home, name);
        Outcome r = run(home, {"--fly-check", "fg:" + name});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(std::regex_search(r.out, std::regex("\n  take-off: lift-off after [0-9.]+ s, [0-9.]+ m, [0-9.]+ kt; "
                                                        "20 s later [0-9.]+ m\n    notes \\[\\], gear \\[true, true, "
                                                        "true, true, true, true\\]\n")))
            << name << "\n" << r.out;
        EXPECT_EQ(r.out.find("CRASHED"), std::string::npos) << name << "\n" << r.out;
    }
}

// Laid out as the JSBSim distribution lays out its aircraft, the engine files are two folders up;
// with the flight-model file in a subfolder of the aircraft folder, in the aircraft folder's Engines.
TEST(ProgramDevModes, FitFindsTheEnginesOfEitherLayout) {
    vz::test::TempHome home;
    struct Case {
        const char* file;
        const char* engines;
    } cases[] = {{"jsbsim/aircraft/trainer/trainer.xml", "jsbsim/engine"},
                 {"Aircraft/trainer/FDM/trainer.xml", "Aircraft/trainer/Engines"}};
    for (const Case& c : cases) {
        home.write(home.root() / c.file, trainer(0.03));
        home.write(home.root() / c.engines / "eng.xml", "<piston_engine><maxhp>160</maxhp></piston_engine>");
        home.write(home.root() / c.engines / "prop.xml", "<propeller/>");
        Outcome r = run(home, {"--jsbsim-fit", (home.root() / c.file).string()});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(std::regex_search(r.out, std::regex("^trainer +OK   Trainer +Propeller single +[0-9]+ kg .* 160 hp ")))
            << c.file << "\n" << r.out;
    }
}

// The comparison offers the built-in types alone: an installed type, by its alias or by its
// name, matches none of them, and the error names the nine.
TEST(ProgramDevModes, ComparisonOffersOnlyTheBuiltInTypes) {
    vz::test::TempHome home;
    install(home, "tourer");
    const std::string types =
        "Cessna 172RG, Robin DR 400/180, Boeing 747-400, F/A-18C Hornet, F-4E Phantom II, F-22A Raptor, "
        "SpaceX Starship, Concorde, SR-71A Blackbird";
    struct Case {
        std::string key, lowered;
    };
    for (const Case& c : {Case{"fg:tourer", "fg:tourer"}, Case{"Tourer T-40", "tourer t-40"}}) {
        Outcome r = run(home, {"--jsbsim-compare", fixture_plane.string(), "--aircraft", c.key});
        EXPECT_EQ(r.status, 2) << c.key << "\n" << r.out;
        EXPECT_EQ(r.err, "no aircraft of ours matches " + c.lowered + ": " + types + "\n");
        EXPECT_EQ(r.out, "");
    }
    // A built-in type is still found by its name with the installed one there.
    Outcome r = run(home, {"--jsbsim-compare", fixture_plane.string(), "--aircraft", "F-4"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("JSBSim \"Test Trainer\"  vs  F-4E Phantom II\n\n")) << r.out;
}

TEST(ProgramDevModes, FitOfLocalFilesPrintsALineEach) {
    vz::test::TempHome home;
    EXPECT_EQ(run(home, {"--jsbsim-fit"}).out, "");
    std::vector<std::string> args = {"--jsbsim-fit", (vz::test::data_dir() / "fgmodel" / "yasim" / "small.xml").string(),
                                     (home.root() / "absent.xml").string()};
    const fs::path c172p = vz::test::shared_data_dir() / "fg-c172p" / "c172p.xml";
    if (fs::exists(c172p)) args.push_back(c172p.string());
    else std::cout << "no real aircraft at " << c172p << ": fitted without it\n";
    Outcome r = run(home, args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string small, absent, real;
    std::getline(lines, small), std::getline(lines, absent), std::getline(lines, real);
    EXPECT_TRUE(small.starts_with("small              ")) << small;
    EXPECT_TRUE(small.ends_with("  | YASim")) << small;
    EXPECT_TRUE(absent.starts_with("absent             NO   our reader can't read its JSBSim file: ")) << absent;
    if (fs::exists(c172p)) {
        EXPECT_TRUE(std::regex_search(real, std::regex("^c172p +OK   .* kg .* stall +[0-9]+ kt  top +[0-9]+ kt  as "
                                                       "Cessna 172RG  \\| ")))
            << real;
    }
}

// A JSBSim aircraft packed as the repository packs it, under its folder name.
std::string package(const std::string& dir, const std::string& flight_model, const std::string& fdm) {
    auto member = [&](const std::string& name, const std::string& data) {
        vz::test::ZipEntry z;
        z.name = dir + "/" + name;
        z.data = data;
        return z;
    };
    return vz::test::make_zip({member(dir + "-set.xml", "<PropertyList><sim><description>" + dir +
                                                            "</description><flight-model>" + flight_model +
                                                            "</flight-model><aero>" + dir + "</aero></sim></PropertyList>"),
                               member(dir + ".xml", fdm),
                               member("Engines/eng.xml", "<piston_engine><maxhp>160</maxhp></piston_engine>"),
                               member("Engines/prop.xml", "<propeller/>")});
}

std::string trainer(double cd0) {
    return R"(<fdm_config name="Trainer">
  <metrics><wingarea>174</wingarea><wingspan>36</wingspan><chord>4.9</chord></metrics>
  <mass_balance><ixx>948</ixx><iyy>1346</iyy><izz>1967</izz><emptywt>1500</emptywt></mass_balance>
  <propulsion><engine file="eng"><thruster file="prop"/></engine><tank><capacity>300</capacity></tank></propulsion>
  <aerodynamics>
    <axis name="LIFT"><function name="aero/lift"><product><property>aero/qbar-psf</property>
      <property>metrics/Sw-sqft</property><sum><product><value>5</value><property>aero/alpha-rad</property></product>
      <product><value>0.01</value><property>fcs/flap-pos-deg</property></product></sum></product></function></axis>
    <axis name="DRAG"><function name="aero/drag"><product><property>aero/qbar-psf</property>
      <property>metrics/Sw-sqft</property><sum><value>)" +
           std::to_string(cd0) + R"(</value>
      <product><value>1.25</value><property>aero/alpha-rad</property><property>aero/alpha-rad</property></product>
      </sum></product></function></axis>
  </aerodynamics></fdm_config>)";
}

TEST(ProgramDevModes, SurveyProbesTheCatalogueAndSumsItUp) {
    vz::test::TempHome home;
    vz::test::quiet_settings(home);
    vz::test::FakeService fake;
    const std::map<std::string, std::string> zips = {{"/trainer.zip", package("trainer", "jsb", trainer(0.03))},
                                                     {"/heavy.zip", package("heavy", "jsb", trainer(0.25))},
                                                     {"/saucer.zip", package("saucer", "ufo", "")}};
    std::string catalogue = "<catalog>";
    for (const std::string dir : {"trainer", "heavy", "saucer", "gone"}) {
        const auto it = zips.find("/" + dir + ".zip");
        catalogue += "<package><id>" + dir + "</id><dir>" + dir + "</dir><name>The " + dir +
                     "</name><revision>1</revision><file-size-bytes>" +
                     std::to_string(it == zips.end() ? 1000 : it->second.size()) + "</file-size-bytes><url>" +
                     fake.base_url("packages") + "/" + dir + ".zip</url></package>";
    }
    fake.script("mirror", "GET", "/flightgear/ftp/Aircraft-2020/catalog.xml",
                {{200, catalogue + "</catalog>", "application/xml"}});
    fake.route("packages", [&](const vz::test::FakeRequest& r) {
        auto it = zips.find(r.path);
        if (it == zips.end()) return vz::test::FakeResponse{404, "no such package", "text/plain"};
        return vz::test::FakeResponse{r.header("Range").empty() ? 200 : 206, it->second, "application/zip"};
    });
    {
        auto j = nlohmann::json::parse(vz::test::read_file(home.roaming() / "settings.json"));
        j["fgaddon_mirror_host"] = fake.base_url("mirror");
        std::ofstream(home.roaming() / "settings.json") << j.dump();
    }

    // A filter probes only what it names, in any letter case; the others cost no request.
    Outcome some = run(home, {"--fg-survey", "TRAIN"});
    ASSERT_EQ(some.status, 0) << some.err;
    EXPECT_TRUE(std::regex_search(some.out, std::regex("^OK  trainer +The trainer +JSBSim +Propeller single +[0-9]+ kg  "
                                                       "stall +[0-9]+ kt  top +[0-9]+ kt  +0\\.0 MB\n")))
        << some.out;
    EXPECT_TRUE(some.out.ends_with("4 aircraft (1 read): 1 can be flown, 0 can't, 0 on other flight models\n"))
        << some.out;
    for (const auto& r : fake.requests("packages")) EXPECT_EQ(r.path, "/trainer.zip");

    Outcome all = run(home, {"--fg-survey"});
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_TRUE(std::regex_search(all.out, std::regex("(^|\n)NO  heavy            its drag doesn't fit ours \\(CD0 0\\.250\\)\n")))
        << all.out;
    EXPECT_TRUE(std::regex_search(all.out, std::regex("(^|\n)ERR gone             its gone-set.xml can't be read\n")))
        << all.out;
    EXPECT_EQ(all.out.find("saucer"), std::string::npos) << all.out;  // on another flight model: counted only
    EXPECT_TRUE(all.out.ends_with("4 aircraft (4 read): 1 can be flown, 1 can't, 1 on other flight models\n"))
        << all.out;
}

TEST(ProgramDevModes, SurveyWithoutItsCatalogueSaysWhy) {
    vz::test::TempHome home;
    vz::test::quiet_settings(home);
    auto j = nlohmann::json::parse(vz::test::read_file(home.roaming() / "settings.json"));
    j["fgaddon_mirror_host"] = "http://127.0.0.1:" + std::to_string(vz::test::free_port());
    std::ofstream(home.roaming() / "settings.json") << j.dump();
    Outcome none = run(home, {"--fg-survey"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_TRUE(none.err.starts_with("could not get FlightGear's aircraft catalogue: ")) << none.err;
}

}  // namespace
