// The classified absence days of a person, stored or with a candidate absence in place.
#include "payroll/repository/uPayrollRepository.h"

std::vector<TAbsence> TPayrollRepository::PersonAbsences(int32_t APersonId) {
    return QueryAbsences("n.id_umowa_wykonawca = :id", {{"id", APersonId}});
}

// Keeps the person's stored absences other than the given one, matched by id, that do not overlap
// its dates, so the given absence can take their place.
std::vector<TAbsence> TPayrollRepository::OtherAbsences(const TAbsence& AAbsence) {
    std::vector<TAbsence> result;
    for (TAbsence& other : PersonAbsences(AAbsence.PersonId))
        if (other.Id != AAbsence.Id && !other.Overlaps(AAbsence.DateFrom, AAbsence.DateTo))
            result.push_back(std::move(other));
    return result;
}

std::vector<TAbsenceDay> TPayrollRepository::AbsenceDays(int32_t APersonId) {
    return ComputeAbsenceDays(APersonId, GetPersonItems(APersonId), PersonAbsences(APersonId));
}

// Yields nothing for an absence with no person, no start date or reversed dates. Otherwise the
// candidate replaces its stored copy and any absence it overlaps, all the person's days are
// classified, and only the candidate's days are returned.
std::vector<TAbsenceDay> TPayrollRepository::PreviewAbsence(const TAbsence& AAbsence) {
    const TAbsence a = AAbsence.Normalized();
    if (a.PersonId == 0 || a.DateFrom == 0 || a.DateFrom > a.DateTo) return {};
    std::vector<TAbsence> list = OtherAbsences(a);
    list.push_back(a);
    return AbsenceDaysOf(ComputeAbsenceDays(a.PersonId, GetPersonItems(a.PersonId), list), a.Id);
}
