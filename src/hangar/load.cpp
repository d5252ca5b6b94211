/*
 * Turns installed aircraft folders into registered aircraft types. load_installed lists and sorts
 * the folders and hands them one by one to load_installed_aircraft, which goes from source.json to
 * the -set.xml, then to the flight model, the preview and the conversion. A step that fails
 * returns its reason as text before anything is registered; load_installed logs it and goes on
 * with the next folder. A missing 3D model is no failure and is just logged.
 */
#include "hangar/load.h"

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

#include "core/log.h"
#include "core/utf8.h"
#include "fgmodel/jsb_reader.h"
#include "fgmodel/text.h"
#include "fgmodel/yasim.h"
#include "hangar/convert.h"
#include "hangar/engines.h"
#include "hangar/folders.h"
#include "hangar/preview.h"

namespace vz::hangar {

namespace {

auto logger() { return log::get("verozeraz::hangar"); }

// The false turns exceptions off, so malformed text comes back as a discarded value instead of a
// throw. An unreadable file and a broken one look the same to the caller.
std::optional<nlohmann::json> read_json(const std::filesystem::path& p) {
    auto text = fgmodel::read_file_text(p);
    if (!text) return std::nullopt;
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

// A field that is absent or not a string reads as empty, which callers take as not given.
std::string text_field(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string path_error(const std::filesystem::path& path, std::error_code ec) {
    return fmt::format("{}: {}", path.string(), ec.message());
}

// The reader holds its own copy of the folder path, so it may outlive the argument. A path leading
// outside, a missing file and an unreadable one all give nothing.
AircraftFileReader read_folder_file(const std::filesystem::path& folder) {
    return [folder](std::string_view path) -> std::optional<std::vector<std::uint8_t>> {
        // A link inside a downloaded folder must not lead out of it.
        auto full = fgmodel::path_inside(folder, path);
        if (!full) return std::nullopt;
        auto text = fgmodel::read_file_text(*full);
        if (!text) return std::nullopt;
        return std::vector<std::uint8_t>(text->begin(), text->end());
    };
}

std::vector<std::string> installed_folders() {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error-code forms, a missing aircraft directory or a listing that fails ends the
    // loop instead of throwing, and the names found so far are returned.
    for (std::filesystem::directory_iterator it(aircraft_dir(), ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec: a failed check on one entry must not end the listing through the
        // loop's condition.
        std::error_code st;
        if (!std::filesystem::exists(it->path() / "source.json", st)) continue;
        std::string name = it->path().filename().string();
        // Dot folders are the installer's own (a staging folder keeps its source.json when an
        // install fails late), never an installed aircraft.
        if (!utf8::valid(name) || name.starts_with('.')) continue;
        out.push_back(std::move(name));
    }
    return out;
}

void load_installed() {
    std::vector<std::string> names = installed_folders();
    // Directory order is unspecified; sorting registers the aircraft in the same order at every
    // start.
    std::stable_sort(names.begin(), names.end());
    for (const std::string& name : names)
        if (auto r = load_installed_aircraft(aircraft_dir() / name); !r)
            logger()->warn("downloaded aircraft {}: {}", name, r.error());
}

std::expected<const aircraft::Spec*, std::string> load_installed_aircraft(const std::filesystem::path& folder_in) {
    std::filesystem::path folder = folder_in;
    // A path with a trailing separator has an empty last part: "aircraft/c172p/" becomes
    // "aircraft/c172p", whose filename is the folder name.
    if (!folder.has_filename()) folder = folder.parent_path();
    std::string folder_name = folder.filename().string();
    if (folder_name.empty() || !utf8::valid(folder_name)) return std::unexpected(std::string("bad folder"));

    auto source = read_json(folder / "source.json");
    // The tests run in this order because indexing by key throws on an array or a number and would
    // insert a missing key. The id is required since it names the -set.xml to open.
    if (!source || !source->is_object() || !source->contains("id") || !(*source)["id"].is_string())
        return std::unexpected(std::string("its source.json names no package"));
    const std::string id = (*source)["id"].get<std::string>();
    const std::string name = text_field(*source, "name");

    auto info = read_set_xml(read_folder_file(folder), id, folder_name);
    if (!info) return std::unexpected(info.error());

    // Names the files give are kept inside the folder, as every include is.
    auto fdm_file = fgmodel::path_inside(folder, fmt::format("{}.xml", info->aero));
    if (!fdm_file) return std::unexpected(fdm_file.error());
    const std::filesystem::path fdm_path = *fdm_file;
    fgmodel::FdmModel model;
    std::vector<fgmodel::EngineDesc> engines;
    // read_set_xml has lowercased the name, so these plain comparisons are enough. YASim's reader
    // gives model and engines together, while a JSBSim model names engines whose files are then
    // read from the folder.
    if (info->flight_model == "yasim") {
        auto text = fgmodel::read_file_text(fdm_path);
        if (!text) return std::unexpected(text.error());
        auto r = yasim::read_airplane(decode_xml_text(*text), info->author, info->description, folder_name);
        if (!r.model) return std::unexpected(r.model.error());
        model = std::move(*r.model);
        engines = std::move(r.engines);
    } else if (info->flight_model == "jsb") {
        auto r = jsbsim::load_aircraft_file(fdm_path);
        if (!r) return std::unexpected(r.error());
        model = std::move(*r);
        engines = engines_from_jsbsim(model.engines, folder);
    } else {
        return std::unexpected(fmt::format("it flies on {}, not JSBSim or YASim",
                                           info->flight_model.empty() ? "an unknown flight model" : info->flight_model));
    }

    // Stays empty when no model file is found, and the conversion then runs without preview files.
    // A model path that would leave the folder arrives here as an empty one.
    std::optional<FgModelFiles> files;
    std::error_code ec;
    if (!info->model_path.empty() && std::filesystem::exists(folder / info->model_path, ec))
        files = load_preview(folder, info->eye_point, folder / info->model_path);
    else
        logger()->warn("{}: no 3D model found ({}); drawn as its stand-in", folder_name,
                       fgmodel::quoted(info->model_path));

    auto converted = convert_aircraft(model, engines, folder_name, name, files, info->active_engine, info->limits);
    if (!converted) return std::unexpected(converted.error());
    aircraft::Spec spec = std::move(converted->spec);
    // The package's own license replaces the one in the note the conversion made; the author is
    // replaced just when source.json gives one. The new note copies what it needs from the old
    // before the assignment replaces it.
    if (const ImportNote* note = import_note(spec); note && source->contains("license") &&
                                                   (*source)["license"].is_string()) {
        std::string author = text_field(*source, "author");
        spec.imported_source = std::make_shared<ImportNote>(
            ImportNote{(*source)["license"].get<std::string>(), author.empty() ? note->author : author, note->base});
    }
    // Registered last, so that no error return above leaves a half-made type behind.
    return aircraft::register_spec(std::move(spec));
}

}  // namespace vz::hangar
