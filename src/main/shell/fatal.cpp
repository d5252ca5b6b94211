/*
 * Turns a failure that cannot be recovered from into a report and an end of the process. Both
 * fatal and the terminate handler lead to panic_hook, which splits by thread: the main thread
 * reports and exits with status 1, another thread gets a ThreadPanic thrown. That choice rests on
 * the id stored by mark_main_thread, so it has to run first.
 */
#include "main/shell/fatal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>

#include <SDL.h>
#include <fmt/format.h>

#include "core/files.h"
#include "core/lang.h"
#include "core/paths.h"
#include "main/app.h"

namespace vz::main {
namespace {

// Until mark_main_thread runs this holds the id of no thread, so on_main_thread is false
// everywhere. It is not atomic: set it before other threads read it.
std::thread::id g_main_thread;
std::atomic<bool> g_headless{false};
std::terminate_handler g_previous_terminate = nullptr;

// Decides whether a message box can be shown. A variable set to an empty string counts as no
// display.
bool has_display() {
    if (g_headless.load()) return false;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr) {
        std::string_view d(driver);
        if (d == "offscreen" || d == "dummy" || d == "evdev") return false;
    }
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (w != nullptr && *w != '\0');
}

// An exception of an unknown type, or none at all, leaves `have` false, and the report then has an
// empty message.
void on_terminate() {
    std::string message;
    bool have = false;
    if (auto e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            message = ex.what();
            have = true;
        } catch (const ThreadPanic& p) {
            message = p.message;
            have = true;
        } catch (...) {
        }
    }
    // Must come before panic_hook, which would throw here, and a terminate handler must not be
    // left by an exception.
    if (!on_main_thread()) {
        // Thread bodies catch everything; reaching here is a programming error of that thread.
        std::fprintf(stderr, "thread '<unnamed>' panicked:\n%s\n", message.c_str());
        std::abort();
    }
    panic_hook(have ? &message : nullptr, "<unknown>", 0, 0);
}

}  // namespace

std::string build_report(std::string_view error) {
    std::string_view headline = pick("Quorl Flight could not start.", "Quorl Flight n'a pas pu démarrer.",
                                     "Quorl Flight başlatılamadı.");
    std::string_view checks = pick(
        "Check that:\n"
        "• the graphics card driver is up to date (the simulator needs DirectX 12 or Vulkan);\n"
        "• the computer is not running it over Remote Desktop or in a virtual machine.",
        "Vérifiez que :\n"
        "• le pilote de la carte graphique est à jour (il faut DirectX 12 ou Vulkan) ;\n"
        "• l'ordinateur ne le lance pas par le Bureau à distance ni dans une machine virtuelle.",
        "Şunları kontrol edin:\n"
        "• Ekran kartı sürücüsü güncel mi? (Simülatör DirectX 12 ya da Vulkan ister.)\n"
        "• Program Uzak Masaüstü üzerinden ya da sanal makinede mi çalıştırılıyor?");
    return fmt::format("{}\n\n{}\n\n{}", headline, checks, error);
}

// The message box comes last because it blocks until dismissed; by then the text is on standard
// error and the file has been tried. A failed folder or file write is ignored.
void report_error(std::string_view error) {
    std::string report = build_report(error);
    std::fprintf(stderr, "\n%s\n\n", report.c_str());
    std::fflush(stderr);
    if (auto dir = paths::local_app()) {
        std::error_code ec;
        std::filesystem::create_directories(*dir, ec);
        (void)files::write_replace_ext(*dir / "son-hata.txt", "txt.tmp", report);
    }
    if (has_display())
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, std::string(app_title).c_str(), report.c_str(), nullptr);
}

void mark_main_thread() { g_main_thread = std::this_thread::get_id(); }
bool on_main_thread() { return std::this_thread::get_id() == g_main_thread; }
void set_headless(bool headless) { g_headless.store(headless); }

void install_panic_hook() {
    g_previous_terminate = std::set_terminate(on_terminate);
}

void panic_hook(const std::string* payload, std::string_view file, unsigned line, unsigned column) {
    std::string message = payload ? *payload : std::string();
    // The standard report first: thread, location and message on standard error.
    std::fprintf(stderr, "thread '%s' panicked at %.*s:%u:%u:\n%s\n", on_main_thread() ? "main" : "<unnamed>",
                 static_cast<int>(file.size()), file.data(), line, column, message.c_str());
    std::fflush(stderr);
    // Unwinds only this thread, so its body has to catch ThreadPanic.
    if (!on_main_thread()) throw ThreadPanic{message};
    report_error(fmt::format("{} ({}:{})", message, file, line));
    // Skips destructors and atexit handlers, hence the explicit flushes before it.
    std::_Exit(1);
}

void fatal(std::string_view message, std::source_location loc) {
    std::string m(message);
    panic_hook(&m, loc.file_name(), loc.line(), loc.column());
}

}  // namespace vz::main
