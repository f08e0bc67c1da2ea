// The fund years of the social fund store: the proposal of an unstored year, saving with its refusals and
// the recalculation of open items, full-time-equivalent periods and the summary's derived values.
#include <gmock/gmock.h>

#include "core/Exception.h"
#include "payroll/model/uPayrollRates.h"
#include "payroll/repository/uPayrollRepository.h"
#include "SocialFundStoreDb.h"

namespace {

// Rates that also know the fund's base wage of 2026.
class TFundBaseWageRates : public IPayrollRatesProvider, public ISocialFundBaseWageProvider {
public:
    // Any date gets empty payroll rates; the tests use only the base-wage side of this double
    // provider.
    TPayrollRates RatesOn(TDateTime) override { return {}; }
    // Only 2026 has a base wage here. The half grosz in "8000.005" shows rounding, since the 2026
    // proposal later comes out as 8000.01.
    Money SocialFundBaseWage(int32_t year) override { return year == 2026 ? Money::Parse("8000.005") : Money(); }
};

class SocialFundYears : public SocialFundStoreDb {
protected:
    // FindYear answers false for a year with no stored row but still leaves the proposal in its
    // output, so the helper returns that proposal. The expectation makes a stored year fail the
    // test.
    TSocialFundYear Proposal(int32_t year) {
        TSocialFundYear f;
        EXPECT_FALSE(Fund->FindYear(1, year, f));
        return f;
    }
};

// Without a base-wage provider, the 2026 proposal still carries 7848.60, while 2025 gets zero for
// both amounts.
TEST_F(SocialFundYears, AnUnstoredYearIsProposedWithTheKnownBaseWage) {
    const TSocialFundYear f2026 = Proposal(2026);
    // A proposal is marked as creating the fund and has no id, so saving it inserts.
    EXPECT_TRUE(f2026.CreatesFund);
    EXPECT_EQ(f2026.Id, 0);
    EXPECT_EQ(f2026.BaseWage, Money::Parse("7848.60"));
    // In every expected pair the write-off is 37.5% of the base wage, rounded to the grosz:
    // 7848.60 gives 2943.225, so 2943.23; 8000.01 gives 3000.00375, so 3000.00; 7000 gives 2625.
    EXPECT_EQ(f2026.WriteOffPerEmployee, Money::Parse("2943.23"));
    const TSocialFundYear f2025 = Proposal(2025);
    EXPECT_EQ(f2025.BaseWage, Money());
    EXPECT_EQ(f2025.WriteOffPerEmployee, Money());

    // Swapping the payroll's rates provider changes what the fund store reads. The next proposal
    // and BasicWriteOff for the unstored 2026 follow the provider's base wage.
    Payroll->SetRates(std::make_shared<TFundBaseWageRates>());
    EXPECT_EQ(Proposal(2026).BaseWage, Money::Parse("8000.01"));
    EXPECT_EQ(Fund->BasicWriteOff(1, 2026), Money::Parse("3000.00"));
}

TEST_F(SocialFundYears, SavingInsertsThenUpdatesAndRefusesDuplicatesAndStaleVersions) {
    TSocialFundYear f = Proposal(2025);
    f.BaseWage = Money::Parse("7000");
    f.WriteOffPerEmployee = Money::Parse("2625");
    f.Notes = "  regulamin  ";
    // SaveYear fills the passed record in place. It gets an id, version 0, the trimmed notes, the
    // trimmed user as both creator and modifier, and the fixture's clock as creation time.
    Fund->SaveYear(f, " anna ");
    EXPECT_NE(f.Id, 0);
    EXPECT_EQ(f.Version, 0);
    EXPECT_EQ(f.Notes, "regulamin");
    EXPECT_EQ(f.CreatedBy, "anna");
    EXPECT_EQ(f.ModifiedBy, "anna");
    EXPECT_EQ(f.CreatedAt, Time);

    // A proposal has id 0, so retargeting it to 2025 makes the save an insert that meets the
    // stored 2025 row and is refused.
    TSocialFundYear second = Proposal(2026);
    second.Year = 2025;
    try {
        Fund->SaveYear(second, "jan");
        FAIL();
    } catch (const EPayrollError& e) {
        EXPECT_STREQ(e.what(), "Fundusz na 2025 r. jest już zapisany - otwórz go ponownie.");
    }

    // The copy keeps version 0. The save below raises the version to 1 and changes only the
    // modifier, keeping the creator.
    TSocialFundYear stale = f;
    f.Increase = Money(100);
    Fund->SaveYear(f, "jan");
    EXPECT_EQ(f.Version, 1);
    EXPECT_EQ(f.Increase, Money(100));
    EXPECT_EQ(f.CreatedBy, "anna");
    EXPECT_EQ(f.ModifiedBy, "jan");
    stale.Notes = "stare";
    // The stale copy still holds version 0, so its save is a conflict naming the last modifier,
    // and the stored notes stay untouched.
    try {
        Fund->SaveYear(stale, "ewa");
        FAIL();
    } catch (const EPayrollConflictError& e) {
        EXPECT_STREQ(e.what(),
                     "Fundusz zmienił w międzyczasie inny użytkownik (jan) - zamknij okno i otwórz je ponownie.");
    }
    EXPECT_EQ(Text("SELECT uwagi FROM zfss_rok"), "regulamin");

    // A stored row's id saved with a different year is refused, as is a negative write-off; the
    // final count shows neither wrote a row.
    TSocialFundYear gone = f;
    gone.Year = 2024;
    EXPECT_THROW(Fund->SaveYear(gone, "jan"), EPayrollError);
    TSocialFundYear invalid = Proposal(2027);
    invalid.WriteOffPerEmployee = Money(-1);
    EXPECT_THROW(Fund->SaveYear(invalid, "jan"), EPayrollError);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM zfss_rok"), 1);
}

// The test payroll repository has no rates: any recalculation it is asked for refuses, which shows who is
// recalculated and that the refusal takes the save back.
TEST_F(SocialFundYears, AChangedWriteOffRecalculatesPersonsWithOpenItemsOfTheYearInTheSave) {
    // Kowal's only item sits on list 2/2025, which the first save's comment treats as approved, so
    // it is never recalculated.
    const int32_t closed = Person(1, "Kowal", "85020254327");
    Item(List("2/2025", 2025, 3, 2), Contract(closed, "2025-01-01"), closed);
    const int32_t open = Person(1, "Nowak", "90010112356");
    const int32_t openContract = Contract(open, "2025-01-01");
    // Nowak's first item belongs to 2024, outside the year being saved.
    Item(List("1/2024", 2024, 3, 1), openContract, open);

    // The insert with write-off 2000 finds no open 2025 item, so it passes despite the missing
    // rates.
    TSocialFundYear f = Proposal(2025);
    f.WriteOffPerEmployee = Money(2000);
    Fund->SaveYear(f, "anna");  // only approved items of 2025

    // Nowak now has an item of 2025, yet the next save changes only the notes, so no recalculation
    // runs and the version simply moves to 1.
    Item(List("1/2025", 2025, 4, 1), openContract, open);
    f.Notes = "bez zmiany odpisu";
    Fund->SaveYear(f, "anna");
    EXPECT_EQ(f.Version, 1);

    TSocialFundYear changed = f;
    changed.WriteOffPerEmployee = Money(2100);
    try {
        // The changed write-off reaches Nowak's open 2025 item, and its recalculation finds no
        // rates, which ends the save.
        Fund->SaveYear(changed, "jan");
        FAIL();
    } catch (const EPayrollError& e) {
        EXPECT_STREQ(e.what(), "Brak stawek składek i podatku (moduł Wskaźniki) - nie można wyliczyć listy płac.");
    }
    // The refusal took the whole save back: the stored year keeps version 1 and write-off 2000,
    // and BasicWriteOff reads that stored value.
    TSocialFundYear stored;
    ASSERT_TRUE(Fund->FindYear(1, 2025, stored));
    EXPECT_EQ(stored.Version, 1);
    EXPECT_EQ(stored.WriteOffPerEmployee, Money(2000));
    EXPECT_EQ(Fund->BasicWriteOff(1, 2025), Money(2000));
}

TEST_F(SocialFundYears, PeriodsSplitAtWorkTimeChangesWithinTheContract) {
    const int32_t person = Person(1, "Nowak", "90010112356");
    const int32_t c = Contract(person, "2025-03-01");
    // A half-time change from 1 July splits the open contract into two periods: 1 March to 30 June
    // at full time, then from 1 July at 0.5.
    WorkTime(c, "2025-07-01", 1, 2);
    std::vector<TSocialFundFtePeriod> p = Fund->FtePeriods(1);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].DateFrom, EncodeDate(2025, 3, 1));
    EXPECT_EQ(p[0].DateTo, EncodeDate(2025, 6, 30));
    EXPECT_DOUBLE_EQ(p[0].Fraction, 1.0);
    EXPECT_EQ(p[1].DateFrom, EncodeDate(2025, 7, 1));
    // A zero end date marks the last period of an open-ended contract.
    EXPECT_EQ(p[1].DateTo, 0);
    EXPECT_DOUBLE_EQ(p[1].Fraction, 0.5);

    const int32_t other = Person(1, "Kowal", "85020254327");
    const int32_t d = Contract(other, "2025-01-01", "2025-12-31");
    WorkTime(d, "2025-01-01", 3, 4);  // on the start day: the first period's fraction
    WorkTime(d, "2026-02-01", 1, 2);  // after the end: none
    p = Fund->FtePeriods(1);  // contracts latest start first
    // Nowak's two periods come first because his contract starts later. Kowal's single period is
    // last; it keeps the 3/4 set on its start day and ends with the contract on 31 December.
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[2].DateFrom, EncodeDate(2025, 1, 1));
    EXPECT_DOUBLE_EQ(p[2].Fraction, 0.75);
    EXPECT_EQ(p[2].DateTo, EncodeDate(2025, 12, 31));
}

TEST_F(SocialFundYears, SummaryBalancesAndTheTransferReminder) {
    const int32_t person = Person(1, "Nowak", "90010112356");
    Contract(person, "2024-01-01");
    // Only 2024 is stored as creating the fund. The 750 entry shows up as transferred, the 100
    // entry as other expenses, and the 2025 entry stays out of the 2024 summary.
    StoredYear(2024, true, "1000", "50");
    StoredEntry(2024, 1, "2024-05-10", "750");
    StoredEntry(2024, 3, "2024-08-01", "100");
    StoredEntry(2025, 2, "2025-01-10", "5");

    const TSocialFundSummary s = Fund->Summary(1, 2024);
    EXPECT_TRUE(s.Configured);
    // The one contract running since 1 January 2024 counts as one employee, both computed and on
    // January, held as Money.
    EXPECT_EQ(s.EmployeesComputed, Money(1));
    EXPECT_EQ(s.EmployeesOnJanuary, Money(1));
    EXPECT_EQ(s.Transferred, Money(750));
    EXPECT_EQ(s.OtherExpenses, Money(100));
    // The year's closing balance carries into the next year's PreviousBalance, and BalanceAfter
    // subtracts the given amount from it.
    EXPECT_EQ(Fund->PreviousBalance(1, 2025), s.Balance());
    EXPECT_EQ(Fund->BalanceAfter(1, 2024, Money(10)), s.Balance() - Money(10));

    // 2023 is stored as not creating the fund, so 2024's previous balance is zero. 2023's is zero
    // too, as its predecessor is not stored at all.
    StoredYear(2023, false, "1000");
    EXPECT_EQ(Fund->PreviousBalance(1, 2024), Money());
    EXPECT_EQ(Fund->PreviousBalance(1, 2023), Money());
    // A year without a stored row reports itself as not configured.
    EXPECT_FALSE(Fund->Summary(1, 2025).Configured);

    StoredYear(2025, true, "0");
    EXPECT_EQ(Fund->BasicWriteOff(1, 2025), Money());  // no base wage known for 2025
    // Before 1 May 2024 there is no reminder; from that day it equals the text built from the 2024
    // summary.
    EXPECT_EQ(Fund->TransferReminder(1, EncodeDate(2024, 4, 30)), "");
    EXPECT_EQ(Fund->TransferReminder(1, EncodeDate(2024, 5, 1)),
              TransferReminderText(s, EncodeDate(2024, 5, 1)));
}

TEST_F(SocialFundYears, TheFundYearGuardNamesTheYearAndTheOperation) {
    // 2024 is stored without the fund and 2025 not at all. Both are refused with the same text,
    // formatted with the year and the operation passed in.
    StoredYear(2024, false, "0");
    for (const int32_t year : {2024, 2025}) {
        try {
            Fund->RequireFundYear(1, year, "zapis funduszu");
            FAIL();
        } catch (const EPayrollError& e) {
            EXPECT_EQ(std::string(e.what()),
                      Format("Firma nie tworzy ZFŚS w %d r. - zapis funduszu wymaga funduszu (zakładka „Fundusz”: "
                             "zapisz fundusz na rok).",
                             year));
        }
    }
    StoredYear(2026, true, "0");
    // A stored year that creates the fund passes the guard.
    EXPECT_NO_THROW(Fund->RequireFundYear(1, 2026, "zapis funduszu"));
    // The repository refuses to be built without a payroll repository.
    EXPECT_THROW(TSocialFundRepository(nullptr), EArgumentNilException);
}

}  // namespace

namespace {

TEST_F(SocialFundYears, GuardsOfGrantsNameTheListAndTheMonth) {
    const int32_t person = Person(1, "Nowak", "90010112356");
    const int32_t contract = Contract(person, "2025-03-10", "2025-04-30");
    const int32_t approved = List("7/2025", 2025, 3, 2);
    const int32_t open = List("8/2025", 2025, 4, 1);
    // For company 1, ResolvePayrollTarget treats the list named foreign as not found.
    const int32_t foreign = List("1/2025", 2025, 4, 1, 2);
    const int32_t item = Item(approved, contract, person);

    // ResolvePayrollTarget reads and writes list, year and month by reference. A given list must
    // be found and not approved, and it then fills year and month. With list 0, year and month
    // select the person's list of that month, and an approved one is refused with its number and
    // month.
    int32_t list = foreign;
    int32_t year = 0;
    int32_t month = 0;
    EXPECT_THAT([&] { Fund->ResolvePayrollTarget(1, person, list, year, month); },
                testing::ThrowsMessage<EPayrollError>("Nie znaleziono listy płac - wybierz listę jeszcze raz."));
    list = approved;
    EXPECT_THAT([&] { Fund->ResolvePayrollTarget(1, person, list, year, month); },
                testing::ThrowsMessage<EPayrollError>(
                    "Lista płac 7/2025 jest zatwierdzona - świadczenie można rozliczyć na liście roboczej."));
    list = open;
    // The open list 8/2025 fills in 2025 and April.
    Fund->ResolvePayrollTarget(1, person, list, year, month);
    EXPECT_EQ(year, 2025);
    EXPECT_EQ(month, 4);
    list = 0;
    year = 2025;
    month = 3;
    EXPECT_THAT([&] { Fund->ResolvePayrollTarget(1, person, list, year, month); },
                testing::ThrowsMessage<EPayrollError>(Format("Lista płac 7/2025 za %s z pracownikiem jest zatwierdzona "
                                                             "- wskaż listę roboczą albo cofnij zatwierdzenie.",
                                                             MonthYearText(2025, 3))));

    // The contract runs from 10 March to 30 April 2025, so March passes. May is refused with a
    // text that begins by naming the month. Asking under company 2 is refused because the person
    // does not belong to it.
    EXPECT_NO_THROW(Fund->RequireEmploymentInMonth(1, person, 2025, 3));
    EXPECT_THAT([&] { Fund->RequireEmploymentInMonth(1, person, 2025, 5); },
                testing::ThrowsMessage<EPayrollError>(testing::StartsWith(Format(
                    "Świadczenia z ZFŚS przyznaje się w programie pracownikom - osoba nie ma umowy o pracę w miesiącu "
                    "listy płac (%s). ",
                    MonthYearText(2025, 5)))));
    EXPECT_THAT([&] { Fund->RequireEmploymentInMonth(2, person, 2025, 3); },
                testing::ThrowsMessage<EPayrollError>("Pracownik nie należy do firmy."));

    // Benefit 41 sits on an item of the approved list, 42 on an item of the open list, and 43
    // nowhere, so only 41 is refused.
    Component(item, pckSocialBenefit, 41, "300");
    Component(Item(open, contract, person), pckSocialBenefit, 42, "300");
    EXPECT_THAT([&] { Fund->RequireNotOnApprovedList(41); },
                testing::ThrowsMessage<EPayrollError>(
                    "Świadczenie z ZFŚS jest na zatwierdzonej liście płac 7/2025 - najpierw cofnij zatwierdzenie listy."));
    EXPECT_NO_THROW(Fund->RequireNotOnApprovedList(42));
    EXPECT_NO_THROW(Fund->RequireNotOnApprovedList(43));
}

}  // namespace
