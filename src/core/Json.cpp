#include "core/Json.h"

#include <map>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

thread_local std::uint64_t KeyComparisons = 0;

struct TCountedKeyLess {
    bool operator()(const std::string& a, const std::string& b) const {
        ++KeyComparisons;
        return a < b;
    }
};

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

// Builds the ordered value from the parser's events. The ordered object type finds a member by walking
// its list, so parsing through it costs the square of the member count; here an open object gathers its
// members in a plain list with a sorted index of their names, and becomes the ordered type when it closes
// (its list reserved once, so no member is copied on growth). A repeated name keeps its first place and
// takes the last value, as the ordered type's own parse does.
class TOrderedJsonBuilder {
public:
    explicit TOrderedJsonBuilder(TJson& root) : FRoot(root) {}

    bool null() { return Put(nullptr); }
    bool boolean(bool value) { return Put(value); }
    bool number_integer(TJson::number_integer_t value) { return Put(value); }
    bool number_unsigned(TJson::number_unsigned_t value) { return Put(value); }
    bool number_float(TJson::number_float_t value, const std::string&) { return Put(value); }
    bool string(std::string& value) { return Put(std::move(value)); }
    bool binary(TJson::binary_t&) { return false; }  // JSON text has none
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    bool start_object(std::size_t) {
        FOpen.emplace_back().IsObject = true;
        return true;
    }
    bool key(std::string& name) {
        TOpen& open = FOpen.back();
        const auto [entry, added] = open.Names.try_emplace(name, open.Members.size());
        if (added) open.Members.emplace_back(std::move(name), nullptr);
        open.Slot = entry->second;
        return true;
    }
    bool end_object() {
        TJson object = TJson::object();
        auto& list = object.get_ref<TJson::object_t&>();
        list.reserve(FOpen.back().Members.size());
        for (auto& [name, value] : FOpen.back().Members) list.emplace_back(std::move(name), std::move(value));
        FOpen.pop_back();
        return Put(std::move(object));
    }
    bool start_array(std::size_t) {
        FOpen.emplace_back().Array = TJson::array();
        return true;
    }
    bool end_array() {
        TJson array = std::move(FOpen.back().Array);
        FOpen.pop_back();
        return Put(std::move(array));
    }

private:
    // An array or object being filled.
    struct TOpen {
        bool IsObject = false;
        TJson Array;
        std::vector<std::pair<std::string, TJson>> Members;
        std::map<std::string, size_t, TCountedKeyLess> Names;  // member name -> place in Members
        size_t Slot = 0;                                       // the place of the name read last
    };
    static_assert(std::is_nothrow_move_constructible_v<TOpen>);

    bool Put(TJson value) {
        if (FOpen.empty())
            FRoot = std::move(value);
        else if (FOpen.back().IsObject)
            FOpen.back().Members[FOpen.back().Slot].second = std::move(value);
        else
            FOpen.back().Array.push_back(std::move(value));
        return true;
    }

    TJson& FRoot;
    std::vector<TOpen> FOpen;
};

}  // namespace

bool TryParseClientJson(std::string_view text, TJson& result, int maxDepth) {
    if (NestingDepth(text, maxDepth) > maxDepth) return false;
    TJson parsed;
    TOrderedJsonBuilder builder(parsed);
    if (!TJson::sax_parse(text.begin(), text.end(), &builder)) return false;
    result = std::move(parsed);
    return true;
}

TJson ParseClientJson(std::string_view text, int maxDepth) {
    TJson result;
    if (!TryParseClientJson(text, result, maxDepth)) throw EJsonError("Nieprawidłowy format JSON.");
    return result;
}

std::uint64_t ClientJsonKeyComparisons() {
    return KeyComparisons;
}

std::string JsonText(const TJson& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
