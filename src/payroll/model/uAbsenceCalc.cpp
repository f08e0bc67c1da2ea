/*
 * Turns a person's absences into one classified entry per calendar day. For each day it decides
 * who pays (employer, social insurance, waiting, exhausted, paid leave or nothing), at what rate,
 * and the day's place in the benefit period. Classify sorts the absences by start date and id,
 * then feeds every day in order to a TClassifier. That classifier carries its yearly counters,
 * previous day and benefit-period state across absences, so each result depends on the whole list.
 * The settings' insurance periods decide the 30-day waiting period through InsuredDaysBefore; the
 * remaining functions filter, count and format the classified days.
 */
#include "payroll/model/uAbsenceCalc.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>

#include "core/Format.h"

namespace {

constexpr int32_t WaitingDays = 30;
constexpr int32_t BridgedBreakDays = 30;  // a longer break between insurance periods interrupts them
constexpr int32_t BenefitGapDays = 60;    // a longer gap between incapacities starts a new benefit period
constexpr int32_t BenefitPeriodDays = 182;
constexpr int32_t PregnancyBenefitPeriodDays = 270;

// Whole days from earlier to later, e.g. 1 for consecutive days; negative when later comes first.
int32_t Days(TDate later, TDate earlier) {
    return static_cast<int32_t>(DayNumber(later) - DayNumber(earlier));
}

// A DateTo of 0 leaves the period open-ended.
bool Covers(const TInsurancePeriod& p, TDate day) {
    return DateOf(p.DateFrom) <= day && (p.DateTo == 0 || DateOf(p.DateTo) >= day);
}

// The running state of one classification: the counters are carried across absences in date order.
class TClassifier {
public:
    explicit TClassifier(const TSicknessSettings& settings) : FSettings(settings) {
        // Days from earlier employers count toward both the employer-paid and the sickness-pay
        // totals of their year. Entries without a year or with no days are skipped.
        for (const auto& p : settings.Previous)
            if (p.Year > 0 && p.Days > 0) {
                FEmployerDays[p.Year] += p.Days;
                FSickDays[p.Year] += p.Days;
            }
        // A prior incapacity with benefit days becomes a synthetic previous sickness day on its
        // last date. An absence starting the next day then continues its chain, payer and benefit
        // count.
        if (settings.PriorIncapacityTo != 0 && settings.PriorBenefitDays > 0) {
            TAbsenceDay prior;
            prior.Date = DateOf(settings.PriorIncapacityTo);
            prior.Kind = akSickness;
            prior.ChainStart = DateOf(settings.PriorIncapacityFrom != 0 ? settings.PriorIncapacityFrom
                                                                        : settings.PriorIncapacityTo);
            prior.Pay = settings.PriorBenefitZus ? apZus : apEmployer;
            prior.BenefitDay = settings.PriorBenefitDays;
            FPrevious = prior;
            FBenefitDays = settings.PriorBenefitDays;
            FLastIncapacity = prior.Date;
        }
    }

    TAbsenceDay Next(const TAbsence& absence, TDate d) {
        TAbsenceDay day;
        day.Date = d;
        day.AbsenceId = absence.Id;
        day.Kind = absence.Kind;
        day.Rate = AbsencePayRate(absence.Kind);
        // Maternity days carry their leave details and take the rate of the leave kind instead of
        // the kind's default rate.
        if (absence.Kind == akMaternity) {
            day.MaternityLeave = absence.MaternityLeave;
            day.OtherTitles = absence.OtherTitles;
            day.OtherBenefit = absence.OtherBenefit;
            day.CompensationRequest = absence.CompensationRequest;
            day.Rate = MaternityLeaveRate(absence.MaternityLeave);
        }
        if (IsIncapacityAbsence(absence.Kind))
            ClassifyIncapacity(absence, day);
        else if (IsBenefitAbsence(absence.Kind))
            ClassifyOtherBenefit(day);
        else
            day.Pay = IsPaidLeaveAbsence(absence.Kind) ? apPaidLeave : apNone;
        // Every day becomes the previous day whatever its kind, so a day of another kind directly
        // before an incapacity stops it from continuing an earlier chain.
        FPrevious = day;
        return day;
    }

private:
    bool FollowsPrevious(TDate d) const { return FPrevious && Days(d, FPrevious->Date) == 1; }

    void ClassifyIncapacity(const TAbsence& absence, TAbsenceDay& day) {
        const TDate d = day.Date;
        const int32_t year = YearOf(d);
        // A day continues a chain only when it directly follows an incapacity day; it then keeps
        // that chain's start.
        const bool continues = FollowsPrevious(d) && IsIncapacityAbsence(FPrevious->Kind);
        day.ChainStart = continues ? FPrevious->ChainStart : d;
        // A new benefit period starts on any pregnancy start, or when more than 60 days separate
        // this start from the last incapacity day. E.g. a last incapacity on Jan 1 and a new one
        // on Mar 3 of a non-leap year leave 61 − 1 = 60 days between, so the count carries on.
        if (!continues &&
            (!FLastIncapacity || Days(d, *FLastIncapacity) - 1 > BenefitGapDays || day.Kind == akPregnancy)) {
            FBenefitDays = 0;
            FBenefitLimit = BenefitPeriodDays;
        }
        // Pregnancy days raise the limit to 270; it falls back to 182 only when a new period
        // starts.
        if (day.Kind == akPregnancy) FBenefitLimit = PregnancyBenefitPeriodDays;
        FLastIncapacity = d;

        // Accident kinds skip the waiting period. A day inside that period is marked waiting and
        // neither counts toward the benefit period nor uses employer days.
        if (IsAccidentAbsence(day.Kind) || TAbsenceCalc::WaitingPeriodServed(FSettings, d)) {
            day.BenefitDay = ++FBenefitDays;
            int32_t& employerDays = FEmployerDays[year];
            // The payer is chosen in this order: past the limit nothing is paid, work accidents go
            // to social insurance, and a chain already paid by social insurance stays there.
            // Otherwise the employer pays until its allowance for the day's calendar year is used.
            // E.g. with 33 employer days already counted in the year, the next day goes to social
            // insurance.
            if (FBenefitDays > FBenefitLimit)
                day.Pay = apExhausted;
            else if (day.Kind == akWorkAccident)
                day.Pay = apZus;
            else if (continues && FPrevious->Pay == apZus && IsSickPayAbsence(FPrevious->Kind))
                day.Pay = apZus;  // once social insurance has taken over, it keeps paying the chain
            else if (employerDays < EmployerSickPayDays(FSettings.BirthDate, year)) {
                day.Pay = apEmployer;
                day.EmployerDay = ++employerDays;
            } else
                day.Pay = apZus;
        } else
            day.Pay = apWaiting;

        int32_t sickDay = 0;
        // The year's sickness-pay count grows even on waiting days, and it alone places a hospital
        // day in the 15th to 33rd day band.
        if (IsSickPayAbsence(day.Kind)) sickDay = ++FSickDays[year];
        if (day.Kind == akSickness && day.Pay == apZus && absence.InHospital(d)) {
            day.Hospital = true;
            const bool over50 = EmployerSickPayDays(FSettings.BirthDate, year) == 14;
            // Hospital days paid by social insurance get 70 %, or 80 % on the year's sickness days
            // 15 to 33 for a person with the 14-day employer allowance.
            day.Rate = Money(over50 && sickDay >= 15 && sickDay <= 33 ? 80 : 70);
        }
    }

    void ClassifyOtherBenefit(TAbsenceDay& day) {
        // Other benefits keep a chain only across directly adjacent days of the same kind. Social
        // insurance pays them unless they are exhausted.
        const bool adjacent = FollowsPrevious(day.Date);
        day.ChainStart = adjacent && FPrevious->Kind == day.Kind ? FPrevious->ChainStart : day.Date;
        day.Pay = apZus;
        if (day.Kind != akRehabilitation) return;
        // Rehabilitation inherits the accident flag from an adjacent work accident or accident
        // rehabilitation. It pays 100 % after pregnancy, after full-rate non-accident
        // rehabilitation, or when accident-related. Otherwise it pays 90 % for three months from
        // the chain start and 75 % after, and is exhausted twelve months from that start.
        const bool afterRehabilitation = adjacent && FPrevious->Kind == akRehabilitation;
        day.Accident =
            adjacent && (FPrevious->Kind == akWorkAccident || (afterRehabilitation && FPrevious->Accident));
        const bool fullRate =
            adjacent && (FPrevious->Kind == akPregnancy ||
                         (afterRehabilitation && FPrevious->Rate == Money(100) && !FPrevious->Accident));
        if (fullRate || day.Accident)
            day.Rate = Money(100);
        else
            day.Rate = Money(day.Date < IncMonth(day.ChainStart, 3) ? 90 : 75);
        if (day.Date >= IncMonth(day.ChainStart, 12)) day.Pay = apExhausted;
    }

    const TSicknessSettings& FSettings;
    std::map<int32_t, int32_t> FEmployerDays;   // E: employer-paid days per year
    std::map<int32_t, int32_t> FSickDays;       // K: days of the sickness-pay kinds per year
    std::optional<TAbsenceDay> FPrevious;       // P
    int32_t FBenefitDays = 0;                   // B
    int32_t FBenefitLimit = BenefitPeriodDays;  // L
    std::optional<TDate> FLastIncapacity;       // X
};

}  // namespace

std::vector<TAbsenceDay> TAbsenceCalc::Classify(const std::vector<TAbsence>& absences,
                                                const TSicknessSettings& settings) {
    std::vector<TAbsence> sorted = absences;
    // Ordering by start day, with ties broken by id, lets the running counters see days in date
    // order whatever order the caller used. The caller's vector is copied, not reordered.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TAbsence& a, const TAbsence& b) {
        const int64_t da = DayNumber(a.DateFrom), db = DayNumber(b.DateFrom);
        return da != db ? da < db : a.Id < b.Id;
    });
    TClassifier classifier(settings);
    std::vector<TAbsenceDay> result;
    for (const auto& absence : sorted) {
        const TDate first = DateOf(absence.DateFrom);
        // Each absence expands into DayCount consecutive days from its first date.
        for (int32_t i = 0, count = absence.DayCount(); i < count; ++i)
            result.push_back(classifier.Next(absence, first + i));
    }
    return result;
}

int32_t TAbsenceCalc::InsuredDaysBefore(const std::vector<TInsurancePeriod>& periods, TDateTime date) {
    std::vector<TInsurancePeriod> sorted = periods;
    std::stable_sort(sorted.begin(), sorted.end(), [](const TInsurancePeriod& a, const TInsurancePeriod& b) {
        return DayNumber(a.DateFrom) < DayNumber(b.DateFrom);
    });
    const TDate day = DateOf(date);
    // Of the periods covering the date, the one latest in sorted order is used.
    int found = -1;
    for (int i = 0; i < static_cast<int>(sorted.size()); ++i)
        if (Covers(sorted[i], day)) found = i;
    if (found < 0) return 0;
    TDate start = DateOf(sorted[found].DateFrom);
    // Counts from that period's start up to, but not including, the date, then walks back. An
    // earlier period ending before the current start is bridged when at most 30 days lie between,
    // adding its whole length but not the gap. An overlapping one adds only the days it starts
    // earlier. E.g. Jan 1–31 and Feb 20 onwards, asked for Mar 1, give 9 + 31 = 40, with the
    // 19-day gap uncounted.
    int32_t n = Days(day, start);
    for (int i = found - 1; i >= 0; --i) {
        const TDate from = DateOf(sorted[i].DateFrom);
        // An open-ended earlier period is treated as running to the asked date.
        const TDate end = sorted[i].DateTo != 0 ? DateOf(sorted[i].DateTo) : day;
        if (end < start) {
            if (Days(start, end) - 1 > BridgedBreakDays) break;
            n += Days(end, from) + 1;
            start = from;
        } else if (from < start) {
            n += Days(start, from);
            start = from;
        }
    }
    return n;
}

bool TAbsenceCalc::WaitingPeriodServed(const TSicknessSettings& settings, TDateTime date) {
    const TDate day = DateOf(date);
    // A covering period flagged NoWaiting ends the check at once. With no periods given, the
    // waiting period counts as served.
    for (const auto& p : settings.Periods)
        if (p.NoWaiting && Covers(p, day)) return true;
    return settings.Periods.empty() || InsuredDaysBefore(settings.Periods, day) >= WaitingDays;
}

int32_t EmployerSickPayDays(TDate birthDate, int32_t year) {
    // The 14-day allowance applies from the calendar year after the person turns 50. E.g. born
    // 1970: 33 days in 2020, 14 in 2021. A birth date of 0 keeps 33.
    return birthDate != 0 && YearOf(birthDate) + 50 < year ? 14 : 33;
}

int32_t AbsenceDayCount(const std::vector<TAbsenceDay>& days) {
    return static_cast<int32_t>(days.size());
}

std::vector<TAbsenceDay> AbsenceDaysOf(const std::vector<TAbsenceDay>& days, int32_t absenceId) {
    std::vector<TAbsenceDay> result;
    std::copy_if(days.begin(), days.end(), std::back_inserter(result),
                 [absenceId](const TAbsenceDay& d) { return d.AbsenceId == absenceId; });
    return result;
}

std::vector<TAbsenceDay> AbsenceDaysBetween(const std::vector<TAbsenceDay>& days, TDateTime first,
                                            TDateTime last) {
    const TDate from = DateOf(first), to = DateOf(last);
    std::vector<TAbsenceDay> result;
    std::copy_if(days.begin(), days.end(), std::back_inserter(result), [from, to](const TAbsenceDay& d) {
        const TDate day = DateOf(d.Date);
        return day >= from && day <= to;
    });
    return result;
}

int32_t CountAbsenceDaysByPay(const std::vector<TAbsenceDay>& days, TAbsencePay pay) {
    return static_cast<int32_t>(
        std::count_if(days.begin(), days.end(), [pay](const TAbsenceDay& d) { return d.Pay == pay; }));
}

bool FindAbsenceDay(const std::vector<TAbsenceDay>& days, TDateTime date, TAbsenceDay& day) {
    const TDate wanted = DateOf(date);
    // Returns the first day with the matching date. With no match, the output is reset to an empty
    // day.
    for (const auto& d : days)
        if (DateOf(d.Date) == wanted) {
            day = d;
            return true;
        }
    day = TAbsenceDay();
    return false;
}

Money DailyAbsencePay(Money base, Money rate) {
    // Dividing by 3000 takes a thirtieth of the base times a percent rate, e.g. a base of 3000 at
    // 80 gives 80.00.
    return RoundMoneyToGrosz(base * rate / 3000);
}

std::string BenefitName(TAbsenceKind kind) {
    switch (kind) {
        case akWorkAccident:
            return "Zasiłek chorobowy z ubezpieczenia wypadkowego";
        case akCare:
            return "Zasiłek opiekuńczy";
        case akMaternity:
            return "Zasiłek macierzyński";
        case akRehabilitation:
            return "Świadczenie rehabilitacyjne";
        default:
            return "Zasiłek chorobowy";
    }
}

std::string DayCountText(int32_t days) {
    // The singular form is used only for exactly one day.
    return Format("%d %s", days, days == 1 ? "dzień" : "dni");
}

std::string RateText(Money rate) {
    return FormatCurr("0.##", rate);
}
