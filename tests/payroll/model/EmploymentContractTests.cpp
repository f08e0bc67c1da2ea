/*
 * Unit tests for the employment-contract model in the payroll code, written with GoogleTest and
 * GoogleMock. They check the enum code tables, the defaults from TEmploymentContract::Make,
 * Normalized cleanup, validation of contracts and changes, activity checks and month clipping, and
 * the termination dictionaries. They also check EmploymentTermsOn, which picks the terms in force
 * on a day from a list of dated changes, and the vector helpers for contracts. Table-driven cases
 * start from ValidContract, apply one edit and compare the TPayrollValidationResult fields, so
 * validation messages and field tags are checked verbatim.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/Format.h"
#include "payroll/model/uEmploymentContract.h"

namespace {

using testing::StrEq;
using testing::ThrowsMessage;

// Builds a TDate for midnight of the given day. The tests add fractions such as 0.75 to get a time
// of day, which shows TDate counts days with the time as the fractional part.
TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

// A contract that passes every rule; each case below breaks one thing.
TEmploymentContract ValidContract() {
    // The arguments map to CompanyId 1 and PersonId 7, as the Make test below shows, and the start
    // and conclusion day is 1 March 2026. Later cases that move dates are measured against that
    // start.
    TEmploymentContract c = TEmploymentContract::Make(1, 7, D(2026, 3, 1));
    c.Number = "UP/1/2026";
    c.Position = "Księgowa";
    c.MonthlySalary = Money(6000);
    return c;
}

// For each contract kind, the code, text and term flag must round-trip. Decoding the code gives
// back the same kind, and only probation and fixed-term count as term contracts.
TEST(EmploymentContractCodes, KindsPayKindsCostsAndEducation) {
    struct KindCase {
        TEmploymentKind kind;
        int code;
        const char* text;
        bool term;
    } kinds[] = {{ekProbation, 1, "Na okres próbny", true},
                 {ekFixedTerm, 2, "Na czas określony", true},
                 {ekIndefinite, 3, "Na czas nieokreślony", false}};
    for (const auto& c : kinds) {
        EXPECT_EQ(EmploymentKindCode(c.kind), c.code);
        EXPECT_EQ(EmploymentKindFromCode(c.code), c.kind);
        EXPECT_EQ(EmploymentKindText(c.kind), c.text);
        EXPECT_EQ(IsTermEmploymentKind(c.kind), c.term);
    }
    EXPECT_EQ(EmploymentPayKindCode(epkMonthly), 1);
    EXPECT_EQ(EmploymentPayKindFromCode(2), epkHourly);
    EXPECT_EQ(EmploymentCostsKindCode(eckStandard), 1);
    EXPECT_EQ(EmploymentCostsKindFromCode(2), eckIncreased);

    // Expected years, indexed by education code 0 to 5. They are listed in code order, so the
    // values are not monotonic.
    const int years[] = {0, 3, 5, 4, 6, 8};
    for (int code = 0; code <= 5; ++code) {
        const TEducationLevel level = EducationLevelFromCode(code);
        EXPECT_EQ(EducationLevelCode(level), code);
        EXPECT_EQ(EducationLevelYears(level), years[code]);
    }
    EXPECT_EQ(EducationLevelFromCode(0), elNone);
    EXPECT_EQ(EducationLevelFromCode(5), elHigher);

    // Each decoder must throw EPayrollError for an out-of-range code. The message must end with
    // the rejected number, negatives included, so codes are not clamped or defaulted.
    struct BadCode {
        std::function<void()> decode;
        std::string message;
    } bad[] = {
        {[] { EmploymentKindFromCode(0); }, "Nieznany rodzaj umowy o pracę: 0."},
        {[] { EmploymentKindFromCode(4); }, "Nieznany rodzaj umowy o pracę: 4."},
        {[] { EmploymentPayKindFromCode(3); }, "Nieznany sposób wynagradzania: 3."},
        {[] { EmploymentCostsKindFromCode(0); }, "Nieznany rodzaj kosztów uzyskania przychodu: 0."},
        {[] { EducationLevelFromCode(6); }, "Nieznany poziom wykształcenia: 6."},
        {[] { EducationLevelFromCode(-1); }, "Nieznany poziom wykształcenia: -1."},
    };
    for (const auto& b : bad) EXPECT_THAT(b.decode, ThrowsMessage<EPayrollError>(StrEq(b.message)));
}

TEST(EmploymentContract, MakeGivesAnOpenEndedFullTimeMonthlyContract) {
    // The 0.75 day fraction must be dropped from both the conclusion and start dates. Make is
    // called with a single date, and it fills both fields from it.
    const TEmploymentContract c = TEmploymentContract::Make(3, 9, D(2026, 3, 10) + 0.75);
    EXPECT_EQ(c.Id, 0);
    EXPECT_EQ(c.CompanyId, 3);
    EXPECT_EQ(c.PersonId, 9);
    EXPECT_EQ(c.Kind, ekIndefinite);
    EXPECT_EQ(c.ConclusionDate, D(2026, 3, 10));
    EXPECT_EQ(c.StartDate, D(2026, 3, 10));
    EXPECT_EQ(c.EndDate, 0);
    EXPECT_EQ(c.WorkTimeNumerator, 1);
    EXPECT_EQ(c.WorkTimeDenominator, 1);
    EXPECT_EQ(c.PayKind, epkMonthly);
    EXPECT_EQ(c.CostsKind, eckStandard);
    EXPECT_EQ(c.WorkTimeSystem, wtsBasic);
    EXPECT_EQ(c.SettlementMonths, 1);
    EXPECT_EQ(c.MonthlySalary, Money());
    EXPECT_TRUE(c.Number.empty());
    EXPECT_FALSE(c.HasTermination());
}

TEST(EmploymentContract, NormalizedCleansTextsDaysCodesAndTheUnusedPay) {
    TEmploymentContract c = ValidContract();
    c.Number = "  UP /  1 ";
    c.Position = " Starszy   księgowy ";
    c.WorkPlace = "\tKraków,   ul. Długa 1 ";
    c.Notes = "  uwagi  wewnątrz ";
    c.ConclusionDate = D(2026, 2, 27) + 0.5;
    c.StartDate = D(2026, 3, 1) + 0.25;
    c.EndDate = D(2026, 5, 31) + 0.9;
    c.SicknessInsuredFrom = D(2026, 2, 1) + 0.1;
    c.FundsExemptTo = D(2026, 12, 31) + 0.5;
    c.OccupationCode = " 411 003 ";
    c.TerminationModeCode = " 22r ";
    c.TerminationLegalCode = " 550 ";
    c.TerminationLegalText = "  art.  30   §  1 ";
    c.SettlementMonths = 0;
    c.PayKind = epkHourly;
    c.HourlyRate = Money(40);

    // The call runs on a copy and leaves c unchanged. That is why c can be edited and normalized
    // again below.
    const TEmploymentContract n = c.Normalized();
    // Number, position, work place and the legal text are trimmed, and their inner runs of
    // whitespace are collapsed to one space. Notes are only trimmed, so its double space survives.
    EXPECT_EQ(n.Number, "UP / 1");
    EXPECT_EQ(n.Position, "Starszy księgowy");
    EXPECT_EQ(n.WorkPlace, "Kraków, ul. Długa 1");
    EXPECT_EQ(n.Notes, "uwagi  wewnątrz");
    // The contract dates lose their time fraction, so 27 Feb + 0.5 becomes 27 Feb.
    EXPECT_EQ(n.ConclusionDate, D(2026, 2, 27));
    EXPECT_EQ(n.StartDate, D(2026, 3, 1));
    EXPECT_EQ(n.EndDate, D(2026, 5, 31));
    EXPECT_EQ(n.SicknessInsuredFrom, D(2026, 2, 1));
    EXPECT_EQ(n.FundsExemptTo, D(2026, 12, 31) + 0.5);  // left as given
    // The occupation code loses all spaces, including the inner one. The termination mode is
    // trimmed and upper-cased, so " 22r " becomes "22R".
    EXPECT_EQ(n.OccupationCode, "411003");
    EXPECT_EQ(n.TerminationModeCode, "22R");
    EXPECT_EQ(n.TerminationLegalCode, "550");
    EXPECT_EQ(n.TerminationLegalText, "art. 30 § 1");
    // A settlement period of 0 is read as 1 month. The validation case "settlement 0 read as 1"
    // relies on the same rule.
    EXPECT_EQ(n.SettlementMonths, 1);
    EXPECT_EQ(n.MonthlySalary, Money());  // an hourly contract keeps only its rate
    EXPECT_EQ(n.HourlyRate, Money(40));

    // The legal-basis text is kept only with basis 550. With 402 it is cleared, which is why a
    // too-long text with 402 still validates below.
    c.TerminationLegalCode = "402";
    EXPECT_EQ(c.Normalized().TerminationLegalText, "");
    c.PayKind = epkMonthly;
    c.MonthlySalary = Money(5000);
    // Only the field matching the pay kind survives. A monthly contract drops its hourly rate, and
    // an hourly one drops its salary.
    EXPECT_EQ(c.Normalized().HourlyRate, Money());
    EXPECT_EQ(c.Normalized().MonthlySalary, Money(5000));
}

// Each case starts from a fresh ValidContract and breaks or probes one rule. Valid must equal
// "message is empty", and both Field and Message must match exactly.
TEST(EmploymentContractValidation, FirstFailingRuleWins) {
    const std::string workTime =
        "Wymiar etatu: licznik i mianownik dodatnie, licznik nie większy niż mianownik (np. 1/1, 1/2, 3/4).";
    const std::string threeMonths =
        "Umowa na okres próbny może trwać najwyżej 3 miesiące (art. 25 § 2 Kodeksu pracy).";
    const std::string terminationMode =
        "Rozwiązanie umowy: wybierz tryb rozwiązania / wygaśnięcia stosunku pracy ze słownika ZUS (np. 22R, "
        "23R, "
        "28R).";
    const std::string terminationParty =
        "Rozwiązanie umowy: wybierz stronę inicjującą (pracownik albo pracodawca; umowa terminowa z upływem "
        "czasu "
        "- pracodawca).";
    // Sets kind, start, conclusion and end together, so that only the probation length is tested.
    // Start and conclusion are made equal so that no date-order rule interferes.
    auto probation = [](TEmploymentContract& c, TDate from, TDate to) {
        c.Kind = ekProbation;
        c.StartDate = c.ConclusionDate = from;
        c.EndDate = to;
    };
    // Ends on the last day, 1 = initiated by one party: every termination datum but the ones the case sets.
    auto terminated = [](TEmploymentContract& c, const char* mode, const char* legal, const char* text) {
        c.Kind = ekFixedTerm;
        c.EndDate = D(2026, 12, 31);
        c.TerminationModeCode = mode;
        c.TerminationLegalCode = legal;
        c.TerminationLegalText = text;
        // Party 2 is accepted here. The "initiated by 0" and "initiated by 3" cases show that
        // values outside 1 and 2 fail with the party message.
        c.TerminationInitiatedBy = 2;
    };
    const std::string position200(200, 'x');
    const std::string polish200 = std::string(199, 'x') + "ż";                // 200 UTF-16 units, 201 bytes
    const std::string emoji201 = std::string(199, 'x') + "\xF0\x9F\x98\x80";  // a surrogate pair: 201 units
    // 70 'a', a space and a two-byte 'ż' give 72 UTF-16 units in 73 bytes. The limit of 72 is
    // checked in units, so adding "x" tips it to 73 and fails.
    const std::string legal72 = std::string(70, 'a') + " ż";

    struct Case {
        const char* name;
        std::function<void(TEmploymentContract&)> change;
        TPayrollField field;  // pfNone with an empty message: valid
        std::string message;
    } cases[] = {
        {"valid as made", [](TEmploymentContract&) {}, pfNone, ""},
        {"no person", [](auto& c) { c.PersonId = 0; }, pfPerson, "Wybierz pracownika (osobę z kartoteki)."},
        {"blank number", [](auto& c) { c.Number = "   "; }, pfNumber, "Podaj numer umowy o pracę."},
        {"no conclusion day", [](auto& c) { c.ConclusionDate = 0; }, pfConclusionDate,
         "Podaj datę zawarcia umowy."},
        {"no start", [](auto& c) { c.StartDate = 0; }, pfStartDate, "Podaj datę rozpoczęcia pracy."},
        {"end before start", [](auto& c) { c.EndDate = D(2026, 2, 28); }, pfEndDate,
         "Data zakończenia jest wcześniejsza niż data rozpoczęcia."},
        {"end on the start day", [](auto& c) { c.EndDate = D(2026, 3, 1) + 0.2; }, pfNone, ""},
        {"fixed term without end", [](auto& c) { c.Kind = ekFixedTerm; }, pfEndDate,
         "Umowa na czas określony wymaga daty zakończenia."},
        {"probation without end", [](auto& c) { c.Kind = ekProbation; }, pfEndDate,
         "Umowa na okres próbny wymaga daty zakończenia."},
        {"probation 1 March to 31 May", [&](auto& c) { probation(c, D(2026, 3, 1), D(2026, 5, 31)); }, pfNone,
         ""},
        {"probation 1 March to 1 June", [&](auto& c) { probation(c, D(2026, 3, 1), D(2026, 6, 1)); },
         pfEndDate, threeMonths},
        {"probation 30 November to 27 February",
         [&](auto& c) { probation(c, D(2025, 11, 30), D(2026, 2, 27)); }, pfNone, ""},
        {"probation 30 November to 28 February",
         [&](auto& c) { probation(c, D(2025, 11, 30), D(2026, 2, 28)); }, pfEndDate, threeMonths},
        {"probation 31 January to 30 April", [&](auto& c) { probation(c, D(2026, 1, 31), D(2026, 4, 30)); },
         pfEndDate, threeMonths},
        {"fixed term of a year",
         [](auto& c) {
             // A fixed term of almost a year is accepted, so the three-month cap applies only to
             // probation.
             c.Kind = ekFixedTerm;
             c.EndDate = D(2027, 2, 28);
         },
         pfNone, ""},
        {"no position", [](auto& c) { c.Position = " "; }, pfPosition, "Podaj stanowisko."},
        {"position of 200", [&](auto& c) { c.Position = position200; }, pfNone, ""},
        {"position of 200 with a Polish letter", [&](auto& c) { c.Position = polish200; }, pfNone, ""},
        {"position of 201", [&](auto& c) { c.Position = emoji201; }, pfPosition,
         "Stanowisko może mieć najwyżej 200 znaków."},
        {"work place of 201", [&](auto& c) { c.WorkPlace = emoji201; }, pfNone,
         "Miejsce wykonywania pracy może mieć najwyżej 200 znaków."},
        {"work time 0/1", [](auto& c) { c.WorkTimeNumerator = 0; }, pfWorkTime, workTime},
        {"work time 2/1", [](auto& c) { c.WorkTimeNumerator = 2; }, pfWorkTime, workTime},
        {"work time 1/0", [](auto& c) { c.WorkTimeDenominator = 0; }, pfWorkTime, workTime},
        {"work time 1/101", [](auto& c) { c.WorkTimeDenominator = 101; }, pfWorkTime, workTime},
        {"work time 100/100", [](auto& c) { c.WorkTimeNumerator = c.WorkTimeDenominator = 100; }, pfNone, ""},
        {"monthly without salary", [](auto& c) { c.MonthlySalary = Money(); }, pfSalary,
         "Podaj wynagrodzenie miesięczne."},
        {"hourly without rate", [](auto& c) { c.PayKind = epkHourly; }, pfHourlyRate,
         "Podaj stawkę za godzinę."},
        {"hourly with a rate",
         [](auto& c) {
             // Switching to hourly needs only a positive rate. The monthly salary left from
             // ValidContract does not make the contract invalid.
             c.PayKind = epkHourly;
             c.HourlyRate = Money(35);
         },
         pfNone, ""},
        {"copyright 101 %", [](auto& c) { c.CopyrightPercent = 101; }, pfCopyright,
         "Część wynagrodzenia za prawa autorskie: 0-100%."},
        {"copyright -1 %", [](auto& c) { c.CopyrightPercent = -1; }, pfCopyright,
         "Część wynagrodzenia za prawa autorskie: 0-100%."},
        {"insured from the day before", [](auto& c) { c.SicknessInsuredFrom = D(2026, 2, 28); }, pfNone, ""},
        {"insured from the day after", [](auto& c) { c.SicknessInsuredFrom = D(2026, 3, 2); },
         pfSicknessInsuredFrom,
         "Ubezpieczenie chorobowe bez przerwy od dnia - nie później niż rozpoczęcie pracy (wcześniejsza data "
         "- "
         "ubezpieczenie u poprzedniego pracodawcy z przerwą do 30 dni)."},
        {"34 previous sick days", [](auto& c) { c.PreviousSickDays = 34; }, pfPreviousSickDays,
         "Dni wynagrodzenia chorobowego u poprzednich pracodawców w roku rozpoczęcia: 0-33 (świadectwo "
         "pracy)."},
        {"33 previous sick days", [](auto& c) { c.PreviousSickDays = 33; }, pfNone, ""},
        {"841 months of experience", [](auto& c) { c.PriorExperienceMonths = 841; }, pfPriorExperience,
         "Staż pracy przed umową: 0-70 lat."},
        {"settlement of 5 months", [](auto& c) { c.SettlementMonths = 5; }, pfSettlementMonths,
         "Okres rozliczeniowy czasu pracy: 1-4 miesiące."},
        {"settlement 0 read as 1", [](auto& c) { c.SettlementMonths = 0; }, pfNone, ""},
        {"occupation 411 003", [](auto& c) { c.OccupationCode = "411 003"; }, pfNone, ""},
        {"occupation of five digits", [](auto& c) { c.OccupationCode = "41100"; }, pfOccupation,
         "Kod wykonywanego zawodu ma 6 cyfr (klasyfikacja zawodów i specjalności, np. 411003)."},
        {"initiated by alone, open-ended", [](auto& c) { c.TerminationInitiatedBy = 1; }, pfTermination,
         "Rozwiązanie umowy: podaj datę zakończenia (ostatni dzień zatrudnienia) na zakładce Umowa."},
        {"termination 22r", [&](auto& c) { terminated(c, " 22r ", "402", ""); }, pfNone, ""},
        {"termination 53W by the other party",
         [&](auto& c) {
             // Mode 53W with basis 407 and party 1 is a valid combination, alongside the party 2
             // set by the helper.
             terminated(c, "53W", "407", "");
             c.TerminationInitiatedBy = 1;
         },
         pfNone, ""},
        {"unknown mode", [&](auto& c) { terminated(c, "19R", "402", ""); }, pfTermination, terminationMode},
        {"no mode", [&](auto& c) { terminated(c, "", "402", ""); }, pfTermination, terminationMode},
        {"unknown legal basis 456", [&](auto& c) { terminated(c, "22R", "456", ""); }, pfTermination,
         "Rozwiązanie umowy: wybierz podstawę prawną ze słownika ZUS (np. 402, 403, 407)."},
        {"550 without text", [&](auto& c) { terminated(c, "22R", "550", "  "); }, pfTermination,
         "Rozwiązanie umowy: przy podstawie 550 (inna) wpisz podstawę prawną."},
        {"550 with 72 units", [&](auto& c) { terminated(c, "22R", "550", legal72.c_str()); }, pfNone, ""},
        {"550 with 73 units", [&](auto& c) { terminated(c, "22R", "550", (legal72 + "x").c_str()); },
         pfTermination, "Rozwiązanie umowy: podstawa prawna może mieć najwyżej 72 znaki (ZUS ZWUA)."},
        {"a long text with 402 is dropped",
         [&](auto& c) { terminated(c, "22R", "402", (legal72 + "xyz").c_str()); }, pfNone, ""},
        {"initiated by 0",
         [&](auto& c) {
             // Party 0 is rejected even with a valid mode and basis, so an unset party counts as
             // an error once a termination is given.
             terminated(c, "22R", "402", "");
             c.TerminationInitiatedBy = 0;
         },
         pfTermination, terminationParty},
        {"initiated by 3",
         [&](auto& c) {
             terminated(c, "22R", "402", "");
             c.TerminationInitiatedBy = 3;
         },
         pfTermination, terminationParty},
    };
    // SCOPED_TRACE labels any failure with the case name. A fresh contract is built for each case,
    // so edits never leak between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TEmploymentContract contract = ValidContract();
        c.change(contract);
        const TPayrollValidationResult r = ValidateEmploymentContract(contract);
        EXPECT_EQ(r.Valid, c.message.empty());
        EXPECT_EQ(r.Field, c.field);
        EXPECT_EQ(r.Message, c.message);
    }
}

// Both ends of the active range are inclusive of whole days. The day before is inactive even at
// .99, and the end day is still active at .99.
TEST(EmploymentContract, ActiveOnAndPeriodInMonth) {
    TEmploymentContract c = ValidContract();
    c.StartDate = D(2026, 3, 10);
    c.EndDate = D(2026, 3, 20);
    EXPECT_FALSE(c.ActiveOn(D(2026, 3, 9) + 0.99));
    EXPECT_TRUE(c.ActiveOn(D(2026, 3, 10)));
    EXPECT_TRUE(c.ActiveOn(D(2026, 3, 20) + 0.99));
    EXPECT_FALSE(c.ActiveOn(D(2026, 3, 21)));

    TEmploymentContract openEnded = ValidContract();
    openEnded.StartDate = D(2026, 2, 1);
    // EndDate 0 means no end, so any later day is active.
    EXPECT_TRUE(openEnded.ActiveOn(D(2099, 12, 31)));
    TEmploymentContract unstarted = ValidContract();
    // A zero start is treated as "not started". PeriodInMonth then reports no overlap for any
    // month.
    unstarted.StartDate = 0;

    struct Case {
        const char* name;
        const TEmploymentContract* contract;
        int year, month;
        bool covered;
        TDate first, last;
    } cases[] = {
        {"March of 10-20 March", &c, 2026, 3, true, D(2026, 3, 10), D(2026, 3, 20)},
        {"April of 10-20 March", &c, 2026, 4, false, 0, 0},
        {"February of 10-20 March", &c, 2026, 2, false, 0, 0},
        {"March of an open-ended contract from February", &openEnded, 2026, 3, true, D(2026, 3, 1),
         D(2026, 3, 31)},
        {"its first month", &openEnded, 2026, 2, true, D(2026, 2, 1), D(2026, 2, 28)},
        {"no start", &unstarted, 2026, 3, false, 0, 0},
        {"month 13", &openEnded, 2026, 13, false, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Seeded with -1 so the checks prove PeriodInMonth writes both outputs. When a month is
        // not covered it sets them to 0 rather than leaving them untouched.
        TDate first = -1, last = -1;
        // The result is the contract range clipped to the month. For 10–20 March that is the range
        // itself, and for an open-ended contract from February, March gives 1 to 31 March.
        EXPECT_EQ(k.contract->PeriodInMonth(k.year, k.month, first, last), k.covered);
        EXPECT_EQ(first, k.first);
        EXPECT_EQ(last, k.last);
    }
}

// EmploymentTermsOn starts from the contract's own terms, valid from its start day. It then
// applies the change for this contract with the latest ValidFrom not after the given day.
TEST(EmploymentTerms, LatestChangeOnTheDayOverlaysTheContractsTerms) {
    TEmploymentContract contract = ValidContract();
    contract.Id = 5;
    contract.PayKind = epkHourly;
    contract.HourlyRate = Money(30);
    contract.MonthlySalary = Money(0);
    auto change = [](int id, int contractId, TDate from, const char* position, int num, int den, int rate) {
        TEmploymentChange ch;
        ch.Id = id;
        ch.ContractId = contractId;
        ch.ValidFrom = from;
        ch.Position = position;
        ch.WorkTimeNumerator = num;
        ch.WorkTimeDenominator = den;
        ch.HourlyRate = Money(rate);
        // Each change also carries a salary of 1. On this hourly contract only the rate is
        // compared, and the pay kind must stay hourly.
        ch.MonthlySalary = Money(1);
        return ch;
    };
    std::vector<TEmploymentChange> changes;
    // Added first but with id 12, this change must beat id 9 for the same 1 June. Ties on
    // ValidFrom go to the higher id, whatever the insertion order.
    AddEmploymentChange(changes, change(12, 5, D(2026, 6, 1), "Tie, higher id", 3, 4, 45));
    AddEmploymentChange(changes, change(8, 5, D(2026, 4, 1), "April", 1, 2, 35));
    AddEmploymentChange(changes, change(9, 5, D(2026, 6, 1), "Tie, lower id", 1, 4, 40));
    // Belongs to contract 6, so it must never be picked for contract 5, even on days in May when
    // it would be the latest.
    AddEmploymentChange(changes, change(20, 6, D(2026, 5, 1), "Another contract", 1, 8, 99));
    AddEmploymentChange(changes, change(21, 5, D(2026, 9, 1), "Later", 1, 3, 50));

    struct Case {
        TDateTime day;
        TDate validFrom;
        const char* position;
        const char* workTime;
        int rate;
    } cases[] = {
        {D(2026, 3, 31), D(2026, 3, 1), "Księgowa", "1/1", 30},
        {D(2026, 4, 1) + 0.5, D(2026, 4, 1), "April", "1/2", 35},
        {D(2026, 5, 15), D(2026, 4, 1), "April", "1/2", 35},
        {D(2026, 6, 1), D(2026, 6, 1), "Tie, higher id", "3/4", 45},
        {D(2026, 8, 31), D(2026, 6, 1), "Tie, higher id", "3/4", 45},
    };
    // The 1 September change never shows, because the latest day asked for is 31 August. The 1
    // April change applies from midnight, so the 12:00 time also picks it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        const TEmploymentTerms t = EmploymentTermsOn(changes, contract, c.day);
        EXPECT_EQ(t.ValidFrom, c.validFrom);
        EXPECT_EQ(t.Position, c.position);
        EXPECT_EQ(t.WorkTimeText(), c.workTime);
        EXPECT_EQ(t.HourlyRate, Money(c.rate));
        EXPECT_EQ(t.PayKind, epkHourly);  // a change never alters the pay kind
    }
    // An empty change list always yields the contract's own terms, even far past its start.
    EXPECT_EQ(EmploymentTermsOn({}, contract, D(2030, 1, 1)).Position, "Księgowa");
}

TEST(EmploymentTerms, WorkTimeFractionAndText) {
    TEmploymentTerms t;
    t.WorkTimeNumerator = 3;
    t.WorkTimeDenominator = 4;
    EXPECT_DOUBLE_EQ(t.WorkTimeFraction(), 0.75);
    EXPECT_EQ(t.WorkTimeText(), "3/4");
    // A zero denominator gives a fraction of 0.0 instead of dividing. The text still shows the raw
    // "3/0".
    t.WorkTimeDenominator = 0;
    EXPECT_DOUBLE_EQ(t.WorkTimeFraction(), 0.0);
    EXPECT_EQ(t.WorkTimeText(), "3/0");
    EXPECT_EQ(WorkTimeText(1, 2), "1/2");
}

// Each case validates one edited change against one of three contracts: a dated monthly contract,
// an hourly copy, and an open-ended copy. This checks that the rules depend on the contract's pay
// kind and end.
TEST(EmploymentChangeValidation, FirstFailingRuleWins) {
    TEmploymentContract contract = ValidContract();
    contract.Id = 4;
    contract.StartDate = D(2026, 3, 1);
    contract.EndDate = D(2026, 12, 31);
    TEmploymentContract hourly = contract;
    hourly.PayKind = epkHourly;
    hourly.HourlyRate = Money(30);
    TEmploymentContract openEnded = contract;
    // With EndDate 0 the change has no upper date bound, which the "years on" case relies on.
    openEnded.EndDate = 0;

    // A change valid against the monthly contract: 1 June falls between start and end, with a
    // full-time 1/1 and a salary set. It has no hourly rate, which is what makes the hourly case
    // fail.
    auto validChange = [] {
        TEmploymentChange ch;
        ch.ContractId = 4;
        ch.ValidFrom = D(2026, 6, 1);
        ch.Position = "Główna księgowa";
        ch.WorkTimeNumerator = ch.WorkTimeDenominator = 1;
        ch.MonthlySalary = Money(7000);
        return ch;
    };
    struct Case {
        const char* name;
        const TEmploymentContract* contract;
        std::function<void(TEmploymentChange&)> change;
        TPayrollField field;
        std::string message;
    } cases[] = {
        {"valid", &contract, [](TEmploymentChange&) {}, pfNone, ""},
        {"unsaved contract", &contract, [](auto& ch) { ch.ContractId = 0; }, pfNone,
         "Zmiana wymaga zapisanej umowy o pracę."},
        {"no day", &contract, [](auto& ch) { ch.ValidFrom = 0; }, pfValidFrom,
         "Podaj datę, od której obowiązuje zmiana."},
        {"on the start day", &contract, [](auto& ch) { ch.ValidFrom = D(2026, 3, 1) + 0.5; }, pfValidFrom,
         "Zmiana obowiązuje po dniu rozpoczęcia umowy (warunki od rozpoczęcia zmienia się w umowie)."},
        {"the day after the start", &contract, [](auto& ch) { ch.ValidFrom = D(2026, 3, 2); }, pfNone, ""},
        {"on the last day", &contract, [](auto& ch) { ch.ValidFrom = D(2026, 12, 31) + 0.5; }, pfNone, ""},
        {"after the end", &contract, [](auto& ch) { ch.ValidFrom = D(2027, 1, 1); }, pfValidFrom,
         "Zmiana obowiązuje po zakończeniu umowy."},
        {"years on, open-ended", &openEnded, [](auto& ch) { ch.ValidFrom = D(2035, 1, 1); }, pfNone, ""},
        {"blank position", &contract, [](auto& ch) { ch.Position = " \t"; }, pfPosition, "Podaj stanowisko."},
        {"work time 2/1", &contract, [](auto& ch) { ch.WorkTimeNumerator = 2; }, pfWorkTime,
         "Wymiar etatu: licznik i mianownik dodatnie, licznik nie większy niż mianownik."},
        {"work time 1/101", &contract, [](auto& ch) { ch.WorkTimeDenominator = 101; }, pfWorkTime,
         "Wymiar etatu: licznik i mianownik dodatnie, licznik nie większy niż mianownik."},
        {"monthly without salary", &contract, [](auto& ch) { ch.MonthlySalary = Money(); }, pfSalary,
         "Podaj wynagrodzenie miesięczne."},
        {"hourly without rate", &hourly, [](auto&) {}, pfHourlyRate, "Podaj stawkę za godzinę."},
        {"hourly with a rate", &hourly, [](auto& ch) { ch.HourlyRate = Money(32); }, pfNone, ""},
    };
    // ValidFrom must be strictly after the contract's start day and no later than its end day,
    // both compared by whole day. A change on the start day is rejected even at noon, and one on
    // the last day is accepted at noon.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TEmploymentChange ch = validChange();
        c.change(ch);
        // An unsaved contract id fails with Field pfNone but a message. Callers must therefore
        // read Valid, not Field, to detect failure.
        const TPayrollValidationResult r = ValidateEmploymentChange(ch, *c.contract);
        EXPECT_EQ(r.Valid, c.message.empty());
        EXPECT_EQ(r.Field, c.field);
        EXPECT_EQ(r.Message, c.message);
    }
}

// Mode lookups trim the code and ignore case, but inner spaces, a bare number or the wrong letter
// suffix are unknown. Unknown codes of either kind give an empty text.
TEST(TerminationDictionaries, ModesIgnoreCaseLegalBasesAreExact) {
    EXPECT_EQ(TerminationModeText("22R"), "na mocy porozumienia stron");
    EXPECT_EQ(TerminationModeText(" 22r "), "na mocy porozumienia stron");
    EXPECT_EQ(TerminationModeText("30R"),
              "ze skróconym okresem wypowiedzenia (art. 36¹ KP albo przepisy innych ustaw)");
    EXPECT_EQ(TerminationModeText("48w"), "śmierć pracownika");
    for (const char* code : {"20R", "46R", "47W", "53W", " 28r\t"})
        EXPECT_TRUE(IsKnownTerminationMode(code)) << code;
    for (const char* code : {"", "19R", "54W", "22", "22W", "402", "2 2R"})
        EXPECT_FALSE(IsKnownTerminationMode(code)) << code;
    EXPECT_EQ(TerminationModeText("99R"), "");

    // The legal basis is trimmed as well, but otherwise matched exactly, so "0402" with a leading
    // zero is unknown.
    EXPECT_EQ(TerminationLegalBasisText(" 402 "), "art. 30 § 1 pkt 1 KP (porozumienie stron)");
    EXPECT_EQ(TerminationLegalBasisText("416"), "art. 68³ KP");
    EXPECT_EQ(TerminationLegalBasisText("550"), "inna podstawa prawna (wpisz ją w opisie)");
    // The known bases include 400–455, 457–463 and 550. The gaps 456 and 464, and the numbers just
    // outside 399 and 551, must be rejected.
    for (const char* code : {"400", "455", "457", "463", "550"})
        EXPECT_TRUE(IsKnownTerminationLegalBasis(code)) << code;
    for (const char* code : {"", "399", "456", "464", "551", "0402", "22R"})
        EXPECT_FALSE(IsKnownTerminationLegalBasis(code)) << code;
    EXPECT_EQ(TerminationLegalBasisText("456"), "");
}

// Adding does not reject duplicate ids. The count is 3 after adding ids 4, 9 and 4.
TEST(EmploymentContractArrays, AddCountAndIndexById) {
    std::vector<TEmploymentContract> contracts;
    EXPECT_EQ(EmploymentContractCount(contracts), 0);
    EXPECT_EQ(IndexOfEmploymentContract(contracts, 1), -1);
    TEmploymentContract c = ValidContract();
    for (int id : {4, 9, 4}) {
        c.Id = id;
        AddEmploymentContract(contracts, c);
    }
    c.Id = 100;  // the array holds copies
    EXPECT_EQ(EmploymentContractCount(contracts), 3);
    // IndexOfEmploymentContract returns the first match, so id 4 resolves to index 0, not 2. It
    // returns -1 for an empty array or an absent id.
    EXPECT_EQ(IndexOfEmploymentContract(contracts, 4), 0);
    EXPECT_EQ(IndexOfEmploymentContract(contracts, 9), 1);
    EXPECT_EQ(IndexOfEmploymentContract(contracts, 100), -1);
}

}  // namespace
