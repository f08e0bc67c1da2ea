#pragma once
// An in-memory ini text: sections and keys compared ignoring ASCII case, section names, keys and values
// trimmed; sections and keys kept in their order when the text is written back (comments and lines that
// are not "key=value" are not kept).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TIniSection {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Values;  // key, value in file order
};

class TIniFile {
public:
    TIniFile() = default;
    // Parses UTF-8 text (a UTF-8 byte-order mark is skipped). Lines that are neither a section header
    // nor "key=value" are ignored, as are comments (";" or "#").
    static TIniFile FromText(std::string_view text);
    // The text with CR LF line ends, no byte-order mark.
    std::string ToText() const;

    // Every section in file order; a repeated name appears again (readers by name see the first).
    const std::vector<TIniSection>& Sections() const { return FSections; }
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;

    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // Delphi ReadInteger: decimal or "$"/"0x" hexadecimal; anything else gives def.
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    // Delphi ReadBool: a whole number, 0 false and any other true; not a number gives def.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    // Sets the key in the first section of that name, in place, or appends the key / the section.
    // Raises EArgumentException, changing nothing, when the value holds CR or LF: read back, the rest
    // of it would become further keys or sections.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);  // "1" / "0"
    void EraseSection(std::string_view section);
    void DeleteKey(std::string_view section, std::string_view key);

private:
    const TIniSection* FindSection(std::string_view name) const;
    TIniSection* FindSection(std::string_view name);
    std::vector<TIniSection> FSections;
};
