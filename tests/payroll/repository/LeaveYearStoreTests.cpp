// The leave year from the stored contracts, absences and adjustments, and the yearly limits a new absence
// must keep.
#include "PayrollRatesDb.h"

namespace {

// Each test uses one person of company 1 with a contract from 2020, so 2024, 2025 and 2026 all lie
// within the employment.
class LeaveLimits : public PayrollRatesDb {
protected:
    void SetUp() override {
        PayrollRatesDb::SetUp();
        PersonId = Person();
        EmploymentContract(PersonId, {D(2020, 1, 1)});
    }
    // The refusal of the candidate against the stored absences, "" when it passes.
    std::string Check(TAbsenceKind kind, TDate from, TDate to) {
        TAbsence a = TAbsence::Make(1, PersonId, kind, from, to);
        // Every stored absence of the person (no day bounds) plus the candidate goes into
        // ComputeAbsenceDays, so the limit sees the candidate's days alongside those already
        // taken.
        std::vector<TAbsence> list =
            Reads->GetAbsences(1, PersonId, 0, 0);
        list.push_back(a);
        const std::vector<TAbsenceDay> days = Reads->ComputeAbsenceDays(PersonId, {}, list);
        return ErrorOf<EPayrollError>([&] { Reads->CheckLeaveLimits(a, {}, days); });
    }
    int PersonId = 0;
};

// The text a passing Check is compared with.
const char* const NoError = "<no error>";

}  // namespace

TEST_F(LeaveLimits, AnnualLeaveBeyondTheBalanceIsRefusedWithItsFigures) {
    LeaveAdjustment(PersonId, 2025, "-1");
    // 2025: 160 hours less the hour of the adjustment; 19 days fit, 20 do not.
    Absence(PersonId, akLeave, D(2025, 2, 3), D(2025, 2, 28));  // 20 working days
    // 20 stored days at 8 hours plus 8 hours for the new day make 168, against a balance of 160 -
    // 1 = 159.
    EXPECT_EQ(Check(akLeave, D(2025, 6, 2), D(2025, 6, 2)),
              "Urlop wypoczynkowy w 2025 r. przekracza wymiar: do wykorzystania 159 godz. (wymiar 160, zaległy 0, "
              "korekty -1), wykorzystano by 168 godz. Urlop zaległy sprzed programu wpisz jako korektę urlopu.");
    Exec("DELETE FROM nieobecnosc");
    Absence(PersonId, akLeave, D(2025, 2, 3), D(2025, 2, 27));  // 19 days
    // 19 stored days make 152 hours; the new day brings this to 160, one hour past 159.
    EXPECT_EQ(Check(akLeave, D(2025, 6, 2), D(2025, 6, 2)),
              "Urlop wypoczynkowy w 2025 r. przekracza wymiar: do wykorzystania 159 godz. (wymiar 160, zaległy 0, "
              "korekty -1), wykorzystano by 160 godz. Urlop zaległy sprzed programu wpisz jako korektę urlopu.")
        << "one hour over";
    Exec("DELETE FROM nieobecnosc");
    Absence(PersonId, akLeave, D(2025, 2, 3), D(2025, 2, 26));  // 18 days
    // 18 stored days make 144 hours; with the new day this is 152, within 159.
    EXPECT_EQ(Check(akLeave, D(2025, 6, 2), D(2025, 6, 2)), NoError);
}

// The leave runs from 29 December to 2 January, and only 2026 carries the -400 adjustment. The
// refusal names 2026, so the part of the leave that falls in 2026 is checked against that year's
// balance.
TEST_F(LeaveLimits, ALeaveAcrossNewYearIsCheckedInEachYear) {
    LeaveAdjustment(PersonId, 2026, "-400");
    const std::string refusal = Check(akLeave, D(2025, 12, 29), D(2026, 1, 2));
    EXPECT_EQ(refusal.rfind("Urlop wypoczynkowy w 2026 r. przekracza wymiar", 0), 0u) << refusal;
    Exec("DELETE FROM urlop_korekta");
    EXPECT_EQ(Check(akLeave, D(2025, 12, 29), D(2026, 1, 2)), NoError);
}

TEST_F(LeaveLimits, TheOtherKindsKeepTheirYearlyCounts) {
    for (int d : {3, 4, 5}) Absence(PersonId, akLeaveOnDemand, D(2025, 3, d), D(2025, 3, d));
    // Three stored days plus this one is four, which is still allowed; the fifth is refused.
    EXPECT_EQ(Check(akLeaveOnDemand, D(2025, 3, 6), D(2025, 3, 6)), NoError) << "the fourth day";
    Absence(PersonId, akLeaveOnDemand, D(2025, 3, 6), D(2025, 3, 6));
    EXPECT_EQ(Check(akLeaveOnDemand, D(2025, 3, 7), D(2025, 3, 7)),
              "Urlop na żądanie w 2025 r.: najwyżej 4 dni (art. 167² KP).");

    Absence(PersonId, akChildCare, D(2025, 4, 1), D(2025, 4, 1));
    EXPECT_EQ(Check(akChildCare, D(2025, 4, 2), D(2025, 4, 2)), NoError) << "16 hours";
    // With 1 April stored, 3 April is only the second day, but its own scheduled time pushes the
    // total past 16 hours, and the text shows that the hours cap refuses even within two days.
    ScheduleDay(PersonId, D(2025, 4, 3), sdkWork, 420, 510);
    EXPECT_EQ(Check(akChildCare, D(2025, 4, 3), D(2025, 4, 3)),
              "Opieka nad dzieckiem (art. 188 KP) w 2025 r.: najwyżej 2 dni albo 16 godz.")
        << "16.5 hours";

    Absence(PersonId, akForceMajeure, D(2025, 5, 5), D(2025, 5, 6));
    // Two stored days use up the yearly count, so a third day is refused.
    EXPECT_EQ(Check(akForceMajeure, D(2025, 5, 7), D(2025, 5, 7)),
              "Zwolnienie z powodu siły wyższej (art. 148¹ KP) w 2025 r.: najwyżej 2 dni albo 16 godz.");

    Absence(PersonId, akCarerLeave, D(2025, 6, 2), D(2025, 6, 6));
    // 2 to 6 June is five working days, the whole yearly count, so 9 June is refused.
    EXPECT_EQ(Check(akCarerLeave, D(2025, 6, 9), D(2025, 6, 9)),
              "Urlop opiekuńczy (art. 173¹ KP) w 2025 r.: najwyżej 5 dni.");
    EXPECT_EQ(Check(akSickness, D(2025, 6, 9), D(2025, 6, 9)), NoError) << "no yearly limit";
}

TEST_F(LeaveLimits, TheLeaveYearCountsAdjustmentsAndPreviews) {
    LeaveAdjustment(PersonId, 2025, "12.5", "zaległy");
    Absence(PersonId, akLeave, D(2025, 2, 3), D(2025, 2, 4));
    TLeaveYear year = Reads->LeaveYear(PersonId, 2025);
    EXPECT_EQ(year.EntitlementHours, Amount("160"));
    EXPECT_EQ(year.AdjustHours, Amount("12.5"));
    // 3 and 4 February are two days at 8 hours each.
    EXPECT_EQ(year.UsedHours, Amount("16"));

    TAbsence more = TAbsence::Make(1, PersonId, akLeave, D(2025, 2, 4), D(2025, 2, 6));  // overlaps the stored one
    year = Reads->PreviewLeaveYear(more, 2025);
    // Added on top of the stored leave, the total would be 16 + 24 = 40 hours. The 24 is exactly
    // the three preview days, so the stored 3–4 February leave it overlaps is not counted.
    EXPECT_EQ(year.UsedHours, Amount("24")) << "the overlapping stored leave is replaced";
    // A default absence previews no year at all.
    EXPECT_EQ(Reads->PreviewLeaveYear(TAbsence(), 2025).Year, 0);
}

TEST_F(LeaveLimits, AdjustmentsAreListedByYearPersonAndId) {
    const int other = Person(1, "Adamska");
    LeaveAdjustment(PersonId, 2025, "8", "b");
    LeaveAdjustment(other, 2025, "4", "a");
    LeaveAdjustment(PersonId, 2024, "-2", "c");
    std::vector<std::string> seen;
    for (const TLeaveAdjustment& a : Reads->GetLeaveAdjustments(1, 0, 0))
        seen.push_back(std::to_string(a.Year) + " " + a.PersonName + " " + a.Hours.ToPlainString());
    // The order is by year, then person name, then id: the 2024 row comes first although it was
    // stored last, and Adamska comes before Nowak in 2025.
    EXPECT_EQ(seen, (std::vector<std::string>{"2024 Nowak Jan -2", "2025 Adamska Jan 4", "2025 Nowak Jan 8"}));
    EXPECT_EQ(Reads->GetLeaveAdjustments(1, PersonId, 2025).size(), 1u);
    // Company 2 has no adjustments, and person 0 with year 0 means no filter.
    EXPECT_TRUE(Reads->GetLeaveAdjustments(2, 0, 0).empty());
}
