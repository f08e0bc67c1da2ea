/*
 * Checks the figures a person brings from the previous payroll program when joining mid-year, and
 * keeps such openings in a plain vector looked up by person and year. ValidatePayrollOpening runs
 * its checks in a fixed order and returns the message of the first that fails. The incapacity
 * rules in IncapacityError come last because they rely on the transition day already being valid.
 */
#include "payroll/model/uPayrollOpening.h"

#include "core/Format.h"

namespace {

// Every amount and the overtime hours are compared with a zero Money, and a single negative value
// fails the whole opening.
bool AnyAmountNegative(const TPayrollOpening& o) {
    for (const Money amount : {o.Revenue, o.Costs, o.CopyrightRevenue, o.CopyrightCosts, o.TaxBase, o.Advance,
                               o.SocialDeducted, o.Health, o.ExemptRevenue, o.SocialExempt, o.PensionBase,
                               o.OvertimeHours})
        if (amount < Money()) return true;
    return false;
}

std::string IncapacityError(const TPayrollOpening& o) {
    // Without an incapacity date, neither benefit days nor the BenefitFromZus flag may be set.
    if (DateOf(o.IncapacityFrom) == 0) {
        if (o.BenefitDays != 0 || o.BenefitFromZus)
            return "Okres zasiłkowy wpisuje się przy niezdolności do pracy trwającej w dniu przed przejściem - "
                   "podaj jej pierwszy dzień.";
        return {};
    }
    // The incapacity must start no later than the day before the transition, so a transition on
    // the 1st of a month allows a start up to the last day of the previous month.
    if (DateOf(o.IncapacityFrom) > o.DayBeforeTransition())
        return "Niezdolność do pracy z poprzedniego programu musi zaczynać się przed dniem przejścia.";
    if (o.BenefitDays < 1 || o.BenefitDays > MaxOpeningBenefitDays)
        return Format("Dni okresu zasiłkowego do dnia przed przejściem: 1-%d.", MaxOpeningBenefitDays);
    return {};
}

}  // namespace

TDate TPayrollOpening::DayBeforeTransition() const {
    const TDate day = DateOf(TransitionDate);
    // A missing transition stays 0 instead of becoming the day before day 0.
    return day == 0 ? 0 : day - 1;
}

bool TPayrollOpening::HasIncapacity() const {
    // Both parts are needed, so a date with zero benefit days does not count as an incapacity.
    return DateOf(IncapacityFrom) != 0 && BenefitDays > 0;
}

void AddPayrollOpening(std::vector<TPayrollOpening>& openings, const TPayrollOpening& opening) {
    openings.push_back(opening);
}

// This is a linear scan that returns the first match. AddPayrollOpening accepts duplicates, so any
// later opening for the same person and year is never found here.
int32_t IndexOfPayrollOpening(const std::vector<TPayrollOpening>& openings, int32_t personId, int32_t year) {
    for (size_t i = 0; i < openings.size(); ++i)
        if (openings[i].PersonId == personId && openings[i].Year == year) return static_cast<int32_t>(i);
    return -1;
}

std::string ValidatePayrollOpening(const TPayrollOpening& o) {
    if (o.CompanyId == 0 || o.PersonId == 0) return "Wybierz pracownika.";
    // The year is checked first so that the transition-day check below can compare against it.
    if (o.Year < 2000 || o.Year > 2100) return "Podaj rok przejścia do programu.";
    const TDate transition = DateOf(o.TransitionDate);
    if (transition == 0 || YearOf(transition) != o.Year)
        return Format("Dzień przejścia musi przypadać w roku %d.", o.Year);
    // A transition on 1 January is rejected because nothing comes before it in the year.
    if (transition == StartOfTheYear(transition))
        return "Przejście 1 stycznia - program liczy rok od początku, danych z poprzedniego programu nie "
               "wpisuje się.";
    if (AnyAmountNegative(o)) return "Kwoty i godziny z poprzedniego programu nie mogą być ujemne.";
    // The 50 % cost parts must fit inside the totals they belong to.
    if (o.CopyrightRevenue > o.Revenue)
        return "Przychód z kosztami 50% nie może przekraczać przychodu opodatkowanego.";
    if (o.CopyrightCosts > o.Costs) return "Koszty 50% nie mogą przekraczać kosztów uzyskania przychodu.";
    if (o.ExemptRevenue > Money() && o.Relief == brNone)
        return "Wybierz ulgę przychodu zwolnionego (dla młodych, na powrót, dla rodzin 4+, dla seniorów).";
    if (o.SickPayDays < 0 || o.SickPayDays > MaxOpeningSickPayDays)
        return Format("Dni wynagrodzenia chorobowego w roku: 0-%d.", MaxOpeningSickPayDays);
    return IncapacityError(o);
}
