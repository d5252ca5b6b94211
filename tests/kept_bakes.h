#pragma once
// For the tests that only need a built model: its occlusion bakes kept in the tests' generated
// folder, as the program keeps them, while the object lives. The tests of the bake and of the
// builders' baked values leave it off and bake every time.
#include <optional>

#include "render/generated_cache.h"

namespace vz::test {

class KeptBakes {
public:
    KeptBakes() { render::generated::keep_bakes(render::generated::folder()); }
    ~KeptBakes() { render::generated::keep_bakes(std::nullopt); }
    KeptBakes(const KeptBakes&) = delete;
    KeptBakes& operator=(const KeptBakes&) = delete;
};

}  // namespace vz::test
