#pragma once
// One round of a long-lived worker, with any exception turned into that round's failure text:
// a broken answer costs one attempt, never the thread (which nothing would start again).
#include <exception>
#include <expected>
#include <string>

namespace vz {

template <class F>
auto guarded(F&& round) -> decltype(round()) {
    try {
        return round();
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    } catch (...) {
        return std::unexpected(std::string("unknown failure"));
    }
}

}  // namespace vz
