#pragma once
// Dates in messages: a date as the short date pattern of the format settings, a date-time as the short
// date, a blank and the short time; both empty for "no date". These differ from the core's DateText (no
// empty rule) and DateTimeText (long time), hence the namespace.
#include <string>

#include "core/DateTime.h"

struct TFormatSettings {
    std::string ShortDateFormat = "dd.mm.yyyy";
    std::string ShortTimeFormat = "hh:nn";
    char DateSeparator = '.';  // what "/" in a pattern writes
    char TimeSeparator = ':';  // what ":" in a pattern writes
};

// The process-wide settings: the fixed Polish profile.
const TFormatSettings& DefaultFormatSettings();

namespace AppDateText {

// Empty when the whole-day part (truncated toward zero) is 0, so for any value between -1 and 1.
std::string DateTextWithSettings(TDateTime date, const TFormatSettings& settings);
std::string DateText(TDateTime date);
// Empty when the value is exactly 0.
std::string DateTimeTextWithSettings(TDateTime value, const TFormatSettings& settings);
std::string DateTimeText(TDateTime value);

}  // namespace AppDateText
