// make_embedded_models OUT_DIR: writes the six embedded aircraft model files, each as one
// gzip member OUT_DIR/<type>.bin.gz (member name <type>.bin). The program embeds the files
// under data/models/; run it on that folder after changing a type's shapes.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "model_gen.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_embedded_models OUT_DIR\n");
        return 2;
    }
    try {
        std::filesystem::path dir = argv[1];
        std::filesystem::create_directories(dir);
        for (const vz::modelgen::ModelFile& m : vz::modelgen::make_all()) {
            std::vector<std::uint8_t> file = vz::modelgen::encode(m);
            std::vector<std::uint8_t> gz = vz::modelgen::gzip_member(file, m.short_name + ".bin");
            std::filesystem::path out = dir / (m.short_name + ".bin.gz");
            std::ofstream f(out, std::ios::binary | std::ios::trunc);
            f.write(reinterpret_cast<const char*>(gz.data()), static_cast<std::streamsize>(gz.size()));
            if (!f) throw std::runtime_error("cannot write " + out.string());
            std::size_t vertices = 0, indices = 0;
            for (const auto& p : m.pieces) vertices += p.mesh.vertices.size(), indices += p.mesh.indices.size();
            std::printf("%s: %zu pieces, %zu vertices, %zu indices, %zu bytes (%zu compressed)\n", out.c_str(),
                        m.pieces.size(), vertices, indices, file.size(), gz.size());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_embedded_models: %s\n", e.what());
        return 1;
    }
    return 0;
}
