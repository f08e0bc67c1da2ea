/*
 * Rewrites SQL with ":name" parameters into positional "?" form in one left-to-right pass. Quoted
 * runs, bracketed identifiers and comments are copied whole, so a colon inside them is not taken
 * for a parameter. Each name is recorded once in Names, matched ignoring case through IndexOf, and
 * every occurrence adds its index to Positions: ":a, :b, :A" gives Names {a, b} and Positions {0,
 * 1, 0}.
 */
#include "platform/db/DbSqlParams.h"

#include "core/Text.h"

namespace {

// Bytes 0x80 and above count as name characters, so a name written in UTF-8 letters is kept whole.
bool IsNameChar(unsigned char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' ||
           ch >= 0x80;
}

// Index just past a quoted run that starts at pos with `open` and ends with `close` (doubled close
// characters stay inside); the text's end when unterminated.
size_t SkipQuoted(std::string_view sql, size_t pos, char close) {
    // A doubled close character stays inside the run, so 'it''s' is skipped as one literal.
    for (size_t i = pos + 1; i < sql.size(); ++i) {
        if (sql[i] != close) continue;
        if (i + 1 < sql.size() && sql[i + 1] == close) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return sql.size();
}

// Index just past a comment starting at pos, or pos when there is none.
size_t SkipComment(std::string_view sql, size_t pos) {
    if (sql.compare(pos, 2, "--") == 0) {
        size_t end = sql.find('\n', pos);
        return end == std::string_view::npos ? sql.size() : end + 1;
    }
    if (sql.compare(pos, 2, "/*") == 0) {
        size_t end = sql.find("*/", pos + 2);
        return end == std::string_view::npos ? sql.size() : end + 2;
    }
    return pos;
}

}  // namespace

int TSqlParamScan::IndexOf(std::string_view name) const {
    for (size_t i = 0; i < Names.size(); ++i)
        if (SameText(Names[i], name)) return static_cast<int>(i);
    return -1;
}

TSqlParamScan ScanSqlParams(std::string_view sql) {
    TSqlParamScan scan;
    scan.PositionalSql.reserve(sql.size());
    size_t i = 0;
    while (i < sql.size()) {
        char ch = sql[i];
        size_t next = i + 1;
        if (ch == '\'' || ch == '"' || ch == '`') {
            next = SkipQuoted(sql, i, ch);
        } else if (ch == '[') {
            next = SkipQuoted(sql, i, ']');
        } else if (ch == '-' || ch == '/') {
            // SkipComment returns i when no comment starts here, so the max still advances by one
            // character for a lone "-" or "/" operator.
            next = std::max(SkipComment(sql, i), i + 1);
        } else if (ch == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {
            // "::" is copied as it stands, so in "x::int" the word "int" is not taken for a
            // parameter.
            next = i + 2;
        } else if (ch == ':' && i + 1 < sql.size() && IsNameChar(static_cast<unsigned char>(sql[i + 1]))) {
            size_t end = i + 1;
            while (end < sql.size() && IsNameChar(static_cast<unsigned char>(sql[end]))) ++end;
            std::string_view name = sql.substr(i + 1, end - i - 1);
            int index = scan.IndexOf(name);
            if (index < 0) {
                index = static_cast<int>(scan.Names.size());
                scan.Names.emplace_back(name);
            }
            scan.Positions.push_back(index);
            scan.PositionalSql += '?';
            i = end;
            continue;
        }
        // Everything not replaced, including whole literals and comments, is copied unchanged.
        scan.PositionalSql.append(sql.substr(i, next - i));
        i = next;
    }
    return scan;
}
