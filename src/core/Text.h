#pragma once
// Text helpers. Texts are UTF-8 std::string; where the system counts or cuts "characters" it means UTF-16
// code units (the shared data was written by programs whose strings are UTF-16), so lengths and cuts
// here are in UTF-16 code units, never splitting a surrogate pair.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

std::u16string Utf8ToUtf16(std::string_view text);  // invalid bytes become U+FFFD
std::string Utf16ToUtf8(std::u16string_view text);  // lone surrogates become U+FFFD
bool IsValidUtf8(std::string_view text);
// Raises EEncodingError "Nieprawidłowy tekst UTF-8." when the bytes are not valid UTF-8.
void CheckUtf8(std::string_view text);

// Length in UTF-16 code units.
int Utf16Length(std::string_view text);
// The first `count` UTF-16 code units (fewer when a surrogate pair would be split).
std::string Utf16Left(std::string_view text, int count);
// Delphi Copy(text, index, count): 1-based, in UTF-16 code units, clipped to the text; a surrogate pair
// cut by either end is left out.
std::string Utf16Copy(std::string_view text, int index, int count);

// Delphi Trim family: remove leading/trailing code points up to U+0020 (blanks and control characters).
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

// ASCII-only case mapping (Delphi UpperCase/LowerCase/SameText/CompareText): other letters unchanged.
std::string AsciiUpperCase(std::string_view text);
std::string AsciiLowerCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);  // <0, 0, >0
bool StartsText(std::string_view prefix, std::string_view text);
bool EndsText(std::string_view suffix, std::string_view text);
bool ContainsText(std::string_view text, std::string_view part);

// Polish-aware case mapping through ICU (locale "pl"): full mapping for comparisons and display.
std::string PolishUpperCase(std::string_view text);
std::string PolishLowerCase(std::string_view text);
// Case folding for case-insensitive keys (logins, names): equal texts fold to equal bytes.
std::string PolishCaseFold(std::string_view text);
bool PolishSameText(std::string_view a, std::string_view b);
// Code point by code point mapping that keeps the length (SQL functions PL_UPPER / PL_LOWER).
std::string UpperCaseByCodePoint(std::string_view text);
std::string LowerCaseByCodePoint(std::string_view text);
// Polish letters and other accented Latin letters to their base letters ("Łódź" -> "Lodz").
std::string RemoveAccents(std::string_view text);

// The one shared Polish collator (ICU "pl"). Strength: tertiary for PolishCompare, secondary-insensitive
// to case for PolishCompareText. Thread-safe.
int PolishCompare(std::string_view a, std::string_view b);
int PolishCompareText(std::string_view a, std::string_view b);  // case-insensitive
// A sort key of the case-insensitive comparison, for sorting many texts fast.
std::string PolishSortKey(std::string_view text);

// Splitting and joining. SplitString keeps empty parts ("a,,b" gives 3) and gives none for "".
std::vector<std::string> SplitString(std::string_view text, char separator);
std::string JoinStrings(const std::vector<std::string>& parts, std::string_view separator);
std::string StringReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// Delphi numeric conversions: optional leading spaces, sign, decimal digits or "$"/"x"/"0x" hexadecimal,
// nothing after. Hexadecimal covers the type's unsigned range ("$FFFFFFFF" is -1), as Delphi's Val. StrToInt raises EConvertError "'<text>' is not a valid integer value".
bool TryStrToInt(std::string_view text, int& value);
bool TryStrToInt64(std::string_view text, int64_t& value);
int StrToInt(std::string_view text);
int StrToIntDef(std::string_view text, int def);
int64_t StrToInt64Def(std::string_view text, int64_t def);
std::string IntToStr(int64_t value);
std::string IntToHex(uint64_t value, int digits);  // upper-case, zero-padded to `digits`

// Bytes and hexadecimal.
std::string BytesToHex(const std::vector<uint8_t>& bytes, bool upper = false);
// Raises EConvertError "Nieprawidłowy zapis szesnastkowy." for an odd length or a non-hex character.
std::vector<uint8_t> HexToBytes(std::string_view hex);
