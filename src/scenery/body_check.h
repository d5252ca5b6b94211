#pragma once
// A download's body check that is the decode itself: the decoded value is kept, so a body is
// decoded once, and one that does not decode never enters the disk cache.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "net/http.h"

namespace vz::sources {

template <class T, class Decode>
net::BodyCheck decoded_into(std::expected<T, std::string>& out, Decode decode) {
    return [&out, decode](std::string_view body) -> std::optional<std::string> {
        out = decode(body);
        if (out) return std::nullopt;
        return out.error();
    };
}

}  // namespace vz::sources
