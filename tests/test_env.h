#pragma once
// Test helpers: a private HOME and XDG folders for each test, restored afterwards.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace vz::test {

// Points HOME, XDG_CONFIG_HOME and XDG_DATA_HOME at a fresh temporary folder.
class TempHome {
public:
    TempHome() {
        std::random_device rd;
        root_ = std::filesystem::temp_directory_path() /
                ("vz-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(root_ / "home");
        save("HOME");
        save("XDG_CONFIG_HOME");
        save("XDG_DATA_HOME");
        setenv("HOME", (root_ / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    }
    ~TempHome() {
        for (auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path roaming() const { return root_ / "config" / "verozeraz"; }
    std::filesystem::path local() const { return root_ / "data" / "verozeraz"; }

    // Writes a file under the root, creating its folders.
    std::filesystem::path write(const std::filesystem::path& p, const std::string& text) const {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

private:
    void save(const char* name) {
        const char* v = std::getenv(name);
        saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    std::filesystem::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace vz::test
