#pragma once
// What the leave module needs of the payroll repository, and nothing more: the shared connection, the
// person register, employment contracts and changes, schedules, absences (read, written, deleted), a
// person's leave year and the company's employees. The runtime fills it with an adapter over the payroll
// repository; tests with a fake. Called on the one receive thread, inside whatever transaction is open on
// Connection().
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/DateTime.h"
#include "payroll/contracts/uCivilContract.h"
#include "payroll/model/uEmploymentContract.h"
#include "payroll/model/uLeaveEntitlement.h"
#include "payroll/model/uPayrollAbsence.h"
#include "payroll/model/uWorkSchedule.h"
#include "platform/db/UniConnection.h"

class ILeavePayroll {
public:
    virtual ~ILeavePayroll() = default;

    // The process's one connection; the leave repositories run their own statements on it.
    virtual TUniConnection* Connection() = 0;
    // True and the person when the register holds that id; false otherwise.
    virtual bool FindPerson(int32_t id, TContractPerson& person) = 0;
    // The company's employment contracts, of one person when personId is not 0; newest start first, then
    // the highest id first.
    virtual std::vector<TEmploymentContract> GetContracts(int32_t companyId, int32_t personId) = 0;
    // The contract's changes by validity date, then id.
    virtual std::vector<TEmploymentChange> GetChanges(int32_t contractId) = 0;
    // The days of the person's schedule from `from` to `to`.
    virtual std::vector<TScheduleDay> GetSchedule(int32_t personId, TDateTime from, TDateTime to) = 0;
    // The company's absences of every kind (of one person when personId is not 0) sharing a day with
    // from..to; a bound of 0 is not applied.
    virtual std::vector<TAbsence> GetAbsences(int32_t companyId, int32_t personId, TDateTime from,
                                              TDateTime to) = 0;
    // Writes a new absence (Id 0) with the author text, normalised and validated, and recalculates the
    // person's payroll items, all inside the open transaction; on return the absence holds the stored row
    // with its new Id. Raises EPayrollError (a Polish sentence) when it refuses, EPayrollConflictError when
    // a stored absence changed meanwhile; the caller's transaction then rolls back.
    virtual void SaveAbsence(TAbsence& absence, std::string_view user) = 0;
    // Deletes the absence and recalculates the person's items inside the open transaction; nothing for an
    // unknown id. Raises EPayrollError when an approved payroll list's result would change.
    virtual void DeleteAbsence(int32_t id) = 0;
    // The person's entitlement, carry-over, adjustments and use in the year, from the stored contracts,
    // absences and corrections.
    virtual TLeaveYear LeaveYear(int32_t personId, int32_t year) = 0;
    // The company's persons of the register, the inactive ones only when asked, by surname, first name
    // and id.
    virtual TContractPersons GetEmployees(int32_t companyId, bool includeInactive) = 0;
};
