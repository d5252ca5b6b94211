#pragma once
// The C library's heap: how many arenas the threads share, and the freed pages handed back.
#include <chrono>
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
// Sets both, once, before any thread starts.
void bound_arenas();

// Hands the freed pages of every arena back to the system, unless another call did within
// `gap` (any thread; one at a time): true when it ran. It walks the arenas under their locks,
// so it belongs off the frame's thread, after a burst of work has freed what it made.
bool give_back_freed(std::chrono::steady_clock::duration gap);

// A thread that gives the freed pages back while the resident set climbs: every `every` it
// reads the resident set, and once that has grown by `climb_mib` since the last give-back (or
// since it last fell) it gives them back. A burst of building, compiling and uploading frees
// much of what it makes in pieces that the arenas keep resident, while the thread that made
// them goes on for seconds at a time; in a steady flight the resident set stays put and nothing
// is walked.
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
