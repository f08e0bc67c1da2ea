// The working-time settings of a person's day from the contracts in force, and the monthly work-time card
// built over the settlement period with the person's schedule, records, employment span and absence days.
#include "PayrollReadDb.h"

namespace {

class PayrollWorkTimeSettings : public PayrollReadDb {
protected:
    void SetUp() override {
        PayrollReadDb::SetUp();
        Person = AddNamedPerson("Nowak", "Jan");
    }
    void TearDown() override {
        TPayrollRepository::RegisterDailyNormProvider({});
        TPayrollRepository::RegisterBreastfeedingProvider({});
        TPayrollRepository::RegisterDutyMinutesProvider({});
        PayrollReadDb::TearDown();
    }
    // "system/period/numerator/denominator/limited night/night start/daily norm" and the answer.
    std::string Settings(TDateTime ADay, int32_t APerson = 0) {
        TScheduleSettings s;
        s.PeriodMonths = 99;  // overwritten in any case
        const bool found = Payroll->ScheduleSettingsOn(APerson != 0 ? APerson : Person, ADay, s);
        return Format("%s %d/%d/%d/%d/%d/%d/%d", found ? "true" : "false", static_cast<int>(s.System),
                      s.PeriodMonths, s.WorkTimeNumerator, s.WorkTimeDenominator, s.LimitedNightWork ? 1 : 0,
                      s.NightStartMinute, s.DailyNormMinutes);
    }
    void AddScheduleDay(TDate ADay, int32_t AKind, int32_t AStart, int32_t AMinutes) {
        Exec(Format(
            "INSERT INTO harmonogram_dzien (id_firma, id_umowa_wykonawca, data, rodzaj, poczatek, minuty) "
            "VALUES (1, %d, %s, %d, %d, %d)",
            Person, Sql(ADay), AKind, AStart, AMinutes));
    }

    int32_t Person = 0;
};

TAbsenceDay AbsenceOn(TDate ADay) {
    TAbsenceDay day;
    day.Date = ADay;
    day.Kind = akSickness;
    return day;
}

// The day marks with the absence minutes of absence days, then the totals: enough to tell two cards apart.
std::string CardText(const TWorkTimeCard& ACard) {
    std::string text;
    for (const TWorkTimeCardDay& day : ACard.Days)
        text += day.HasAbsence ? Format("%s:%d ", day.Symbol, day.AbsenceMinutes) : day.Symbol + " ";
    return text + Format("| norm %d worked %d absence %d/%d", ACard.NormMinutes, ACard.WorkedMinutes,
                         ACard.AbsenceDays, ACard.AbsenceMinutes);
}

}  // namespace

TEST_F(PayrollWorkTimeSettings, TheEarliestStartingContractInForceGivesTheSettings) {
    // Contract 10 of company 1: equivalent system, three months, limited night work, half time, three
    // quarters from 1 March 2025; contract 11 of company 2 starts later and overlaps it.
    AddContract(10, Person, D(2024, 1, 1), D(2025, 6, 30), 1, 2, 3, 1, 1, 2);
    Exec(
        "INSERT INTO umowa_o_prace_zmiana (id_umowa_o_prace, obowiazuje_od, stanowisko, etat_licznik, "
        "etat_mianownik) VALUES (10, '2025-03-01 00:00:00', 'Referent', 3, 4)");
    AddContract(11, Person, D(2025, 2, 1), 0, 2, 1, 2, 0, 1, 1);
    Exec("INSERT INTO mervish_ustawienia (id_firma, pora_nocna_od) VALUES (1, 1260)");

    struct TCase {
        TDateTime Day;
        const char* Expected;
    };
    const TCase cases[] = {
        {D(2023, 12, 31), "false 0/1/1/1/0/1320/0"},  // the defaults
        {D(2024, 6, 1), "true 1/3/1/2/1/1260/0"},
        {D(2025, 2, 15), "true 1/3/1/2/1/1260/0"},        // both in force: the earlier start wins
        {D(2025, 3, 10) + 0.4, "true 1/3/3/4/1/1260/0"},  // the change of the day's terms
        {D(2025, 7, 1), "true 0/2/1/1/0/1320/0"},         // company 2 has no night start stored
    };
    for (const TCase& c : cases) EXPECT_EQ(Settings(c.Day), c.Expected) << c.Day;

    // The daily norm comes from the registered provider, for the contract that wins.
    TPayrollRepository::RegisterDailyNormProvider(
        [](TPayrollRepository&, int32_t AContract, TDate) { return AContract == 10 ? 420 : 480; });
    EXPECT_EQ(Settings(D(2025, 3, 10)), "true 1/3/3/4/1/1260/420");
    EXPECT_EQ(Settings(D(2025, 7, 1)), "true 0/2/1/1/0/1320/0");  // 480 is the standard norm
}

TEST_F(PayrollWorkTimeSettings, OnAnEqualStartTheLowerIdWins) {
    AddContract(21, Person, D(2025, 1, 1), 0, 1, 1, 2);
    AddContract(20, Person, D(2025, 1, 1), 0, 1, 1, 4);
    EXPECT_EQ(Settings(D(2025, 3, 1)), "true 0/4/1/1/0/1320/0");
}

TEST_F(PayrollWorkTimeSettings, CardTakesTheSettingsOfTheMonthsLastDayWithAContract) {
    // Three-month periods until the 20th, monthly ones after: the card is March alone.
    AddContract(30, Person, D(2025, 1, 1), D(2025, 3, 20), 1, 1, 3);
    AddContract(31, Person, D(2025, 3, 21), 0, 1, 1, 1);
    TWorkTimeCard card = Payroll->WorkTimeCardWith(Person, 2025, 3, {});
    EXPECT_EQ(card.Period.DateFrom, D(2025, 3, 1));
    EXPECT_EQ(card.Period.DateTo, D(2025, 3, 31));

    // A month after the last contract ended falls back to the last day that had one.
    Exec("UPDATE umowa_o_prace SET data_zakonczenia = '2025-04-10 00:00:00' WHERE id = 31");
    Exec("UPDATE umowa_o_prace SET okres_rozliczeniowy = 4 WHERE id = 31");
    card = Payroll->WorkTimeCardWith(Person, 2025, 4, {});
    EXPECT_EQ(card.Period.DateFrom, D(2025, 1, 1));
    EXPECT_EQ(card.Period.DateTo, D(2025, 4, 30));
}

TEST_F(PayrollWorkTimeSettings, CardCountsTheEmploymentSpanScheduleRecordsAndAbsencesOfThePeriod) {
    // Half time from Sunday 16 March 2025.
    AddContract(40, Person, D(2025, 3, 16), 0, 1, 1, 1, 0, 1, 2);
    AddScheduleDay(D(2025, 3, 10), 1, 480, 480);  // before the employment: not on the card
    AddScheduleDay(D(2025, 3, 17), 1, 360, 240);
    Exec(Format(
        "INSERT INTO ewidencja_dzien (id_firma, id_umowa_wykonawca, data, poczatek, minuty) VALUES (1, %d, "
        "'2025-03-18 00:00:00', 420, 300)",
        Person));
    std::vector<std::string> calls;
    TPayrollRepository::RegisterBreastfeedingProvider(
        [&](TPayrollRepository&, int32_t APerson, TDate AFirst, TDate ALast) {
            calls.push_back(
                Format("%d %s-%s", APerson, FormatDateTime("dd.mm", AFirst), FormatDateTime("dd.mm", ALast)));
            return TBreastfeedingFunc();
        });
    TPayrollRepository::RegisterDutyMinutesProvider([&](TPayrollRepository&, int32_t, TDate, TDate) {
        return TDutyMinutesFunc([](TDate ADay) { return ADay == D(2025, 3, 19) ? 90 : 0; });
    });

    const TWorkTimeCard card =
        Payroll->WorkTimeCardWith(Person, 2025, 3, {AbsenceOn(D(2025, 2, 27)), AbsenceOn(D(2025, 3, 20))});
    ASSERT_EQ(card.Days.size(), 31u);
    EXPECT_FALSE(card.Days[9].HasSchedule);  // 10 March
    EXPECT_TRUE(card.Days[16].HasSchedule);  // 17 March
    EXPECT_EQ(card.Days[16].Scheduled.Minutes, 240);
    EXPECT_TRUE(card.Days[17].HasRecord);
    EXPECT_EQ(card.Days[17].WorkedMinutes, 300);
    EXPECT_EQ(card.Days[18].DutyMinutes, 90);
    EXPECT_TRUE(card.Days[19].HasAbsence);
    EXPECT_EQ(card.AbsenceDays, 1);
    // Eleven working days from the 17th at four hours.
    EXPECT_EQ(card.NormMinutes, 11 * 240);
    EXPECT_EQ(calls, std::vector<std::string>{Format("%d 01.03-31.03", Person)});
}

TEST_F(PayrollWorkTimeSettings, CardWithoutContractsUsesTheDefaultsOverTheWholeMonth) {
    AddScheduleDay(D(2025, 3, 3), 2, 0, 0);
    const TWorkTimeCard card = Payroll->WorkTimeCardWith(Person, 2025, 3, {});
    EXPECT_EQ(card.Period.DateFrom, D(2025, 3, 1));
    EXPECT_EQ(card.NormMinutes, 21 * 480);
    EXPECT_TRUE(card.Days[2].HasSchedule);
    EXPECT_EQ(card.Days[2].Scheduled.Kind, sdkFree);
}

TEST_F(PayrollWorkTimeSettings, GapsBetweenContractsCountAsEmployment) {
    AddContract(50, Person, D(2025, 3, 1), D(2025, 3, 10));
    AddContract(51, Person, D(2025, 3, 20), 0);
    AddContract(52, Person, D(2024, 1, 1), D(2024, 12, 31));  // outside the period
    AddScheduleDay(D(2025, 3, 14), 1, 480, 480);
    const TWorkTimeCard card = Payroll->WorkTimeCardWith(Person, 2025, 3, {});
    EXPECT_TRUE(card.Days[13].HasSchedule);
    EXPECT_EQ(card.NormMinutes, 21 * 480);
}

TEST_F(PayrollWorkTimeSettings, TheCardShowsThePersonsStoredAbsencesOfThePeriod) {
    AddContract(60, Person, D(2024, 1, 1), 0);
    AddScheduleDay(D(2025, 3, 17), 1, 420, 360);  // a six-hour Monday
    const int32_t other = AddNamedPerson("Kowalska", "Anna");
    const auto absence = [this](int32_t APerson, TAbsenceKind AKind, TDate AFrom, TDate ATo) {
        Exec(Format("INSERT INTO nieobecnosc (id_firma, id_umowa_wykonawca, rodzaj, data_od, data_do, "
                    "podstawa, wersja) VALUES (1, %d, %d, %s, %s, 0, 0)",
                    APerson, AbsenceKindCode(AKind), Sql(AFrom), Sql(ATo)));
    };
    absence(Person, akLeave, D(2025, 3, 14), D(2025, 3, 17));     // Friday to Monday
    absence(Person, akSickness, D(2025, 3, 22), D(2025, 3, 23));  // a weekend
    absence(Person, akSickness, D(2025, 2, 24), D(2025, 2, 28));  // before the period
    absence(other, akUnpaidLeave, D(2025, 3, 3), D(2025, 3, 7));

    const TWorkTimeCard card = Payroll->WorkTimeCard(Person, 2025, 3);
    ASSERT_EQ(card.Days.size(), 31u);
    for (int day : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 18, 24, 25, 26, 27, 28, 29, 30, 31})
        EXPECT_FALSE(card.Days[day - 1].HasAbsence) << day;
    // Leave covers the working days only, at the hours planned for each; sickness runs through days off.
    struct TCase {
        int Day;
        bool Absent;
        TAbsenceKind Kind;
        int32_t Minutes;
    };
    const TCase cases[] = {
        {14, true, akLeave, 480}, {15, false, akLeave, 0},   {16, false, akLeave, 0},
        {17, true, akLeave, 360}, {22, true, akSickness, 0}, {23, true, akSickness, 0},
    };
    for (const TCase& c : cases) {
        const TWorkTimeCardDay& day = card.Days[c.Day - 1];
        EXPECT_EQ(day.HasAbsence, c.Absent) << c.Day;
        if (!c.Absent) continue;
        EXPECT_EQ(day.AbsenceKind, c.Kind) << c.Day;
        EXPECT_EQ(day.Symbol, AbsenceKindSymbol(c.Kind)) << c.Day;
        EXPECT_EQ(day.AbsenceMinutes, c.Minutes) << c.Day;
    }
    EXPECT_EQ(card.AbsenceDays, 4);
    EXPECT_EQ(card.AbsenceMinutes, 840);
    // Nineteen working days left at eight hours; the six-hour Monday is an absence day.
    EXPECT_EQ(card.WorkedMinutes, 19 * 480);

    // The card is the one built from the person's classified absence days.
    EXPECT_EQ(CardText(card),
              CardText(Payroll->WorkTimeCardWith(Person, 2025, 3, Payroll->AbsenceDays(Person))));
    EXPECT_NE(CardText(card), CardText(Payroll->WorkTimeCardWith(Person, 2025, 3, {})));
}
