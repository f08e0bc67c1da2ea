#pragma once
// How a company has set up leave approval: employee accounts, dated supervisor entries, standing and
// dated substitutes, and the company's leave-request settings, with the look-ups by date on them and the
// stored text form of the enabled leave kinds. Pure values; the approver repository stores them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/DateTime.h"
#include "leave/uLeaveRequest.h"

// The link of an employee (a person of the register) to his program user account in a company.
struct TLeaveEmployeeUser {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    int32_t PersonId = 0;
    int32_t UserId = 0;
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;
    std::string PersonName;  // read with the row
    std::string UserName;

    static TLeaveEmployeeUser Make(int32_t companyId, int32_t personId, int32_t userId);
};
using TLeaveEmployeeUsers = std::vector<TLeaveEmployeeUser>;

int32_t LinkedUserOf(const TLeaveEmployeeUsers& links, int32_t personId);  // 0 when none
int32_t LinkedPersonOf(const TLeaveEmployeeUsers& links, int32_t userId);  // 0 when none

// From ValidFrom on the person's supervisor is ApproverUserId; 0 states that he has none from then.
struct TLeaveApprover {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    int32_t PersonId = 0;
    int32_t ApproverUserId = 0;
    TDate ValidFrom = 0;
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;
    std::string PersonName;  // read with the row
    std::string ApproverName;

    static TLeaveApprover Make(int32_t companyId, int32_t personId, int32_t approverUserId,
                               TDateTime validFrom);
    TLeaveApprover Normalized() const;  // whole day; a negative approver becomes 0
};
using TLeaveApprovers = std::vector<TLeaveApprover>;

// The person's entry in force on the day: the latest ValidFrom not after it, the first of equal dates;
// -1 when none.
int32_t ApproverEntryOn(const TLeaveApprovers& entries, int32_t personId, TDateTime date);
// The supervisor of the entry in force; 0 when none or when that entry names none.
int32_t ApproverOfPersonOn(const TLeaveApprovers& entries, int32_t personId, TDateTime date);
// The persons whose supervisor on the day is the user, in ascending id order, each once.
std::vector<int32_t> PersonsOfApproverOn(const TLeaveApprovers& entries, int32_t approverUserId,
                                         TDateTime date);

// The user who stands in whenever the user is absent.
struct TLeaveStandingSubstitute {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    int32_t UserId = 0;
    int32_t SubstituteUserId = 0;
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;
    std::string UserName;  // read with the row
    std::string SubstituteName;

    static TLeaveStandingSubstitute Make(int32_t companyId, int32_t userId, int32_t substituteUserId);
};
using TLeaveStandingSubstitutes = std::vector<TLeaveStandingSubstitute>;

int32_t StandingSubstituteOf(const TLeaveStandingSubstitutes& entries, int32_t userId);  // 0 when none

// lssManual: entered by a user and stored; lssAbsence: an overview row standing for the absence of a user
// who has a standing substitute, never stored.
enum TLeaveSubstitutionSource : uint8_t { lssManual, lssAbsence };

// SubstituteUserId stands in for UserId from DateFrom to DateTo (0: without end, stored as 31.12.2099).
struct TLeaveSubstitution {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    int32_t UserId = 0;
    int32_t SubstituteUserId = 0;
    TDate DateFrom = 0;
    TDate DateTo = 0;
    std::string Reason;
    int32_t EnteredByUserId = 0;
    TLeaveSubstitutionSource Source = lssManual;
    int32_t AbsenceId = 0;  // the absence behind an lssAbsence row
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;
    int32_t Version = 0;
    std::string UserName;  // read with the row
    std::string SubstituteName;
    std::string EnteredByName;

    // Whole days, an open end as 31.12.2099, the reason trimmed, no absence on a manual entry.
    TLeaveSubstitution Normalized() const;
    bool IsOpenEnded() const;
    bool Overlaps(TDateTime from, TDateTime to) const;  // at least one common day
    bool ActiveOn(TDateTime date) const { return Overlaps(date, date); }
};
using TLeaveSubstitutions = std::vector<TLeaveSubstitution>;

// The substitutions active on the day, of one substituted user when userId > 0, in the given order.
TLeaveSubstitutions ActiveSubstitutionsOn(const TLeaveSubstitutions& substitutions, TDateTime date,
                                          int32_t userId);

// The kinds restricted to the seven leave kinds; all seven when that leaves none.
TLeaveAbsenceKinds EffectiveLeaveKinds(TLeaveAbsenceKinds kinds);

constexpr int32_t DefaultLeaveEscalationDays = 2;
constexpr int32_t MaxLeaveEscalationDays = 60;

// A company's leave-request settings; without a stored row the defaults apply.
struct TLeaveRequestSettings {
    int32_t CompanyId = 0;
    int32_t DefaultApproverUserId = 0;
    int32_t EscalationDays = DefaultLeaveEscalationDays;  // 0..60
    bool SendEmail = true;
    TLeaveAbsenceKinds AbsenceKinds;  // empty: all seven
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;
    int32_t Version = 0;
    std::string DefaultApproverName;  // read with the row

    static TLeaveRequestSettings Defaults(int32_t companyId);
    // Escalation clamped to 0..60, kinds restricted to the leave kinds (all seven kept as empty), a
    // negative default approver as 0.
    TLeaveRequestSettings Normalized() const;
    TLeaveAbsenceKinds EnabledKinds() const { return EffectiveLeaveKinds(AbsenceKinds); }
    bool IsKindEnabled(TAbsenceKind kind) const { return EnabledKinds().Contains(kind); }
};

// The stored form: the codes of the kinds in ascending order joined by "," ("12,13").
std::string LeaveAbsenceKindsToText(TLeaveAbsenceKinds kinds);
// Reads codes separated by "," or ";"; parts that are no integer or no kind's code are skipped.
TLeaveAbsenceKinds LeaveAbsenceKindsFromText(std::string_view text);
