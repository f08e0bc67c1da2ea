#pragma once
// The payroll and civil-contract rates read from the dated indicators. Both providers keep only a
// function that yields the indicator service and call it on every request, so a value entered while the
// server runs counts at the next calculation. Stateless; may be shared.
#include <functional>
#include <string>
#include <vector>

#include "payroll/contracts/uContractBillCalc.h"
#include "payroll/model/uPayrollRates.h"
#include "payroll/model/uSocialFundBaseWage.h"

class TIndicatorService;

// Yields the indicator service, or nullptr when the program has none.
using TIndicatorServiceFunc = std::function<TIndicatorService*()>;

class TIndicatorPayrollRates : public IPayrollRatesProvider, public ISocialFundBaseWageProvider {
public:
    // Raises EArgumentNilException "Stawki list płac wymagają modułu Wskaźniki." without a function.
    explicit TIndicatorPayrollRates(TIndicatorServiceFunc serviceFunc);

    // The 21 codes every payroll calculation needs, and the 10 it reads when they have a value.
    static std::vector<std::string> Codes();
    static std::vector<std::string> OptionalCodes();

    // Raises EPayrollError without a service, or naming the first required indicator without a value on
    // the day; other errors (the database's) pass unchanged.
    TPayrollRates RatesOn(TDateTime date) override;
    // The indicator service's hold of the stored values (none without a service).
    TRatesHold HoldRates(bool fresh) override;
    // The writes of the indicator store (0 without a service).
    uint64_t ValuesWritten() override;
    // The "ZFSS_PODSTAWA" value valid on 31 December of the year when it took effect in that year; else
    // 0, also for a year outside 1900..2099, without a service and on any failure.
    Money SocialFundBaseWage(int32_t year) override;

private:
    TIndicatorServiceFunc FServiceFunc;
};

class TIndicatorContractRates : public IContractRatesProvider {
public:
    // Raises EArgumentNilException "Stawki umów wymagają modułu Wskaźniki." without a function.
    explicit TIndicatorContractRates(TIndicatorServiceFunc serviceFunc);

    // The 20 codes of a bill's rates, in the order they are read; all are required.
    static std::vector<std::string> Codes();

    // Raises ECivilContractError without a service, or naming the first indicator without a value on the
    // day; other errors pass unchanged.
    TContractRates RatesOn(TDateTime date) override;

private:
    TIndicatorServiceFunc FServiceFunc;
};
