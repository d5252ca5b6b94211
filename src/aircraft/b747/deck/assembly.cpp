// The flight deck's assembly: the four fixed parts in their order (lining, panels, overhead,
// furnishings), built side by side, then the twenty moving controls.
#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "aircraft/b747/deck/deck_parts.h"
#include "airframe/bake.h"

namespace vz::aircraft::b747::deck {

namespace {

airframe::ModelPart fixed(const char* name, PartMesh mesh) { return part(name, std::move(mesh), 4); }

}  // namespace

void build(std::vector<airframe::ModelPart>& parts) { build(parts, 0); }

void build(std::vector<airframe::ModelPart>& parts, unsigned workers) {
    // The four fixed parts share nothing while they are built: each worker takes the next of
    // them, the longest to build (the lining) first so that no worker is left with a long one
    // at the end.
    struct Fixed {
        const char* name;
        void (*make)(PartMesh&);
        PartMesh mesh;
        std::exception_ptr error;
    };
    Fixed fixed_parts[] = {{"flight deck lining", build_lining, {}, {}},
                           {"flight deck panels", build_forward_panel, {}, {}},
                           {"overhead panel", build_overhead, {}, {}},
                           {"flight deck furnishings", build_furnishings, {}, {}}};
    constexpr std::size_t order[] = {0, 3, 1, 2};
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < std::size(order);) {
            Fixed& f = fixed_parts[order[k]];
            try {
                f.make(f.mesh);
            } catch (...) {
                f.error = std::current_exception();
            }
        }
    };
    {
        const unsigned n = std::clamp(workers == 0 ? airframe::processor_workers() : workers, 1u,
                                      static_cast<unsigned>(std::size(order)));
        std::vector<std::jthread> threads;
        for (unsigned i = 1; i < n; ++i) {
            try {
                threads.emplace_back(work);
            } catch (const std::system_error&) {
                break;  // the calling thread builds what is left
            }
        }
        work();
    }
    for (Fixed& f : fixed_parts)
        if (f.error) std::rethrow_exception(f.error);
    for (Fixed& f : fixed_parts) parts.push_back(fixed(f.name, std::move(f.mesh)));
    append_controls(parts);
}

}  // namespace vz::aircraft::b747::deck
