#pragma once
// A private folder for the made model, geometry and picture files of the 3D-model tests.
#include <filesystem>
#include <string>

#include "test_env.h"

namespace vz::test {

struct ModelFolder {
    TempHome home;
    std::filesystem::path dir = home.root();
    std::filesystem::path write(const std::string& name, const std::string& text) const {
        return home.write(dir / name, text);
    }
};

}  // namespace vz::test
