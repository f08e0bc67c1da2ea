/*
 * Parses ini text into a vector of sections, each holding its key/value pairs in order, answers
 * reads by case-insensitive linear searches that return the first match, and applies writes to the
 * same vectors for ToText to serialise. FindSection hands out pointers into FSections; appending a
 * section can move the vector, so WriteString looks the section up again only after the push_back.
 */
#include "core/IniFile.h"

#include "core/Exception.h"
#include "core/Format.h"
#include "core/Text.h"

namespace {

const std::string* FindValue(const TIniSection& section, std::string_view key) {
    for (const auto& [k, v] : section.Values)
        if (SameText(k, key)) return &v;
    return nullptr;
}

}  // namespace

TIniFile TIniFile::FromText(std::string_view text) {
    // Skips the UTF-8 byte-order mark.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    TIniFile ini;
    TIniSection* current = nullptr;
    size_t pos = 0;
    // pos <= size lets a last line without a line end be read; each branch breaks once end reaches
    // the text's end.
    while (pos <= text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        // CR LF counts as one line end; a lone CR or a lone LF also ends a line. For "a\r\nb": end
        // = 1, pos = 2, text[2] is LF, so pos becomes 3.
        if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
        if (line.empty() || line[0] == ';' || line[0] == '#') {
            if (end >= text.size()) break;
            continue;
        }
        // Both brackets are checked after trimming; "[a" is not a header and is read only as a
        // possible key line.
        if (line.front() == '[' && line.back() == ']') {
            ini.FSections.push_back({Trim(line.substr(1, line.size() - 2)), {}});
            current = &ini.FSections.back();
        } else if (current) {
            const size_t eq = line.find('=');
            // eq > 0 drops lines with an empty key; the value keeps any later '=', so "a=b=c"
            // gives key "a" and value "b=c".
            if (eq != std::string::npos && eq > 0)
                current->Values.emplace_back(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
        }
        if (end >= text.size()) break;
    }
    return ini;
}

std::string TIniFile::ToText() const {
    std::string out;
    for (size_t i = 0; i < FSections.size(); ++i) {
        // A blank line separates sections.
        if (i > 0) out += "\r\n";
        out += "[" + FSections[i].Name + "]\r\n";
        for (const auto& [k, v] : FSections[i].Values) out += k + "=" + v + "\r\n";
    }
    return out;
}

const TIniSection* TIniFile::FindSection(std::string_view name) const {
    for (const TIniSection& s : FSections)
        if (SameText(s.Name, name)) return &s;
    return nullptr;
}

TIniSection* TIniFile::FindSection(std::string_view name) {
    // Reuses the const search; casting the const away is valid because this object is not const.
    return const_cast<TIniSection*>(static_cast<const TIniFile*>(this)->FindSection(name));
}

bool TIniFile::SectionExists(std::string_view section) const {
    return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
    const TIniSection* s = FindSection(section);
    return s && FindValue(*s, key);
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    const TIniSection* s = FindSection(section);
    const std::string* v = s ? FindValue(*s, key) : nullptr;
    return v ? *v : std::string(def);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
    const TIniSection* s = FindSection(section);
    const std::string* v = s ? FindValue(*s, key) : nullptr;
    int result;
    // Falls back to def when the section or key is absent or the text is not an integer.
    return v && TryStrToInt(*v, result) ? result : def;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    // def is passed as 1 or 0 so a missing or unreadable key returns def unchanged.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    // The value itself stays out of the message: it may be a password.
    if (value.find_first_of("\r\n") != std::string_view::npos)
        throw EArgumentException(
            Format("Wartość klucza \"%s\" w sekcji \"%s\" zawiera znak końca wiersza "
                   "(CR lub LF) i nie może zostać zapisana w pliku ini.",
                   std::string(key), std::string(section)));
    TIniSection* s = FindSection(section);
    if (!s) {
        FSections.push_back({std::string(section), {}});
        s = &FSections.back();
    }
    for (auto& [k, v] : s->Values)
        if (SameText(k, key)) {
            // Values are stored trimmed, matching what FromText reads back.
            v = Trim(value);
            return;
        }
    s->Values.emplace_back(std::string(key), Trim(value));
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::EraseSection(std::string_view section) {
    // Removes every section of that name, not just the first one the readers see.
    std::erase_if(FSections, [&](const TIniSection& s) { return SameText(s.Name, section); });
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
    if (TIniSection* s = FindSection(section))
        std::erase_if(s->Values, [&](const auto& kv) { return SameText(kv.first, key); });
}
