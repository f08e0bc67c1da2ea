// Who is insured for sickness in a company on a day, who pays the company's sickness benefits in a year,
// and the contribution base of an employee on parental leave.
#include <algorithm>

#include "payroll/contracts/uContractBillCalc.h"
#include "payroll/repository/uPayrollRepository.h"

namespace {

// A mandate counts unless it is cancelled.
bool CountsAsMandate(const TCivilContract& AContract) {
    return AContract.Kind == ckMandate && AContract.Status != cstCancelled;
}

}  // namespace

// Counts distinct persons insured for sickness in the company on the day. Employees count when
// their employment contract is active on the day. Mandate holders count only when their statement
// opts into voluntary sickness and their insurance title is obligatory. The add lambda keeps a
// person with several contracts from being counted twice.
int32_t TPayrollRepository::SicknessInsuredOn(int32_t ACompanyId, TDate ADate) {
    const TDate day = DateOf(ADate);
    std::vector<int32_t> persons;
    auto add = [&](int32_t APersonId) {
        if (std::find(persons.begin(), persons.end(), APersonId) == persons.end()) persons.push_back(APersonId);
    };
    for (const TEmploymentContract& contract : GetContracts(ACompanyId, 0))
        if (contract.ActiveOn(day)) add(contract.PersonId);

    TContractRates rates;
    bool haveRates = false;
    if (const IContractRatesProviderPtr& provider = FPersons->Rates()) {
        try {
            rates = provider->RatesOn(day);
            haveRates = true;
        } catch (const ECivilContractError&) {
            // No contract rates on the day: the mandates cannot be judged and are left out.
        }
    }
    // Without contract rates, only the employees are counted.
    if (!haveRates) return int32_t(persons.size());

    for (const TCivilContract& contract : FPersons->GetContracts(ACompanyId, 0, 0)) {
        // A mandate covers the day when it started on or before it and its end is 0 (open) or not
        // earlier than the day.
        if (!CountsAsMandate(contract) || contract.StartDate > day) continue;
        if (contract.EndDate != 0 && contract.EndDate < day) continue;
        TContractPerson person;
        if (!FPersons->FindPerson(contract.PersonId, person)) continue;
        const TPersonStatement statement = FPersons->StatementOn(contract.PersonId, day);
        if (!statement.VoluntarySickness) continue;
        // Hourly mandates are judged as if they paid the minimum wage.
        const Money amount = contract.PayKind == cpkHourly ? rates.MinimumWage : contract.Amount;
        if (ContractInsuranceTitle(ckMandate, person, statement, day, amount, rates) == ciObligatory)
            add(contract.PersonId);
    }
    return int32_t(persons.size());
}

TPayrollBenefitsPayer TPayrollRepository::BenefitsPayer(int32_t ACompanyId, int32_t AYear) {
    TPayrollBenefitsPayer result;
    result.Year = AYear;
    result.Setting = FPersons->GetPayerSettings(ACompanyId).BenefitsPayer;
    // An explicit setting decides on its own, and no headcount is taken.
    if (result.Setting != bpAuto) {
        result.PayerPays = result.Setting == bpPayer;
        return result;
    }
    // For year Y, the count is taken on 30 November of Y-1.
    result.CountDate = EncodeDate(AYear - 1, 11, 30);
    result.Insured = SicknessInsuredOn(ACompanyId, result.CountDate);
    // When nobody was insured on that date, the count moves to the earliest start date within the
    // year among employment contracts and non-cancelled mandates, if there is one.
    if (result.Insured == 0) {
        TDate first = 0;
        auto consider = [&](TDate AStart) {
            const TDate start = DateOf(AStart);
            if (start != 0 && YearOf(start) == AYear && (first == 0 || start < first)) first = start;
        };
        for (const TEmploymentContract& contract : GetContracts(ACompanyId, 0)) consider(contract.StartDate);
        for (const TCivilContract& contract : FPersons->GetContracts(ACompanyId, 0, 0))
            if (CountsAsMandate(contract)) consider(contract.StartDate);
        if (first != 0) {
            result.CountDate = first;
            result.Insured = SicknessInsuredOn(ACompanyId, first);
        }
    }
    // The payer pays the benefits only above 20 insured: 21 insured gives true, while 20 gives
    // false.
    result.PayerPays = result.Insured > 20;
    return result;
}

// Returns zero Money with an empty ARule when there are no rates or no employment contracts.
// Otherwise the sickness base is clamped to the rates of the month that contains AMonth.
Money TPayrollRepository::ParentalLeaveBase(int32_t APersonId, TDate ALeaveStart, TDate AMonth, std::string& ARule) {
    ARule.clear();
    if (!FRates) return Money();
    const std::vector<TEmploymentContract> contracts = PersonContracts(APersonId);
    if (contracts.empty()) return Money();
    const TDate day = DateOf(ALeaveStart);

    const TSicknessSalary salary = SicknessSalaryOn(contracts, day);
    // The base of a benefit without contributions: no social rate is taken off.
    std::vector<TSicknessBaseMonth> months = SicknessBaseMonths(GetPersonItems(APersonId), contracts);
    for (TSicknessBaseMonth& month : months) month.SocialRate = Money();
    const Money base = ComputeSicknessBase(day, months, salary.Salary, salary.Terms.WorkTimeNumerator,
                                           salary.Terms.WorkTimeDenominator, Money(), ARule, salary.EmployedFrom);

    const TPayrollRates rates = RatesOn(StartOfTheMonth(AMonth));
    // For example, a minimum wage of 4000 gives a lowest base of 3000. An annual limit of 300000
    // gives 10000 a month and a highest base of 6000.
    const Money lowest = RoundMoneyToGrosz(Money::FromDouble(rates.MinimumWage.ToDouble() * 75 / 100));
    const Money highest = RoundMoneyToGrosz(Money::FromDouble(rates.AnnualPensionLimit.ToDouble() / 30 * 60 / 100));
    if (base < lowest) {
        ARule = "75% minimalnego wynagrodzenia (najniższa podstawa)";
        return lowest;
    }
    // The highest cap applies only when it is positive, so a zero pension limit leaves the base
    // uncapped.
    if (highest > Money() && highest < base) {
        ARule = "60% prognozowanego przeciętnego wynagrodzenia (najwyższa podstawa)";
        return highest;
    }
    return base;
}
