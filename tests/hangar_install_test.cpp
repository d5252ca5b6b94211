// Installing a catalogue aircraft: the catalogue, the zip directory and its hostile members,
// and a whole installation from a loopback repository.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "fake_service.h"
#include "hangar/catalogue.h"
#include "hangar/folders.h"
#include "hangar/install.h"
#include "hangar/jobs.h"
#include "hangar/remote.h"
#include "hangar/state.h"
#include "hangar/zip.h"
#include "test_env.h"
#include "zip_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace vz::hangar;
using vz::test::make_zip;
using vz::test::ZipEntry;

// The span only borrows the string's storage, so the string must outlive each use of it. That is
// why the tests keep their archives in named locals and hand over a view.
std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Opened in binary so the bytes come back unchanged. A file that can't be opened gives an empty
// string, not an error, so a comparison with the expected text is what catches a missing file.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A throwaway home and a folder name inside it. Nothing here creates the folder, so a test can
// tell from its absence that nothing was unpacked. home has to stay declared above dir, whose
// initialiser reads it.
struct Staging {
    vz::test::TempHome home;
    fs::path dir = home.root() / "stage";
};

TEST(ZipDirectory, ReadsMembersAndChecksTheirBytes) {
    std::string zip = make_zip({{"a/b.txt", "hello"}, {"c.xml", std::string(5000, 'x'), true}, {"d/", ""}});
    auto m = read_zip(bytes(zip));
    ASSERT_TRUE(m) << m.error();
    ASSERT_EQ(m->size(), 3u);
    // 8 is the zip format's number for Deflate, which the third field of the entry asked for; the
    // read below therefore goes through decompression.
    EXPECT_EQ((*m)[1].method, 8);
    EXPECT_TRUE((*m)[2].folder);
    auto data = read_member(bytes(zip), (*m)[1]);
    ASSERT_TRUE(data) << data.error();
    EXPECT_EQ(std::string(data->begin(), data->end()), std::string(5000, 'x'));

    // The sixth field replaces the member's checksum. The directory still reads without complaint,
    // because the checksum is compared only when the member's bytes are read.
    std::string bad_crc = make_zip({{"a.txt", "hello", false, false, std::nullopt, 1234}});
    auto bm = read_zip(bytes(bad_crc));
    ASSERT_TRUE(bm);
    EXPECT_EQ(read_member(bytes(bad_crc), bm->front()).error(), "a.txt: CRC-32 mismatch");
    // 28 bytes, more than the 22 of a zip's end record, so the refusal has to come from the
    // content and not merely from a text too short to look at.
    EXPECT_FALSE(read_zip(bytes(std::string("not a zip at all, not at all"))));
}

TEST(ZipDirectory, SafePathsOnly) {
    struct Case {
        const char* name;
        // No value means the name is refused; otherwise this is the cleaned form. Backslashes
        // count as separators before the other rules apply, so \x is refused as an absolute path
        // just as /etc/passwd is, while a\b.xml becomes a/b.xml.
        std::optional<std::string> want;
    } cases[] = {
        {"c172p/Models/a.ac", "c172p/Models/a.ac"}, {"a\\b.xml", "a/b.xml"}, {"./a//b", "a/b"},
        {"../evil.txt", std::nullopt},           {"a/../../b", std::nullopt}, {"/etc/passwd", std::nullopt},
        {"\\x", std::nullopt},                   {"C:/x", std::nullopt},      {"a/con.txt", std::nullopt},
        {"a/b:c", std::nullopt},                 {"", std::nullopt},
    };
    // Device names are refused whatever their extension (con.txt), and so is a colon anywhere in
    // the name, not only after a drive letter.
    for (const Case& c : cases) EXPECT_EQ(zip_safe_path(c.name), c.want) << c.name;
}

TEST(Unpacking, WritesTheMembersWeUseIntoItsFolderOnly) {
    Staging s;
    // The package's top folder is matched without regard to case and taken off:
    // C172P/Models/c172p.ac lands at Models/c172p.ac. A member under another top folder keeps its
    // whole path, as other/Models/x.ac does.
    std::string zip = make_zip({
        {"c172p/c172p-set.xml", "set"},
        {"C172P/Models/c172p.ac", "ac"},
        {"c172p/Sounds/engine.wav", "wav"},
        {"c172p/Sounds/c172-sound.xml", "sound"},
        {"c172p/Nasal/c172.nas", "nas"},
        {"c172p/Docs/README.txt", "doc"},
        {"c172p/README.txt", "readme"},
        {"c172p/Models/panel.XCF", "xcf"},
        {"other/Models/x.ac", "x"},
        {"c172p/.settings", "s"},
        {"c172p/Models/", ""},
        {"../evil.txt", "evil"},
        {"c172p/link", "/etc/passwd", false, true},
    });
    auto n = unpack_package(bytes(zip), "c172p", s.dir);
    ASSERT_TRUE(n) << n.error();
    // Of the thirteen members six are written. The sound recording, the script, the Docs file, the
    // .XCF image, the bare folder entry, the path that climbs out and the symbolic link are passed
    // over without failing the package.
    EXPECT_EQ(*n, 6u);
    for (const char* p : {"c172p-set.xml", "Models/c172p.ac", "Sounds/c172-sound.xml", "README.txt",
                          "other/Models/x.ac", ".settings"})
        EXPECT_TRUE(fs::is_regular_file(s.dir / p)) << p;
    for (const char* p : {"Sounds/engine.wav", "Nasal", "Docs", "Models/panel.XCF", "link"})
        EXPECT_FALSE(fs::exists(s.dir / p)) << p;
    // From the stage folder, ../evil.txt would land exactly here, one level up in the home.
    EXPECT_FALSE(fs::exists(s.home.root() / "evil.txt"));
    EXPECT_EQ(read(s.dir / "Models/c172p.ac"), "ac");
}

TEST(Unpacking, RefusesHostileArchives) {
    // Three mebibytes of zeros deflate to a few kilobytes, a ratio no real aircraft file reaches,
    // while the size itself stays far below the limit for one member.
    const std::string huge(3 << 20, '\0');
    // A stored member whose directory claims 250 MiB: five of them exceed the aircraft's cap.
    auto big = [](const char* name) { return ZipEntry{name, "x", false, false, 250u << 20, std::nullopt, 250u << 20}; };
    // The sizes are picked so that each limit is met alone. 300 MiB is over the 256 MiB allowed
    // for one member; 250 MiB is under it, but five times 250 is 1250 MiB, over the 1024 MiB
    // allowed for the whole aircraft. Likewise a/x.xml twice is caught while the directory is
    // read, whereas c172p/x.xml and C172P/X.xml differ there and collide only once the top folder
    // is off and case is ignored.
    struct Case {
        std::string zip;
        std::string want;
    } cases[] = {
        {make_zip({{"a/x.xml", "1"}, {"a/x.xml", "2"}}), "the zip doesn't open: it names a/x.xml twice"},
        {make_zip({{"c172p/x.xml", "1"}, {"C172P/X.xml", "2"}}), "the zip names X.xml twice"},
        {make_zip({{"bomb.bin", huge, true}}), "the zip doesn't open: bomb.bin is packed too tightly to be real"},
        {make_zip({{"big.bin", "x", false, false, 300u << 20, std::nullopt, 300u << 20}}),
         "the zip doesn't open: big.bin unpacks to more than 268435456 bytes"},
        {make_zip({big("a.bin"), big("b.bin"), big("c.bin"), big("d.bin"), big("e.bin")}),
         "the aircraft unpacks to more than 1073741824 bytes"},
        {make_zip({{"a.wav", "x"}, {"../b.txt", "x"}}), "the zip is empty"},
        {make_zip({}), "the zip is empty"},
    };
    for (const Case& c : cases) {
        // A new home for each case, so that a folder left by one could not be mistaken for the
        // work of the next.
        Staging s;
        auto r = unpack_package(bytes(c.zip), "c172p", s.dir);
        ASSERT_FALSE(r) << c.want;
        EXPECT_EQ(r.error(), c.want);
        EXPECT_FALSE(fs::exists(s.dir)) << c.want;  // refused before anything is written
    }
    // A member that inflates beyond what its directory entry says is cut off and refused.
    Staging s;
    // The fifth field makes the directory claim 10 bytes for a member that inflates to 1000. The
    // directory alone looks plausible, so this shows only while the member is being inflated.
    std::string lying = make_zip({{"a.txt", std::string(1000, 'a'), true, false, 10u}});
    auto r = unpack_package(bytes(lying), "c172p", s.dir);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("bad compressed data"), std::string::npos) << r.error();
}

// Random damage to a small archive: the reader refuses or reads it, never more members than
// its bytes could describe, and never a member outside the archive.
TEST(ZipDirectory, SurvivesDamagedArchives) {
    const std::string good = make_zip({{"a/b.xml", "<a/>"}, {"c.txt", std::string(300, 'c'), true}, {"d/", ""}});
    // A fixed seed, and a generator whose sequence the standard lays down: a failing round comes
    // back on the next run.
    std::mt19937 rng(7);
    for (std::size_t round = 0; round < good.size() * 20; ++round) {
        std::string z = good;
        // One to four bytes are overwritten at random places. A place may be hit twice or get the
        // value it had, so some rounds leave the archive as it was.
        for (int k = 0, n = 1 + int(rng() % 4); k < n; ++k) z[rng() % z.size()] = char(rng());
        // About one round in eight also cuts the archive, to any length from nothing to one byte
        // short of the full one.
        if (rng() % 8 == 0) z.resize(rng() % z.size());
        auto m = read_zip(bytes(z));
        if (!m) continue;
        // Each member takes at least 46 bytes in the zip's central directory, the fixed part of
        // its record. A longer list would mean the reader believed a count the bytes can't back.
        EXPECT_LE(m->size(), z.size() / 46);
        for (const ZipMember& member : *m) {
            auto data = read_member(bytes(z), member);
            if (data) {
                // Damage may go unnoticed or be refused, but a read that succeeds has to deliver
                // exactly the size the directory gave.
                EXPECT_EQ(data->size(), member.size);
            }
        }
    }
}

TEST(Catalogue, ReadsPackagesAndRanksTheirAddresses) {
    Services svc{"https://mirror.example.org", "example.org", "https://repo.example"};
    // Eight packages, three of them kept. Dropped are the second one for the folder beta, those
    // whose folder is not a single plain name (../x and a/b), the one without an id and the one
    // whose revision holds a slash. Element names are matched without their namespace prefix, so
    // x:package counts.
    auto r = parse_catalogue(R"(<catalog xmlns:x="u"><x:package><id>b</id><dir>beta</dir><name>beta</name>
        <url>http://other.net/b.zip</url><url>https://other.net/b.zip</url>
        <url>http://mirror.example.org/http://b.zip</url><url>https://cdn.example.org/b.zip</url>
        <url/><file-size-bytes>+123</file-size-bytes></x:package>
      <package><id>a1</id><dir>a1</dir><name>Alpha</name><file-size-bytes>-1</file-size-bytes></package>
      <package><id>a2</id><dir>a2</dir><name>alpha</name><file-size-bytes>18446744073709551616</file-size-bytes></package>
      <package><id>dup</id><dir>beta</dir><name>aaa</name></package>
      <package><id>x</id><dir>../x</dir></package><package><id>y</id><dir>a/b</dir></package>
      <package><dir>noid</dir></package><package><id>z</id><dir>z</dir><revision>1/2</revision></package>
      </catalog>)", svc);
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->size(), 3u);
    // Sorted by name without regard to case: Alpha and alpha tie, with a1 ahead of a2, and beta
    // follows. The rejected aaa would have come first.
    EXPECT_EQ((*r)[0].dir, "a1");
    EXPECT_EQ((*r)[1].dir, "a2");
    EXPECT_EQ((*r)[2].dir, "beta");
    // A size that isn't a usable number becomes 0 and does not cost the package its place: -1 is
    // negative, and 18446744073709551616 is 2 to the 64th, one more than 64 bits hold. A leading
    // plus is accepted.
    EXPECT_EQ((*r)[0].file_size, 0u);
    EXPECT_EQ((*r)[1].file_size, 0u);
    EXPECT_EQ((*r)[2].file_size, 123u);
    // The mirror's own address leads and has both its http parts turned into https. Then comes a
    // host under example.org, then other https addresses, and plain http last. The empty url
    // element adds nothing.
    EXPECT_EQ((*r)[2].urls, (std::vector<std::string>{"https://mirror.example.org/https://b.zip",
                                                      "https://cdn.example.org/b.zip", "https://other.net/b.zip",
                                                      "http://other.net/b.zip"}));
    // A catalogue that parses but has no usable package is an error, not an empty list.
    EXPECT_EQ(parse_catalogue("<catalog><package><dir>d</dir></package></catalog>", svc).error(),
              "the catalogue lists no aircraft");
    EXPECT_TRUE(parse_catalogue("<catalog>", svc).error().starts_with("the catalogue doesn't read: "));
}

// A small aircraft that our loader accepts, as a repository package.
std::string fdm_text();
// The parameter top sets the spelling of the package's folder. With flyable false the engine file
// is there but isn't XML, so the package downloads and unpacks and is turned down only when the
// aircraft is loaded.
std::string trainer_zip(const std::string& top, bool flyable = true) {
    const std::string fdm = fdm_text();
    return make_zip({{top + "/trainer-set.xml",
                      "<PropertyList><sim><flight-model>jsb</flight-model><aero>trainer</aero></sim></PropertyList>"},
                     {top + "/trainer.xml", fdm, true},
                     {top + "/Engines/eng.xml", flyable ? "<piston_engine><maxhp>150</maxhp></piston_engine>" : "x"},
                     {top + "/Engines/prop.xml", "<propeller/>"}});
}

// The names eng and prop have to match the files trainer_zip puts under Engines. Lift is dynamic
// pressure times wing area times 5 times the angle of attack, drag the same pressure and area
// times 0.03.
std::string fdm_text() {
    return R"(<fdm_config name="Trainer">
      <metrics><wingarea>174</wingarea><wingspan>36</wingspan></metrics>
      <mass_balance><emptywt>1500</emptywt></mass_balance>
      <propulsion><engine file="eng"><thruster file="prop"/></engine></propulsion>
      <aerodynamics>
        <axis name="LIFT"><function name="aero/lift"><product><property>aero/qbar-psf</property>
          <property>metrics/Sw-sqft</property><value>5</value><property>aero/alpha-rad</property></product></function></axis>
        <axis name="DRAG"><function name="aero/drag"><product><property>aero/qbar-psf</property>
          <property>metrics/Sw-sqft</property><value>0.03</value></product></function></axis>
      </aerodynamics></fdm_config>)";
}

// The folder name trainer is what the tests build their paths from: trainer for the finished
// aircraft, .trainer.zip for the download and .trainer.part for the unpacking.
HangarEntry entry_for(const std::vector<std::string>& urls) {
    HangarEntry e;
    e.dir = "trainer";
    e.id = "trainer";
    e.name = "Trainer";
    e.urls = urls;
    return e;
}

TEST(Install, DownloadsUnpacksAndRegisters) {
    vz::test::TempHome home;
    vz::test::FakeService fake;
    // The first address answers 404, so success here depends on the second one being tried.
    // source.json must then name the address that served the package, not the first in the list.
    fake.script("pkg", "GET", "/bad.zip", {{404, "gone"}});
    fake.script("pkg", "GET", "/trainer.zip", {{200, trainer_zip("Trainer")}});
    std::vector<InstallStatus> seen;
    auto r = install_aircraft(entry_for({fake.base_url("pkg") + "/bad.zip", fake.base_url("pkg") + "/trainer.zip"}),
                              [&](InstallStatus s) { seen.push_back(std::move(s)); });
    ASSERT_TRUE(r) << r.error();
    ASSERT_NE(vz::aircraft::find_spec("fg:trainer"), nullptr);
    const fs::path dir = aircraft_dir() / "trainer";
    EXPECT_TRUE(fs::is_regular_file(dir / "trainer-set.xml"));
    auto source = nlohmann::json::parse(read(dir / "source.json"));
    EXPECT_EQ(source["zip"], fake.base_url("pkg") + "/trainer.zip");
    EXPECT_EQ(source["license"], "GNU GPL v2 or later");
    // Counts the keys of source.json, so adding or removing one has to be matched here.
    EXPECT_EQ(source.size(), 12u);
    EXPECT_FALSE(fs::exists(aircraft_dir() / ".trainer.part"));
    // Stops the test before front() and back() are used on a list that may be empty.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<Downloading>(seen.front()));
    EXPECT_TRUE(std::holds_alternative<Installing>(seen.back()));
}

TEST(Install, FailuresLeaveNothingBehind) {
    vz::test::TempHome home;
    vz::test::FakeService fake;
    fake.script("pkg", "GET", "/grounded.zip", {{200, trainer_zip("trainer", false)}});
    fake.script("pkg", "GET", "/bad.zip", {{200, make_zip({{"trainer/a.xml", "x", false, false, std::nullopt, 1}})}});
    fake.script("pkg", "GET", "/gone.zip", {{404, "gone"}});
    auto none = [](InstallStatus) {};
    // With no address to blame, the text stands alone. A failed download is prefixed with its
    // address, while a package that arrives but can't fly gives only the loader's reason.
    EXPECT_EQ(install_aircraft(entry_for({}), none).error(), "it lists no download");
    auto gone = install_aircraft(entry_for({fake.base_url("pkg") + "/gone.zip"}), none);
    ASSERT_FALSE(gone);
    EXPECT_TRUE(gone.error().starts_with(fake.base_url("pkg") + "/gone.zip: ")) << gone.error();
    EXPECT_EQ(install_aircraft(entry_for({fake.base_url("pkg") + "/grounded.zip"}), none).error(),
              "one of its engine files is missing");
    auto bad = install_aircraft(entry_for({fake.base_url("pkg") + "/bad.zip"}), none);
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().find("CRC-32 mismatch"), std::string::npos) << bad.error();
    std::vector<std::string> left;
    // The iterator throws if the aircraft folder is absent, and it lists dot names too, so a
    // forgotten .trainer.zip or .trainer.part would show up.
    for (const auto& e : fs::directory_iterator(aircraft_dir())) left.push_back(e.path().filename().string());
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(left.empty()) << left.front();
}

// A file that cannot be written says which and the system's reason. A folder standing where a
// file goes, or a file where a folder goes, fails for every user, root included.
TEST(Install, WriteFailuresSayTheSystemsReason) {
    // The wording belongs to the system's library, so it is asked for here and not spelled out.
    const std::string is_dir = std::error_code(EISDIR, std::generic_category()).message();
    const std::string not_dir = std::error_code(ENOTDIR, std::generic_category()).message();
    {
        Staging s;
        fs::create_directories(s.dir / "Models" / "c172p.ac");
        auto r = unpack_package(bytes(make_zip({{"c172p/Models/c172p.ac", "ac"}})), "c172p", s.dir);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), (s.dir / "Models" / "c172p.ac").string() + ": " + is_dir);
    }
    {
        Staging s;
        s.home.write(s.dir, "a file, not a folder");
        auto r = unpack_package(bytes(make_zip({{"c172p/a.xml", "x"}})), "c172p", s.dir);
        ASSERT_FALSE(r);
        // Here the error is the bare reason without a path, unlike the case above, where a single
        // file could not be written.
        EXPECT_EQ(r.error(), not_dir);
    }
    vz::test::TempHome home;
    vz::test::FakeService fake;
    fake.route("pkg", [&](const vz::test::FakeRequest& q) {
        if (q.path == "/bad-source.zip")
            return vz::test::FakeResponse{200, make_zip({{"trainer/a.xml", "x"}, {"trainer/source.json/b.xml", "y"}})};
        return vz::test::FakeResponse{200, trainer_zip("trainer")};
    });
    auto none = [](InstallStatus) {};
    // The download file's place is taken by a folder.
    const fs::path download = aircraft_dir() / ".trainer.zip";
    // The inner folder keeps the obstacle from being empty, so a plain remove of an old download
    // can't clear it out of the way.
    fs::create_directories(download / "x");
    auto r = install_aircraft(entry_for({fake.base_url("pkg") + "/trainer.zip"}), none);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), fake.base_url("pkg") + "/trainer.zip: " + download.string() + ": " + is_dir);
    // Has to go before the next install, which uses the same download name and would otherwise
    // fail here again.
    fs::remove_all(download);
    // The package holds a folder named source.json.
    r = install_aircraft(entry_for({fake.base_url("pkg") + "/bad-source.zip"}), none);
    ASSERT_FALSE(r);
    // This package has no trainer-set.xml either, yet the error is about source.json: that file is
    // written into the .part folder before the aircraft is judged.
    EXPECT_EQ(r.error(), (aircraft_dir() / ".trainer.part" / "source.json").string() + ": " + is_dir);
}

// A loopback server writing raw HTTP on each connection, for the answers a fake service cannot
// give: a body in slow pieces, a stall after the headers, a body cut short.
class RawServer {
public:
    // The port is left at zero, so the system picks a free one and getsockname reads it back. The
    // thread starts last because it uses fd_ from its first step.
    explicit RawServer(std::function<void(int fd)> serve) : serve_(std::move(serve)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                pollfd p{fd_, POLLIN, 0};
                // Waiting at most 50 ms at a time lets the loop notice a stop request even when no
                // client ever connects.
                if (::poll(&p, 1, 50) <= 0) continue;
                int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0) continue;
                std::string head;
                char ch;
                while (!head.ends_with("\r\n\r\n") && ::recv(c, &ch, 1, 0) == 1) head += ch;
                // Runs on the server's only thread, so connections are served one after another.
                // The handler must leave the descriptor open, since the loop closes it; that close
                // is also what ends a body for the client.
                serve_(c);
                ::close(c);
            }
        });
    }
    ~RawServer() {
        // Stop and join come before the close, because the thread still polls fd_. Left to the
        // jthread member, the join would happen only after this body. It also waits for a running
        // handler, which may refer to the test's locals.
        thread_.request_stop();
        thread_.join();
        ::close(fd_);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    std::function<void(int)> serve_;
    int fd_ = -1;
    int port_ = 0;
    std::jthread thread_;
};

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that
        // has hung up into a false result; otherwise SIGPIPE would end the whole test program.
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The length is what the answer promises, independent of what is sent after it; the short-body
// test relies on that.
std::string header_for(std::size_t length) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: " + std::to_string(length) +
           "\r\nConnection: close\r\n\r\n";
}

// A trainer package of some three and a half megabytes (a model file that is stored, not packed).
std::string big_trainer_zip() {
    // Together with the small files this makes an archive between three and four mebibytes, which
    // is what gives the progress test its four reports.
    std::string model(3'500'000, '\0');
    std::mt19937 rng(3);
    for (char& c : model) c = static_cast<char>(rng());
    return make_zip({{"trainer/trainer-set.xml",
                      "<PropertyList><sim><flight-model>jsb</flight-model><aero>trainer</aero></sim></PropertyList>"},
                     {"trainer/trainer.xml", fdm_text(), true},
                     {"trainer/Engines/eng.xml", "<piston_engine><maxhp>150</maxhp></piston_engine>"},
                     {"trainer/Engines/prop.xml", "<propeller/>"},
                     {"trainer/Models/scan.bin", model}});
}

// The package reaches the disk in pieces of a mebibyte, with progress after each, and is
// unpacked from there; the download file is gone afterwards.
TEST(Install, StreamsThePackageToDiskWithProgress) {
    vz::test::TempHome home;
    const std::string zip = big_trainer_zip();
    RawServer slow([&](int fd) {
        if (!write_all(fd, header_for(zip.size()))) return;
        // Pieces of 400,000 bytes don't line up with mebibytes, so the reports checked below can't
        // simply mirror how the data arrived.
        for (std::size_t at = 0; at < zip.size(); at += 400'000) {
            if (!write_all(fd, std::string_view(zip).substr(at, 400'000))) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::vector<Downloading> seen;
    auto r = install_aircraft(entry_for({slow.url("/trainer.zip")}), [&](InstallStatus s) {
        if (auto* d = std::get_if<Downloading>(&s)) seen.push_back(*d);
    });
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(seen.size(), 4u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].total, zip.size());
        // Counts 1048576, 2097152 and 3145728, then the whole size, since a fourth full mebibyte
        // would pass the end.
        EXPECT_EQ(seen[i].received, std::min<std::uint64_t>((i + 1) << 20, zip.size()));
    }
    EXPECT_TRUE(fs::is_regular_file(aircraft_dir() / "trainer/Models/scan.bin"));
    EXPECT_FALSE(fs::exists(aircraft_dir() / ".trainer.zip"));
}

// A mirror that stalls after its headers, or cuts its body short, fails the install in time
// and with a text of its own; the next address is tried.
TEST(Install, StalledAndShortDownloadsFail) {
    vz::test::TempHome home;
    const std::string zip = big_trainer_zip();
    // It sends the headers and a first stretch, then nothing until the client gives up.
    RawServer stalls([&](int fd) {
        if (!write_all(fd, header_for(zip.size()) + zip.substr(0, 1000))) return;
        // Wakes when the client closes its end, so the server's destructor is not held up for the
        // full 30 seconds.
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 30'000);
    });
    // One and a half million bytes is more than a mebibyte, so the body ends after a first full
    // piece has come in, not before anything could be stored.
    RawServer short_body([&](int fd) { write_all(fd, header_for(zip.size()) + zip.substr(0, 1'500'000)); });
    const InstallTimeouts quick{2, 1};
    const auto t0 = std::chrono::steady_clock::now();
    auto stalled = install_aircraft(entry_for({stalls.url("/a.zip")}), [](InstallStatus) {}, quick);
    ASSERT_FALSE(stalled);
    // The transport judges a stall over a few seconds of its own, whatever the limit below them.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(12));
    EXPECT_TRUE(stalled.error().starts_with(stalls.url("/a.zip") + ": ")) << stalled.error();
    // A stall and a short body must stay distinct in the text, though both leave fewer bytes than
    // promised.
    EXPECT_EQ(stalled.error().find("cut short"), std::string::npos) << stalled.error();
    auto cut = install_aircraft(entry_for({short_body.url("/b.zip")}), [](InstallStatus) {}, quick);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error(), short_body.url("/b.zip") + ": cut short at 1500000 of " + std::to_string(zip.size()) + " bytes");
    EXPECT_FALSE(fs::exists(aircraft_dir() / ".trainer.zip"));
}

TEST(RemoteZip, ReadsOneMemberByRangesAndKeepsIt) {
    vz::test::TempHome home;
    vz::test::FakeService fake;
    // The stored names mix separators and cases, while the reads below ask for engines/a.xml and
    // set.xml without the top folder.
    const std::string zip = make_zip({{"c172p\\Engines\\a.xml", "<a/>", true}, {"C172P/set.xml", "<s/>"},
                                      {"c172p/odd.bin", "x", false, false, std::nullopt, std::nullopt}});
    // Given a 206 and the whole file, the loopback server cuts out the range asked for.
    fake.route("pkg", [&](const vz::test::FakeRequest& r) {
        return vz::test::FakeResponse{r.header("Range").empty() ? 200 : 206, zip};
    });
    {
        HangarRecords& h = hangar_records();
        std::lock_guard g(h.lock);
        HangarEntry e;
        e.dir = "c172p", e.id = "c172p", e.revision = "7", e.file_size = zip.size();
        e.urls = {fake.base_url("pkg") + "/c172p.zip"};
        h.entries = {e};
    }
    const vz::net::Agent agent = http_agent();
    // A missing file reads as (none), so it can't be confused with a member that is present but
    // empty.
    auto text = [](const std::optional<std::vector<std::uint8_t>>& b) {
        return b ? std::string(b->begin(), b->end()) : std::string("(none)");
    };
    EXPECT_EQ(text(read_remote_zip_file(agent, "c172p", "7", "engines/a.xml")), "<a/>");
    EXPECT_EQ(text(read_remote_zip_file(agent, "c172p", "7", "set.xml")), "<s/>");
    // Every request carried a range: the package was never asked for whole.
    for (const auto& r : fake.requests("pkg")) EXPECT_FALSE(r.header("Range").empty());
    const std::size_t asked = fake.count("pkg");
    EXPECT_EQ(text(read_remote_zip_file(agent, "c172p", "7", "engines/a.xml")), "<a/>");
    // The zip's directory is already known from the reads above, so absence is settled without a
    // request. It is remembered as a marker with the extension replaced: gone.xml leaves gone.404.
    EXPECT_EQ(text(read_remote_zip_file(agent, "c172p", "7", "gone.xml")), "(none)");
    EXPECT_TRUE(fs::exists(cache_file_path("c172p", "7") / "gone.404"));
    EXPECT_EQ(text(read_remote_zip_file(agent, "c172p", "7", "gone.xml")), "(none)");
    EXPECT_EQ(fake.count("pkg"), asked);  // cached and missing files cost no request
    // A path that climbs out gives nothing, even though set.xml itself is in the package and
    // cached.
    EXPECT_EQ(text(read_remote_zip_file(agent, "c172p", "7", "../set.xml")), "(none)");
    EXPECT_EQ(fake.count("pkg"), asked);

    // A start forgets the directory with the entries it was read for: the next catalogue's
    // package of the same folder is read at its own address, with its own members.
    vz::test::FakeService next;
    // set.xml holds other text than in the first package, so an answer from the old directory or
    // the old cached file would be seen.
    const std::string newer = make_zip({{"c172p/Models/m.ac", "AC3Db"}, {"c172p/set.xml", "<t/>"}});
    next.route("pkg", [&](const vz::test::FakeRequest& r) {
        return vz::test::FakeResponse{r.header("Range").empty() ? 200 : 206, newer};
    });
    reset_records();
    {
        HangarRecords& h = hangar_records();
        std::lock_guard g(h.lock);
        HangarEntry e;
        e.dir = "c172p", e.id = "c172p", e.revision = "8", e.file_size = newer.size();
        e.urls = {next.base_url("pkg") + "/c172p.zip"};
        h.entries = {e};
    }
    EXPECT_EQ(text(read_remote_zip_file(agent, "c172p", "8", "set.xml")), "<t/>");
    EXPECT_EQ(fake.count("pkg"), asked);
    // The records belong to the whole process, so the entry made here is dropped before another
    // test runs.
    reset_records();
}

}  // namespace
