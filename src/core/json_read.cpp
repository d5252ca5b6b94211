#include "core/json_read.h"

#include <fmt/format.h>

namespace vz::json_read {

namespace {

// The DOM builder of the JSON library, with a count of open objects and arrays.
class DepthLimited {
public:
    using Dom = nlohmann::detail::json_sax_dom_parser<json>;
    DepthLimited(json& root, int depth) : dom_(root, false), limit_(depth) {}

    bool null() { return dom_.null(); }
    bool boolean(bool v) { return dom_.boolean(v); }
    bool number_integer(json::number_integer_t v) { return dom_.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return dom_.number_unsigned(v); }
    bool number_float(json::number_float_t v, const json::string_t& s) { return dom_.number_float(v, s); }
    bool string(json::string_t& v) { return dom_.string(v); }
    bool binary(json::binary_t& v) { return dom_.binary(v); }
    bool key(json::string_t& v) {
        last_key_ = v;
        return dom_.key(v);
    }
    bool start_object(std::size_t n) { return open() && dom_.start_object(n); }
    bool end_object() { --open_; return dom_.end_object(); }
    bool start_array(std::size_t n) { return open() && dom_.start_array(n); }
    bool end_array() { --open_; return dom_.end_array(); }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string&, const Exception& e) {
        // A number beyond a double's range (1e999) is named with the member it was given for.
        std::string message = e.what();
        if (e.id == 406 && last_key_) message += fmt::format(" for member \"{}\"", *last_key_);
        if (!error_) error_ = ParseError{std::move(message), position};
        return false;
    }

    std::optional<ParseError> error_;

private:
    bool open() {
        if (++open_ <= limit_) return true;
        error_ = ParseError{fmt::format("JSON nested deeper than {} levels", limit_), 0};
        return false;
    }
    Dom dom_;
    std::optional<std::string> last_key_;
    int limit_;
    int open_ = 0;
};

}  // namespace

std::expected<json, ParseError> parse(std::string_view text, int depth) {
    json root;
    DepthLimited sax(root, depth);
    bool ok = false;
    try {
        ok = json::sax_parse(text.begin(), text.end(), &sax);
    } catch (const std::exception& e) {
        // The reader reports its faults through parse_error; anything else is one too.
        if (!sax.error_) sax.error_ = ParseError{e.what(), 0};
    }
    if (!ok || sax.error_) return std::unexpected(sax.error_.value_or(ParseError{"unreadable JSON", 0}));
    return root;
}

}  // namespace vz::json_read
