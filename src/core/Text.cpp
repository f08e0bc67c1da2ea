/*
 * UTF-8 text helpers built on a hand-written decoder that turns each ill-formed sequence into
 * U+FFFD. That decoder drives UTF-16 conversion, lengths and slices counted in UTF-16 units,
 * accent removal and per-code-point case mapping. ASCII-only case and comparison functions work
 * byte by byte, while Polish case mapping and collation go through ICU. The only shared state is a
 * pair of Polish collators built on first use. There are also Delphi-style integer parsing,
 * splitting, joining, replacing and hex conversions, and every ICU failure is raised as an
 * Exception through CheckIcu.
 */
#include "core/Text.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "core/Exception.h"

namespace {

// The replacement character, given for each ill-formed UTF-8 sequence and for each lone UTF-16
// surrogate.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point at text[pos] and moves pos past it. An ill-formed sequence gives U+FFFD and
// consumes its longest well-formed prefix (at least one byte), as Unicode recommends; `valid` tells which.
char32_t DecodeNext(std::string_view text, size_t& pos, bool& valid) {
    // Callers loop while pos < text.size(), so text[pos] exists here.
    const auto b0 = static_cast<unsigned char>(text[pos]);
    valid = true;
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int need = 0;
    char32_t cp = 0;
    // The range allowed for the first continuation byte only; a lead byte may narrow it.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1, cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2, cp = b0 & 0x0F;
        // An E0 lead with a second byte below A0 would encode a code point below U+0800, an
        // overlong form.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3, cp = b0 & 0x07;
        // An F0 lead with a second byte below 90 would encode a code point below U+10000, an
        // overlong form.
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        // C0, C1, F5..FF and a stray continuation byte 80..BF cannot start a sequence, so one byte
        // is consumed.
        ++pos;
        valid = false;
        return kReplacement;
    }
    size_t p = pos + 1;
    for (int k = 0; k < need; ++k, ++p) {
        const auto b = p < text.size() ? static_cast<unsigned char>(text[p]) : 0;
        // pos stops at the offending byte so it is decoded afresh on the next call: E2 82 41 gives
        // U+FFFD for E2 82, then 'A'.
        if (p >= text.size() || b < lo || b > hi) {
            pos = p;
            valid = false;
            return kReplacement;
        }
        // After the first continuation byte, the full range 80..BF is allowed.
        lo = 0x80, hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
    }
    pos = p;
    return cp;
}

// For callers that need only the code point; ill-formed input still yields U+FFFD.
char32_t DecodeNext(std::string_view text, size_t& pos) {
    bool valid;
    return DecodeNext(text, pos, valid);
}

// Code points from U+10000 take a surrogate pair in UTF-16.
int Utf16Units(char32_t cp) {
    return cp >= 0x10000 ? 2 : 1;
}

// The byte count follows the magnitude: one byte below 0x80, two below 0x800, three below 0x10000,
// otherwise four.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Lets RemoveAccents return plain ASCII text without going through ICU.
bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The bytes of the code points whose UTF-16 units lie wholly within [first, first + count).
std::string Utf16Slice(std::string_view text, int64_t first, int64_t count) {
    // A code point that straddles either boundary is left out. For "a😀b" (a=0, 😀=1..2, b=3) with
    // first 2 and count 2, the emoji starts at unit 1 < 2 and is skipped, so the result is "b".
    if (count <= 0) return {};
    const int64_t end = first + count;
    int64_t unit = 0;
    size_t pos = 0, from = std::string_view::npos, to = 0;
    while (pos < text.size()) {
        size_t next = pos;
        const int64_t units = Utf16Units(DecodeNext(text, next));
        // Stops at the first code point whose units would run past end.
        if (unit + units > end) break;
        if (unit >= first) {
            if (from == std::string_view::npos) from = pos;
            to = next;
        }
        unit += units;
        pos = next;
    }
    // from stays npos when no code point fell wholly inside the range, for example when first lies
    // past the text.
    return from == std::string_view::npos ? std::string() : std::string(text.substr(from, to - from));
}

// Only a..z and A..Z change; bytes from 0x80 up pass through, so multi-byte UTF-8 sequences stay
// intact.
char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

void CheckIcu(UErrorCode status, const char* what) {
    // Adds ICU's own error name to the message.
    if (U_FAILURE(status)) throw Exception(std::string("ICU: ") + what + ": " + u_errorName(status));
}

// Collators are created once; compare and getSortKey are const, so threads share them safely.
struct PolishCollators {
    std::unique_ptr<icu::Collator> Tertiary;
    std::unique_ptr<icu::Collator> Secondary;
};

const PolishCollators& Collators() {
    // A function-local static is initialised once, on the first call. If CheckIcu throws during
    // that initialisation, the static counts as not initialised and the next call tries again.
    static const PolishCollators collators = [] {
        UErrorCode status = U_ZERO_ERROR;
        PolishCollators c;
        c.Tertiary.reset(icu::Collator::createInstance(icu::Locale("pl"), status));
        CheckIcu(status, "Polish collator");
        c.Tertiary->setStrength(icu::Collator::TERTIARY);
        c.Secondary.reset(c.Tertiary->clone());
        // Secondary strength ignores case differences but still tells accented letters from plain
        // ones.
        c.Secondary->setStrength(icu::Collator::SECONDARY);
        return c;
    }();
    return collators;
}

int CompareWith(const icu::Collator& collator, std::string_view a, std::string_view b) {
    UErrorCode status = U_ZERO_ERROR;
    // The result is UCOL_LESS, UCOL_EQUAL or UCOL_GREATER, which is -1, 0 or 1 after the int cast.
    const UCollationResult r = collator.compareUTF8(icu::StringPiece(a.data(), int32_t(a.size())),
                                                    icu::StringPiece(b.data(), int32_t(b.size())), status);
    CheckIcu(status, "collation");
    return int(r);
}

icu::UnicodeString ToIcu(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
}

std::string FromIcu(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

template <class Mapper>
std::string MapPolishCase(std::string_view text, Mapper mapper) {
    std::string out;
    // The input size is only a capacity hint; ICU writes the mapped UTF-8 straight into out.
    icu::StringByteSink<std::string> sink(&out, int32_t(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    mapper(icu::StringPiece(text.data(), int32_t(text.size())), sink, status);
    CheckIcu(status, "case mapping");
    return out;
}

template <class Map>
std::string MapEachCodePoint(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) AppendUtf8(out, map(DecodeNext(text, pos)));
    return out;
}

// Returns -1 for any character that is not a hex digit; each caller checks for it.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Delphi's Val for integers: blanks, a sign, then decimal digits or "$", "x", "0x" and hexadecimal
// digits, and nothing else. Hexadecimal takes the full unsigned range of the type and wraps, so
// "$FFFFFFFF" is -1 for a 32-bit integer, as Delphi reads it.
bool ParseInteger(std::string_view text, bool wide, int64_t& value) {
    // Trailing blanks and any other characters make the text invalid.
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && text[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    bool hex = false;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true, ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true, i += 2;
    }
    // Empty text, a lone sign and a bare "$" or "0x" all fail here.
    if (i == n) return false;
    // For decimal input a negative number may go one past the positive maximum, so that INT32_MIN
    // and INT64_MIN can be read. Hexadecimal input is bounded by the unsigned maximum instead.
    const uint64_t limit = hex ? (wide ? UINT64_MAX : UINT32_MAX)
                               : (wide ? uint64_t(INT64_MAX) : uint64_t(INT32_MAX)) + (negative ? 1 : 0);
    const unsigned base = hex ? 16 : 10;
    uint64_t magnitude = 0;
    for (; i < n; ++i) {
        const int d = HexDigit(text[i]);
        // This tests magnitude*base+d <= limit without overflowing. For 32-bit decimal
        // "2147483648", the last step needs magnitude <= (2147483647-8)/10 = 214748363, but
        // magnitude is 214748364, so it fails unless a minus sign raised the limit by one.
        if (d < 0 || unsigned(d) >= base || magnitude > (limit - d) / base) return false;
        magnitude = magnitude * base + d;
    }
    // Negation is done in unsigned arithmetic so it wraps instead of overflowing.
    uint64_t bits = negative ? 0 - magnitude : magnitude;
    // Keeping only the low 32 bits makes "$FFFFFFFF" read as -1.
    value = wide ? int64_t(bits) : int64_t(int32_t(uint32_t(bits)));
    return true;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Each byte yields at most one UTF-16 unit, so the byte count is enough.
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const char32_t cp = DecodeNext(text, pos);
        if (cp >= 0x10000) {
            // For U+1F600, 0x1F600-0x10000 = 0xF600 gives the high unit 0xD800+0x3D = D83D and the
            // low unit 0xDC00+0x200 = DE00.
            out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate followed by a low one is combined into one code point. Any other
        // surrogate is lone and becomes U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

bool IsValidUtf8(std::string_view text) {
    bool valid = true;
    // Stops at the first ill-formed sequence.
    for (size_t pos = 0; pos < text.size() && valid;) DecodeNext(text, pos, valid);
    return valid;
}

void CheckUtf8(std::string_view text) {
    if (!IsValidUtf8(text)) throw EEncodingError("Nieprawidłowy tekst UTF-8.");
}

int Utf16Length(std::string_view text) {
    int units = 0;
    // A code point above U+FFFF counts as 2, and each ill-formed sequence counts as 1, as its
    // U+FFFD would.
    for (size_t pos = 0; pos < text.size();) units += Utf16Units(DecodeNext(text, pos));
    return units;
}

std::string Utf16Left(std::string_view text, int count) {
    return Utf16Slice(text, 0, count);
}

std::string Utf16Copy(std::string_view text, int index, int count) {
    // index is 1-based and anything below 1 is taken as 1; both index and count are in UTF-16
    // units.
    return Utf16Slice(text, std::max(index, 1) - 1, count);
}

std::string Trim(std::string_view text) {
    return TrimRight(TrimLeft(text));
}

std::string TrimLeft(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= 0x20) ++i;
    return std::string(text.substr(i));
}

std::string TrimRight(std::string_view text) {
    size_t n = text.size();
    while (n > 0 && static_cast<unsigned char>(text[n - 1]) <= 0x20) --n;
    return std::string(text.substr(0, n));
}

std::string AsciiUpperCase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), AsciiUpper);
    return out;
}

std::string AsciiLowerCase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), AsciiLower);
    return out;
}

bool SameText(std::string_view a, std::string_view b) {
    return CompareText(a, b) == 0;
}

int CompareText(std::string_view a, std::string_view b) {
    // Compares bytes after ASCII uppercasing, and non-ASCII bytes by their value. When one text is
    // a prefix of the other, the shorter text comes first.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(AsciiUpper(a[i]));
        const auto y = static_cast<unsigned char>(AsciiUpper(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool StartsText(std::string_view prefix, std::string_view text) {
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

bool EndsText(std::string_view suffix, std::string_view text) {
    return text.size() >= suffix.size() && SameText(text.substr(text.size() - suffix.size()), suffix);
}

bool ContainsText(std::string_view text, std::string_view part) {
    // An empty part is found in any text.
    return AsciiUpperCase(text).find(AsciiUpperCase(part)) != std::string::npos;
}

std::string PolishUpperCase(std::string_view text) {
    return MapPolishCase(text, [](icu::StringPiece s, icu::ByteSink& sink, UErrorCode& status) {
        icu::CaseMap::utf8ToUpper("pl", 0, s, sink, nullptr, status);
    });
}

std::string PolishLowerCase(std::string_view text) {
    return MapPolishCase(text, [](icu::StringPiece s, icu::ByteSink& sink, UErrorCode& status) {
        icu::CaseMap::utf8ToLower("pl", 0, s, sink, nullptr, status);
    });
}

std::string PolishCaseFold(std::string_view text) {
    return MapPolishCase(text, [](icu::StringPiece s, icu::ByteSink& sink, UErrorCode& status) {
        // Default full case folding, which takes no locale, unlike the "pl" upper and lower
        // mappings above.
        icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT, s, sink, nullptr, status);
    });
}

bool PolishSameText(std::string_view a, std::string_view b) {
    return PolishCaseFold(a) == PolishCaseFold(b);
}

std::string UpperCaseByCodePoint(std::string_view text) {
    return MapEachCodePoint(text, [](char32_t cp) { return char32_t(u_toupper(UChar32(cp))); });
}

std::string LowerCaseByCodePoint(std::string_view text) {
    return MapEachCodePoint(text, [](char32_t cp) { return char32_t(u_tolower(UChar32(cp))); });
}

// Decompose, drop the nonspacing marks, recompose; "ł" has no decomposition and is mapped explicitly.
std::string RemoveAccents(std::string_view text) {
    // Text that is pure ASCII has no accents to drop.
    if (IsAscii(text)) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    CheckIcu(status, "normalizer");
    const icu::UnicodeString decomposed = nfd->normalize(ToIcu(text), status);
    CheckIcu(status, "normalization");
    icu::UnicodeString bare;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 cp = decomposed.char32At(i);
        i += U16_LENGTH(cp);
        // After NFD, an accent is a separate nonspacing mark, as "ą" becomes "a" followed by
        // U+0328, so skipping the mark removes it.
        if (u_charType(cp) == U_NON_SPACING_MARK) continue;
        // U+0142 is "ł" and U+0141 is "Ł".
        bare.append(cp == 0x0142 ? UChar32('l') : cp == 0x0141 ? UChar32('L') : cp);
    }
    // Recomposes the characters that remain after the marks are dropped.
    const icu::UnicodeString composed = nfc->normalize(bare, status);
    CheckIcu(status, "normalization");
    return FromIcu(composed);
}

int PolishCompare(std::string_view a, std::string_view b) {
    // Tertiary strength: texts that differ only in case still compare as different.
    return CompareWith(*Collators().Tertiary, a, b);
}

int PolishCompareText(std::string_view a, std::string_view b) {
    // Secondary strength: case is ignored but accents still count.
    return CompareWith(*Collators().Secondary, a, b);
}

std::string PolishSortKey(std::string_view text) {
    // Keys are built with the same secondary collator as PolishCompareText, so comparing keys byte
    // by byte gives that function's order.
    const icu::Collator& collator = *Collators().Secondary;
    const icu::UnicodeString source = ToIcu(text);
    std::string key(64, '\0');
    int32_t size = collator.getSortKey(source, reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    // getSortKey returns the full length it needs, including the terminating zero byte. When that
    // is more than 64, a second call fills a buffer of that size.
    if (size > int32_t(key.size())) {
        key.resize(size);
        size = collator.getSortKey(source, reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    }
    key.resize(size > 0 ? size - 1 : 0);  // without the terminating zero byte
    return key;
}

std::vector<std::string> SplitString(std::string_view text, char separator) {
    std::vector<std::string> parts;
    // Empty text gives no parts. Otherwise n separators give n+1 parts, empty ones included:
    // "a,,b" gives "a", "", "b", and "a," gives "a", "".
    if (text.empty()) return parts;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string_view::npos; start = at + 1) {
        parts.emplace_back(text.substr(start, at - start));
    }
    parts.emplace_back(text.substr(start));
    return parts;
}

std::string JoinStrings(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

std::string StringReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty `from` would match at every position, so the text is returned unchanged.
    if (from.empty()) return std::string(text);
    std::string out;
    size_t start = 0;
    // Matches are found left to right and do not overlap: replacing "aa" in "aaa" changes only the
    // first two characters.
    for (size_t at; (at = text.find(from, start)) != std::string_view::npos; start = at + from.size()) {
        out.append(text.substr(start, at - start)).append(to);
    }
    return out.append(text.substr(start));
}

bool TryStrToInt(std::string_view text, int& value) {
    int64_t wide = 0;
    if (!ParseInteger(text, false, wide)) return false;
    // ParseInteger already narrowed the value to 32 bits, so this cast loses nothing.
    value = int(wide);
    return true;
}

bool TryStrToInt64(std::string_view text, int64_t& value) {
    return ParseInteger(text, true, value);
}

int StrToInt(std::string_view text) {
    int value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return value;
}

int StrToIntDef(std::string_view text, int def) {
    int value = 0;
    return TryStrToInt(text, value) ? value : def;
}

int64_t StrToInt64Def(std::string_view text, int64_t def) {
    int64_t value = 0;
    return TryStrToInt64(text, value) ? value : def;
}

std::string IntToStr(int64_t value) {
    return std::to_string(value);
}

std::string IntToHex(uint64_t value, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    do {
        out += kDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    // digits is a minimum width only; a wider value is not cut. IntToHex(255, 4) gives "00FF".
    if (int(out.size()) < digits) out.append(digits - out.size(), '0');
    return std::string(out.rbegin(), out.rend());
}

std::string BytesToHex(const std::vector<uint8_t>& bytes, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

std::vector<uint8_t> HexToBytes(std::string_view hex) {
    // Upper- and lowercase digits are both accepted; an odd length and a non-hex character raise
    // the same error.
    if (hex.size() % 2 != 0) throw EConvertError("Nieprawidłowy zapis szesnastkowy.");
    std::vector<uint8_t> bytes;
    bytes.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) throw EConvertError("Nieprawidłowy zapis szesnastkowy.");
        bytes.push_back(uint8_t(hi * 16 + lo));
    }
    return bytes;
}
