/*
 * Keeps secrets by target name behind one interface, with a map in memory and a libsecret version
 * that calls the desktop's service synchronously. In both, a target with no secret is a success
 * with an empty value, and an error means the store itself failed.
 */
#include "net/credentials.h"

#include <libsecret/secret.h>

namespace vz::net {

std::expected<std::optional<std::string>, std::string> MemoryCredentialStore::load(const std::string& t) {
    std::lock_guard l(mutex_);
    if (unavailable_) return std::unexpected(std::string("no credential store"));
    auto it = secrets_.find(t);
    if (it == secrets_.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
}

std::expected<void, std::string> MemoryCredentialStore::store(const std::string& t, const std::string& s) {
    std::lock_guard l(mutex_);
    if (unavailable_) return std::unexpected(std::string("no credential store"));
    secrets_[t] = s;
    return {};
}

std::expected<void, std::string> MemoryCredentialStore::erase(const std::string& t) {
    std::lock_guard l(mutex_);
    if (unavailable_) return std::unexpected(std::string("no credential store"));
    // Erasing a target that is not there succeeds too.
    secrets_.erase(t);
    return {};
}

void MemoryCredentialStore::set_unavailable(bool v) {
    std::lock_guard l(mutex_);
    unavailable_ = v;
}

namespace {

const SecretSchema* schema() {
    // Entries are found by this schema's name and the target attribute, so changing either would
    // hide secrets stored earlier. The null name ends the attribute list.
    static const SecretSchema s = {
        "org.verozeraz.Credential", SECRET_SCHEMA_NONE,
        {{"target", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

// Takes over the error: the message is copied before it is freed, and the caller must not touch it
// again.
std::string take_error(GError* e) {
    std::string m = e && e->message ? e->message : "credential store error";
    if (e) g_error_free(e);
    return m;
}

class SecretServiceStore final : public CredentialStore {
public:
    std::expected<std::optional<std::string>, std::string> load(const std::string& t) override {
        GError* err = nullptr;
        gchar* pw = secret_password_lookup_sync(schema(), nullptr, &err, "target", t.c_str(), nullptr);
        // The error is looked at first, because a null password without one only means that
        // nothing is stored.
        if (err) return std::unexpected(take_error(err));
        if (!pw) return std::optional<std::string>();
        std::string v(pw);
        // The buffer belongs to libsecret, whose own function wipes it before freeing it.
        secret_password_free(pw);
        return std::optional<std::string>(std::move(v));
    }
    std::expected<void, std::string> store(const std::string& t, const std::string& s) override {
        GError* err = nullptr;
        // The label is for people looking through their keyring; lookups go by the target
        // attribute.
        std::string label = "verozeraz " + t;
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), s.c_str(), nullptr, &err,
                                   "target", t.c_str(), nullptr);
        if (err) return std::unexpected(take_error(err));
        return {};
    }
    std::expected<void, std::string> erase(const std::string& t) override {
        GError* err = nullptr;
        secret_password_clear_sync(schema(), nullptr, &err, "target", t.c_str(), nullptr);
        // The call's return value is not used: it is also false when nothing matched, which is no
        // failure here.
        if (err) return std::unexpected(take_error(err));
        return {};
    }
};

}  // namespace

std::shared_ptr<CredentialStore> system_credential_store() { return std::make_shared<SecretServiceStore>(); }

}  // namespace vz::net
