#pragma once
// Programs compiled and linked on threads of their own, each with a context shared with the
// renderer's, while the set-up and the first frames go on: a software rasteriser spends most of
// a cold start compiling, and the threads spread it over the cores. A program is waited for
// where it is first needed (`Pipeline::id`, `use`, its deletion).
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "gpu/gpu.h"

namespace vz::gpu {

// While on, the programs `link_program` makes are queued for the compiler threads.
void defer_programs(bool on);
bool deferring_programs();
// A stage's text kept for a queued program (none while deferral is off): a stand-in name that
// only `link_program` reads.
std::optional<Handle> keep_stage(GLenum_t kind, std::string_view label, std::string_view source);
// The program's name, its compile and link queued (none while deferral is off, or when a stage
// was compiled already).
std::optional<Handle> queue_program(std::string_view label, std::span<const GLuint_t> shaders);
// While on, the programs queued are left for later: the compiler threads do not take them until
// `release_later_programs`, so that they link first what the first frames wait for. Whoever
// needs one sooner links it at once, as any queued program.
void queue_later(bool on);
// The programs left for later, queued now behind the others (how many), and how many wait so.
std::size_t release_later_programs();
std::size_t later_programs();
struct LaterPrograms {
    LaterPrograms() { queue_later(true); }
    ~LaterPrograms() { queue_later(false); }
    LaterPrograms(const LaterPrograms&) = delete;
    LaterPrograms& operator=(const LaterPrograms&) = delete;
};
// The jobs queued or running, those left for later among them.
std::uint32_t programs_outstanding();
// Compiles and links every queued program (on the calling thread what no thread has begun) and
// waits for the rest; the first failure since the last call, if any. Without `with_later` the
// programs left for later stay so.
std::expected<void, std::string> finish_programs(bool with_later = true);
// The first failure of a queued program since the last call or `finish_programs`, without
// waiting for the programs still outstanding.
std::optional<std::string> take_program_failure();
// Compiles one stage, or links `program` from compiled stages, in the current context at once.
std::expected<Handle, std::string> compile_shader_now(GLenum_t kind, std::string_view label, std::string_view source);
std::expected<void, std::string> link_into(GLuint_t program, std::string_view label, std::span<const GLuint_t> shaders);
// The texts' switch. A stage whose text holds `switch_line(true)` or `switch_line(false)` is
// built for one side of it; `set_switch` links each program of such stages again into its own
// name with the other line (on the compiler threads while deferral is on, at once otherwise), so
// that whoever holds the program keeps it. A program linked again loses the values of its plain
// uniforms: those are set before each use. A program made with the line of the other side (its
// text made before the switch turned) is linked again as it is made.
std::string_view switch_line(bool on);
bool switch_on();
std::expected<void, std::string> set_switch(bool on);
// The programs built with the switch, and whether the text of `program` holds it.
std::size_t switched_programs();
bool is_switched(GLuint_t program);
// Registers a program just linked from `shaders` when their texts hold the switch; the program
// is linked again at once if they hold the other side's line.
std::expected<void, std::string> note_switched(GLuint_t program, std::string_view label, std::span<const GLuint_t> shaders);
// Forgets a program about to be deleted: a job of it queued is dropped, one running waited for.
void forget_program(GLuint_t program);
// Programs at rest. A program linked here that no frame has applied for `idle_frames` frames and
// `idle_seconds` seconds gives the driver's memory back (some 0.8 MB a program, with what its
// draws compiled): its own binary is kept and a trivial program's loaded into its name, and its
// binary is loaded back where it is next needed (`Pipeline::id`, `use`, `wait_program`), before
// anything is set on it. As after a link, its plain uniforms then hold their first values: those
// are set before each use. The renderer calls this once a frame, on its own thread; at most
// `most` programs are put to rest in one call, none while a compiler thread links. Drivers that
// hand out no binaries keep every program as linked. The number put to rest comes back.
std::size_t rest_idle_programs(std::uint64_t idle_frames, double idle_seconds, std::size_t most);
// The programs at rest now, the bytes of their binaries kept, and the programs loaded back so far.
struct RestCount {
    std::size_t resting = 0, bytes = 0, woken = 0;
};
RestCount programs_at_rest();
// A linked program's own binary, where the driver hands one out, and loading one into a
// program in place (true when it then stands linked).
struct ProgramBinary {
    GLenum_t format = 0;
    std::vector<std::uint8_t> bytes;
};
std::optional<ProgramBinary> program_binary(GLuint_t program);
bool load_binary(GLuint_t program, const ProgramBinary& binary);
// A program just linked in `link_into`: in use from now on.
void note_linked(GLuint_t program);
// A compiler thread's body, with its shared context current: takes the oldest queued job until
// `stop` is asked, or until it has taken `most`.
void serve_programs(std::stop_token stop, std::size_t most = SIZE_MAX);

}  // namespace vz::gpu
