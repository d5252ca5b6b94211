#include "scenery/tilejson.h"

#include "core/json_read.h"
#include "core/num.h"

namespace vz::sources {

std::expected<std::string, std::string> tilejson_endpoint(std::string_view body) {
    auto doc = json_read::parse(body);
    if (!doc) return std::unexpected(doc.error().message);
    const auto* tiles = json_read::member(*doc, "tiles");
    if (tiles == nullptr || !tiles->is_array() || tiles->empty() || !(*tiles)[0].is_string())
        return std::unexpected(std::string("no vector tile endpoint"));
    std::string url = (*tiles)[0].get<std::string>();
    std::string scheme = num::lower_ascii(std::string_view(url).substr(0, 8));
    if (!scheme.starts_with("https://") && !scheme.starts_with("http://"))
        return std::unexpected(std::string("no vector tile endpoint"));
    return url;
}

}  // namespace vz::sources
