#pragma once
// Text normalisers and checks of Polish identifiers used by the civil-law contract records and every
// calculation that reads them. Pure functions: they look at ASCII digits and capitals only, never
// consult the locale, and (except CheckArrayIndex) never raise. The checks take the text as it is;
// callers normalise first.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/DateTime.h"

namespace CivilContract {

// Trimmed of leading and trailing code points up to U+0020, every run of spaces made one space; tabs and
// other characters inside the text stay as they are.
std::string NormalizeSpaces(std::string_view s);
// The ASCII digits of s in their order; everything else dropped.
std::string DigitsOnly(std::string_view s);
// Raises ERangeError "Indeks <index> poza zakresem tablicy (0..<high>)." unless 0 <= index <= high.
void CheckArrayIndex(int64_t index, int64_t high);

// Eleven digits, the check digit right and a real birth date in the first six.
bool IsValidPesel(std::string_view s);
// The birth date coded in the first six digits (the month carries the century: +0 1900s, +20 2000s,
// +40 2100s, +60 2200s, +80 1800s). False and date = 0 when they are not digits or not a real date.
bool PeselBirthDate(std::string_view s, TDate& date);
// Eleven characters with an even 10th one; nothing else of s is looked at.
bool IsFemalePesel(std::string_view s);
// Ten digits with the right check digit (a remainder of 10 makes every number invalid).
bool IsValidNip(std::string_view s);
// 26 digits, spaces allowed between them (no "PL", no hyphens), checksum mod 97 equal to 1.
bool IsValidNrb(std::string_view s);
// "00-000".
bool IsValidPostalCode(std::string_view s);
// "01R".."16R", the letter in either case.
bool IsValidNfzBranch(std::string_view s);
// Six digits (a code of the classification of occupations and specialities).
bool IsValidOccupationCode(std::string_view s);

// Trimmed, spaces and hyphens removed, ASCII letters upper-cased.
std::string NormalizeIdDocumentNumber(std::string_view s);
// Owner's identity document of the payer: type 0 none, 1 national identity card, 2 passport or another
// document. The first failing rule's Polish message, or the empty text when valid.
std::string OwnerIdDocumentError(int type, std::string_view number);

}  // namespace CivilContract
