// Classified absence days with their hours, leave pay and sickness base from the stored data, and the
// equivalent for unused leave at the end of a contract.
#include "PayrollRatesDb.h"

namespace {

// Expected BaseRule of sick days that take over the base of an earlier chain in the same month.
const char* const RuleArt43 =
    "podstawa poprzedniego okresu świadczeń (art. 43 - przerwa krótsza niż pełny miesiąc kalendarzowy)";
// Expected BaseRule when a typed base below the minimum is raised to it.
const char* const RuleArt45 = "minimalne wynagrodzenie po odliczeniu składek pracownika (art. 45)";

// Fixture on the payroll database set up by PayrollRatesDb; DaysOf reads every absence day of a
// person through Reads and keeps those of one absence with AbsenceDaysOf.
class AbsencePay : public PayrollRatesDb {
protected:
    std::vector<TAbsenceDay> DaysOf(int person, int absence) {
        return AbsenceDaysOf(Reads->AbsenceDays(person), absence);
    }
};

}  // namespace

// SicknessSettings gathers the birth date, one insurance period per contract, the stretch between
// a contract's sickness insurance start and the contract itself, earlier sick days from contracts
// and year openings, and the prior incapacity. Here insurance from 1 February before a contract
// from 1 March yields 01.02.2024-29.02.2024, and the contract's no-waiting flag shows as bez.
TEST_F(AbsencePay, SicknessSettingsGatherContractsAndYearOpenings) {
    const int person = Person();
    Exec("UPDATE umowa_wykonawca SET data_urodzenia = " + Sql(D(1970, 5, 6)) + " WHERE id = " + std::to_string(person));
    const int first = EmploymentContract(person, {D(2024, 3, 1), D(2024, 12, 31)});
    Exec(Format("UPDATE umowa_o_prace SET ubezpieczenie_chorobowe_od = %s, dni_chorobowe_poprzednio = 5, "
                "bez_okresu_wyczekiwania = 1 WHERE id = %d",
                Sql(D(2024, 2, 1)), first));
    EmploymentContract(person, {D(2025, 1, 1)});
    // Inserts a year opening row for firm 1, with the person id going into id_umowa_wykonawca.
    const auto opening = [&](int year, TDate transition, int sickDays, TDate incapacity, int benefitDays, int zus) {
        Exec(Format("INSERT INTO pracownik_dane_poczatkowe (id_firma, id_umowa_wykonawca, rok, dzien_przejscia, "
                    "dni_chorobowe, niezdolnosc_od, dni_okresu_zasilkowego, zasilek_zus) VALUES (1, %d, %d, %s, %d, "
                    "%s, %d, %d)",
                    person, year, Sql(transition), sickDays, Sql(incapacity), benefitDays, zus));
    };
    opening(2024, D(2024, 3, 1), 10, D(2024, 2, 20), 9, 0);
    opening(2025, D(2025, 1, 1), 0, D(2024, 12, 28), 40, 1);  // runs up to 31.12.2024: the later one wins

    const TSicknessSettings s = Reads->SicknessSettings(person);
    EXPECT_EQ(s.BirthDate, D(1970, 5, 6));
    std::vector<std::string> periods;
    for (const TInsurancePeriod& p : s.Periods)
        periods.push_back(DateText(p.DateFrom) + "-" + (p.DateTo != 0 ? DateText(p.DateTo) : "") +
                          (p.NoWaiting ? " bez" : ""));
    EXPECT_EQ(periods, (std::vector<std::string>{"01.01.2025-", "01.03.2024-31.12.2024 bez",
                                                 "01.02.2024-29.02.2024"}))
        << "newest contract first, the insurance before a contract after it";
    std::vector<std::string> previous;
    for (const TPreviousSickDays& p : s.Previous)
        previous.push_back(std::to_string(p.Year) + ":" + std::to_string(p.Days) + (p.SameEmployer ? " ten" : ""));
    // The contract's 5 days come without the same-employer mark and the 2024 opening's 10 days
    // with it; the 2025 opening, with 0 days, adds no entry.
    EXPECT_EQ(previous, (std::vector<std::string>{"2024:5", "2024:10 ten"}));
    EXPECT_EQ(s.PriorIncapacityFrom, D(2024, 12, 28));
    // The prior incapacity comes from the 2025 opening and ends on 31 December 2024, together with
    // that opening's 40 benefit days and ZUS flag.
    EXPECT_EQ(s.PriorIncapacityTo, D(2024, 12, 31));
    EXPECT_EQ(s.PriorBenefitDays, 40);
    EXPECT_TRUE(s.PriorBenefitZus);
}

// With no pay history, the leave day is paid at the contract's rate of 30: 8 hours x 30 = 240.
TEST_F(AbsencePay, LeaveOfAnHourlyContractWithoutHistoryIsPaidAtItsRate) {
    const int person = Person();
    EmploymentContract(person, {D(2024, 1, 1), 0, true, "0", "30"});
    const int leave = Absence(person, akLeave, D(2025, 3, 10), D(2025, 3, 10));
    const std::vector<TAbsenceDay> days = DaysOf(person, leave);
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].Pay, apPaidLeave);
    EXPECT_EQ(days[0].Hours, Amount("8"));
    EXPECT_EQ(days[0].HourRate, Amount("30"));
    EXPECT_EQ(days[0].DailyPay, Amount("240"));

    // The same day as a candidate, before it is stored: the stored leave is replaced by it.
    TAbsence candidate = StoredAbsence(leave);
    // Id 0 marks the absence as not yet stored. PreviewAbsence prices it in place of the stored
    // one, so the day appears once and keeps the same 240.
    candidate.Id = 0;
    const std::vector<TAbsenceDay> preview = Reads->PreviewAbsence(candidate);
    ASSERT_EQ(preview.size(), 1u);
    EXPECT_EQ(preview[0].AbsenceId, 0);
    EXPECT_EQ(preview[0].DailyPay, Amount("240"));
}

// Items are passed straight to ComputeAbsenceDays. The draft December is left out, and so is
// November, outside the three months before March 2025; the award is not part of the base. The
// rate is (4800 + 4650) / (160 + 150) = 9450 / 310 = 30.48387, kept to four decimals as 30.4839,
// and 8 hours give 243.8712, rounded to 243.87.
TEST_F(AbsencePay, LeavePayRestsOnTheVariablePayOfTheThreeApprovedMonthsBefore) {
    const int person = Person();
    const int contract = EmploymentContract(person, {D(2024, 1, 1), 0, true, "0", "30"});
    auto item = [&](int year, int month, const char* basic, const char* hours, TPayrollStatus status) {
        TPayrollItem i;
        i.PersonId = person;
        i.ContractId = contract;
        i.Year = year;
        i.Month = month;
        i.PayrollStatus = status;
        i.WorkHours = Amount(hours);
        TPayComponent pay = TPayComponent::Make(pckBasic, Amount(basic));
        pay.Auto = true;  // an hourly contract's basic pay is variable
        i.Components.push_back(pay);
        TPayComponent award = TPayComponent::Make(pckAward, Amount("500"));  // not in the leave base
        i.Components.push_back(award);
        return i;
    };
    const std::vector<TPayrollItem> items = {
        item(2025, 1, "4800", "160", prsApproved), item(2025, 2, "4650", "150", prsApproved),
        item(2024, 12, "9999", "10", prsDraft), item(2024, 11, "9999", "10", prsApproved)};
    const TAbsence leave = TAbsence::Make(1, person, akLeave, D(2025, 3, 10), D(2025, 3, 10));
    const std::vector<TAbsenceDay> days = Reads->ComputeAbsenceDays(person, items, {leave});
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].HourRate, Amount("30.4839"));  // 9450.00 / 310 hours
    EXPECT_EQ(days[0].DailyPay, Amount("243.87"));
}

// The same rate comes from stored rows. Each helper call adds a list, one item and one fixed basic
// component, reading last_insert_rowid right after each insert to link the next row.
TEST_F(AbsencePay, StoredApprovedItemsFeedTheLeavePay) {
    const int person = Person();
    const int contract = EmploymentContract(person, {D(2024, 1, 1), 0, true, "0", "25"});
    auto list = [&](int month, int status, const char* basic, const char* hours) {
        Exec(Format("INSERT INTO lista_plac (id_firma, numer, rok, miesiac, data_wyplaty, stan) VALUES "
                    "(1, 'LP/%d/2025', 2025, %d, %s, %d)",
                    month, month, Sql(D(2025, month, 10)), status));
        const int64_t payroll = Scalar("SELECT last_insert_rowid()");
        Exec(Format("INSERT INTO lista_plac_pozycja (id_lista_plac, id_umowa_o_prace, id_umowa_wykonawca, okres_od, "
                    "okres_do, godziny_pracy) VALUES (%d, %d, %d, %s, %s, %s)",
                    int(payroll), contract, person, Sql(D(2025, month, 1)),
                    Sql(EndOfTheMonth(D(2025, month, 1))), std::string(hours)));
        Exec(Format("INSERT INTO lista_plac_skladnik (id_lista_plac_pozycja, rodzaj, nazwa, kwota, staly, z_umowy) "
                    "VALUES (%d, 1, 'Wynagrodzenie zasadnicze', %s, 1, 1)",
                    int(Scalar("SELECT last_insert_rowid()")), std::string(basic)));
    };
    list(1, 2, "4800", "160");
    list(2, 1, "9999", "10");  // a draft list does not count
    const int leave = Absence(person, akLeave, D(2025, 3, 10), D(2025, 3, 10));
    const std::vector<TAbsenceDay> days = DaysOf(person, leave);
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].HourRate, Amount("30")) << "4800.00 / 160 hours";
    // Only the January item starts before 1 February. With its hours at 150 the rate becomes 4800
    // / 150 = 32 and the day 8 x 32 = 256, read again from the database on each call.
    Exec("UPDATE lista_plac_pozycja SET godziny_pracy = 150 WHERE okres_od < '2025-02-01'");
    EXPECT_EQ(DaysOf(person, leave)[0].HourRate, Amount("32"));
    EXPECT_EQ(DaysOf(person, leave)[0].DailyPay, Amount("256"));
}

// SicknessBaseMonths merges the approved items of a month and drops the draft February one. The
// two January items cover the 1st-15th and the 16th-31st, so the month counts as full. Fixed,
// variable and bonus amounts are kept apart, the award without SicknessBase is left out, and the
// justified deduction becomes the fixed deduction.
TEST_F(AbsencePay, SicknessBaseMonthsGatherTheApprovedItemsOfEachMonth) {
    auto component = [](TPayComponentKind kind, const char* amount, bool fixed) {
        TPayComponent c = TPayComponent::Make(kind, Amount(amount));
        c.Fixed = fixed;
        c.Zus = true;
        c.SicknessBase = true;
        return c;
    };
    TPayrollItem first;
    first.Year = 2025;
    first.Month = 1;
    first.PayrollStatus = prsApproved;
    first.PeriodFrom = D(2025, 1, 1);
    first.PeriodTo = D(2025, 1, 15);
    first.WorkTimeNumerator = 1;
    first.WorkTimeDenominator = 2;
    first.Components = {component(pckBasic, "3000", true)};
    first.SocialBase = Amount("3000");
    first.PensionInsured = Amount("292.80");
    first.DisabilityInsured = Amount("45");
    first.Sickness = Amount("73.50");
    TPayrollItem second = first;
    second.PeriodFrom = D(2025, 1, 16);
    second.PeriodTo = D(2025, 1, 31);
    second.WorkTimeNumerator = 1;
    second.WorkTimeDenominator = 1;
    TPayComponent bonus = component(pckBonusGrant, "900", false);
    bonus.BonusPeriod = bnpQuarterly;
    bonus.ForFrom = D(2024, 10, 1);
    bonus.ForTo = D(2024, 12, 31);
    TPayComponent award = TPayComponent::Make(pckAward, Amount("700"));  // outside the base
    second.Components = {component(pckOvertime, "400", false), bonus, award};
    second.JustifiedDeduction = Amount("100");
    second.SocialBase = Amount("1300");
    second.PensionInsured = Amount("178.23");
    second.DisabilityInsured = Money();
    second.Sickness = Money();
    TPayrollItem draft = first;
    draft.Month = 2;
    draft.PayrollStatus = prsDraft;

    const std::vector<TSicknessBaseMonth> months = TPayrollReads::SicknessBaseMonths({draft, first, second}, {});
    ASSERT_EQ(months.size(), 1u);
    const TSicknessBaseMonth& m = months[0];
    EXPECT_EQ(m.Year * 100 + m.Month, 202501);
    EXPECT_TRUE(m.FullMonth);
    EXPECT_EQ(m.WorkTimeNumerator * 10 + m.WorkTimeDenominator, 11) << "of the item reaching furthest";
    EXPECT_EQ(m.FixedAmount, Amount("3000"));
    EXPECT_EQ(m.VariableAmount, Amount("400"));
    ASSERT_EQ(m.Bonuses.size(), 1u);
    EXPECT_EQ(m.Bonuses[0].Amount, Amount("900"));
    EXPECT_EQ(m.Bonuses[0].ForTo, D(2024, 12, 31));
    EXPECT_EQ(m.FixedDeduction, Amount("100"));
    // January 2025 has 23 weekdays less the holidays of 1 and 6 January, which leaves 21.
    EXPECT_EQ(m.RequiredDays, 21) << "no days on the items: the working days of the period";
    EXPECT_EQ(m.WorkedDays, 21);
    // Employee contributions of 292.80 + 45 + 73.50 + 178.23 = 589.53 over social bases of 3000 +
    // 1300 = 4300 give 13.71 %.
    EXPECT_EQ(m.SocialRate, Amount("13.71"));
}

// At half time the hours come from the schedule day where one exists: a free Monday gives 0, and
// 50 minutes give 50 / 60 = 0.83. Without a schedule day, the calendar's 8 hours are halved to 4.
TEST_F(AbsencePay, HoursFollowTheScheduleBeforeTheCalendar) {
    const int person = Person();
    EmploymentContract(person, {D(2024, 1, 1), 0, false, "6000", "0", 1, 2});
    ScheduleDay(person, D(2025, 3, 10), sdkFree);               // a Monday off
    ScheduleDay(person, D(2025, 3, 11), sdkWork, 420, 50);       // 50 minutes
    const int leave = Absence(person, akUnpaidLeave, D(2025, 3, 10), D(2025, 3, 12));
    const std::vector<TAbsenceDay> days = DaysOf(person, leave);
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0].Hours, Money()) << "a free schedule day on a weekday";
    EXPECT_EQ(days[1].Hours, Amount("0.83"));
    EXPECT_EQ(days[2].Hours, Amount("4")) << "no schedule day: the calendar at half time";
}

// A second sickness chain starting in the same month as the first keeps the first chain's base
// under the art. 43 rule, and its daily pay is worked out from that base with its own rate. A
// chain after a whole calendar month without sickness works out its base again and gets the same
// rule as the first.
TEST_F(AbsencePay, ASecondChainWithinAMonthKeepsTheFirstBase) {
    const int person = Person();
    EmploymentContract(person, {D(2024, 1, 1), 0, false, "6000"});
    const int first = Absence(person, akSickness, D(2025, 2, 3), D(2025, 2, 7));
    const int second = Absence(person, akSickness, D(2025, 2, 20), D(2025, 2, 24));
    const int later = Absence(person, akSickness, D(2025, 4, 1), D(2025, 4, 3));  // all of March between
    const std::vector<TAbsenceDay> a = DaysOf(person, first);
    const std::vector<TAbsenceDay> b = DaysOf(person, second);
    const std::vector<TAbsenceDay> c = DaysOf(person, later);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(a[0].Pay, apEmployer);
    EXPECT_GT(a[0].Base, Money());
    EXPECT_NE(a[0].BaseRule, RuleArt43);
    for (const TAbsenceDay& day : b) {
        EXPECT_EQ(day.Base, a[0].Base);
        EXPECT_EQ(day.BaseRule, RuleArt43);
        EXPECT_EQ(day.DailyPay, DailyAbsencePay(a[0].Base, day.Rate));
    }
    EXPECT_EQ(c[0].BaseRule, a[0].BaseRule) << "a full calendar month between: its own base";
}

// A base typed on the absence is used as given: 4500 at 80 % gives 120 a day, which equals 4500 /
// 30 x 0.8. A typed 1000 is raised to the minimum that MinimumSicknessBase derives from the
// minimum wage and the summed employee rates at full time in force on 1 May 2025.
TEST_F(AbsencePay, ATypedBaseWinsButNotBelowTheMinimum) {
    const int person = Person();
    EmploymentContract(person, {D(2024, 1, 1), 0, false, "6000"});
    const int typed = Absence(person, akSickness, D(2025, 2, 3), D(2025, 2, 4), "4500");
    const int low = Absence(person, akSickness, D(2025, 5, 5), D(2025, 5, 5), "1000");
    const std::vector<TAbsenceDay> a = DaysOf(person, typed);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a[0].Rate, Amount("80"));
    EXPECT_EQ(a[0].Base, Amount("4500"));
    EXPECT_EQ(a[0].BaseRule, "podstawa wpisana w nieobecności");
    EXPECT_EQ(a[0].DailyPay, Amount("120"));

    const std::vector<TAbsenceDay> b = DaysOf(person, low);
    ASSERT_FALSE(b.empty());
    const TPayrollRates rates = TIndicatorPayrollRates([this] { return Service.get(); }).RatesOn(D(2025, 5, 1));
    const Money minimum = MinimumSicknessBase(
        rates.MinimumWage, rates.PensionInsured + rates.DisabilityInsured + rates.Sickness, 1, 1);
    EXPECT_EQ(b[0].Base, minimum);
    EXPECT_EQ(b[0].BaseRule, RuleArt45);
}

// With no rates source the sick days are still classified as employer-paid, but base and daily pay
// stay zero even with a typed base of 4500.
TEST_F(AbsencePay, WithoutPayrollRatesSickDaysKeepTheClassifiersBase) {
    UseRates(nullptr, nullptr);
    const int person = Person();
    EmploymentContract(person, {D(2024, 1, 1), 0, false, "6000"});
    const int sick = Absence(person, akSickness, D(2025, 2, 3), D(2025, 2, 4), "4500");
    const std::vector<TAbsenceDay> days = DaysOf(person, sick);
    ASSERT_FALSE(days.empty());
    EXPECT_EQ(days[0].Pay, apEmployer);
    EXPECT_EQ(days[0].Base, Money());
    EXPECT_EQ(days[0].DailyPay, Money());
}

// A contract ending 31 March 2025 followed by one starting 1 April continues the employment, so no
// equivalent is paid. A start on 2 April leaves a gap, so the remaining 2025 leave hours are paid
// through LeaveEquivalentAmount at the contract's 6000.
TEST_F(AbsencePay, TheEquivalentIsPaidOnlyWhenTheEmploymentEnds) {
    const struct {
        TDate nextStart;
        bool paid;
    } cases[] = {{D(2025, 4, 1), false}, {D(2025, 4, 2), true}};
    for (const auto& c : cases) {
        // Each case uses a fresh person, so the contracts of the two cases never mix.
        const int person = Person();
        const int ending = EmploymentContract(person, {D(2025, 1, 1), D(2025, 3, 31), false, "6000"});
        EmploymentContract(person, {c.nextStart});
        TEmploymentContract contract;
        ASSERT_TRUE(Reads->FindContract(ending, contract));
        TPayrollItem item;
        item.PersonId = person;
        item.ContractId = ending;
        item.Year = 2025;
        item.Month = 3;
        TPayrollPrepareInput input;
        Reads->LeaveEquivalent(input, item, contract, {});
        if (!c.paid) {
            EXPECT_EQ(input.EquivalentHours, Money()) << "the next contract starts the day after";
            EXPECT_EQ(input.EquivalentAmount, Money());
            continue;
        }
        const Money hours = Reads->LeaveYear(person, 2025).RemainingHours();
        EXPECT_GT(hours, Money());
        EXPECT_EQ(input.EquivalentHours, hours);
        EXPECT_EQ(input.EquivalentAmount, LeaveEquivalentAmount(Amount("6000"), 2025, 1, 1, hours, 0));
    }
}
