#pragma once
// The leave module's view of the payroll repository in the running server: every operation is the
// repository's own, on its connection and person register. The repository is not owned; the runtime frees
// this adapter only after both leave repositories that hold it.
#include "leave/uLeavePayroll.h"

class TPayrollRepository;

class TLeavePayrollAdapter : public ILeavePayroll {
public:
    // Raises EArgumentNilException without a repository.
    explicit TLeavePayrollAdapter(TPayrollRepository* APayroll);

    TUniConnection* Connection() override;
    bool FindPerson(int32_t id, TContractPerson& person) override;
    std::vector<TEmploymentContract> GetContracts(int32_t companyId, int32_t personId) override;
    std::vector<TEmploymentChange> GetChanges(int32_t contractId) override;
    std::vector<TScheduleDay> GetSchedule(int32_t personId, TDateTime from, TDateTime to) override;
    std::vector<TAbsence> GetAbsences(int32_t companyId, int32_t personId, TDateTime from, TDateTime to) override;
    void SaveAbsence(TAbsence& absence, std::string_view user) override;
    void DeleteAbsence(int32_t id) override;
    TLeaveYear LeaveYear(int32_t personId, int32_t year) override;
    TContractPersons GetEmployees(int32_t companyId, bool includeInactive) override;

private:
    TPayrollRepository* FPayroll;
};
