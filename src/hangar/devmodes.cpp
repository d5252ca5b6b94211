#include "hangar/devmodes.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <fmt/format.h>

#include "core/files.h"
#include "core/utf8.h"
#include "fgmodel/jsb_reader.h"
#include "fgmodel/yasim.h"
#include "hangar/catalogue.h"
#include "hangar/engines.h"
#include "hangar/probe.h"
#include "hangar/set_xml.h"
#include "hangar/state.h"

namespace vz::hangar {

namespace {

// The first n characters (code points) of a text.
std::string first_chars(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < s.size(); ++k) i += utf8::decode(s, i).len;
    return std::string(s.substr(0, std::min(i, s.size())));
}

void print(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

int fg_survey_cli(const std::optional<std::string>& filter) {
    const net::Agent agent = http_agent();
    const auto list = catalogue_for_cli(agent);
    if (!list) return 1;
    const std::string word = filter ? lower_text(*filter) : std::string();
    for (const HangarEntry& e : *list) {
        if (filter && lower_text(e.name).find(word) == std::string::npos &&
            lower_text(e.dir).find(word) == std::string::npos)
            continue;
        auto probe = probe_catalogue_aircraft(agent, e.dir);
        {
            HangarRecords& h = hangar_records();
            std::lock_guard g(h.lock);
            for (HangarEntry& shared : h.entries)
                if (shared.dir == e.dir) {
                    if (probe) shared.probe = *probe;
                    else shared.probe = ProbeFailed{probe.error()};
                    break;
                }
        }
        // The repository's mirror is shared by everyone: one aircraft at a time, with a pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    std::size_t total = 0, probed = 0, ok = 0, no = 0, other = 0;
    {
        HangarRecords& h = hangar_records();
        std::lock_guard g(h.lock);
        total = h.entries.size();
        for (const HangarEntry& e : h.entries) {
            if (const auto* r = std::get_if<AircraftReport>(&e.probe)) {
                ++probed;
                if (const auto* f = std::get_if<ProbeFlyable>(&r->outcome)) {
                    ++ok;
                    print(fmt::format("OK  {:<16} {:<50} {:<6} {:<22} {:>6.0f} kg  stall {:>3.0f} kt  top {:>4.0f} kt  {:>6.1f} MB\n",
                                      e.dir, first_chars(r->title, 50), f->model_word, f->kind, f->mass_kg, f->stall_kt,
                                      f->top_kt, double(e.file_size) / 1'000'000));
                } else {
                    const std::string& why = std::get<ProbeNotFlyable>(r->outcome).reason;
                    if (why.find("flight model:") != std::string::npos ||
                        why.find("name no flight model") != std::string::npos) {
                        ++other;
                    } else {
                        ++no;
                        print(fmt::format("NO  {:<16} {}\n", e.dir, why));
                    }
                }
            } else if (const auto* f = std::get_if<ProbeFailed>(&e.probe)) {
                ++probed;
                print(fmt::format("ERR {:<16} {}\n", e.dir, f->reason));
            }
        }
    }
    print(fmt::format("{} aircraft ({} read): {} can be flown, {} can't, {} on other flight models\n", total, probed, ok,
                      no, other));
    return 0;
}

void jsbsim_fit_cli(const std::vector<std::string>& paths) {
    for (const std::string& arg : paths) {
        const std::filesystem::path path(arg);
        const std::string stem = path.stem().string();
        const std::string name = path.filename().empty() || stem.empty() || !utf8::valid(stem) ? std::string("?") : stem;
        std::filesystem::path folder = path.parent_path();
        if (folder.empty()) folder = ".";
        const std::string text = decode_xml_text(files::read_all(path).value_or(std::string()));

        AircraftReport report;
        const bool yasim = text.find("<airplane") != std::string::npos;
        if (yasim) {
            auto r = yasim::read_airplane(text, "", "", name);
            report = probe_report(text, r.model, r.engines, name, "", false);
        } else {
            auto m = jsbsim::load_aircraft_file(path);
            std::vector<fgmodel::EngineDesc> engines;
            std::expected<fgmodel::FdmModel, std::string> model =
                m ? std::move(m) : std::unexpected(jsbsim_reader_message(m.error()));
            // Laid out as the aircraft repository or as the JSBSim distribution lays it out; the
            // flight-model file may sit in a subfolder of the aircraft folder (…/x/FDM/x.xml),
            // whose engines are then one or two folders up.
            if (model)
                engines = engines_from_jsbsim(model->engines, [&](std::string_view base) {
                    std::optional<fgmodel::EngineFileValues> v;
                    for (const char* up : {".", "..", "../.."})
                        if (!v) v = engine_values_from_dir(folder / up, base);
                    return v;
                });
            report = probe_report(text, model, engines, name, "", false);
        }
        const std::string ending = yasim ? "  | YASim" : fmt::format("  | {}", report.license_name);
        if (const auto* f = std::get_if<ProbeFlyable>(&report.outcome))
            print(fmt::format("{:<18} OK   {:<28} {:<22} {:>7.0f} kg {:>5.1f} m  {:<34} stall {:>3.0f} kt  top {:>4.0f} kt  as {}{}\n",
                              name, report.title, f->kind, f->mass_kg, f->span_m, f->power, f->stall_kt, f->top_kt,
                              f->base, ending));
        else
            print(fmt::format("{:<18} NO   {}{}\n", name, std::get<ProbeNotFlyable>(report.outcome).reason, ending));
    }
}

}  // namespace vz::hangar
