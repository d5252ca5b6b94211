/*
 * Judges a catalogue aircraft without downloading its package. probe_catalogue_aircraft reads the
 * -set.xml and flight model files through a reader over the remote zip, parses them, and lets
 * probe_report run the same conversion an installed aircraft goes through. An error return means
 * that the entry is gone or its files could not be used; an aircraft that was read but can't fly
 * here comes back as a report with a ProbeNotFlyable outcome.
 */
#include "hangar/probe.h"

#include "fgmodel/jsb_reader.h"
#include "fgmodel/yasim.h"
#include "hangar/convert.h"
#include "hangar/engines.h"
#include "hangar/folders.h"
#include "hangar/remote.h"
#include "hangar/set_xml.h"

namespace vz::hangar {

// The conversion is run for its verdict and figures; the type it makes is dropped. It gets no
// preview files, so the caller says through own_model whether the aircraft brings a 3D model.
AircraftReport probe_report(std::string_view fdm_text, const std::expected<fgmodel::FdmModel, std::string>& model,
                            const std::vector<fgmodel::EngineDesc>& engines, std::string_view dir,
                            std::string_view name, bool own_model, std::uint64_t active_engine,
                            const TypeLimits& limits) {
    AircraftReport r;
    // Classified before the model is looked at, so that a report on an unreadable model carries
    // its license too.
    LicenseInfo l = classify_license(fdm_text, model ? &*model : nullptr);
    r.license_name = l.name, r.license_url = l.url, r.license_class = std::uint8_t(l.license_class);
    if (!model) {
        // Without a model there is no name to derive a title from, so the folder name stands in
        // for a missing catalogue name.
        r.title = name.empty() ? std::string(dir) : std::string(name);
        r.outcome = ProbeNotFlyable{model.error()};
        return r;
    }
    auto c = convert_aircraft(*model, engines, dir, name, std::nullopt, active_engine, limits);
    if (c)
        r.outcome = ProbeFlyable{c->kind, c->power, c->base, c->model_word, c->mass_kg, c->span_m, c->stall_kt,
                                 c->top_kt, own_model};
    else
        r.outcome = ProbeNotFlyable{c.error()};
    r.title = name.empty() ? display_name(model->name, dir) : std::string(name);
    r.author = model->author, r.description = model->description, r.notes = model->notes;
    return r;
}

std::expected<AircraftReport, std::string> probe_catalogue_aircraft(const net::Agent& agent, std::string_view dir) {
    // A copy, so that the records' lock is released before the network reads below; the screen
    // takes the same lock to copy the records.
    std::optional<HangarEntry> entry;
    {
        HangarRecords& h = hangar_records();
        std::lock_guard g(h.lock);
        for (const HangarEntry& e : h.entries)
            if (e.dir == dir) {
                entry = e;
                break;
            }
    }
    // The list may have been reset between the start of the job and this point.
    if (!entry) return std::unexpected(std::string("gone"));
    const std::string revision = entry->revision;
    // Borrows agent, dir and revision by reference, so it must not outlive this call. What it
    // fetches also lands in the cache folder of this revision.
    AircraftFileReader reader = [&](std::string_view path) { return read_remote_zip_file(agent, dir, revision, path); };
    auto set = read_set_xml(reader, entry->id, dir);
    if (!set) return std::unexpected(set.error());
    // The catalogue's author goes before the one in the -set.xml, and at the end before the flight
    // model's.
    const std::string author = entry->author.empty() ? set->author : entry->author;
    // True as soon as the -set.xml names a model path inside the folder; the model itself is not
    // fetched.
    const bool own = !set->model_path.empty();
    const std::string file = set->aero + ".xml";

    AircraftReport report;
    if (set->flight_model == "yasim" || set->flight_model == "jsb") {
        auto bytes = reader(file);
        if (!bytes)
            return std::unexpected(fmt::format("its {} file {} can't be read",
                                               set->flight_model == "jsb" ? "JSBSim" : "YASim", file));
        const std::string text = decode_xml_text(*bytes);
        if (set->flight_model == "yasim") {
            auto y = yasim::read_airplane(text, set->author, set->description, dir);
            report = probe_report(text, y.model, y.engines, dir, entry->name, own, 0, set->limits);
        } else {
            // The system files the aircraft names go to the cache, where the reader finds them.
            for (std::size_t p = 0; (p = text.find("file=\"", p)) != std::string::npos;) {
                p += 6;
                std::size_t end = text.find('"', p);
                std::string n = text.substr(p, end == std::string::npos ? std::string::npos : end - p);
                if (!n.empty() && n.find("..") == std::string::npos) {
                    if (!n.ends_with(".xml")) n += ".xml";
                    if (!reader("Systems/" + n)) reader(n);
                }
                if (end == std::string::npos) break;
            }
            // Must follow the loop above: the parser is pointed at the cache folder that the loop
            // filled.
            auto m = jsbsim::parse_fdm_config(text, cache_file_path(dir, revision));
            std::vector<fgmodel::EngineDesc> engines;
            std::expected<fgmodel::FdmModel, std::string> result =
                m ? std::move(m) : std::unexpected(jsbsim_reader_message(m.error()));
            if (result)
                engines = engines_from_jsbsim(result->engines, [&](std::string_view base) -> std::optional<fgmodel::EngineFileValues> {
                    const std::string file = fmt::format("Engines/{}.xml", base);
                    auto b = reader(file);
                    // An engine file that can't be had leaves that engine without file values
                    // instead of ending the probe.
                    if (!b) return std::nullopt;
                    return engine_values_of_bytes(std::string_view(reinterpret_cast<const char*>(b->data()), b->size()), file);
                });
            report = probe_report(text, result, engines, dir, entry->name, own, set->active_engine, set->limits);
        }
    } else {
        // No flight model was parsed, so probe_report has nothing to work on; the report is filled
        // here with the repository's license.
        report.title = entry->name;
        report.description = set->description;
        report.license_name = repository_license;
        report.license_url = gpl2_url();
        report.outcome = ProbeNotFlyable{
            set->flight_model.empty()
                ? std::string("its files name no flight model")
                : fmt::format("it flies on FlightGear's {} flight model: only JSBSim and YASim aircraft can be flown here",
                              set->flight_model)};
    }
    report.author = author;
    // The flight model's description is preferred; the one in the -set.xml fills in when it is
    // empty.
    if (report.description.empty()) report.description = set->description;
    return report;
}

}  // namespace vz::hangar
