// The hangar's background jobs against a loopback repository: one catalogue job at a time,
// at most three probes, one install per press.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "fake_service.h"
#include "hangar/catalogue.h"
#include "hangar/folders.h"
#include "hangar/jobs.h"
#include "hangar/state.h"
#include "test_env.h"

namespace {

namespace fs = std::filesystem;
using namespace vz::hangar;
using namespace std::chrono_literals;

// Holds every request of the fake until opened (or the fake goes).
class Gate {
public:
    void open() {
        std::lock_guard g(lock_);
        open_ = true;
        cv_.notify_all();
    }
    void close() {
        std::lock_guard g(lock_);
        open_ = false;
    }
    void wait() {
        std::unique_lock g(lock_);
        cv_.wait_for(g, 60s, [&] { return open_; });
    }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    bool open_ = false;
};

template <class P>
bool eventually(P done) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

template <class T>
bool catalogue_is() {
    HangarRecords& h = hangar_records();
    std::lock_guard g(h.lock);
    return std::holds_alternative<T>(h.catalogue);
}

std::string package(const std::string& dir) {
    return "<package><id>" + dir + "</id><dir>" + dir + "</dir><name>" + dir + "</name></package>";
}

void point_services_at(const vz::test::FakeService& fake) {
    Services s;
    s.fgaddon_mirror_host = fake.base_url("mirror");
    set_services(s);
}

const std::string catalogue_path = "/flightgear/ftp/Aircraft-2020/catalog.xml";

// Each case begins with the records as a program's start leaves them: those of the case before
// (a loaded catalogue, a probe) are the process's, not this one's.
class HangarJobs : public ::testing::Test {
protected:
    void SetUp() override { reset_records(); }
};

TEST_F(HangarJobs, OneCatalogueJobAtATimeAndTheInstalledAircraftAreMarked) {
    vz::test::TempHome home;
    home.write(aircraft_dir() / "beta" / "source.json", "{}");
    vz::test::FakeService fake;
    Gate gate;
    fake.route("mirror", [&](const vz::test::FakeRequest&) {
        gate.wait();
        return vz::test::FakeResponse{200, "<catalog>" + package("alpha") + package("beta") + "</catalog>"};
    });
    point_services_at(fake);

    start_catalogue_fetch();
    EXPECT_TRUE(catalogue_is<CatalogueFetching>());
    ASSERT_TRUE(eventually([&] { return fake.count("mirror") == 1; }));
    start_catalogue_fetch();  // while the first one runs: nothing
    gate.open();
    ASSERT_TRUE(eventually(catalogue_is<CatalogueLoaded>));
    start_catalogue_fetch();  // once loaded: nothing
    EXPECT_TRUE(catalogue_is<CatalogueLoaded>());
    EXPECT_EQ(fake.count("mirror"), 1u);
    HangarRecords& h = hangar_records();
    std::lock_guard g(h.lock);
    ASSERT_EQ(h.entries.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<NotInstalled>(h.entries[0].install));
    EXPECT_TRUE(std::holds_alternative<Installed>(h.entries[1].install)) << "beta has its folder";
}

// The copy is written whole beside itself and renamed into place, never written over in place:
// a copy cut short would stand for the catalogue for a week (here: a link is replaced, and what
// it pointed at is left alone).
TEST_F(HangarJobs, TheCatalogueCopyIsReplacedWhole) {
    vz::test::TempHome home;
    vz::test::FakeService fake;
    fake.script("mirror", "GET", catalogue_path, {{200, "<catalog>" + package("alpha") + "</catalog>"}});
    point_services_at(fake);
    const std::filesystem::path elsewhere = home.write(home.root() / "notes.txt", "mine");
    std::filesystem::create_directories(cache_dir());
    std::filesystem::create_symlink(elsewhere, cache_dir() / "catalog.xml");
    std::filesystem::last_write_time(elsewhere, std::filesystem::file_time_type::clock::now() - 24h * 30);
    auto list = fetch_catalogue(http_agent());
    ASSERT_TRUE(list) << list.error();
    EXPECT_EQ(list->size(), 1u);
    EXPECT_FALSE(std::filesystem::is_symlink(cache_dir() / "catalog.xml"));
    std::ifstream in(elsewhere);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");
}

TEST_F(HangarJobs, AFailedCatalogueSaysWhyAndAStartAfterItFetchesAgain) {
    vz::test::TempHome home;
    vz::test::FakeService fake;
    fake.script("mirror", "GET", catalogue_path, {{503, "busy"}, {200, "<catalog>" + package("alpha") + "</catalog>"}});
    point_services_at(fake);
    start_catalogue_fetch();
    ASSERT_TRUE(eventually(catalogue_is<CatalogueFailed>));
    {
        HangarRecords& h = hangar_records();
        std::lock_guard g(h.lock);
        EXPECT_TRUE(std::get<CatalogueFailed>(h.catalogue).reason.starts_with("could not get FlightGear's aircraft catalogue: "))
            << std::get<CatalogueFailed>(h.catalogue).reason;
        EXPECT_TRUE(h.entries.empty());
    }
    start_catalogue_fetch();
    ASSERT_TRUE(eventually(catalogue_is<CatalogueLoaded>));
    EXPECT_EQ(fake.count("mirror"), 2u);
}

// A start while the catalogue job of the one before still waits on the server: that job's
// catalogue, when it comes, is not taken for the new start's, which fetches its own.
TEST_F(HangarJobs, AStartBeginsWithNoCatalogueAndAnEarlierJobLeavesNothingInIt) {
    vz::test::TempHome home;
    vz::test::FakeService fake;
    Gate gate;
    fake.route("mirror", [&](const vz::test::FakeRequest&) {
        gate.wait();
        return vz::test::FakeResponse{200, "<catalog>" + package("alpha") + "</catalog>"};
    });
    point_services_at(fake);
    start_catalogue_fetch();
    ASSERT_TRUE(eventually([&] { return fake.count("mirror") == 1; }));
    reset_records();
    EXPECT_TRUE(catalogue_is<CatalogueNotFetched>());
    gate.open();
    ASSERT_TRUE(eventually([&] { return fake.count("mirror") == 1; }));
    // Its answer would land within a moment of the gate opening: none may be seen by then.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(catalogue_is<CatalogueNotFetched>());
    {
        HangarRecords& h = hangar_records();
        std::lock_guard g(h.lock);
        EXPECT_TRUE(h.entries.empty());
    }
    // Its own job reads the copy the earlier one saved.
    start_catalogue_fetch();
    ASSERT_TRUE(eventually(catalogue_is<CatalogueLoaded>));
    HangarRecords& h = hangar_records();
    std::lock_guard g(h.lock);
    ASSERT_EQ(h.entries.size(), 1u);
    EXPECT_EQ(h.entries[0].dir, "alpha");
}

TEST_F(HangarJobs, AtMostThreeProbesRunAndAFourthRequestIsDropped) {
    vz::test::TempHome home;
    vz::test::FakeService fake;
    Gate gate;
    fake.route("pkg", [&](const vz::test::FakeRequest&) {
        gate.wait();
        return vz::test::FakeResponse{404, "none"};
    });
    {
        HangarRecords& h = hangar_records();
        std::lock_guard g(h.lock);
        h.entries.clear();
        for (const char* d : {"p1", "p2", "p3", "p4"}) {
            HangarEntry e;
            e.dir = e.id = e.name = d;
            e.file_size = 4096;
            e.urls = {fake.base_url("pkg") + "/" + d + ".zip"};
            h.entries.push_back(e);
        }
    }
    auto probing = [] {
        ProbingRecords& p = probing_records();
        std::lock_guard g(p.lock);
        return p.dirs;
    };
    auto probe_of = [](const std::string& dir) {
        HangarRecords& h = hangar_records();
        std::lock_guard g(h.lock);
        for (const auto& e : h.entries)
            if (e.dir == dir) return e.probe;
        return ProbeState{};
    };
    for (const char* d : {"p1", "p2", "p1", "p3", "p4", "nowhere"}) start_probe(d);
    EXPECT_EQ(probing(), (std::vector<std::string>{"p1", "p2", "p3"}));
    gate.open();
    ASSERT_TRUE(eventually([&] { return probing().empty(); }));
    for (const char* d : {"p1", "p2", "p3"}) EXPECT_TRUE(std::holds_alternative<ProbeFailed>(probe_of(d))) << d;
    EXPECT_TRUE(std::holds_alternative<NotProbed>(probe_of("p4"))) << "the dropped request was not queued";
    gate.close();  // so that the next probe is still running when it is looked at
    start_probe("p1");  // it has its result: nothing
    start_probe("p4");
    EXPECT_EQ(probing(), (std::vector<std::string>{"p4"}));
    gate.open();
    ASSERT_TRUE(eventually([&] { return probing().empty(); }));
    EXPECT_TRUE(std::holds_alternative<ProbeFailed>(probe_of("p4")));
}

TEST_F(HangarJobs, APressStartsAnInstallOnlyFromAStillState) {
    {
        HangarRecords& h = hangar_records();
        std::lock_guard g(h.lock);
        HangarEntry e;
        e.dir = e.id = "trainer";
        e.file_size = 1234;
        e.install = InstallFailed{"earlier"};
        h.entries = {e};
    }
    auto first = begin_install("trainer");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->dir, "trainer");
    EXPECT_EQ(first->entry.file_size, 1234u);
    {
        HangarRecords& h = hangar_records();
        std::lock_guard g(h.lock);
        const auto* d = std::get_if<Downloading>(&h.entries[0].install);
        ASSERT_NE(d, nullptr) << "the earlier failure is dropped";
        EXPECT_EQ(d->received, 0u);
        EXPECT_EQ(d->total, 1234u);
    }
    EXPECT_FALSE(begin_install("trainer")) << "a second press while it downloads";
    set_install_status(*first, Installing{});
    EXPECT_FALSE(begin_install("trainer"));
    set_install_status(*first, Installed{});
    EXPECT_TRUE(begin_install("trainer")) << "an installed aircraft may be installed again";
    EXPECT_FALSE(begin_install("unknown"));
}

}  // namespace
