/*
 * Formats dates for messages by rewriting the settings' patterns so that "/" and ":" print the
 * chosen separators, then passing the pattern and value to FormatDateTime. A zero whole-day part,
 * or for date-times a zero value, means no date and gives an empty text.
 */
#include "foundation/uAppDateText.h"

#include <cmath>

namespace {

// The pattern with "/" and ":" outside quotes turned into the settings' separators (quoted, so that the
// formatter writes them as they are).
std::string WithSeparators(const std::string& pattern, const TFormatSettings& settings) {
    // Example: "dd/mm/yyyy" with separator '.' becomes dd"."mm"."yyyy. Text inside single or
    // double quotes is copied unchanged, quote characters included.
    std::string out;
    char quote = 0;
    for (char ch : pattern) {
        if (quote) {
            if (ch == quote) quote = 0;
            out += ch;
        } else if (ch == '\'' || ch == '"') {
            quote = ch;
            out += ch;
        } else if (ch == '/' || ch == ':') {
            out += '"';
            out += ch == '/' ? settings.DateSeparator : settings.TimeSeparator;
            out += '"';
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace

const TFormatSettings& DefaultFormatSettings() {
    // Built once on first use and never changed afterwards.
    static const TFormatSettings settings;
    return settings;
}

namespace AppDateText {

std::string DateTextWithSettings(TDateTime date, const TFormatSettings& settings) {
    // Example: 0.75 (a time only) and -0.5 give empty, while 1.25 is formatted.
    if (std::trunc(date) == 0) return {};
    return FormatDateTime(WithSeparators(settings.ShortDateFormat, settings), date);
}

std::string DateText(TDateTime date) {
    return DateTextWithSettings(date, DefaultFormatSettings());
}

std::string DateTimeTextWithSettings(TDateTime value, const TFormatSettings& settings) {
    if (value == 0) return {};
    return FormatDateTime(WithSeparators(settings.ShortDateFormat + " " + settings.ShortTimeFormat, settings),
                          value);
}

std::string DateTimeText(TDateTime value) {
    return DateTimeTextWithSettings(value, DefaultFormatSettings());
}

}  // namespace AppDateText
