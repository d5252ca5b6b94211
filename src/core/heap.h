#pragma once
// The C library's heap: how many arenas the threads share, and the freed pages handed back; and
// the resident pages of code the program is not running.
#include <chrono>
#include <cstddef>
#include <thread>

namespace vz::heap {

// The arenas the heap may have, the main one among them. Each thread that meets a busy arena
// makes another, up to eight per core: the scenery workers and the driver's threads then hold many
// arenas of freed, fragmented memory each.
inline constexpr int arena_cap = 4;
// Blocks from this size up get pages of their own, given back the moment they are freed. The
// library's default raises that bar to the largest block freed so far (up to 32 MiB), after which
// a tile's textures, buffers and build vectors come from the arenas and leave them fragmented.
inline constexpr int own_pages_from = 128 * 1024;
// Freed space at the top of an arena up to this size stays with it for the next blocks. Setting
// the bar above also fixes the library's bar for handing that space back at its default 128 KiB:
// a software rasteriser makes and frees a frame's worth of 64 KiB bin blocks on the frame's thread
// (tens of MiB), whose heap then shrank and grew a thousand times a frame, each time taking fresh
// zeroed pages from the kernel. What stays is given back with the rest of the freed pages by
// give_back_freed (the keeper's, once the resident set climbs).
inline constexpr int kept_at_top = 64 * 1024 * 1024;
// Sets the three, once, before any thread starts.
void bound_arenas();

// Hands the freed pages of every arena back to the system, unless another call did within
// `gap` (any thread; one at a time): true when it ran. It walks the arenas under their locks,
// so it belongs off the frame's thread, after a burst of work has freed what it made.
bool give_back_freed(std::chrono::steady_clock::duration gap);

// Lets go of the resident pages of the code read from files, the program's own and its
// libraries': the kernel maps again, from its file cache, those that run once more. The start's
// code and a software GPU's shader compiler (some 50 MB of its code resident once it has
// compiled the start's shaders) otherwise stay in the resident set long after they last ran.
// Code made at run time and a mapping holding a page of its own (a debugger's breakpoint) are
// left alone, and so is everything where the kernel does not say which pages are whose. The
// bytes of the mappings let go.
std::size_t let_go_of_code_pages();

// A thread that keeps the resident set down: every `every` it lets go of the code pages and
// reads the resident set, and once that has grown by `climb_mib` since the last give-back (or
// since it last fell) it gives the heap's freed pages back. A burst of building, compiling and
// uploading frees much of what it makes in pieces that the arenas keep resident, while the
// thread that made them goes on for seconds at a time; in a steady flight the resident set
// stays put and no arena is walked.
std::jthread keep_freed_pages_given_back(std::chrono::milliseconds every, double climb_mib);

// The resident set and its peak so far, in MiB, from the kernel's account of this process
// (zeros where it gives none).
struct Resident {
    double mib = 0, peak_mib = 0;
};
Resident resident();

// The heap's own account, in MiB: what the program's blocks hold, and what the arenas and the
// mapped blocks hold from the system, freed pages included (all arenas; it takes their locks).
struct Held {
    double in_use_mib = 0, held_mib = 0;
};
Held held();

}  // namespace vz::heap
