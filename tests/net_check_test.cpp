// The network check against loopback fakes: each probe's time or failure kind, the switch to
// the certificate store that works, and the list of services from the settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "fake_service.h"
#include "net/check.h"
#include "net/http.h"
#include "settings.h"
#include "test_env.h"
#include "process.h"
#include "test_paths.h"

namespace {

using namespace vz;
using namespace std::chrono_literals;
using vz::test::FakeResponse;
using vz::test::FakeService;

struct StoreReset {
    ~StoreReset() {
        net::working_store().store(0);
        net::set_trust_roots({});
    }
};

// Every reply of one check, by host.
std::map<std::string, net::CheckReply> run_check(const std::vector<net::CheckService>& list,
                                                 std::chrono::milliseconds limit) {
    auto rx = net::start_network_check(list, limit);
    std::map<std::string, net::CheckReply> got;
    net::CheckReply r;
    while (got.size() < list.size() && rx.recv_for(r, 30s) == Channel<net::CheckReply>::Status::Ok)
        got[r.host] = r;
    return got;
}

TEST(NetworkCheck, EachProbeGivesItsTimeOrWhyNot) {
    StoreReset reset;
    FakeService plain;
    plain.script("ok", "GET", "/probe", {FakeResponse{200, std::string(100000, 'x'), "text/plain", {}, 120ms}});
    plain.script("gone", "GET", "/probe", {FakeResponse{404, "no"}});
    plain.script("slow", "GET", "/probe", {FakeResponse{200, "late", "text/plain", {}, 3000ms}});
    std::string dead = "http://127.0.0.1:" + std::to_string(vz::test::free_port());
    std::vector<net::CheckService> list = {
        {"a", "ok", plain.base_url("ok") + "/probe"},
        {"b", "gone", plain.base_url("gone") + "/probe"},
        {"c", "slow", plain.base_url("slow") + "/probe"},
        {"d", "dead", dead + "/probe"},
    };
    auto got = run_check(list, 1000ms);
    ASSERT_EQ(got.size(), 4u);
    auto ms = std::get_if<std::uint64_t>(&got["ok"].result);
    ASSERT_NE(ms, nullptr);
    EXPECT_GE(*ms, 120u);
    EXPECT_LT(*ms, 1000u);
    EXPECT_EQ(std::get<net::CheckFailure>(got["gone"].result), net::CheckFailure{net::check::Status{404}});
    EXPECT_EQ(std::get<net::CheckFailure>(got["slow"].result), net::CheckFailure{net::check::Timeout{}});
    auto other = std::get_if<net::check::Other>(&std::get<net::CheckFailure>(got["dead"].result));
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(other->message.empty());
    EXPECT_LE(other->message.size(), 60u);
    EXPECT_EQ(net::working_store().load(), 0u);
}

TEST(NetworkCheck, ACertificateOnlyTheOtherStoreKnowsSwitchesTheProgram) {
    StoreReset reset;
    FakeService tls(FakeService::Scheme::Https);
    tls.script("s", "GET", "/probe", {FakeResponse{200, "secure"}});
    auto& certs = vz::test::TestCertificates::get();
    std::vector<net::CheckService> list = {{"tls", "tls", tls.base_url("s") + "/probe"}};

    // Neither store knows the server's CA: a certificate failure, and no switch.
    net::set_trust_roots({certs.other_ca_cert, vz::test::read_file(certs.other_ca_cert)});
    auto refused = run_check(list, 8000ms);
    EXPECT_EQ(std::get<net::CheckFailure>(refused["tls"].result), net::CheckFailure{net::check::Certificate{}});
    EXPECT_EQ(net::working_store().load(), 0u);

    // The system store refuses it, the built-in list knows it: the time, and every later
    // download starts with the built-in list.
    net::set_trust_roots({certs.other_ca_cert, vz::test::read_file(certs.ca_cert)});
    auto switched = run_check(list, 8000ms);
    EXPECT_TRUE(std::holds_alternative<std::uint64_t>(switched["tls"].result));
    EXPECT_EQ(net::working_store().load(), 1u);
}

TEST(NetworkCheck, TheServicesComeFromTheSettings) {
    settings::ServiceSettings s = settings::default_services();
    s.elevation_host = "http://10.0.0.5:8080";
    s.vector_tiles_url = "https://tiles.mirror.school/planet";
    auto list = net::connectivity_list(s, {"EDBN", 53.6022, 13.3057});
    ASSERT_EQ(list.size(), 9u);
    EXPECT_EQ(list[0].url, s.imagery_host + "/ArcGIS/rest/services/World_Imagery/MapServer/tile/1/0/0");
    EXPECT_EQ(list[1].host, "http://10.0.0.5:8080");
    EXPECT_EQ(list[1].url, "http://10.0.0.5:8080/elevation-tiles-prod/terrarium/1/0/0.png");
    EXPECT_EQ(list[2].url, "https://tiles.mirror.school/planet");
    EXPECT_EQ(list[3].url, s.geocoder_host + "/status?format=json");
    EXPECT_EQ(list[4].url, s.live_weather_host + "/api/data/metar?ids=EDBN&format=json");
    EXPECT_EQ(list[5].url, s.forecast_host + "/v1/forecast?latitude=53.6&longitude=13.3&current=temperature_2m");
    EXPECT_EQ(list[7].url, s.traffic_host + "/v2/point/53.6/13.3/5");
    EXPECT_EQ(list[8].label, "Ground textures");
    EXPECT_EQ(list[8].url, s.texture_host + "/info/aerial_grass_rock");
}

// The network page sends the administrator to VARSEK.md: it is there, and names every address
// the program reaches by default, with the setting that moves it.
TEST(NetworkCheck, TheListOfServersNamesEveryDefaultAddress) {
    std::ifstream file(vz::test::data_dir().parent_path().parent_path() / "VARSEK.md");
    ASSERT_TRUE(file) << "VARSEK.md is missing at the top of the sources";
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const settings::ServiceSettings d = settings::default_services();
    const std::pair<const char*, const std::string*> addresses[] = {
        {"live_weather_host", &d.live_weather_host}, {"forecast_host", &d.forecast_host},
        {"radar_api_host", &d.radar_api_host},       {"radar_tile_host", &d.radar_tile_host},
        {"traffic_host", &d.traffic_host},           {"imagery_host", &d.imagery_host},
        {"map_tiles_host", &d.map_tiles_host},       {"vector_tiles_url", &d.vector_tiles_url},
        {"elevation_host", &d.elevation_host},       {"geocoder_host", &d.geocoder_host},
        {"texture_host", &d.texture_host},           {"fgaddon_mirror_host", &d.fgaddon_mirror_host},
        {"fgaddon_repository_host", &d.fgaddon_repository_host},
    };
    for (const auto& [key, address] : addresses) {
        EXPECT_NE(text.find("`" + *address + "`"), std::string::npos) << *address;
        EXPECT_NE(text.find(std::string("`") + key + "`"), std::string::npos) << key;
    }
    for (const net::CheckService& service : net::connectivity_list(d))
        EXPECT_NE(text.find(service.host), std::string::npos) << service.label;
}

}  // namespace
