// The bonus of a stored grant: the figures its computation needs, read through the payroll repository.
#include "payroll/benefits/uPayrollBonusCalc.h"
#include "payroll/repository/uPayrollRepository.h"

TBonusComputation ComputeBonusGrant(TPayrollRepository& repository, const TBonusType& type, const TBonusGrant& grant,
                                    const TEmploymentContract& contract, const std::vector<TAbsenceDay>& absenceDays) {
    const TDate referenceDay = DateOf(grant.ForTo);
    Money baseSalary;
    if (type.Method == bmPercent) baseSalary = BonusBaseSalary(repository.TermsOn(contract, referenceDay), referenceDay);
    Money sales;
    if (type.Method == bmSales)
        sales = grant.Sales > Money() ? grant.Sales
                                      : SalesInPeriod(repository, contract.PersonId, grant.ForFrom, grant.ForTo);
    const int32_t absence = CountBonusAbsenceDays(type, absenceDays, grant.ForFrom, grant.ForTo);
    // Both ends count; a period that ends before it starts has no days and reduces nothing.
    const int32_t periodDays = static_cast<int32_t>(referenceDay - DateOf(grant.ForFrom)) + 1;
    return ComputeBonus(type, grant, baseSalary, sales, absence, periodDays);
}
