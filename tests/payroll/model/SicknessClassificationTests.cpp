/*
 * Tests how absences and sickness settings become one record per calendar day, and the helpers
 * around those records. Each case builds TAbsence and TSicknessSettings values and passes them to
 * TAbsenceCalc::Classify. The resulting days are checked for who pays, the employer-day count for
 * the year, the day within the benefit period, the rate and the hospital and accident marks.
 * Further tests cover counting insured days across breaks, the waiting-period check, lookups over
 * the classified days, daily pay and the Polish names and texts.
 */
#include "payroll/model/uAbsenceCalc.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

// The Id is overwritten so that cases can tell the absences apart through AbsenceId and
// AbsenceDaysOf.
TAbsence Absence(int id, TAbsenceKind kind, TDate from, TDate to) {
    TAbsence a = TAbsence::Make(1, 7, kind, from, to);
    a.Id = id;
    return a;
}

// The hospital range is set on its own; the cases use it to expect the H mark and the 70 rate on
// benefit days.
TAbsence InHospital(TAbsence a, TDate from, TDate to) {
    a.HospitalFrom = from;
    a.HospitalTo = to;
    return a;
}

TSicknessSettings InsuredFrom(TDate from) {
    TSicknessSettings s;
    s.Periods.push_back({from, 0, false});
    return s;
}

// Only the birth date is set, which decides the employer limit: born 1975 gives 33 days in 2025
// and 14 in 2026.
TSicknessSettings BornOn(TDate birth) {
    TSicknessSettings s;
    s.BirthDate = birth;
    return s;
}

// What one classified day must be; flags: H hospital, A accident.
struct TExpect {
    TDate date;
    TAbsencePay pay;
    int employerDay;
    int benefitDay;
    int rate;
    std::string flags = "";
};

struct TCase {
    const char* name;
    TSicknessSettings settings;
    std::vector<TAbsence> absences;
    std::vector<TExpect> expect;
};

// ASSERT_TRUE returns from Check on a missing day, which skips the rest of that case's
// expectations. Flags are checked both ways, so an expectation without H also requires Hospital to
// be false.
void Check(const TCase& c) {
    SCOPED_TRACE(c.name);
    const auto days = TAbsenceCalc::Classify(c.absences, c.settings);
    for (const auto& e : c.expect) {
        SCOPED_TRACE(DateText(e.date));
        TAbsenceDay day;
        ASSERT_TRUE(FindAbsenceDay(days, e.date, day));
        EXPECT_EQ(day.Pay, e.pay);
        EXPECT_EQ(day.EmployerDay, e.employerDay);
        EXPECT_EQ(day.BenefitDay, e.benefitDay);
        EXPECT_EQ(day.Rate, Money(e.rate));
        EXPECT_EQ(day.Hospital, e.flags.find('H') != std::string::npos);
        EXPECT_EQ(day.Accident, e.flags.find('A') != std::string::npos);
    }
}

// A new insurance period starts a 30-day waiting period. Insured from 1 March, 30 March has 29
// insured days before it and is apWaiting. 31 March has 30 and becomes employer day 1.
TEST(SicknessClassification, WaitingPeriodEmployerDaysBenefitPeriodAndRates) {
    // The break is 1 to 28 February. Before 10 March that leaves 31 January days plus 1 to 9
    // March, which is 40, so the wait is served.
    TSicknessSettings twoPeriods = InsuredFrom(D(2026, 3, 1));
    twoPeriods.Periods.insert(twoPeriods.Periods.begin(), {D(2026, 1, 1), D(2026, 1, 31), false});
    // The periods here are listed newest first. The break from 1 February to 3 March is 31 days,
    // so only 4 to 9 March count, which is 6 days.
    TSicknessSettings longBreak = InsuredFrom(D(2026, 3, 4));
    longBreak.Periods.push_back({D(2026, 1, 1), D(2026, 1, 31), false});
    TSicknessSettings previous = BornOn(D(1975, 5, 5));
    // The 10 prior days for 2026 plus 4 new days reach the limit of 14, so 9 January goes to ZUS.
    // The 2025 entry does not count toward 2026.
    previous.Previous = {{2026, 10, false}, {2025, 30, true}, {0, 5, false}};
    TSicknessSettings noWaiting = InsuredFrom(D(2026, 3, 1));
    noWaiting.Periods[0].NoWaiting = true;
    // TDate counts days, so jan1 + 183 is 183 days later.
    const TDate jan1 = D(2026, 1, 1);

    // In the unbroken chain, the employer pays 1 November to 3 December, which is 33 days. Social
    // insurance pays from day 34. On 1 January the benefit day is 30 + 31 + 1 = 62, still apZus.
    // After the gap on 11 January, 12 January is employer day 1, but the benefit period goes on at
    // day 72. For the 60-day gap, 11 January to 11 March is 21 + 28 + 11 = 60 days.
    const TCase cases[] = {
        {"insured from 1 March, sick from 30 March",
         InsuredFrom(D(2026, 3, 1)),
         {Absence(1, akSickness, D(2026, 3, 30), D(2026, 4, 2))},
         {{D(2026, 3, 30), apWaiting, 0, 0, 80},
          {D(2026, 3, 31), apEmployer, 1, 1, 80},
          {D(2026, 4, 2), apEmployer, 3, 3, 80}}},
        {"insured from 1 March, sick from 31 March",
         InsuredFrom(D(2026, 3, 1)),
         {Absence(1, akSickness, D(2026, 3, 31), D(2026, 3, 31))},
         {{D(2026, 3, 31), apEmployer, 1, 1, 80}}},
        {"insurance from a period without a waiting period",
         noWaiting,
         {Absence(1, akSickness, D(2026, 3, 2), D(2026, 3, 2))},
         {{D(2026, 3, 2), apEmployer, 1, 1, 80}}},
        {"a break of 28 days between periods is bridged: 40 insured days",
         twoPeriods,
         {Absence(1, akSickness, D(2026, 3, 10), D(2026, 3, 10))},
         {{D(2026, 3, 10), apEmployer, 1, 1, 80}}},
        {"a break of 31 days restarts the count",
         longBreak,
         {Absence(1, akSickness, D(2026, 3, 10), D(2026, 3, 10))},
         {{D(2026, 3, 10), apWaiting, 0, 0, 80}}},
        {"accidents have no waiting period",
         InsuredFrom(D(2026, 3, 1)),
         {Absence(1, akCommute, D(2026, 3, 6), D(2026, 3, 7)),
          Absence(2, akWorkAccident, D(2026, 5, 20), D(2026, 5, 21))},
         {{D(2026, 3, 6), apEmployer, 1, 1, 100},
          {D(2026, 3, 7), apEmployer, 2, 2, 100},
          {D(2026, 5, 20), apZus, 0, 1, 100},
          {D(2026, 5, 21), apZus, 0, 2, 100}}},
        {"born 1975: 33 employer days in 2025, 14 in 2026",
         BornOn(D(1975, 5, 5)),
         {Absence(2, akSickness, D(2026, 1, 5), D(2026, 1, 25)),
          Absence(1, akSickness, D(2025, 1, 5), D(2025, 2, 20))},
         {{D(2025, 2, 6), apEmployer, 33, 33, 80},
          {D(2025, 2, 7), apZus, 0, 34, 80},
          {D(2026, 1, 18), apEmployer, 14, 14, 80},
          {D(2026, 1, 19), apZus, 0, 15, 80}}},
        {"previous days: 10 in 2026 leave 4 (30 in 2025 count for 2025 only)",
         previous,
         {Absence(1, akSickness, D(2026, 1, 5), D(2026, 1, 9))},
         {{D(2026, 1, 8), apEmployer, 14, 4, 80}, {D(2026, 1, 9), apZus, 0, 5, 80}}},
        {"an unbroken chain stays with social insurance into a new year; after a break the employer pays",
         TSicknessSettings(),
         {Absence(1, akSickness, D(2025, 11, 1), D(2025, 12, 15)),
          Absence(2, akSickness, D(2025, 12, 16), D(2026, 1, 10)),
          Absence(3, akSickness, D(2026, 1, 12), D(2026, 1, 12))},
         {{D(2025, 12, 3), apEmployer, 33, 33, 80},
          {D(2025, 12, 4), apZus, 0, 34, 80},
          {D(2026, 1, 1), apZus, 0, 62, 80},
          {D(2026, 1, 12), apEmployer, 1, 72, 80}}},
        {"the 183rd day of a benefit period is exhausted",
         TSicknessSettings(),
         {Absence(1, akSickness, jan1, jan1 + 183)},
         {{jan1 + 181, apZus, 0, 182, 80}, {jan1 + 182, apExhausted, 0, 183, 80}}},
        {"in pregnancy the 271st",
         TSicknessSettings(),
         {Absence(1, akPregnancy, jan1, jan1 + 271)},
         {{jan1 + 269, apZus, 0, 270, 100}, {jan1 + 270, apExhausted, 0, 271, 100}}},
        {"a gap of 61 days starts a new benefit period",
         TSicknessSettings(),
         {Absence(1, akSickness, jan1, D(2026, 1, 10)), Absence(2, akSickness, D(2026, 3, 13), D(2026, 3, 13))},
         {{D(2026, 3, 13), apEmployer, 11, 1, 80}}},
        {"a gap of 60 days continues the benefit period",
         TSicknessSettings(),
         {Absence(1, akSickness, jan1, D(2026, 1, 10)), Absence(2, akSickness, D(2026, 3, 12), D(2026, 3, 12))},
         {{D(2026, 3, 12), apEmployer, 11, 11, 80}}},
        {"hospital: the employer's days keep 80, social insurance pays 70",
         TSicknessSettings(),
         {InHospital(Absence(1, akSickness, jan1, D(2026, 2, 9)), jan1, D(2026, 2, 9))},
         {{jan1, apEmployer, 1, 1, 80}, {D(2026, 2, 3), apZus, 0, 34, 70, "H"}}},
        {"hospital over 50: 80 from the 15th to the 33rd sickness day, then 70",
         BornOn(D(1960, 6, 1)),
         {InHospital(Absence(1, akSickness, jan1, D(2026, 2, 9)), jan1, D(2026, 2, 9))},
         {{D(2026, 1, 14), apEmployer, 14, 14, 80},
          {D(2026, 1, 15), apZus, 0, 15, 80, "H"},
          {D(2026, 1, 20), apZus, 0, 20, 80, "H"},
          {D(2026, 2, 3), apZus, 0, 34, 70, "H"}}},
        {"an earlier incapacity paid by social insurance goes on",
         [] {
             // The benefit days of the earlier incapacity carry over: 31 paid by ZUS up to 31
             // December make 1 January benefit day 32, with no employer days.
             TSicknessSettings s;
             s.PriorIncapacityFrom = D(2025, 12, 1);
             s.PriorIncapacityTo = D(2025, 12, 31);
             s.PriorBenefitDays = 31;
             s.PriorBenefitZus = true;
             return s;
         }(),
         {Absence(1, akSickness, jan1, D(2026, 1, 2))},
         {{jan1, apZus, 0, 32, 80}}},
        {"rehabilitation after pregnancy sickness: 100 throughout",
         TSicknessSettings(),
         {Absence(1, akPregnancy, jan1, D(2026, 1, 5)), Absence(2, akRehabilitation, D(2026, 1, 6), D(2026, 6, 30))},
         {{D(2026, 1, 6), apZus, 0, 0, 100}, {D(2026, 6, 30), apZus, 0, 0, 100}}},
        {"rehabilitation after sickness: 90 for three months, 75 after, exhausted after 12 months",
         TSicknessSettings(),
         {Absence(1, akSickness, jan1, D(2026, 1, 5)), Absence(2, akRehabilitation, D(2026, 1, 6), D(2027, 1, 6))},
         {{D(2026, 4, 5), apZus, 0, 0, 90},
          {D(2026, 4, 6), apZus, 0, 0, 75},
          {D(2027, 1, 5), apZus, 0, 0, 75},
          {D(2027, 1, 6), apExhausted, 0, 0, 75}}},
        {"rehabilitation after a work accident: 100 with the accident mark",
         TSicknessSettings(),
         {Absence(1, akWorkAccident, jan1, D(2026, 1, 5)), Absence(2, akRehabilitation, D(2026, 1, 6), D(2026, 5, 6))},
         {{D(2026, 1, 6), apZus, 0, 0, 100, "A"}, {D(2026, 5, 6), apZus, 0, 0, 100, "A"}}},
        {"other kinds: care, paid leave, unpaid leave",
         InsuredFrom(D(2026, 3, 1)),
         {Absence(1, akCare, D(2026, 3, 2), D(2026, 3, 2)), Absence(2, akLeave, D(2026, 3, 3), D(2026, 3, 3)),
          Absence(3, akUnpaidLeave, D(2026, 3, 4), D(2026, 3, 4))},
         {{D(2026, 3, 2), apZus, 0, 0, 80}, {D(2026, 3, 3), apPaidLeave, 0, 0, 100},
          {D(2026, 3, 4), apNone, 0, 0, 0}}},
    };
    // Each case goes through Check, so its name appears in the trace of any failure.
    for (const auto& c : cases) Check(c);
}

TEST(SicknessClassification, DaysFollowTheAbsencesInDateOrderWithChainsAndMaternityData) {
    TAbsence maternity = Absence(5, akMaternity, D(2026, 6, 3), D(2026, 6, 4));
    maternity.MaternityLeave = mlParentalAll;
    maternity.OtherTitles = motThisPayer;
    maternity.OtherBenefit = Money(300);
    maternity.CompensationRequest = D(2026, 9, 1);
    // The absences are given out of date and id order, and the days still come back sorted by
    // date.
    const std::vector<TAbsence> absences = {maternity, Absence(4, akSickness, D(2026, 6, 1), D(2026, 6, 2)),
                                            Absence(3, akSickness, D(2026, 5, 30), D(2026, 5, 31))};
    const auto days = TAbsenceCalc::Classify(absences, TSicknessSettings());
    ASSERT_EQ(AbsenceDayCount(days), 6);
    const TDate expectedDates[] = {D(2026, 5, 30), D(2026, 5, 31), D(2026, 6, 1),
                                   D(2026, 6, 2),  D(2026, 6, 3),  D(2026, 6, 4)};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(days[i].Date, expectedDates[i]);
    EXPECT_EQ(days[3].AbsenceId, 4);
    EXPECT_EQ(days[3].ChainStart, D(2026, 5, 30));  // the two sick notes make one chain
    EXPECT_EQ(days[4].ChainStart, D(2026, 6, 3));   // another kind starts its own chain
    EXPECT_EQ(days[5].Kind, akMaternity);
    // FromUnits(815000) is 81.5 %, as RateText shows below. The maternity fields are copied onto
    // each of its days.
    EXPECT_EQ(days[5].Rate, Money::FromUnits(815000));
    EXPECT_EQ(days[5].MaternityLeave, mlParentalAll);
    EXPECT_EQ(days[5].OtherTitles, motThisPayer);
    EXPECT_EQ(days[5].OtherBenefit, Money(300));
    EXPECT_EQ(days[5].CompensationRequest, D(2026, 9, 1));
    // A sickness day keeps the default motNone.
    EXPECT_EQ(days[1].OtherTitles, motNone);

    // Lookup by absence id; an unknown id gives an empty list.
    EXPECT_EQ(AbsenceDaysOf(days, 4).size(), 2u);
    EXPECT_EQ(AbsenceDaysOf(days, 99).size(), 0u);
    // The time of day on the bound is ignored, so 2 June is still included and the result is 2 and
    // 3 June.
    const auto june = AbsenceDaysBetween(days, D(2026, 6, 2) + 0.7, D(2026, 6, 3));
    ASSERT_EQ(june.size(), 2u);
    EXPECT_EQ(june[0].Date, D(2026, 6, 2));
    // The four sickness days from 30 May to 2 June are employer days, and the two maternity days
    // go to ZUS.
    EXPECT_EQ(CountAbsenceDaysByPay(days, apEmployer), 4);
    EXPECT_EQ(CountAbsenceDaysByPay(days, apZus), 2);
    TAbsenceDay found;
    // A failed lookup resets the output, so the 9 set here becomes 0.
    found.BenefitDay = 9;
    EXPECT_FALSE(FindAbsenceDay(days, D(2026, 6, 5), found));
    EXPECT_EQ(found.BenefitDay, 0);
    // A fraction of a day still finds that calendar day.
    EXPECT_TRUE(FindAbsenceDay(days, D(2026, 6, 1) + 0.5, found));
    EXPECT_EQ(found.AbsenceId, 4);
}

TEST(SicknessClassification, AnAbsenceWithoutDaysGivesNone) {
    // A zero start, or an end before the start, produces no days.
    const std::vector<TAbsence> absences = {Absence(1, akSickness, 0, D(2026, 1, 2)),
                                            Absence(2, akSickness, D(2026, 1, 5), D(2026, 1, 4))};
    EXPECT_TRUE(TAbsenceCalc::Classify(absences, TSicknessSettings()).empty());
}

// Counting goes back from the date. A break of up to 30 days joins periods, a longer one stops the
// count, and days covered by overlapping periods count once.
TEST(InsuredDays, CountsBackOverBreaksOfAtMost30Days) {
    struct Case {
        const char* name;
        std::vector<TInsurancePeriod> periods;
        TDate date;
        int expected;
    } cases[] = {
        {"one period", {{D(2026, 3, 1), 0, false}}, D(2026, 3, 31), 30},
        {"not insured on the date", {{D(2026, 3, 1), D(2026, 3, 20), false}}, D(2026, 3, 21), 0},
        {"before the first period", {{D(2026, 3, 1), 0, false}}, D(2026, 2, 28), 0},
        {"a gap of 28 days is bridged",
         {{D(2026, 3, 1), 0, false}, {D(2026, 1, 1), D(2026, 1, 31), false}},
         D(2026, 3, 10),
         40},
        {"a gap of 31 days stops the count",
         {{D(2026, 1, 1), D(2026, 1, 31), false}, {D(2026, 3, 4), 0, false}},
         D(2026, 3, 10),
         6},
        {"a gap of exactly 30 days is bridged",
         {{D(2026, 1, 1), D(2026, 1, 31), false}, {D(2026, 3, 3), 0, false}},
         D(2026, 3, 10),
         38},
        {"overlapping periods count each day once",
         {{D(2026, 1, 1), D(2026, 2, 15), false}, {D(2026, 2, 1), 0, false}},
         D(2026, 2, 10),
         40},
        {"an open earlier period overlaps",
         {{D(2026, 1, 10), 0, false}, {D(2026, 2, 1), 0, false}},
         D(2026, 2, 5),
         26},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Days before the date are counted. For the exact-30 case, 31 January days plus 3 to 9
        // March give 38. For the open earlier period, 10 January to 4 February gives 26.
        EXPECT_EQ(TAbsenceCalc::InsuredDaysBefore(c.periods, c.date + 0.5), c.expected);
    }
    TSicknessSettings none;
    // With no insurance periods the waiting period counts as served.
    EXPECT_TRUE(TAbsenceCalc::WaitingPeriodServed(none, D(2026, 1, 1)));
    EXPECT_FALSE(TAbsenceCalc::WaitingPeriodServed(InsuredFrom(D(2026, 3, 1)), D(2026, 3, 30)));
    EXPECT_TRUE(TAbsenceCalc::WaitingPeriodServed(InsuredFrom(D(2026, 3, 1)), D(2026, 3, 31)));
}

TEST(SicknessTexts, EmployerDaysDailyPayNamesAndTexts) {
    // A missing birth date gives 33. Someone born in 1975 gets 33 in 2025 and 14 in 2026, while
    // someone born at the end of 1976 still gets 33 in 2026.
    EXPECT_EQ(EmployerSickPayDays(0, 2026), 33);
    EXPECT_EQ(EmployerSickPayDays(D(1976, 12, 31), 2026), 33);
    EXPECT_EQ(EmployerSickPayDays(D(1975, 1, 1), 2026), 14);
    EXPECT_EQ(EmployerSickPayDays(D(1975, 1, 1), 2025), 33);

    // Daily pay is the monthly base times the rate percent divided by 30: 4500 × 80 % ÷ 30 = 120.
    // Results are rounded to the grosz.
    EXPECT_EQ(DailyAbsencePay(Money(4500), Money(80)), Money(120));
    EXPECT_EQ(DailyAbsencePay(Money(4500), Money(100)), Money(150));
    // 3333.33 × 81.5 % ÷ 30 = 90.5555... and 1000.00 × 70 % ÷ 30 = 23.3333...
    EXPECT_EQ(DailyAbsencePay(Money::FromUnits(33333300), Money::FromUnits(815000)),
              Money::FromUnits(905600));
    EXPECT_EQ(DailyAbsencePay(Money(1000), Money(70)), Money::FromUnits(233300));

    // Sickness and commute absences share one name; a work accident has its own.
    EXPECT_EQ(BenefitName(akWorkAccident), "Zasiłek chorobowy z ubezpieczenia wypadkowego");
    EXPECT_EQ(BenefitName(akCare), "Zasiłek opiekuńczy");
    EXPECT_EQ(BenefitName(akMaternity), "Zasiłek macierzyński");
    EXPECT_EQ(BenefitName(akRehabilitation), "Świadczenie rehabilitacyjne");
    EXPECT_EQ(BenefitName(akCommute), "Zasiłek chorobowy");
    EXPECT_EQ(BenefitName(akSickness), "Zasiłek chorobowy");

    // Only 1 takes "dzień"; 0, 5 and 22 take "dni".
    EXPECT_EQ(DayCountText(1), "1 dzień");
    EXPECT_EQ(DayCountText(0), "0 dni");
    EXPECT_EQ(DayCountText(5), "5 dni");
    EXPECT_EQ(DayCountText(22), "22 dni");
    // Rates print with a decimal comma and without trailing zeros, rounded to two decimals:
    // 12.3456 becomes "12,35".
    EXPECT_EQ(RateText(Money(80)), "80");
    EXPECT_EQ(RateText(Money::FromUnits(815000)), "81,5");
    EXPECT_EQ(RateText(Money::FromUnits(123456)), "12,35");
}

}  // namespace
