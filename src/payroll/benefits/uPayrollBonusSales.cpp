/*
 * Codes, normalises, prorates and validates sales register entries. SourceCoding maps entry
 * sources to stored codes. Normalized gives the form that ValidateBonusSales checks and that
 * SaveSales writes, and AmountIn splits an entry's amount by days across a bonus period.
 */
#include "payroll/benefits/uPayrollBonusSales.h"

#include <algorithm>

#include "core/EnumCode.h"
#include "core/Format.h"
#include "core/Text.h"
#include "payroll/benefits/uPayrollBonusCalc.h"
#include "payroll/model/uPayroll.h"

namespace {

// Following the header's ordinal + 1 rule, bssManual is stored as 1 and bssImport as 2; FromCode
// raises EPayrollError with this text for any other code.
constexpr TEnumCoding<TBonusSalesSource, EPayrollError> SourceCoding{1, bssImport + 1,
                                                                     "Nieznane źródło wpisu sprzedaży: %d."};
constexpr int MaxNotesLength = 500;
const Money MaxAmount = Money::FromZloty(999'999'999'999);

}  // namespace

int32_t BonusSalesSourceCode(TBonusSalesSource value) {
    return SourceCoding.Code(value);
}

TBonusSalesSource BonusSalesSourceFromCode(int32_t code) {
    return SourceCoding.FromCode(code);
}

TBonusSales TBonusSales::Make(int32_t companyId, int32_t personId) {
    TBonusSales s;
    s.CompanyId = companyId;
    s.PersonId = personId;
    s.Source = bssManual;
    return s;
}

TBonusSales TBonusSales::Normalized() const {
    TBonusSales s = *this;
    s.DateFrom = DateOf(DateFrom);
    s.DateTo = DateOf(DateTo);
    s.Amount = RoundMoneyToGrosz(Amount);
    s.Notes = Trim(Notes);
    return s;
}

std::string TBonusSales::PeriodText() const {
    return BonusPeriodText(bnpMonthly, DateFrom, DateTo);
}

// Example: 3 000,00 for 1–30 April, asked for 16 April–15 May, gives first 16 April and last 30
// April, 15 of 30 days, so 1 500,00. The whole-entry case returns Amount as is, without the round
// trip through double.
Money TBonusSales::AmountIn(TDate from, TDate to) const {
    const int64_t entryFrom = DayNumber(DateFrom);
    const int64_t entryTo = DayNumber(DateTo);
    const int64_t first = std::max(DayNumber(from), entryFrom);
    const int64_t last = std::min(DayNumber(to), entryTo);
    if (last < first || entryTo < entryFrom) return Money();
    if (first == entryFrom && last == entryTo) return Amount;
    const double overlapDays = double(last - first + 1);
    const double entryDays = double(entryTo - entryFrom + 1);
    return RoundMoneyToGrosz(Money::FromDouble(Amount.ToDouble() * overlapDays / entryDays));
}

TPayrollValidationResult ValidateBonusSales(const TBonusSales& sales) {
    using R = TPayrollValidationResult;
    const TBonusSales s = sales.Normalized();
    if (s.PersonId == 0) return R::Fail(pfPerson, "Wybierz pracownika.");
    // Zero dates are tested before order and years, so a missing date gets its own message.
    if (s.DateFrom == 0 || s.DateTo == 0) return R::Fail(pfDateFrom, "Podaj okres sprzedaży.");
    if (s.DateFrom > s.DateTo)
        return R::Fail(pfDateTo, "Koniec okresu sprzedaży jest wcześniejszy niż początek.");
    // Only the lower year of DateFrom and the upper year of DateTo are tested, because the order
    // check above already bounds the other two.
    if (YearOf(s.DateFrom) < 2000 || YearOf(s.DateTo) > 2099)
        return R::Fail(pfDateFrom, "Okres sprzedaży - lata 2000-2099.");
    if (s.Amount > MaxAmount || s.Amount < -MaxAmount)
        return R::Fail(pfComponentAmount, "Nieprawidłowa kwota sprzedaży.");
    if (Utf16Length(s.Notes) > MaxNotesLength)
        return R::Fail(pfNone, Format("Uwagi - najwyżej %d znaków.", MaxNotesLength));
    return R::Ok();
}

void AddBonusSales(std::vector<TBonusSales>& list, const TBonusSales& sales) {
    list.push_back(sales);
}
