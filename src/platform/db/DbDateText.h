#pragma once
// The one stored text of a date-time: "yyyy-mm-dd hh:nn:ss", with ".zzz" appended only when the
// milliseconds (rounded, never truncated) are not 0. Text order then equals time order, and every write of
// the same instant gives the same text.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/DateTime.h"

std::string StorageDateTimeText(TDateTime value);
// The same text written into a buffer of at least StorageDateTimeCapacity characters; returns its length.
constexpr size_t StorageDateTimeCapacity = 32;
size_t WriteStorageDateTimeText(TDateTime value, char* buffer);
// The "yyyy-mm-dd" part of the day written last, so that a place which writes date-times of one day again
// and again (a parameter bound for every row) works out the calendar date only when the day changes.
struct TStorageDayMemo {
    int64_t Day = INT64_MIN;
    char Text[10] = {};
};
size_t WriteStorageDateTimeText(TDateTime value, char* buffer, TStorageDayMemo& memo);
// Reads "yyyy-mm-dd", "yyyy-mm-dd hh:nn[:ss[.f...]]" with a blank or "T" between date and time; fractions
// are rounded to milliseconds, half up, as the programs' date type holds them: "23:59:59.9995" is the next
// day. This rounding, here and for Julian day numbers, is the one rule of a stored cell's day. False for
// anything else, also when the rounding passes 9999-12-31 23:59:59.999.
bool TryParseStorageDateTime(std::string_view text, TDateTime& value);
// A Julian day number (SQLite's julianday) as a TDateTime rounded to the millisecond. False, as for a text,
// when it is not a number or lies outside 0001-01-01 00:00 .. 9999-12-31 23:59:59.999 once rounded to
// milliseconds: another program may write such a cell, and the calendar would turn it into a wrong date.
bool TryJulianDayToDateTime(double julianDay, TDateTime& value);
