// An imported type registered with its own FlightGear model: the running program builds that
// model, and its picture shows it (a red textured block) where the stand-in body would be.
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "gui/image.h"
#include "process.h"
#include "program_fixture.h"

using namespace vz::test;
namespace fs = std::filesystem;

namespace {

constexpr int W = 320, H = 180;

// A closed block 14 m long, 9 m wide and 3 m high round the datum (file frame: x aft, y up,
// z left), textured plain red.
void write_block_model(const fs::path& folder) {
    fs::create_directories(folder / "Models");
    vz::gui::Image red{4, 4, {}};
    for (int i = 0; i < 16; ++i) red.rgba.insert(red.rgba.end(), {230, 20, 20, 255});
    auto png = vz::gui::encode_png_rgba(red);
    ASSERT_TRUE(png);
    std::ofstream(folder / "Models/red.png", std::ios::binary).write(reinterpret_cast<const char*>(png->data()),
                                                                      static_cast<std::streamsize>(png->size()));
    std::ofstream ac(folder / "Models/block.ac");
    ac << "AC3Db\nMATERIAL \"white\" rgb 1 1 1 amb 0 0 0 emis 0 0 0 spec 0 0 0 shi 10 trans 0\n"
          "OBJECT world\nkids 1\nOBJECT poly\nname \"block\"\ntexture \"red.png\"\nnumvert 8\n"
          "-7 -1.5 -4.5\n7 -1.5 -4.5\n7 1.5 -4.5\n-7 1.5 -4.5\n-7 -1.5 4.5\n7 -1.5 4.5\n7 1.5 4.5\n-7 1.5 4.5\n"
          "numsurf 6\n";
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
    for (const auto& f : faces) {
        ac << "SURF 0x00\nmat 0\nrefs 4\n";
        for (int v : f) ac << v << " 0.5 0.5\n";
    }
    ac << "kids 0\n";
    std::ofstream(folder / "Models/block.xml") << "<PropertyList><path>block.ac</path></PropertyList>";
}

struct Shot {
    vz::gui::Image picture;
    std::string log;
};

// The shot waits for the flown type's model to be built, so its log holds how the build went.
Shot take_shot(const TempHome& home, const std::string& aircraft, const std::map<std::string, std::string>& env,
               const char* at = "@0") {
    const auto shot = home.root() / (aircraft + ".png");
    auto child = spawn(home.root(),
                       {"--headless", "--no-mcp", "--offline", "--no-hud", "--width", "320", "--height", "180",
                        "--graphics", "low", "--no-taa", "--aircraft", aircraft, "--weather", "clear", "--time", "12",
                        "--alt", "1500", "--speed", "100", "--shot", shot.string() + at},
                       env);
    Shot s;
    EXPECT_EQ(child.wait(report_deadline), 0) << child.stderr_text();
    s.log = child.stderr_text();
    std::ifstream f(shot, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto img = vz::gui::decode_png_rgba(bytes);
    EXPECT_TRUE(img) << (img ? "" : img.error());
    if (img) s.picture = std::move(*img);
    return s;
}

int red_pixels(const vz::gui::Image& img) {
    int n = 0;
    for (std::size_t i = 0; i + 3 < img.rgba.size(); i += 4)
        n += img.rgba[i] > img.rgba[i + 1] + 60 && img.rgba[i] > img.rgba[i + 2] + 60;
    return n;
}

}  // namespace

TEST(OwnModelProgram, AnImportedTypeIsDrawnWithItsOwnModel) {
    TempHome home;
    quiet_settings(home);
    const fs::path folder = home.root() / "block";
    write_block_model(folder);
    auto env = offscreen_env;
    env["QUORL_TEST_OWN_MODEL"] = "ownblock:" + folder.string() + ":Models/block.xml";

    Shot own = take_shot(home, "ownblock", env);
    EXPECT_NE(own.log.find("FlightGear model " + (folder / "Models/block.xml").generic_string() + ": "), std::string::npos)
        << own.log;
    EXPECT_EQ(own.log.find("drawing the stand-in"), std::string::npos) << own.log;
    Shot stand_in = take_shot(home, "c172", env);
    ASSERT_EQ(own.picture.width, W);
    ASSERT_EQ(stand_in.picture.width, W);
    const int red = red_pixels(own.picture), before = red_pixels(stand_in.picture);
    EXPECT_GT(red, W * H / 50) << "the red block is not in the picture";
    EXPECT_GT(red, 4 * before + 50) << "the picture does not differ from the stand-in's (" << red << " and " << before
                                    << " red pixels)";

    // A model that cannot be read falls back to the base body, with the reason logged.
    env["QUORL_TEST_OWN_MODEL"] = "ownblock:" + folder.string() + ":Models/missing.xml";
    Shot broken = take_shot(home, "ownblock", env);
    EXPECT_NE(broken.log.find("ownblock: its own model doesn't load (its model " +
                              (folder / "Models/missing.xml").generic_string() + " has nothing in it); drawing the stand-in"),
              std::string::npos)
        << broken.log;
}
