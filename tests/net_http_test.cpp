// The HTTP client against loopback fake services: cached downloads, missing paths, offline
// runs, redirects and schemes, the certificate-store fallback, and the header rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "fake_service.h"
#include "net/credentials.h"
#include "net/http.h"
#include "test_env.h"

namespace {

using namespace vz;
using vz::test::FakeResponse;
using vz::test::FakeService;
namespace fs = std::filesystem;

std::vector<fs::path> files_under(const fs::path& root) {
    std::vector<fs::path> out;
    std::error_code ec;
    if (!fs::exists(root)) return out;
    for (auto& e : fs::recursive_directory_iterator(root, ec))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root));
    return out;
}

struct NetHttp : ::testing::Test {
    vz::test::TempHome home;
    FakeService svc;
    fs::path cache = home.root() / "cache";
};

TEST_F(NetHttp, CachedDownloadWritesServesAndRemembersMissing) {
    svc.script("img", "GET", "/12/2345/1510.jpg", {FakeResponse{200, "JPEGBYTES"}});
    svc.script("img", "GET", "/gone", {FakeResponse{404, "nope"}});
    auto client = net::new_client(cache, false);
    auto a = net::download_cached(*client, "img/12/2345/1510.jpg", svc.base_url("img") + "/12/2345/1510.jpg");
    ASSERT_TRUE(a) << a.error().message;
    EXPECT_EQ(*a, "JPEGBYTES");
    EXPECT_EQ(vz::test::read_file(cache / "img/12/2345/1510.jpg"), "JPEGBYTES");
    EXPECT_EQ(files_under(cache), std::vector<fs::path>{"img/12/2345/1510.jpg"});  // no temporary left

    auto again = net::download_cached(*client, "img/12/2345/1510.jpg", svc.base_url("img") + "/12/2345/1510.jpg");
    ASSERT_TRUE(again);
    EXPECT_EQ(svc.count("img", "/12/2345/1510.jpg"), 1u);

    auto miss = net::download_cached(*client, "img/1/0/0.jpg", svc.base_url("img") + "/gone");
    ASSERT_FALSE(miss);
    EXPECT_NE(miss.error().message.find("404"), std::string::npos);
    auto miss2 = net::download_cached(*client, "img/1/0/0.jpg", svc.base_url("img") + "/gone");
    ASSERT_FALSE(miss2);
    EXPECT_EQ(miss2.error().message, "missing img/1/0/0.jpg");
    EXPECT_EQ(svc.count("img", "/gone"), 1u);
    EXPECT_FALSE(fs::exists(cache / "img/1/0/0.jpg"));
}

TEST_F(NetHttp, RefusedBodiesStayOutOfTheCache) {
    svc.script("r", "GET", "/tile", {FakeResponse{200, "BAD"}, FakeResponse{200, "GOOD"}});
    auto client = net::new_client(cache, false);
    net::BodyCheck check = [](std::string_view body) -> std::optional<std::string> {
        if (body == "GOOD") return std::nullopt;
        return std::string("not a tile");
    };
    auto url = svc.base_url("r") + "/tile";
    auto bad = net::download_cached(*client, "r/tile.png", url, check);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "not a tile");
    EXPECT_TRUE(files_under(cache).empty());
    EXPECT_FALSE(client->is_missing("r/tile.png"));  // refused, not missing: asked again next time
    auto good = net::download_cached(*client, "r/tile.png", url, check);
    ASSERT_TRUE(good) << good.error().message;
    EXPECT_EQ(vz::test::read_file(cache / "r/tile.png"), "GOOD");

    // A bad file kept from an earlier run is dropped and fetched again.
    home.write(cache / "r/old.png", "BAD");
    svc.script("r", "GET", "/old", {FakeResponse{200, "GOOD"}});
    auto old = net::download_cached(*client, "r/old.png", svc.base_url("r") + "/old", check);
    ASSERT_TRUE(old);
    EXPECT_EQ(vz::test::read_file(cache / "r/old.png"), "GOOD");
    EXPECT_EQ(svc.count("r", "/old"), 1u);
}

TEST_F(NetHttp, OnlyStatusesMarkMissingNotErrorTexts) {
    svc.script("t", "GET", "/403", {FakeResponse{403, "forbidden"}});
    svc.script("t", "GET", "/500-204", {FakeResponse{500, "error 204 404"}});
    svc.script("t", "GET", "/empty", {FakeResponse{204, ""}});
    auto client = net::new_client(cache, false);
    EXPECT_FALSE(net::download_cached(*client, "a", svc.base_url("t") + "/403"));
    EXPECT_TRUE(client->is_missing("a"));
    // A server error whose text carries "204"/"404" is not a missing tile.
    EXPECT_FALSE(net::download_cached(*client, "b", svc.base_url("t") + "/500-204"));
    EXPECT_FALSE(client->is_missing("b"));
    // A transport failure on a port whose number holds "204" is not either.
    EXPECT_FALSE(net::download_cached(*client, "c", "http://127.0.0.1:1/204/404"));
    EXPECT_FALSE(client->is_missing("c"));
    auto e = net::download_cached(*client, "d/e.pbf", svc.base_url("t") + "/empty");
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().message, "empty d/e.pbf");
    EXPECT_TRUE(client->is_missing("d/e.pbf"));
    EXPECT_TRUE(files_under(cache).empty());
}

TEST_F(NetHttp, EmptyCachedFileDownloadsAgainAndOfflineServesCacheOnly) {
    home.write(cache / "vec/1/0/0.pbf", "");
    home.write(cache / "vec/1/1/0.pbf", "cached");
    svc.script("v", "GET", "/1/0/0", {FakeResponse{200, "fresh"}});
    auto online = net::new_client(cache, false);
    EXPECT_EQ(*net::download_cached(*online, "vec/1/0/0.pbf", svc.base_url("v") + "/1/0/0"), "fresh");

    auto offline = net::new_client(cache, true);
    EXPECT_EQ(net::get(*offline, svc.base_url("v") + "/1/0/0").error().message, "offline");
    EXPECT_EQ(*net::download_cached(*offline, "vec/1/1/0.pbf", svc.base_url("v") + "/x"), "cached");
    EXPECT_EQ(net::download_cached(*offline, "vec/2/0/0.pbf", svc.base_url("v") + "/x").error().message, "offline");
    EXPECT_EQ(svc.count("v"), 1u);
}

TEST_F(NetHttp, FailedCacheWriteLeavesNothingBehind) {
    svc.script("v", "GET", "/t", {FakeResponse{200, "body"}});
    home.write(cache / "blocked", "a file where a folder should be");
    auto client = net::new_client(cache, false);
    auto r = net::download_cached(*client, "blocked/1.pbf", svc.base_url("v") + "/t");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, "body");
    EXPECT_EQ(files_under(cache), std::vector<fs::path>{"blocked"});
    // The temporary itself is removed when the rename fails.
    fs::create_directories(cache / "dir/target.pbf");
    fs::create_directories(cache / "dir/target.pbf/inside");
    EXPECT_FALSE(net::write_cache_file(cache / "dir/target.pbf", "x"));
    for (auto& f : files_under(cache)) EXPECT_EQ(f.string().find("tmp"), std::string::npos) << f;
}

// With a cache that cannot keep the file (here: a file where its folder should be, as on a
// full disk), the threads that waited for a download take its body instead of asking again.
TEST_F(NetHttp, OneDownloadServesEveryWaiterWhenTheCacheCannotKeepIt) {
    svc.script("v", "GET", "/t", {FakeResponse{200, "body", "application/octet-stream", {}, std::chrono::milliseconds(300)}});
    home.write(cache / "blocked", "a file where a folder should be");
    auto client = net::new_client(cache, false);
    std::vector<std::string> got(6);
    std::vector<std::thread> threads;
    for (auto& g : got)
        threads.emplace_back([&] {
            auto r = net::download_cached(*client, "blocked/1.pbf", svc.base_url("v") + "/t");
            g = r ? *r : r.error().message;
        });
    for (auto& t : threads) t.join();
    for (const auto& g : got) EXPECT_EQ(g, "body");
    EXPECT_EQ(svc.count("v", "/t"), 1u);
}

TEST_F(NetHttp, RedirectsStayOnHttp) {
    svc.script("r", "GET", "/to-file", {FakeResponse{302, "", "text/plain", {{"Location", "file:///etc/passwd"}}}});
    svc.script("r", "GET", "/to-ftp", {FakeResponse{302, "", "text/plain", {{"Location", "ftp://127.0.0.1/x"}}}});
    svc.script("r", "GET", "/hop", {FakeResponse{302, "", "text/plain", {{"Location", "/r/final"}}}});
    svc.script("r", "GET", "/final", {FakeResponse{200, "arrived"}});
    svc.script("r", "GET", "/loop", {FakeResponse{302, "", "text/plain", {{"Location", "/r/loop"}}}});
    auto client = net::new_client(cache, false);
    EXPECT_EQ(*net::get(*client, svc.base_url("r") + "/hop"), "arrived");
    EXPECT_FALSE(net::get(*client, svc.base_url("r") + "/to-file"));
    EXPECT_FALSE(net::get(*client, svc.base_url("r") + "/to-ftp"));
    EXPECT_FALSE(net::get(*client, "file:///etc/passwd"));
    EXPECT_FALSE(net::get(*client, "FILE:///etc/hostname"));
    EXPECT_FALSE(net::get(*client, "gopher://127.0.0.1/"));
    EXPECT_FALSE(net::get(*client, svc.base_url("r") + "/loop"));
    EXPECT_LE(svc.count("r", "/loop"), 11u);
}

TEST_F(NetHttp, ErrorsAndLogFormsCarryNoQuery) {
    svc.script("k", "GET", "/tile", {FakeResponse{500, "boom"}});
    auto client = net::new_client(cache, false);
    auto r = net::get(*client, svc.base_url("k") + "/tile?session=S3&key=SECRETKEY");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().status, 500);
    EXPECT_EQ(r.error().message.find("SECRETKEY"), std::string::npos);
    EXPECT_NE(r.error().message.find("500"), std::string::npos);
    auto t = net::get(*client, "http://127.0.0.1:1/x?key=SECRETKEY");
    ASSERT_FALSE(t);
    EXPECT_EQ((t.error().message + t.error().detail).find("SECRETKEY"), std::string::npos);
    EXPECT_EQ(net::redact_url("https://h/p/a?key=1#f"), "https://h/p/a");
    // The agent's user agent goes out with every request.
    svc.script("k", "GET", "/ua", {FakeResponse{200, "ok"}});
    ASSERT_TRUE(net::get(*client, svc.base_url("k") + "/ua"));
    EXPECT_EQ(svc.requests("k").back().header("User-Agent"), "verozeraz-flightsim/0.1");
}

TEST_F(NetHttp, BodyLimitAndStatusAnswers) {
    svc.script("b", "GET", "/big", {FakeResponse{200, std::string(3000, 'x')}});
    svc.script("b", "GET", "/teapot", {FakeResponse{418, "{\"error\":1}"}});
    net::Agent agent{net::agent_config(true)};
    agent.config.status_errors = false;
    net::Request req;
    req.url = svc.base_url("b") + "/big";
    req.body_limit = 1000;
    auto big = net::send(agent, req);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->status, 200);
    EXPECT_FALSE(big->body_ok);
    EXPECT_TRUE(big->body.empty());
    req.url = svc.base_url("b") + "/teapot";
    auto tea = net::send(agent, req);
    ASSERT_TRUE(tea);
    EXPECT_EQ(tea->status, 418);
    EXPECT_EQ(tea->body, "{\"error\":1}");

    net::JsonBearerRequest post{"POST", svc.base_url("b") + "/hub", "TOKEN", std::pair{std::string("application/json"), std::string("{}")}};
    svc.script("b", "POST", "/hub", {FakeResponse{201, "made"}});
    auto answer = net::send_json_bearer(agent, post);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 201);
    auto logged = svc.requests("b").back();
    EXPECT_EQ(logged.method, "POST");
    EXPECT_EQ(logged.header("Authorization"), "Bearer TOKEN");
    EXPECT_EQ(logged.header("Content-Type"), "application/json");
    EXPECT_EQ(logged.body, "{}");
}

struct StoreReset {
    ~StoreReset() {
        net::working_store().store(0);
        net::set_trust_roots({});
    }
};

TEST(NetTls, CertificateFailureSwitchesToTheOtherStore) {
    StoreReset reset;
    vz::test::TempHome home;
    FakeService tls(FakeService::Scheme::Https);
    tls.script("s", "GET", "/doc", {FakeResponse{200, "secure"}});
    auto& certs = vz::test::TestCertificates::get();
    // The system store knows only an unrelated CA; the built-in list holds the test CA.
    net::set_trust_roots({certs.other_ca_cert, vz::test::read_file(certs.ca_cert)});
    net::working_store().store(0);
    auto client = net::new_client(home.root() / "c", false);
    auto r = net::get(*client, tls.base_url("s") + "/doc");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, "secure");
    EXPECT_EQ(net::working_store().load(), 1u);
    // Every later request (also of another client) tries the built-in list first.
    auto other = net::new_client(home.root() / "d", false);
    ASSERT_TRUE(net::get(*other, tls.base_url("s") + "/doc"));
    EXPECT_EQ(tls.count("s"), 2u);  // a failed handshake never reaches the service

    // Both stores failing returns the first store's error.
    net::set_trust_roots({certs.other_ca_cert, vz::test::read_file(certs.other_ca_cert)});
    auto bad = net::get(*client, tls.base_url("s") + "/doc");
    ASSERT_FALSE(bad);
    EXPECT_TRUE(net::is_certificate_error(bad.error()));
    EXPECT_EQ(tls.count("s"), 2u);
}

// The built-in list is the program's own copy of public roots: a certificate that only this
// computer's store knows (a school's inspecting proxy, here the test's CA) passes the system
// store and fails the built-in list, and the fallback finds the one that works.
TEST(NetTls, TheBuiltInListIsCarriedByTheProgram) {
    const auto& roots = net::builtin_roots();
    EXPECT_GT(roots.certificates, 10u);
    ASSERT_EQ(roots.date.size(), 10u);
    EXPECT_EQ(roots.date[4], '-');
    EXPECT_EQ(roots.date[7], '-');

    StoreReset reset;
    vz::test::TempHome home;
    FakeService tls(FakeService::Scheme::Https);
    tls.script("s", "GET", "/doc", {FakeResponse{200, "inspected"}});
    auto& certs = vz::test::TestCertificates::get();
    net::set_trust_roots({certs.ca_cert, ""});  // the system store knows the test CA; the list is the program's
    auto client = net::new_client(home.root() / "c", false);
    net::Request req;
    req.url = tls.base_url("s") + "/doc";
    auto refused = net::send(client->agent(1), req);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(net::is_certificate_error(refused.error())) << refused.error().message;
    ASSERT_TRUE(net::send(client->agent(0), req));

    net::working_store().store(1);
    auto r = net::get(*client, req.url);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, "inspected");
    EXPECT_EQ(net::working_store().load(), 0u);
}

TEST(NetRules, CertificateTextMaxAgeAndRegistryProxy) {
    EXPECT_TRUE(net::is_certificate_error({"SSL peer certificate or SSH remote key was not OK", "", {}}));
    EXPECT_TRUE(net::is_certificate_error({"x", "UnknownIssuer", {}}));
    EXPECT_FALSE(net::is_certificate_error({"Couldn't connect to server", "curl code 7", {}}));

    struct MaxAge { std::optional<std::string> v; std::uint64_t want; };
    for (auto& c : std::vector<MaxAge>{{"public, max-age=600", 600}, {"max-age=\"60\"", 60}, {"max-age=600, no-cache", 0},
                                       {"max-age=-5", 0}, {"max-age=10, max-age=20", 20}, {std::nullopt, 0},
                                       {"MAX-AGE=+7", 7}, {"max-age=", 0}, {"max-age=99999999999999999999", 0}})
        EXPECT_EQ(net::max_age_seconds(c.v), c.want) << c.v.value_or("none");

    auto reg = [](std::string enable, std::string server) {
        return "\r\nHKEY_CURRENT_USER\\Software\\...\\Internet Settings\r\n    ProxyEnable    REG_DWORD    " + enable +
               "\r\n    ProxyServer    REG_SZ    " + server + "\r\n";
    };
    EXPECT_EQ(net::proxy_from_reg_output(reg("0x1", "http=proxy:8080;https=secure:8443")), "http://secure:8443");
    EXPECT_EQ(net::proxy_from_reg_output(reg("0x1", "http=proxy:8080")), "http://proxy:8080");
    EXPECT_EQ(net::proxy_from_reg_output(reg("0x1", "proxy:3128")), "http://proxy:3128");
    EXPECT_EQ(net::proxy_from_reg_output(reg("0x1", "socks://s:1080")), "socks://s:1080");
    EXPECT_EQ(net::proxy_from_reg_output(reg("0x0", "proxy:3128")), std::nullopt);
    EXPECT_EQ(net::proxy_from_reg_output("    ProxyEnable    REG_DWORD    0x1\n"), std::nullopt);
}

TEST(NetProxy, EnvironmentProxyCarriesRequests) {
    vz::test::TempHome home;
    FakeService proxy;  // a proxy sees absolute targets; the fake logs them under their host part
    proxy.route("*", [](const vz::test::FakeRequest&) { return FakeResponse{200, "via proxy"}; });
    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
    auto client = net::new_client(home.root(), false);
    unsetenv("http_proxy");
    EXPECT_EQ(client->agents.first.config.proxy, "http://127.0.0.1:" + std::to_string(proxy.port()));
    auto r = net::get(*client, "http://tiles.example.invalid/x/1");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, "via proxy");
    auto no_proxy = net::new_client(home.root(), false);
    EXPECT_TRUE(no_proxy->agents.first.config.proxy.empty());
}

TEST(NetCredentials, MemoryStore) {
    net::MemoryCredentialStore s;
    EXPECT_EQ(*s.load("t"), std::nullopt);
    ASSERT_TRUE(s.store("t", "secret"));
    EXPECT_EQ(*s.load("t"), "secret");
    ASSERT_TRUE(s.erase("t"));
    EXPECT_EQ(*s.load("t"), std::nullopt);
    s.set_unavailable(true);
    EXPECT_FALSE(s.load("t"));
    EXPECT_FALSE(s.store("t", "x"));
}

}  // namespace
