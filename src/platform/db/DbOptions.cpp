/*
 * Parses, prints and edits the name=value lines of TNameValueList, which are held in FItems in
 * their given order. SetText fills the list and Text writes it back. The lookups Value and
 * SetValue both go through IndexOfName, which finds the first line that has an "=" and whose name
 * matches ignoring case.
 */
#include "platform/db/DbOptions.h"

#include "core/Text.h"

void TNameValueList::SetText(std::string_view text) {
    FItems.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty()) {
            size_t eq = line.find('=');
            if (eq == std::string_view::npos)
                FItems.push_back({std::string(line), {}, false});
            else
                FItems.push_back({std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)), true});
        }
        // Steps past the line break; a CR directly followed by LF is consumed as one break.
        start = end + 1;
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++start;
    }
}

std::string TNameValueList::Text() const {
    std::string result;
    for (const TItem& item : FItems) {
        result += item.Name;
        if (item.HasEquals) result += "=" + item.Value;
        result += "\r\n";
    }
    return result;
}

// Lines without "=" are skipped even when their text equals the name, so SetValue on such a name
// appends a new line.
int TNameValueList::IndexOfName(std::string_view name) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].HasEquals && SameText(FItems[i].Name, name)) return static_cast<int>(i);
    return -1;
}

std::string TNameValueList::Value(std::string_view name) const {
    int index = IndexOfName(name);
    return index < 0 ? std::string() : FItems[index].Value;
}

void TNameValueList::SetValue(std::string_view name, std::string_view value) {
    int index = IndexOfName(name);
    if (index < 0)
        FItems.push_back({std::string(name), std::string(value), true});
    else
        FItems[index].Value = std::string(value);
}

// The index is not checked and must lie in 0..Count()-1.
void TNameValueList::Delete(int index) {
    FItems.erase(FItems.begin() + index);
}
