#pragma once
// The vector tile service's TileJSON document: the address template of its tiles.
#include <expected>
#include <string>
#include <string_view>

namespace vz::sources {

// The first entry of "tiles" when it is an http or https address; else why the document
// gives none.
std::expected<std::string, std::string> tilejson_endpoint(std::string_view body);

}  // namespace vz::sources
