#pragma once
// Where secrets live between runs: the desktop's secret service (libsecret) here, the
// Windows credential manager on Windows, a map in memory for tests. A secret never goes into a
// file of ours in the clear.
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vz::net {

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // The secret kept under `target`, none when there is none, an error when the store is
    // not available.
    virtual std::expected<std::optional<std::string>, std::string> load(const std::string& target) = 0;
    virtual std::expected<void, std::string> store(const std::string& target, const std::string& secret) = 0;
    virtual std::expected<void, std::string> erase(const std::string& target) = 0;
};

class MemoryCredentialStore final : public CredentialStore {
public:
    std::expected<std::optional<std::string>, std::string> load(const std::string& target) override;
    std::expected<void, std::string> store(const std::string& target, const std::string& secret) override;
    std::expected<void, std::string> erase(const std::string& target) override;
    // Makes every call fail, as a store that is not there does.
    void set_unavailable(bool v);

private:
    std::mutex mutex_;
    std::map<std::string, std::string> secrets_;
    bool unavailable_ = false;
};

// The user's secret service.
std::shared_ptr<CredentialStore> system_credential_store();

}  // namespace vz::net
