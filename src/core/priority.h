#pragma once
// Threads whose work no frame waits for yield the cores to those whose work one does.
namespace vz::priority {

// Lowers the calling thread's priority, so that where busy threads outnumber the cores the
// render thread keeps its core; where it waits for this thread's work, this one runs as before.
// The process may not raise it again: it lasts for the thread's life.
void run_behind();

}  // namespace vz::priority
