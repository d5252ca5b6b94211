/*
 * Runs a loopback HTTP or HTTPS server that answers tests from canned data and records what it was
 * asked. Each request reaches one handler, which splits the target into service, path and query,
 * logs it, then takes the next scripted answer, else the service's handler, else the "*" handler,
 * else a 404. Scripts, handlers and the log are shared between the server's threads and the test,
 * so one mutex guards them. For HTTPS, the certificates must be made before the server is
 * constructed.
 */
#include "fake_service.h"

#include <cstdlib>
#include <random>
#include <stdexcept>

#include <httplib.h>

namespace vz::test {

// Scans every entry because the multimap orders names case-sensitively while HTTP names are not.
// The first match wins; an absent header and an empty one both give "".
std::string FakeRequest::header(const std::string& name) const {
    for (auto& [k, v] : headers)
        if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
    return {};
}

const TestCertificates& TestCertificates::get() {
    // The static makes openssl run once per process, even when several threads ask. If the lambda
    // throws, the static stays unset and the next call tries again.
    static const TestCertificates certs = [] {
        std::random_device rd;
        auto dir = std::filesystem::temp_directory_path() / ("vz-test-ca-" + std::to_string(rd()));
        std::filesystem::create_directories(dir);
        // The keys and certificates go with the test process.
        struct RemovedAtExit {
            std::filesystem::path dir;
            ~RemovedAtExit() {
                // The error_code overload keeps a failed delete from throwing out of a destructor,
                // which would end the process.
                std::error_code ec;
                std::filesystem::remove_all(dir, ec);
            }
        };
        // Constructed before openssl runs, so the directory is also removed at exit when making
        // the certificates fails.
        static const RemovedAtExit removed{dir};
        TestCertificates c{dir / "ca.pem", dir / "server.pem", dir / "server.key", dir / "other-ca.pem"};
        auto d = dir.string();
        // The && chain stops at the first failing step, so a zero exit status means that every
        // file exists. The output names must match the paths put into c above.
        std::string script =
            "cd '" + d + "' && "
            "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj '/CN=vz test ca' && "
            "openssl req -x509 -newkey rsa:2048 -nodes -keyout other-ca.key -out other-ca.pem -days 2 "
            "-subj '/CN=vz other ca' && "
            "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj '/CN=127.0.0.1' && "
            "printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\nbasicConstraints=CA:FALSE\\n' > ext.cnf && "
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
            "-extfile ext.cnf";
        // The parentheses make the redirection cover the whole chain, not just its last command.
        std::string cmd = "( " + script + " ) >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) throw std::runtime_error("openssl could not make the test certificates");
        return c;
    }();
    return certs;
}

struct FakeService::Impl {
    std::unique_ptr<httplib::Server> server;
    mutable std::mutex mutex;
    std::map<std::string, std::deque<FakeResponse>> scripts;  // "service METHOD /path"
    std::map<std::string, Handler> handlers;
    std::vector<FakeRequest> log;

    void handle(const httplib::Request& req, httplib::Response& res) {
        FakeRequest fr;
        fr.method = req.method;
        std::string target = req.target;
        auto q = target.find('?');
        std::string path = q == std::string::npos ? target : target.substr(0, q);
        fr.query = q == std::string::npos ? std::string() : target.substr(q + 1);
        // The search starts at 1 to skip the leading slash: "/maps/tiles/1?x=2" gives service
        // "maps", path "/tiles/1" and query "x=2", while "/maps" alone gets the path "/".
        auto slash = path.find('/', 1);
        fr.service = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
        fr.path = slash == std::string::npos ? "/" : path.substr(slash);
        fr.body = req.body;
        for (auto& [k, v] : req.headers) fr.headers.emplace(k, v);

        FakeResponse answer{404, "not found", "text/plain", {}, {}};
        Handler handler;
        {
            // Held only while logging and choosing. The handler and the delay run unlocked, so a
            // handler may call requests() or script() without deadlock, and a slow answer holds up
            // no other request.
            std::lock_guard l(mutex);
            log.push_back(fr);
            auto it = scripts.find(fr.service + " " + fr.method + " " + fr.path);
            if (it != scripts.end() && !it->second.empty()) {
                answer = it->second.front();
                // The last answer stays in the queue and so repeats. A script with no answers
                // falls through to the handlers.
                if (it->second.size() > 1) it->second.pop_front();
            } else if (auto h = handlers.find(fr.service); h != handlers.end()) {
                handler = h->second;
            } else if (auto any = handlers.find("*"); any != handlers.end()) {
                handler = any->second;
            }
        }
        if (handler) answer = handler(fr);
        if (answer.delay.count() > 0) std::this_thread::sleep_for(answer.delay);
        res.status = answer.status;
        for (auto& [k, v] : answer.headers) res.set_header(k, v);
        if (answer.chunked) {
            // The provider is called after this function has returned, so the body lives in a
            // shared_ptr that the lambda owns.
            auto body = std::make_shared<std::string>(std::move(answer.body));
            res.set_chunked_content_provider(answer.content_type, [body](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= body->size()) {
                    sink.done();
                    return true;
                }
                // At most 65536 bytes go out per call: a body of 150000 takes writes of 65536,
                // 65536 and 18928.
                return sink.write(body->data() + offset, std::min<std::size_t>(65536, body->size() - offset));
            });
        } else if (!answer.body.empty() || answer.status != 204) {
            res.set_content(answer.body, answer.content_type);
        }
    }
};

FakeService::FakeService(Scheme scheme) : impl_(std::make_unique<Impl>()), scheme_(scheme) {
    if (scheme == Scheme::Https) {
        auto& c = TestCertificates::get();
        impl_->server = std::make_unique<httplib::SSLServer>(c.server_cert.c_str(), c.server_key.c_str());
    } else {
        impl_->server = std::make_unique<httplib::Server>();
    }
    auto h = [this](const httplib::Request& req, httplib::Response& res) { impl_->handle(req, res); };
    impl_->server->Get(".*", h);
    impl_->server->Post(".*", h);
    impl_->server->Put(".*", h);
    impl_->server->Patch(".*", h);
    impl_->server->Delete(".*", h);
    // Binding comes before the thread starts, so port_ is known and a failure can still throw with
    // no thread to join.
    port_ = impl_->server->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("fake service could not bind");
    thread_ = std::thread([this] { impl_->server->listen_after_bind(); });
    while (!impl_->server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeService::~FakeService() {
    impl_->server->stop();
    // The thread uses impl_, so it must have ended before the members are destroyed.
    if (thread_.joinable()) thread_.join();
}

std::string FakeService::base_url(const std::string& service) const {
    return (scheme_ == Scheme::Https ? "https" : "http") + std::string("://127.0.0.1:") + std::to_string(port_) +
           "/" + service;
}

void FakeService::script(const std::string& service, const std::string& method, const std::string& path,
                         std::vector<FakeResponse> answers) {
    std::lock_guard l(impl_->mutex);
    impl_->scripts[service + " " + method + " " + path] = std::deque<FakeResponse>(answers.begin(), answers.end());
}

void FakeService::route(const std::string& service, Handler handler) {
    std::lock_guard l(impl_->mutex);
    impl_->handlers[service] = std::move(handler);
}

std::vector<FakeRequest> FakeService::requests(const std::string& service) const {
    std::lock_guard l(impl_->mutex);
    if (service.empty()) return impl_->log;
    std::vector<FakeRequest> out;
    for (auto& r : impl_->log)
        if (r.service == service) out.push_back(r);
    return out;
}

// An empty path counts the whole service. Unlike in requests(), an empty service does not mean all
// services here.
std::size_t FakeService::count(const std::string& service, const std::string& path) const {
    std::lock_guard l(impl_->mutex);
    std::size_t n = 0;
    for (auto& r : impl_->log)
        if (r.service == service && (path.empty() || r.path == path)) ++n;
    return n;
}

// Forgets the requests only; scripts keep their position and handlers stay.
void FakeService::clear_log() {
    std::lock_guard l(impl_->mutex);
    impl_->log.clear();
}

}  // namespace vz::test
