#pragma once
// The drawing context made anew, its objects kept.
#include <expected>
#include <string>

struct SDL_Window;

namespace vz::render {

// Replaces `old_context` (the window's) with a new context in its share group: the vertex arrays,
// which a context keeps for itself, are made again in the new one under the same names and with
// the same state, and the old context is deleted. The framebuffers must be the share group's. A software rasteriser
// keeps its shader compiler's state per context for the context's life, tens of MB after a
// start with an empty shader cache, of which the new context, which reads the compiled shaders
// back from that cache, has none. Returns the new context, current; on failure the old one,
// unchanged and current, and why. Queries are not carried over: their owners make them again.
std::expected<void*, std::string> renew_context(SDL_Window* window, void* old_context);

}  // namespace vz::render
