#pragma once
// The payroll side of a civil-law bill's calculation, installed by TPayrollRepository in the person register
// it owns: the person's employment income, year openings, employment by the payer and PPK data added to the
// bill's context, and the person's enforcement titles turned into the bill's deduction lines. Both only read,
// through the repository that created them (not owned; it outlives the register holding them), on the
// caller's thread and inside the caller's transaction.
#include "payroll/contracts/uCivilContractRepository.h"

class TPayrollRepository;

class TPayrollContractIncome : public IContractOtherIncome {
public:
    explicit TPayrollContractIncome(TPayrollRepository& ARepository) : FRepository(ARepository) {}
    // Nothing for a bill without a person. Sums may only grow; EmployedByPayer is only ever set.
    void AddTo(const TContractBill& ABill, TContractCalcContext& AContext) override;

private:
    TPayrollRepository& FRepository;
};

class TPayrollBillDeductions : public IContractBillDeductions {
public:
    explicit TPayrollBillDeductions(TPayrollRepository& ARepository) : FRepository(ARepository) {}
    // The lines of the person's enforcement titles covering contracts and in force on the payment day, in
    // the order the titles are satisfied; none without a person or a net above 0. A stored line of an
    // unknown kind raises EPayrollError while a protected month is summed.
    TBillDeductions Allocate(const TContractBill& ABill, const TCivilContract& AContract,
                             const TContractBills& AOthers) override;

private:
    TPayrollRepository& FRepository;
};
