#pragma once
// The Polish calendar of statutory public holidays and the working-time norm derived from it. Pure
// computation; every date argument counts as its whole day (15:40 of a day is that day).
#include <cstdint>

#include "core/DateTime.h"
#include "core/Money.h"

// Easter Sunday of the Gregorian year (anonymous algorithm). Raises EConvertError for year 0.
TDate EasterSunday(uint16_t year);
// The fixed statutory holidays (24 December from 2025 on) and Easter Sunday, Easter Monday, Pentecost
// Sunday and Corpus Christi.
bool IsPublicHoliday(TDateTime date);
// Monday to Friday and not a public holiday.
bool IsWorkingDay(TDateTime date);
// Working days from `first` to `last` inclusive; 0 when `last` lies before `first`.
int32_t WorkingDaysBetween(TDateTime first, TDateTime last);
// The norm in whole hours: 8 per working day, minus 8 per public holiday falling on a Saturday; a
// negative total and an empty range give 0.
int32_t WorkingHoursBetween(TDateTime first, TDateTime last);
// WorkingHoursBetween of the calendar month. Raises EConvertError for an impossible year or month.
int32_t MonthWorkingHours(int32_t year, int32_t month);
// Hours of the 8-hour day rescaled to a daily norm of `dailyNormMinutes`, to hundredths of an hour with
// halves to even; unchanged when the norm is not positive or is exactly 480.
Money ScaleHoursToDailyNorm(Money hours, int32_t dailyNormMinutes);
