#pragma once
// Loopback fake services for the tests: one server (plain HTTP or HTTPS with a certificate
// authority made for the test run) hosting several services under "/<service>/...", each
// with scripted answers or a handler, and a log of every request received.
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vz::test {

struct FakeResponse {
    // Positional, with every field after the status optional (an aggregate would warn for
    // each field a test leaves out).
    FakeResponse() = default;
    FakeResponse(int status_, std::string body_ = {}, std::string content_type_ = "application/octet-stream",
                 std::vector<std::pair<std::string, std::string>> headers_ = {}, std::chrono::milliseconds delay_ = {})
        : status(status_), body(std::move(body_)), content_type(std::move(content_type_)), headers(std::move(headers_)),
          delay(delay_) {}
    int status = 200;
    std::string body;
    std::string content_type = "application/octet-stream";
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds delay{0};
    // Sent in chunks with no length declared, so that a client learns the size only as the
    // bytes come (a size limit then cuts the body instead of refusing it at the headers).
    bool chunked = false;
};

struct FakeRequest {
    std::string service;  // the first path segment
    std::string method;
    std::string path;     // below the service, starting with "/"
    std::string query;    // raw, without "?"
    std::string body;
    std::multimap<std::string, std::string> headers;
    std::string header(const std::string& name) const;
};

// The certificates made once per test run with openssl: a CA, and a server certificate for
// 127.0.0.1 and localhost signed by it; a second CA that signed nothing we serve.
struct TestCertificates {
    std::filesystem::path ca_cert, server_cert, server_key, other_ca_cert;
    static const TestCertificates& get();
};

class FakeService {
public:
    enum class Scheme { Http, Https };
    using Handler = std::function<FakeResponse(const FakeRequest&)>;

    explicit FakeService(Scheme scheme = Scheme::Http);
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    // "http://127.0.0.1:port/<service>"
    std::string base_url(const std::string& service) const;
    int port() const { return port_; }

    // Answers for one method and path of a service, in turn; the last one repeats.
    void script(const std::string& service, const std::string& method, const std::string& path,
                std::vector<FakeResponse> answers);
    // A handler for every request of a service that has no script ("*": of any service).
    void route(const std::string& service, Handler handler);

    std::vector<FakeRequest> requests(const std::string& service = "") const;
    std::size_t count(const std::string& service, const std::string& path = "") const;
    void clear_log();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Scheme scheme_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace vz::test
