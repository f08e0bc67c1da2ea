// Writing absences: the checks a change must pass before it is stored, and the first day it affects.
#include "core/Format.h"
#include "payroll/repository/uPayrollRepository.h"

namespace {

bool SameAbsenceDays(const std::vector<TAbsenceDay>& A, const std::vector<TAbsenceDay>& B) {
    if (A.size() != B.size()) return false;
    for (size_t i = 0; i < A.size(); ++i)
        if (DayNumber(A[i].Date) != DayNumber(B[i].Date) || A[i].Kind != B[i].Kind || A[i].Pay != B[i].Pay ||
            A[i].Rate != B[i].Rate || A[i].DailyPay != B[i].DailyPay)
            return false;
    return true;
}

bool IsParentalMaternity(const TAbsence& AAbsence) {
    return AAbsence.Kind == akMaternity && IsMaternityLeaveParental(AAbsence.MaternityLeave);
}

}  // namespace

void TPayrollRepository::CheckApprovedAbsenceDays(const std::vector<TPayrollItem>& AItems,
                                                  const std::vector<TAbsenceDay>& AOld,
                                                  const std::vector<TAbsenceDay>& ANew) {
    for (const TPayrollItem& item : AItems) {
        if (item.PayrollStatus != prsApproved || item.PeriodFrom == 0) continue;
        if (SameAbsenceDays(AbsenceDaysBetween(AOld, item.PeriodFrom, item.PeriodTo),
                            AbsenceDaysBetween(ANew, item.PeriodFrom, item.PeriodTo)))
            continue;
        throw EPayrollError(Format("Zmiana nieobecności zmienia wyliczenie zatwierdzonej listy płac %s (%s) - "
                                   "najpierw cofnij zatwierdzenie listy %s.",
                                   item.PayrollNumber, item.PersonName, item.PayrollNumber));
    }
}

TDate TPayrollRepository::AbsenceChangeFrom(const TAbsence& AAbsence, const TAbsence* AStored) {
    TDate from = DateOf(AAbsence.DateFrom);
    if (AStored && DateOf(AStored->DateFrom) < from) from = DateOf(AStored->DateFrom);
    if (IsParentalMaternity(AAbsence) || (AStored && IsParentalMaternity(*AStored))) from = DateOf(IncMonth(from, -12));
    return from;
}
