#include "main/shell/program.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <SDL.h>

#include "aircraft/aircraft.h"
#include "core/heap.h"
#include "core/log.h"
#include "core/paths.h"
#include "hangar/devmodes.h"
#include "hangar/fg_model_ref.h"
#include "hangar/install.h"
#include "hangar/load.h"
#include "hangar/state.h"
#include "net/http.h"
#include "render/generated_cache.h"
#include "settings.h"
#include "weather/radar_fetch.h"
#include "weather/storm_finder.h"
#include "i18n.h"
#include "main/app.h"
#include "main/scene/aircraft_models.h"
#include "main/shell/cmdline.h"
#include "main/dev/devmodes.h"
#include "main/shell/fatal.h"

namespace vz::main {

std::optional<std::string_view> developer_mode(const std::vector<std::string>& args) {
    for (const OptionInfo& mode : developer_modes())
        for (const std::string& a : args)
            if (a == mode.word) return mode.word;
    return std::nullopt;
}

Language choose_language(std::optional<Language> lang, const settings::Settings& saved,
                         const char* (*getenv)(const char*)) {
    if (lang) return *lang;
    if (saved.language) return *saved.language;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) {
        const char* v = getenv(name);
        if (v == nullptr) continue;
        std::string_view value(v);
        if (value.empty() || value == "C" || value == "POSIX") continue;
        // The first other variable decides; one that names no language means Turkish.
        return i18n::parse_language(value).value_or(Language::Turkish);
    }
    return Language::Turkish;
}

int run_storm_finder(bool offline) {
    std::filesystem::path cache = paths::local_app().value_or(".");
    auto client = net::new_client(cache, offline);
    radar::Fetch fetch = [&](const std::string& url) -> std::expected<std::vector<std::uint8_t>, std::string> {
        auto body = net::get(*client, url);
        if (!body) return std::unexpected(body.error().message);
        return std::vector<std::uint8_t>(body->begin(), body->end());
    };
    const settings::ServiceSettings svc = settings::load().services;
    auto outcome = radar::find_storms(fetch, livewx::radar_index_url({svc.radar_api_host, svc.radar_tile_host}),
                                      svc.radar_tile_host);
    std::fwrite(outcome.out.data(), 1, outcome.out.size(), stdout);
    std::fflush(stdout);
    return outcome.status;
}

void register_test_own_model(const char* value) {
    if (value == nullptr) return;
    std::string_view v(value);
    const std::size_t a = v.find(':'), b = a == std::string_view::npos ? a : v.find(':', a + 1);
    const aircraft::Spec* base = aircraft::find_spec("c172");
    if (b == std::string_view::npos || base == nullptr) {
        log::get("verozeraz")->warn("QUORL_TEST_OWN_MODEL is not ALIAS:FOLDER:MODEL");
        return;
    }
    aircraft::Spec spec = *base;
    spec.aliases = {std::string(v.substr(0, a))};
    spec.name = spec.aliases[0];
    auto ref = std::make_shared<hangar::FgModelRef>();
    ref->folder = std::string(v.substr(a + 1, b - a - 1));
    ref->name = ref->folder.filename().string();
    ref->model = ref->folder / std::string(v.substr(b + 1));
    ref->span = static_cast<float>(spec.wingspan);
    spec.imported_model = std::move(ref);
    (void)aircraft::register_spec(std::move(spec));
}

namespace {
// The repository addresses of the user's settings (the defaults where none are set).
hangar::Services hangar_services() {
    const settings::ServiceSettings svc = settings::load().services;
    return {svc.fgaddon_mirror_host, svc.fgaddon_mirror_domain, svc.fgaddon_repository_host};
}
}  // namespace

int main(int argc, char** argv) {
    heap::bound_arenas();  // before any thread
    mark_main_thread();
    // 1. Logger; 2. the hook for unrecoverable errors.
    log::init();
    install_panic_hook();

    // 3. Developer modes end the process before any window exists.
    std::vector<std::string> args(argv, argv + argc);
    if (auto mode = developer_mode(args)) {
        auto at = std::find(args.begin(), args.end(), *mode);
        // The word right after the mode's, or none.
        auto next = [&](std::vector<std::string>::iterator w) -> std::optional<std::string> {
            if (w == args.end() || w + 1 == args.end()) return std::nullopt;
            return *(w + 1);
        };
        const std::vector<std::string> rest(at + 1, args.end());
        if (*mode == "--jsbsim-compare")
            return jsbsim_compare(next(at), next(std::find(args.begin(), args.end(), "--aircraft")));
        if (*mode == "--fly-check") return fly_check(next(at));
        hangar::set_services(hangar_services());
        if (*mode == "--fg-survey") return hangar::fg_survey_cli(next(at));
        if (*mode == "--jsbsim-fit") {
            hangar::jsbsim_fit_cli(rest);
            return 0;
        }
        return hangar::fg_install_cli(rest);
    }

    // The aircraft models' occlusion is baked once per program build and kept with the
    // generated textures.
    render::generated::keep_bakes(render::generated::folder());
    // So are the models of the types built in code, which take a second or more to build.
    keep_models(render::generated::folder());

    // 4. Installed aircraft become types before the command line can name them.
    hangar::set_services(hangar_services());
    hangar::load_installed();
    // Tests register an imported type drawn with its own model here, as the hangar would.
    register_test_own_model(std::getenv("QUORL_TEST_OWN_MODEL"));

    // 5. Command line (it ends the process itself for --help, --lang and --photo-detail).
    StartConfig config = parse_command_line(argc, argv);
    set_headless(config.headless);

    // 6. Storm finder.
    if (config.find_storms) return run_storm_finder(config.offline);

    // 7, 8. Settings for the language, then the language itself.
    settings::Settings saved = settings::load();
    set_language(choose_language(config.lang, saved, [](const char* n) -> const char* { return std::getenv(n); }));

    // 9, 10. The event loop on the main thread, with the App as its handler.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::string err = SDL_GetError();
        report_error(err);
        std::fprintf(stderr, "Error: %s\n", err.c_str());
        return 1;
    }
    App app;
    app.config = std::move(config);
    int status = 0;
    try {
        status = run_event_loop(app);
    } catch (const std::exception& e) {
        fatal(e.what());
    }
    app.state.reset();
    SDL_Quit();
    return status;
}

}  // namespace vz::main
