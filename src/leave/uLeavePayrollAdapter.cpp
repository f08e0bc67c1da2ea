/*
 * Adapts the payroll repository to ILeavePayroll by forwarding each call unchanged to the
 * repository given to the constructor. The person look-up goes through the repository's person
 * register. The constructor rejects a null repository, so no forwarding method has to check for
 * one.
 */
#include "leave/uLeavePayrollAdapter.h"

#include <string>

#include "core/Exception.h"
#include "payroll/contracts/uCivilContractRepository.h"
#include "payroll/repository/uPayrollRepository.h"

TLeavePayrollAdapter::TLeavePayrollAdapter(TPayrollRepository* APayroll) : FPayroll(APayroll) {
    if (!FPayroll)
        throw EArgumentNilException("Moduł wniosków urlopowych wymaga repozytorium płac.");
}

TUniConnection* TLeavePayrollAdapter::Connection() { return FPayroll->Connection(); }

bool TLeavePayrollAdapter::FindPerson(int32_t id, TContractPerson& person) {
    // Persons() is the one call that goes through a part of the repository rather than the
    // repository itself.
    return FPayroll->Persons().FindPerson(id, person);
}

std::vector<TEmploymentContract> TLeavePayrollAdapter::GetContracts(int32_t companyId, int32_t personId) {
    return FPayroll->GetContracts(companyId, personId);
}

std::vector<TEmploymentChange> TLeavePayrollAdapter::GetChanges(int32_t contractId) {
    return FPayroll->GetChanges(contractId);
}

std::vector<TScheduleDay> TLeavePayrollAdapter::GetSchedule(int32_t personId, TDateTime from, TDateTime to) {
    return FPayroll->GetSchedule(personId, from, to);
}

std::vector<TAbsence> TLeavePayrollAdapter::GetAbsences(int32_t companyId, int32_t personId, TDateTime from,
                                                        TDateTime to) {
    return FPayroll->GetAbsences(companyId, personId, from, to);
}

void TLeavePayrollAdapter::SaveAbsence(TAbsence& absence, std::string_view user) {
    // The repository takes a std::string, so the author text is turned from a view into a string
    // here.
    FPayroll->SaveAbsence(absence, std::string(user));
}

void TLeavePayrollAdapter::DeleteAbsence(int32_t id) { FPayroll->DeleteAbsence(id); }

TLeaveYear TLeavePayrollAdapter::LeaveYear(int32_t personId, int32_t year) {
    return FPayroll->LeaveYear(personId, year);
}

TContractPersons TLeavePayrollAdapter::GetEmployees(int32_t companyId, bool includeInactive) {
    return FPayroll->GetEmployees(companyId, includeInactive);
}
