#pragma once
// An ordered list of "name=value" lines with case-insensitive names (Delphi TStrings used as name/value
// pairs): the specific options of connections and queries.
#include <string>
#include <string_view>
#include <vector>

class TNameValueList {
public:
    struct TItem {
        std::string Name;
        std::string Value;
        bool HasEquals = true;  // a line without "=" keeps its text in Name
    };

    TNameValueList() = default;
    // Lines split at CR LF, LF or CR; empty lines are dropped.
    explicit TNameValueList(std::string_view text) { SetText(text); }
    void SetText(std::string_view text);
    // Every line ended by CR LF.
    std::string Text() const;

    int Count() const { return static_cast<int>(FItems.size()); }
    const TItem& Item(int index) const { return FItems[index]; }
    // Position of the first line with that name (ignoring ASCII case), -1 when none.
    int IndexOfName(std::string_view name) const;
    bool Has(std::string_view name) const { return IndexOfName(name) >= 0; }
    // The value of the first line of that name; empty when none.
    std::string Value(std::string_view name) const;
    // Replaces the first line of that name or appends a line.
    void SetValue(std::string_view name, std::string_view value);
    void Delete(int index);
    void Clear() { FItems.clear(); }

private:
    std::vector<TItem> FItems;
};
