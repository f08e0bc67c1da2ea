#pragma once
// The field rules a leave request, a decision note, a dated substitution and a standing substitute must
// meet before anything is stored. They look only at the record, today's date and the company's enabled
// leave kinds; they report and never raise.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/DateTime.h"
#include "leave/uLeaveApprovers.h"
#include "leave/uLeaveRequest.h"

// The field a failed rule points at.
enum TLeaveRequestField : uint8_t {
    lrfNone,
    lrfPerson,
    lrfKind,
    lrfDateFrom,
    lrfDateTo,
    lrfHours,
    lrfNotes,
    lrfCancelled,
    lrfDecisionNote
};

struct TLeaveRequestValidationResult {
    bool Valid = true;
    TLeaveRequestField Field = lrfNone;
    std::string Message;

    static TLeaveRequestValidationResult Ok() { return {}; }
    static TLeaveRequestValidationResult Fail(TLeaveRequestField field, std::string message) {
        return {false, field, std::move(message)};
    }
};

constexpr int32_t MaxLeaveRequestDays = 366;
constexpr int MaxLeaveNotesLength = 500;         // UTF-16 units after trimming
constexpr int MaxLeaveDecisionNoteLength = 500;  // likewise
constexpr int MaxLeaveSubstitutionReasonLength = 200;

// The first failed rule of the normalised request; enabledKinds is read as EffectiveLeaveKinds.
TLeaveRequestValidationResult ValidateLeaveRequest(const TLeaveRequest& request, TDateTime today,
                                                   TLeaveAbsenceKinds enabledKinds);
// A rejection needs a justification; either is limited in length.
TLeaveRequestValidationResult ValidateDecisionNote(bool accept, std::string_view note);
// The message of the first failed rule, empty when valid.
std::string ValidateLeaveSubstitution(const TLeaveSubstitution& substitution);
std::string ValidateStandingSubstitute(const TLeaveStandingSubstitute& entry);
