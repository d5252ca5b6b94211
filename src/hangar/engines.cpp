#include "hangar/engines.h"

#include <cmath>

#include "core/utf8.h"
#include "fgmodel/text.h"
#include "hangar/set_xml.h"

namespace vz::hangar {

namespace {

// The file an engine or thruster name gives, only when it stays inside its folder: an absolute
// name or one with ".." in an aircraft's file must not read anything elsewhere.
std::optional<std::string> read_inside(const std::filesystem::path& folder, std::string_view name) {
    auto path = fgmodel::path_inside(folder, name);
    if (!path) return std::nullopt;
    auto text = fgmodel::read_file_text(*path);
    if (!text) return std::nullopt;
    return std::move(*text);
}

}  // namespace

std::optional<double> child_number(pugi::xml_node element, std::string_view name) {
    pugi::xml_node c = fgmodel::child_local(element, name);
    if (!c) return std::nullopt;
    pugi::xml_node first = c.first_child();
    if (!first || (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata)) return std::nullopt;
    return fgmodel::parse_number(fgmodel::trim_ws(first.value()));
}

std::expected<fgmodel::EngineFileValues, std::string> engine_file_values(std::string_view text) {
    pugi::xml_document doc;
    if (auto r = fgmodel::parse_xml(doc, text); !r) return std::unexpected(r.error());
    pugi::xml_node root = doc.document_element();
    fgmodel::EngineFileValues v;
    v.kind = fgmodel::local_name(root);
    // Power and thrust become forces of the flight: one beyond any engine's overflows them.
    for (const char* name : {"maxhp", "maxpower", "power", "milthrust", "maxthrust"})
        if (auto n = child_number(root, name))
            if (auto f = fgmodel::figure_fault(fmt::format("<{}>", name), *n)) {
                v.fault = *f;
                return v;
            }
    v.power = child_number(root, "maxhp").or_else([&] { return child_number(root, "maxpower"); }).value_or(0);
    if (v.kind == "electric_engine") v.power = child_number(root, "power").value_or(0) / 745.7;
    v.thrust = child_number(root, "milthrust").value_or(0);
    if (auto m = child_number(root, "maxthrust"))
        v.max_thrust = std::isnan(*m) ? v.thrust : std::isnan(v.thrust) ? *m : std::max(*m, v.thrust);
    else
        v.max_thrust = v.thrust;
    v.augmented = child_number(root, "augmented").value_or(0) > 0.5;
    return v;
}

std::optional<fgmodel::EngineFileValues> engine_values_of_bytes(std::string_view bytes, std::string_view file) {
    auto v = engine_file_values(decode_xml_text(bytes));
    if (!v) return std::nullopt;
    if (!v->fault.empty() && !file.empty()) v->fault = fmt::format("{}: {}", file, v->fault);
    return *v;
}

std::optional<fgmodel::EngineFileValues> engine_values_installed(const std::filesystem::path& folder,
                                                                 std::string_view base_name) {
    std::string file = fmt::format("{}.xml", base_name);
    for (const char* sub : {"Engines", "engine"})
        if (auto bytes = read_inside(folder / sub, file)) return engine_values_of_bytes(*bytes, fmt::format("{}/{}", sub, file));
    return std::nullopt;
}

std::optional<fgmodel::EngineFileValues> engine_values_from_dir(const std::filesystem::path& folder,
                                                                std::string_view base_name) {
    std::string file = fmt::format("{}.xml", base_name);
    for (std::filesystem::path sub : {std::filesystem::path("Engines"), std::filesystem::path("engine"),
                                      std::filesystem::path("../../engine")}) {
        auto text = read_inside(folder / sub, file);
        if (!text || !utf8::valid(*text)) continue;
        auto v = engine_file_values(*text);
        if (!v) return std::nullopt;
        if (!v->fault.empty()) v->fault = fmt::format("{}: {}", (sub / file).generic_string(), v->fault);
        return *v;
    }
    return std::nullopt;
}

std::vector<fgmodel::EngineDesc> engines_from_jsbsim(const std::vector<fgmodel::EngineFileRef>& entries,
                                                     const EngineLookup& lookup) {
    std::vector<fgmodel::EngineDesc> out;
    out.reserve(entries.size());
    for (const fgmodel::EngineFileRef& e : entries) {
        fgmodel::EngineDesc d;
        d.engine = lookup(e.file);
        if (e.thruster_file) d.thruster = lookup(*e.thruster_file);
        out.push_back(std::move(d));
    }
    return out;
}

std::vector<fgmodel::EngineDesc> engines_from_jsbsim(const std::vector<fgmodel::EngineFileRef>& entries,
                                                     const std::filesystem::path& folder) {
    return engines_from_jsbsim(entries, [&](std::string_view name) { return engine_values_installed(folder, name); });
}

std::string jsbsim_reader_message(std::string_view reader_error) {
    return fmt::format("our reader can't read its JSBSim file: {}", reader_error);
}

}  // namespace vz::hangar
