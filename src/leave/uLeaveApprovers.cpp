/*
 * Looks up and normalises a company's leave-approval values. It matches persons to user accounts,
 * picks the supervisor entry in force on a day, lists a supervisor's persons, finds standing and
 * dated substitutes, and converts the enabled leave kinds to and from their comma-separated text
 * form. Dated checks compare whole days through DayNumber and DateOf, so the time of day never
 * decides.
 */
#include "leave/uLeaveApprovers.h"

#include <algorithm>

#include "core/Text.h"

namespace {

// Ordinals of TAbsenceKind run from akSickness to akHealthLeave.
constexpr int AbsenceKindOrdinals = akHealthLeave + 1;

// Accepts only an optional leading sign followed by at least one digit: "+12" and "-3" pass, while
// "", "-", " 7" and "1a" fail, so only such text reaches TryStrToInt.
bool IsDecimalInteger(std::string_view text) {
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

TLeaveEmployeeUser TLeaveEmployeeUser::Make(int32_t companyId, int32_t personId, int32_t userId) {
    TLeaveEmployeeUser link;
    link.CompanyId = companyId;
    link.PersonId = personId;
    link.UserId = userId;
    return link;
}

int32_t LinkedUserOf(const TLeaveEmployeeUsers& links, int32_t personId) {
    for (const TLeaveEmployeeUser& link : links)
        if (link.PersonId == personId) return link.UserId;
    return 0;
}

int32_t LinkedPersonOf(const TLeaveEmployeeUsers& links, int32_t userId) {
    for (const TLeaveEmployeeUser& link : links)
        if (link.UserId == userId) return link.PersonId;
    return 0;
}

TLeaveApprover TLeaveApprover::Make(int32_t companyId, int32_t personId, int32_t approverUserId,
                                    TDateTime validFrom) {
    TLeaveApprover entry;
    entry.CompanyId = companyId;
    entry.PersonId = personId;
    entry.ApproverUserId = approverUserId;
    // ValidFrom is cut to the whole day, so an entry made at 14:30 applies from midnight of that
    // date.
    entry.ValidFrom = DateOf(validFrom);
    return entry;
}

TLeaveApprover TLeaveApprover::Normalized() const {
    TLeaveApprover entry = *this;
    entry.ValidFrom = DateOf(ValidFrom);
    if (entry.ApproverUserId < 0) entry.ApproverUserId = 0;
    return entry;
}

int32_t ApproverEntryOn(const TLeaveApprovers& entries, int32_t personId, TDateTime date) {
    const int64_t day = DayNumber(date);
    int32_t found = -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        const TLeaveApprover& e = entries[i];
        // Entries of other persons, and entries starting after the day, are skipped. Among the
        // rest, only a strictly later ValidFrom replaces the pick, so of two entries on the same
        // date the earlier one in the vector stays. Example: entries from 1 Mar and 1 Jun, asked
        // for 15 Apr, give the 1 Mar entry's index.
        if (e.PersonId != personId || DayNumber(e.ValidFrom) > day) continue;
        if (found < 0 || DayNumber(e.ValidFrom) > DayNumber(entries[found].ValidFrom))
            found = static_cast<int32_t>(i);
    }
    return found;
}

int32_t ApproverOfPersonOn(const TLeaveApprovers& entries, int32_t personId, TDateTime date) {
    const int32_t index = ApproverEntryOn(entries, personId, date);
    return index < 0 ? 0 : std::max(entries[index].ApproverUserId, 0);
}

std::vector<int32_t> PersonsOfApproverOn(const TLeaveApprovers& entries, int32_t approverUserId,
                                         TDateTime date) {
    std::vector<int32_t> persons;
    // ApproverOfPersonOn returns 0 for "no supervisor", so without this early return a user id of
    // 0 would match every person who has none.
    if (approverUserId <= 0) return persons;
    for (const TLeaveApprover& e : entries) {
        // persons stays sorted: lower_bound tells both whether the person is already listed and
        // where to insert, so each person appears once and the result comes out ascending.
        const auto at = std::lower_bound(persons.begin(), persons.end(), e.PersonId);
        if (at != persons.end() && *at == e.PersonId) continue;
        if (ApproverOfPersonOn(entries, e.PersonId, date) == approverUserId) persons.insert(at, e.PersonId);
    }
    return persons;
}

TLeaveStandingSubstitute TLeaveStandingSubstitute::Make(int32_t companyId, int32_t userId,
                                                        int32_t substituteUserId) {
    TLeaveStandingSubstitute entry;
    entry.CompanyId = companyId;
    entry.UserId = userId;
    entry.SubstituteUserId = substituteUserId;
    return entry;
}

int32_t StandingSubstituteOf(const TLeaveStandingSubstitutes& entries, int32_t userId) {
    for (const TLeaveStandingSubstitute& e : entries)
        if (e.UserId == userId) return e.SubstituteUserId;
    return 0;
}

TLeaveSubstitution TLeaveSubstitution::Normalized() const {
    TLeaveSubstitution s = *this;
    s.DateFrom = DateOf(DateFrom);
    // A DateTo of 0 becomes LeaveLastDate, so IsOpenEnded and Overlaps treat both forms alike.
    s.DateTo = DateTo == 0 ? LeaveLastDate : DateOf(DateTo);
    s.Reason = Trim(Reason);
    if (s.Source == lssManual) s.AbsenceId = 0;
    return s;
}

bool TLeaveSubstitution::IsOpenEnded() const {
    return DateTo == 0 || DateOf(DateTo) >= LeaveLastDate;
}

bool TLeaveSubstitution::Overlaps(TDateTime from, TDateTime to) const {
    // Closed ranges of whole days overlap when each starts no later than the other ends. Example:
    // a substitution over days 5..10 and a query over 10..12 give 12 >= 5 and 10 >= 10, so they
    // share day 10.
    const TDate end = DateTo == 0 ? LeaveLastDate : DateOf(DateTo);
    return DateOf(to) >= DateOf(DateFrom) && end >= DateOf(from);
}

TLeaveSubstitutions ActiveSubstitutionsOn(const TLeaveSubstitutions& substitutions, TDateTime date,
                                          int32_t userId) {
    TLeaveSubstitutions active;
    for (const TLeaveSubstitution& s : substitutions)
        if ((userId <= 0 || s.UserId == userId) && s.ActiveOn(date)) active.push_back(s);
    return active;
}

TLeaveAbsenceKinds EffectiveLeaveKinds(TLeaveAbsenceKinds kinds) {
    const TLeaveAbsenceKinds leaveKinds = kinds * AllLeaveAbsenceKinds();
    // A set holding only non-leave kinds intersects to empty and so falls back to all leave kinds.
    return leaveKinds.Empty() ? AllLeaveAbsenceKinds() : leaveKinds;
}

TLeaveRequestSettings TLeaveRequestSettings::Defaults(int32_t companyId) {
    TLeaveRequestSettings settings;
    settings.CompanyId = companyId;
    return settings;
}

TLeaveRequestSettings TLeaveRequestSettings::Normalized() const {
    TLeaveRequestSettings s = *this;
    // Example: 90 becomes 60 and -3 becomes 0. The full set is then stored as empty, so "all" has
    // one form, and EnabledKinds expands it again.
    s.EscalationDays = std::clamp(EscalationDays, 0, MaxLeaveEscalationDays);
    s.AbsenceKinds = AbsenceKinds * AllLeaveAbsenceKinds();
    if (s.AbsenceKinds == AllLeaveAbsenceKinds()) s.AbsenceKinds = {};
    if (s.DefaultApproverUserId < 0) s.DefaultApproverUserId = 0;
    return s;
}

std::string LeaveAbsenceKindsToText(TLeaveAbsenceKinds kinds) {
    std::string text;
    // Walking the ordinals upward yields the codes in ordinal order, whatever order the set was
    // filled in.
    for (int ordinal = 0; ordinal < AbsenceKindOrdinals; ++ordinal) {
        const auto kind = static_cast<TAbsenceKind>(ordinal);
        if (!kinds.Contains(kind)) continue;
        if (!text.empty()) text += ',';
        text += IntToStr(AbsenceKindCode(kind));
    }
    return text;
}

TLeaveAbsenceKinds LeaveAbsenceKindsFromText(std::string_view text) {
    TLeaveAbsenceKinds kinds;
    // ';' is turned into ',' before splitting, so mixed separators work. Blank pieces fail
    // IsDecimalInteger and are skipped, and a repeated code is simply included again.
    for (const std::string& piece : SplitString(StringReplaceAll(text, ";", ","), ',')) {
        const std::string part = Trim(piece);
        int code = 0;
        if (!IsDecimalInteger(part) || !TryStrToInt(part, code)) continue;
        if (code >= 1 && code <= AbsenceKindOrdinals) kinds.Include(AbsenceKindFromCode(code));
    }
    return kinds;
}
