// Bakes kept between runs: a later bake of the same inputs takes its values from the file, a
// file that does not match is made again, and any change of the inputs misses.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "airframe/bake.h"
#include "airframe/primitives.h"
#include "core/build_id.h"
#include "render/generated_cache.h"
#include "test_env.h"

namespace airframe_bake_keep_test {

using namespace vz::airframe;
namespace generated = vz::render::generated;

namespace {

const Finish grey{0, 0, {0.5f, 0.5f, 0.5f}, 0};

struct Inputs {
    std::vector<ModelPart> parts;
    std::vector<ModelPart> shade_only;
    BakeSettings settings;
};

// A floor under a box, a part standing apart and a roof that only shades.
Inputs small_model() {
    Inputs in;
    ModelPart floor;
    floor.name = "floor";
    std::vector<std::vector<LoftPoint>> rows(13);
    for (int i = 0; i <= 12; ++i)
        for (int c = 0; c <= 12; ++c) rows[i].push_back({{0, 0}, {c / 6.0f - 1.0f, 0, i / 6.0f - 1.0f}, 0});
    loft(floor.mesh, grey, rows, false, false);
    for (auto& v : floor.mesh.vertices) v.nrm = {0, 1, 0};
    ModelPart box;
    box.name = "box";
    rounded_box(box.mesh, grey, {0, 0.3f, 0}, {0.3f, 0.2f, 0.4f}, 0.05f, {});
    ModelPart apart = box;
    apart.name = "door";
    apart.apart = true;
    // The bake leaves apart parts alone, so 0.3 must come out as it went in; the first test looks
    // for this very number.
    for (auto& v : apart.mesh.vertices) v.col.w = 0.3f;
    ModelPart roof = floor;
    roof.name = "roof";
    for (auto& v : roof.mesh.vertices) {
        // Above the box top at 0.3 + 0.2 = 0.5, and within the reach of 1.0 for rays going
        // straight up from the floor.
        v.pos.y = 0.8f;
        v.nrm = {0, -1, 0};
    }
    // With the apart part between two baked ones, kept values have to be split around it; copying
    // them straight through from the front would go wrong.
    in.parts = {floor, apart, box};
    in.shade_only = {roof};
    in.settings.cell = 0.05f;
    in.settings.reach = 1.0f;
    in.settings.rays = 16;
    return in;
}

std::vector<float> alphas(const std::vector<ModelPart>& parts) {
    std::vector<float> a;
    for (const auto& p : parts)
        for (const auto& v : p.mesh.vertices) a.push_back(v.col.w);
    return a;
}

// Takes the inputs by value, so the caller's model stays unbaked. The keep_bakes() setting in
// force at the call decides whether anything is loaded or stored.
std::vector<float> baked(Inputs in) {
    bake_occlusion(in.parts, in.shade_only, in.settings, 2);
    return alphas(in.parts);
}

// Bakes kept in a folder of their own for the test's time, with the names and keys asked for.
class Kept {
public:
    Kept() { on(); }
    // The callbacks hold this, so they are taken out before the members they use are destroyed.
    ~Kept() { keep_bakes(std::nullopt); }
    // Can be called again after keep_bakes(std::nullopt): asked and stored carry on from where
    // they were.
    void on() {
        keep_bakes(BakeKeeping{[this](std::string_view name, std::string_view key, std::size_t bytes) {
                                   // Noted before the load, so misses are listed as well as hits.
                                   // The strings are copies that outlive the views.
                                   asked.push_back({std::string(name), std::string(key)});
                                   return generated::load(dir, name, key, bytes);
                               },
                               [this](std::string_view name, std::string_view key, std::span<const std::uint8_t> d) {
                                   // Counts only what the bake stores; the tests' direct calls of
                                   // generated::store() pass this by.
                                   ++stored;
                                   return generated::store(dir, name, key, d);
                               }});
    }
    std::vector<std::filesystem::path> files() const {
        std::vector<std::filesystem::path> out;
        for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path());
        return out;
    }
    // Must stay above dir, whose initialiser calls home.root(): members are initialised in the
    // order they are declared.
    vz::test::TempHome home;
    std::filesystem::path dir = home.root() / "generated";
    std::vector<std::pair<std::string, std::string>> asked;  // name, key
    int stored = 0;
};

std::vector<std::uint8_t> bytes_of(const std::vector<float>& v) {
    std::vector<std::uint8_t> b(v.size() * sizeof(float));
    std::memcpy(b.data(), v.data(), b.size());
    return b;
}

}  // namespace

TEST(KeptBake, ASecondBakeTakesItsValuesFromTheFileAndASpoiltFileIsMadeAgain) {
    ASSERT_TRUE(vz::build_id::program()) << "the test program has no build ID: no bake would be kept";
    EXPECT_GE(vz::build_id::program()->size(), 16u);
    // Baked before Kept puts its callbacks in, as the values a real bake must give.
    const std::vector<float> fresh = baked(small_model());
    // Where the door's values start in alphas(): the count of the floor's vertices, which come
    // before it.
    const std::size_t door = small_model().parts[0].mesh.vertices.size();
    const std::size_t doors = small_model().parts[1].mesh.vertices.size();

    Kept kept;
    EXPECT_EQ(baked(small_model()), fresh);
    ASSERT_EQ(kept.files().size(), 1u);
    ASSERT_EQ(kept.stored, 1);
    // A copy, since every later bake with keeping on adds to asked and may move its elements.
    const auto [name, key] = kept.asked.back();

    // Values of its own put in the file come out in the parts' order; the part standing apart
    // keeps its own.
    std::vector<float> marked;
    // The file holds no values for the apart part, hence the count less doors. Steps of 1e-4 make
    // each value tell its own place, so a wrong order shows.
    for (std::size_t i = 0; i < fresh.size() - doors; ++i) marked.push_back(static_cast<float>(i) * 1e-4f);
    ASSERT_TRUE(generated::store(kept.dir, name, key, bytes_of(marked)));
    std::vector<float> expected(marked.begin(), marked.begin() + static_cast<std::ptrdiff_t>(door));
    expected.insert(expected.end(), doors, 0.3f);
    expected.insert(expected.end(), marked.begin() + static_cast<std::ptrdiff_t>(door), marked.end());
    EXPECT_EQ(baked(small_model()), expected);
    // Still 1: the bake took the marked values and stored nothing, and the test's own store is not
    // counted.
    EXPECT_EQ(kept.stored, 1);

    const std::filesystem::path file = kept.files().front();
    struct Spoilt {
        const char* what;
        std::function<void()> spoil;
    } cases[] = {
        {"one vertex fewer",
         [&] {
             generated::store(kept.dir, name, key, bytes_of(std::vector<float>(marked.begin(), marked.end() - 1)));
         }},
        {"one vertex more",
         [&] {
             auto more = marked;
             more.push_back(0.5f);
             generated::store(kept.dir, name, key, bytes_of(more));
         }},
        {"another key", [&] { generated::store(kept.dir, name, key + " ", bytes_of(marked)); }},
        {"a changed byte",
         [&] {
             // The file is put right first, so the changed byte is all that is wrong with it. The
             // stream closes as the lambda ends, before the bake reads the file.
             generated::store(kept.dir, name, key, bytes_of(marked));
             std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(-3, std::ios::end);
             f.put('\x7f');
         }},
        {"cut short",
         [&] {
             generated::store(kept.dir, name, key, bytes_of(marked));
             std::filesystem::resize_file(file, std::filesystem::file_size(file) - 4);
         }},
    };
    for (const Spoilt& c : cases) {
        c.spoil();
        const int before = kept.stored;
        // Fresh values, not marked ones: any use of the spoilt file would show here.
        EXPECT_EQ(baked(small_model()), fresh) << c.what;
        EXPECT_EQ(kept.stored, before + 1) << c.what;
        // Made again, and kept again.
        auto again = generated::load(kept.dir, name, key, marked.size() * sizeof(float));
        ASSERT_TRUE(again) << c.what;
        std::vector<float> values(marked.size());
        std::memcpy(values.data(), again->data(), again->size());
        // What the file should hold: fresh without the door's stretch, which runs from door up to
        // door + doors.
        std::vector<float> fresh_kept(fresh.begin(), fresh.begin() + static_cast<std::ptrdiff_t>(door));
        fresh_kept.insert(fresh_kept.end(), fresh.begin() + static_cast<std::ptrdiff_t>(door + doors), fresh.end());
        EXPECT_EQ(values, fresh_kept) << c.what;
    }
    // Even the store under another key went to the same file: the name alone picks it.
    EXPECT_EQ(kept.files().size(), 1u);
}

TEST(KeptBake, AnyChangeOfTheInputsMisses) {
    struct Change {
        const char* what;
        std::function<void(Inputs&)> change;
        bool same_file;  // the same parts by name: the new bake replaces the old one's file
    } cases[] = {
        {"a moved vertex", [](Inputs& in) { in.parts[0].mesh.vertices[20].pos.y += 0.01f; }, true},
        {"a turned normal", [](Inputs& in) { in.parts[2].mesh.vertices[3].nrm = {0, 0, 1}; }, true},
        {"a turned triangle",
         [](Inputs& in) { std::swap(in.parts[2].mesh.indices[0], in.parts[2].mesh.indices[1]); }, true},
        {"a cut pattern", [](Inputs& in) { in.parts[2].mesh.vertices[0].mat.y = 7; }, true},
        {"a part that no longer shades", [](Inputs& in) { in.parts[2].occludes = false; }, true},
        {"a structure part", [](Inputs& in) { in.parts[2].damage_role = ROLE_WING_STRUCTURE; }, true},
        {"a part no longer apart", [](Inputs& in) { in.parts[1].apart = false; }, true},
        {"a moved shading part", [](Inputs& in) { in.shade_only[0].mesh.vertices[7].pos.y -= 0.2f; }, true},
        {"more rays", [](Inputs& in) { in.settings.rays = 17; }, true},
        {"a finer cell", [](Inputs& in) { in.settings.cell = 0.04f; }, true},
        {"a longer reach", [](Inputs& in) { in.settings.reach = 1.01f; }, true},
        {"a renamed part", [](Inputs& in) { in.parts[0].name = "ground"; }, false},
        {"without the shading part", [](Inputs& in) { in.shade_only.clear(); }, false},
    };
    for (const Change& c : cases) {
        // A new Kept for each change, so asked holds this change's bakes alone.
        Kept kept;
        baked(small_model());
        Inputs changed = small_model();
        c.change(changed);
        // The wanted values come from a bake with keeping off. With it on, this bake would store
        // its result, the next one would find it, and no miss would be tested.
        const std::vector<float> fresh = [&] {
            keep_bakes(std::nullopt);
            auto a = baked(changed);
            kept.on();
            return a;
        }();
        EXPECT_EQ(baked(changed), fresh) << c.what;
        // One from the bake of the unchanged model and one from the bake just above; the bake with
        // keeping off asked for nothing.
        ASSERT_EQ(kept.asked.size(), 2u) << c.what;
        // The same parts by name and a new key, or else a file of its own.
        if (c.same_file) { EXPECT_NE(kept.asked[0].second, kept.asked[1].second) << c.what; }
        EXPECT_EQ(kept.asked[0].first == kept.asked[1].first, c.same_file) << c.what;
        EXPECT_EQ(kept.files().size(), c.same_file ? 1u : 2u) << c.what;
    }
}

}  // namespace airframe_bake_keep_test
