#pragma once
// The fatal-error report: standard error, "son-hata.txt" in the local data folder, and a
// message box when there is a display.
#include <source_location>
#include <string>
#include <string_view>

namespace vz::main {

// The report's text for an error in the current language: headline, check list, error.
std::string build_report(std::string_view error);
// Writes the report to standard error and "son-hata.txt" and shows it in a message box.
void report_error(std::string_view error);

// Marks the calling thread as the main thread (the one whose errors are reported).
void mark_main_thread();
bool on_main_thread();
// No message box: headless runs and runs without a display.
void set_headless(bool headless);

// Installs the hook for unrecoverable errors (uncaught exceptions, vz::main::fatal).
void install_panic_hook();

// An unrecoverable error: the standard line on standard error, then on the main thread the
// report with " (file:line)" and the end of the process with status 1. On another thread the
// error ends that thread's work only (an exception is thrown for its owner to see).
[[noreturn]] void fatal(std::string_view message, std::source_location loc = std::source_location::current());
// The hook's body for a payload and a location (a missing payload gives an empty message).
[[noreturn]] void panic_hook(const std::string* payload, std::string_view file, unsigned line, unsigned column);

// Thrown on a worker thread by fatal(); thread bodies catch it.
struct ThreadPanic {
    std::string message;
};

}  // namespace vz::main
