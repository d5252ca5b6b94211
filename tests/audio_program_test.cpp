// The sound of the whole program: a recorded flight writes its pictures and its sound and ends
// by itself; without an audio device the program runs silent; --mute opens no output.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "main/shell/cmdline.h"
#include "process.h"
#include "test_env.h"

using vz::test::spawn;

namespace {

const std::map<std::string, std::string> env_with(const char* audio_driver) {
    return {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", audio_driver}, {"LANG", "-"},
            {"LC_ALL", "-"},                  {"LC_MESSAGES", "-"},             {"LANGUAGE", "-"}};
}

std::vector<std::string> small_flight(std::vector<std::string> more) {
    std::vector<std::string> args{"--headless", "--no-mcp", "--offline", "--width", "160", "--height", "90",
                                  "--graphics", "low"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(SoundProgram, ARecordedFlightWritesItsPicturesAndSoundAndEnds) {
    vz::test::TempHome home;
    auto folder = home.root() / "rec";
    auto shot = home.root() / "shot.png";
    // --mute does not silence a recording: the recording is asked for first.
    auto child = spawn(home.root(),
                       small_flight({"--mute", "--record", folder.string() + "@0.2@0.3", "--shot", shot.string() + "@0.3"}),
                       env_with("dummy"));
    ASSERT_EQ(child.wait(vz::test::report_deadline), 0) << child.stderr_text();
    auto wav = vz::test::read_file(folder / "audio.wav");
    ASSERT_GE(wav.size(), 44u) << child.stderr_text();
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(wav[at])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(wav[at + 1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(wav[at + 2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(wav[at + 3])) << 24;
    };
    EXPECT_EQ(wav.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(wav.compare(36, 4, "data"), 0);
    EXPECT_EQ(u32(24), 44100u);
    const std::uint32_t data = u32(40);
    EXPECT_EQ(wav.size(), 44u + data);
    // Every picture from the start on carries 1470 stereo frames; the one frame the shot took,
    // from 0.2 s to 0.5 s at 30 frames a second, is left out of both.
    std::size_t pictures = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".png") ++pictures;
    EXPECT_TRUE(std::filesystem::exists(folder / "f00000.png"));
    EXPECT_TRUE(std::filesystem::exists(shot));
    ASSERT_EQ(data % 5880, 0u);
    EXPECT_EQ(data / 5880, pictures);
    EXPECT_GE(pictures + 1, 9u);
    EXPECT_LE(pictures + 1, 11u);
    // The flight is heard: the engine runs in the recording.
    std::int64_t loud = 0;
    for (std::size_t i = 44; i + 1 < wav.size(); i += 2) {
        auto v = static_cast<std::int16_t>(static_cast<unsigned char>(wav[i]) | static_cast<unsigned char>(wav[i + 1]) << 8);
        loud = std::max<std::int64_t>(loud, std::abs(static_cast<int>(v)));
        EXPECT_NE(v, -32768);
    }
    EXPECT_GT(loud, 300);
}

TEST(SoundProgram, WithoutAnAudioDeviceTheProgramRunsSilent) {
    vz::test::TempHome home;
    auto shot = home.root() / "shot.png";
    auto child = spawn(home.root(), small_flight({"--shot", shot.string() + "@0.1"}), env_with("no-such-driver"));
    ASSERT_EQ(child.wait(vz::test::report_deadline), 0) << child.stderr_text();
    EXPECT_EQ(count(child.stderr_text(), "no sound: "), 1u) << child.stderr_text();
    EXPECT_TRUE(std::filesystem::exists(shot));
}

TEST(SoundProgram, SoundPlaysOnTheDeviceUnlessMuted) {
    for (bool mute : {false, true}) {
        vz::test::TempHome home;
        auto shot = home.root() / "shot.png";
        std::vector<std::string> more{"--shot", shot.string() + "@0.1"};
        if (mute) more.push_back("--mute");
        auto env = env_with("dummy");
        env["VEROZERAZ_LOG"] = "warn,verozeraz=info";
        auto child = spawn(home.root(), small_flight(more), env);
        ASSERT_EQ(child.wait(vz::test::report_deadline), 0) << child.stderr_text();
        std::string err = child.stderr_text();
        EXPECT_EQ(count(err, "sound on dummy"), mute ? 0u : 1u) << err;
        EXPECT_EQ(count(err, "no sound"), 0u) << err;
    }
}
