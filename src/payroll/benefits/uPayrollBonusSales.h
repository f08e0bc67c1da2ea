#pragma once
// The sales register of sales-based bonuses: one entry per person and period with the sales amount,
// typed in or imported, and the share of an entry that falls within a bonus period.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/DateTime.h"
#include "core/Money.h"
#include "payroll/contracts/uCivilContract.h"
#include "payroll/model/uPayroll.h"

// Stored as ordinal + 1.
enum TBonusSalesSource : uint8_t { bssManual, bssImport };

int32_t BonusSalesSourceCode(TBonusSalesSource value);
// Raises EPayrollError "Nieznane źródło wpisu sprzedaży: %d.".
TBonusSalesSource BonusSalesSourceFromCode(int32_t code);

struct TBonusSales {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    int32_t PersonId = 0;
    TDate DateFrom = 0;
    TDate DateTo = 0;  // inclusive
    Money Amount;      // to the grosz
    TBonusSalesSource Source = bssManual;
    std::string Notes;
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;
    int32_t Version = 0;     // 0 after the insert
    std::string PersonName;  // read, never stored

    // A cleared entry of the company and person, typed in.
    static TBonusSales Make(int32_t companyId, int32_t personId);
    // Days cut, the amount to the grosz, notes trimmed.
    TBonusSales Normalized() const;
    // The month text for one whole month, else the two dates.
    std::string PeriodText() const;
    // The part of Amount that falls within from..to, in proportion to the days (whole days, both ends
    // included); the whole amount when the overlap is the whole entry; 0 without an overlap or for an
    // entry that ends before it starts.
    Money AmountIn(TDate from, TDate to) const;
};

// The outcome of reading a sales file: the good lines in file order and one text per refused line.
struct TBonusSalesImport {
    std::vector<TBonusSales> Sales;
    std::vector<int32_t> Lines;  // the file line (from 1) of each entry of Sales
    std::vector<std::string> Errors;

    bool HasErrors() const { return !Errors.empty(); }
};

// The entry normalised first; the first failing rule answers. Negative amounts pass.
TPayrollValidationResult ValidateBonusSales(const TBonusSales& sales);
void AddBonusSales(std::vector<TBonusSales>& list, const TBonusSales& sales);

// Lines of person (name either way round, or PESEL); period (a month, or two dates in two columns);
// amount; optional notes. A first line that is not data is a header. Never raises for the content: each
// refused line gives "Wiersz %d: %s." and the other lines are still read.
TBonusSalesImport ParseBonusSales(std::string_view text, int32_t companyId,
                                  const std::vector<TContractPerson>& persons);

// The steps of the file reader.
// Fields split at the separator outside double quotation marks, quotes dropped ("" inside quotes is one),
// each field trimmed; the text after the last separator is always a field.
std::vector<std::string> SplitSalesLine(std::string_view line, char separator);
// "2024-03", "2024/03" or "03.2024", years 2000..2099: the first and last day of the month.
bool ParseSalesMonth(std::string_view text, TDate& from, TDate& to);
// "2024-03-15" or "15.03.2024", a real calendar day.
bool ParseSalesDate(std::string_view text, TDate& date);
// "1 234,56 zł", "1.234,56", "1,234.56", "1234,56PLN": the later of the last "," and "." is the decimal
// separator, the others group thousands. Read as text to the grosz; at most 999 999 999 999 either way.
bool ParseSalesAmount(std::string_view text, Money& amount);
// Trimmed, runs of blanks and tabs as one blank, Polish-aware lower case.
std::string SalesNameKey(std::string_view text);
