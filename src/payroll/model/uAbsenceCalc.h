#pragma once
// Sickness classification: who pays each day of a person's absences (the employer's sickness pay, social
// insurance, paid leave or nobody), at what rate, and where the day stands in the waiting period, the
// employer's yearly days, the benefit period and the rehabilitation steps; the count of insured days
// before a date; and the small operations that turn classified days into money and text. Pure computation.
#include <cstdint>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/Money.h"
#include "payroll/model/uPayrollAbsence.h"

// How a classified day is paid; not stored.
enum TAbsencePay : uint8_t {
    apNone,       // unpaid
    apWaiting,    // incapacity within the waiting period: unpaid
    apEmployer,   // sickness pay by the employer
    apZus,        // benefit from social insurance
    apExhausted,  // the benefit period is used up: unpaid
    apPaidLeave   // remuneration kept
};

// One classified day of an absence.
struct TAbsenceDay {
    TDate Date = 0;
    int32_t AbsenceId = 0;
    TAbsenceKind Kind = akSickness;
    TAbsencePay Pay = apNone;
    Money Rate;  // percent: 80.0000 = 80 %
    // Copied from an akMaternity absence.
    TMaternityLeave MaternityLeave = mlMaternity;
    TMaternityOtherTitles OtherTitles = motNone;
    Money OtherBenefit;
    TDate CompensationRequest = 0;
    bool Hospital = false;    // a social-insurance sickness day in hospital, at the hospital rate
    bool Accident = false;    // a rehabilitation day continuing an incapacity caused by an accident at work
    TDate ChainStart = 0;     // first day of the unbroken chain the day belongs to
    int32_t EmployerDay = 0;  // apEmployer: its number among the year's employer-paid days
    int32_t BenefitDay = 0;   // incapacity past the waiting period: its number in the benefit period
    // Filled by the caller, never by the classification.
    Money Base;
    std::string BaseRule;
    Money DailyPay;
    Money Hours;
    Money HourRate;
};

// A period of sickness insurance.
struct TInsurancePeriod {
    TDate DateFrom = 0;
    TDate DateTo = 0;        // 0: still insured
    bool NoWaiting = false;  // incapacity within the period is paid without a waiting period
};

// Sickness-pay days already used in a year (also with previous employers).
struct TPreviousSickDays {
    int32_t Year = 0;
    int32_t Days = 0;
    bool SameEmployer = false;  // kept for the record; all days count alike
};

// What the classification needs to know of the person.
struct TSicknessSettings {
    TDate BirthDate = 0;  // 0: not recorded
    std::vector<TInsurancePeriod> Periods;
    std::vector<TPreviousSickDays> Previous;
    // An incapacity that ended just before the absences classified (e.g. with a previous employer).
    TDate PriorIncapacityFrom = 0;
    TDate PriorIncapacityTo = 0;
    int32_t PriorBenefitDays = 0;  // days of the benefit period it used
    bool PriorBenefitZus = false;  // its last day was paid by social insurance
};

struct TAbsenceCalc {
    // One classified day per day of every absence, the absences taken in the order of their first day
    // (then Id); the counters run across absences of all kinds.
    static std::vector<TAbsenceDay> Classify(const std::vector<TAbsence>& absences,
                                             const TSicknessSettings& settings);
    // Whole days of uninterrupted insurance before the date (the date itself not counted); a break of up
    // to 30 days between periods does not interrupt it but is not counted. 0 when no period covers it.
    static int32_t InsuredDaysBefore(const std::vector<TInsurancePeriod>& periods, TDateTime date);
    // An incapacity on the date is past the waiting period: a NoWaiting period covers it, at least 30
    // insured days lie before it, or no period is given at all.
    static bool WaitingPeriodServed(const TSicknessSettings& settings, TDateTime date);
};

// Days of sickness pay by the employer in the year: 14 from the calendar year after the one in which the
// person turns 50, else (and without a birth date) 33.
int32_t EmployerSickPayDays(TDate birthDate, int32_t year);

int32_t AbsenceDayCount(const std::vector<TAbsenceDay>& days);
std::vector<TAbsenceDay> AbsenceDaysOf(const std::vector<TAbsenceDay>& days, int32_t absenceId);
// The days whose whole day lies in first..last inclusive, in their order.
std::vector<TAbsenceDay> AbsenceDaysBetween(const std::vector<TAbsenceDay>& days, TDateTime first,
                                            TDateTime last);
int32_t CountAbsenceDaysByPay(const std::vector<TAbsenceDay>& days, TAbsencePay pay);
// True and a copy of the first day on the date's day; false and an empty day when none.
bool FindAbsenceDay(const std::vector<TAbsenceDay>& days, TDateTime date, TAbsenceDay& day);

// Pay for one day: base × rate % ÷ 30 to the grosz (4500.00 at 80 gives 120.00).
Money DailyAbsencePay(Money base, Money rate);
// The name of the benefit component for a benefit day of the kind.
std::string BenefitName(TAbsenceKind kind);
// "1 dzień", "5 dni".
std::string DayCountText(int32_t days);
// "80", "81,5": at most two decimals with the decimal comma.
std::string RateText(Money rate);
