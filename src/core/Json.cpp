#include "core/Json.h"

namespace {

// Deepest nesting of arrays and objects, looking past string contents; stops counting early once the
// limit is passed.
int NestingDepth(std::string_view text, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > deepest) deepest = depth;
            if (deepest > limit) return deepest;
        } else if (c == ']' || c == '}')
            --depth;
    }
    return deepest;
}

}  // namespace

bool TryParseClientJson(std::string_view text, TJson& result, int maxDepth) {
    if (NestingDepth(text, maxDepth) > maxDepth) return false;
    TJson parsed = TJson::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return false;
    result = std::move(parsed);
    return true;
}

TJson ParseClientJson(std::string_view text, int maxDepth) {
    TJson result;
    if (!TryParseClientJson(text, result, maxDepth)) throw EJsonError("Nieprawidłowy format JSON.");
    return result;
}

std::string JsonText(const TJson& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
