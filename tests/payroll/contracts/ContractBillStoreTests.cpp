// Bills on SQLite with the built-in 2025 rates: numbering, the stored calculation, the guards of saving
// and deleting, the payroll hook, deduction lines, approval and its withdrawal with posting and the ledger
// month lock, and warnings.
#include <gmock/gmock.h>

#include "ContractBillStoreDb.h"
#include "core/Text.h"

namespace {

// Records each posting call as text so a test can check order and content; a post carries the
// bill's status code at the time of the call.
struct TPostingLog : ICivilContractPosting {
    std::vector<std::string> Calls;
    void PostApproved(const TContractBill& ABill, const TCivilContract& AContract,
                      const TContractPerson& APerson) override {
        Calls.push_back("post " + ABill.Number + " " + std::to_string(ContractBillStatusCode(ABill.Status)) + " " +
                        AContract.Number + " " + APerson.NameLastFirst());
    }
    void WithdrawPosting(const TContractBill& ABill) override { Calls.push_back("withdraw " + ABill.Number); }
};

// One title taking 100.00 from every bill, with a description longer than a line may hold.
struct TFixedDeduction : IContractBillDeductions {
    // One entry per call: the bill's number, the contract's number and how many other bills were
    // passed.
    std::vector<std::string> Asked;
    TBillDeductions Allocate(const TContractBill& ABill, const TCivilContract& AContract,
                             const TContractBills& AOthers) override {
        Asked.push_back(ABill.Number + " " + AContract.Number + " " + std::to_string(AOthers.size()));
        // 298 ASCII letters plus three Polish letters make 301 UTF-16 units; the store keeps 300,
        // dropping the "ó".
        return {TBillDeduction{7, 2, M("100"), std::string(298, 'a') + "ąęó"}};
    }
};

using BillStore = ContractorDb;

}  // namespace

TEST_F(BillStore, NextNumberCountsEveryContractOfTheCompany) {
    // A second contract of the same company for another person: numbering counts bills across all
    // contracts of the company.
    const TCivilContract second = Contract(PersonId("85020312340"), "UZ/2/2025");
    EXPECT_EQ(Store->NextBillNumber(1, 2025), "R/1/2025");
    Bill(Agreement.Id, "R/1/2025", Day(2025, 3, 10));
    Bill(second.Id, "R/2/2025", Day(2025, 3, 10));
    EXPECT_EQ(Store->NextBillNumber(1, 2025), "R/3/2025");
    // A new year starts again at 1, and so does another company.
    EXPECT_EQ(Store->NextBillNumber(1, 2026), "R/1/2026");
    EXPECT_EQ(Store->NextBillNumber(2, 2025), "R/1/2025");
}

TEST_F(BillStore, MandateBillIsStoredWithItsCalculation) {
    TContractBill bill;
    bill.ContractId = Agreement.Id;
    // Spaces round the number, a time part of 0.4 day, a gross of 1000.004 and a wrong company are
    // all normalised on save.
    bill.Number = " R/1/2025 ";
    bill.PaymentDate = Day(2025, 3, 10) + 0.4;
    bill.Gross = M("1000.004");
    bill.CompanyId = 2;  // taken from the contract
    Store->SaveBill(bill, " anna ");
    ASSERT_NE(bill.Id, 0);
    EXPECT_EQ(bill.Number, "R/1/2025");
    EXPECT_EQ(bill.PaymentDate, Day(2025, 3, 10));
    EXPECT_EQ(bill.CompanyId, 1);
    EXPECT_EQ(bill.PersonId, Person);
    // Unlike the bare calculation, saving writes the gross rounded to the grosz.
    EXPECT_EQ(bill.Gross, M("1000"));
    EXPECT_EQ(bill.Status, cbsDraft);
    EXPECT_EQ(bill.Version, 0);
    EXPECT_EQ(bill.InsuranceCode, "041100");
    EXPECT_EQ(bill.Insurance, ciObligatory);
    EXPECT_EQ(bill.Health, M("79.87"));
    EXPECT_EQ(bill.Tax, M("85"));
    EXPECT_EQ(bill.Net, M("722.53"));
    EXPECT_EQ(bill.ContractNumber, "UZ/1/2025");
    EXPECT_EQ(bill.PersonName, "Nowak Jan");
    EXPECT_EQ(bill.CreatedBy, "anna");
    // Draft is stored as 1 in stan.
    EXPECT_EQ(Column(bill.Id, "stan"), "1");
    EXPECT_EQ(Column(bill.Id, "kod_tytulu"), "041100");
    EXPECT_EQ(Column(bill.Id, "data_wyplaty"), "2025-03-10 00:00:00");
    EXPECT_EQ(Column(bill.Id, "okres_od"), "<null>");

    Bill(Agreement.Id, "R/2/2025", Day(2026, 3, 10));
    Bill(Agreement.Id, "R/3/2025", Day(2025, 4, 10));
    auto Numbers = [](const TContractBills& bills) {
        std::vector<std::string> numbers;
        for (const TContractBill& b : bills) numbers.push_back(b.Number);
        return numbers;
    };
    // Listed by payment date, newest first: March 2026, April 2025, March 2025.
    EXPECT_THAT(Numbers(Store->GetBills(1, {})), testing::ElementsAre("R/2/2025", "R/3/2025", "R/1/2025"));
    // The filter's second field is the month; given alone, it matches that month of every year.
    EXPECT_THAT(Numbers(Store->GetBills(1, TContractBillFilter{0, 3, 0, 0})),
                testing::ElementsAre("R/2/2025", "R/1/2025"))
        << "a month alone matches it in every year";
    EXPECT_THAT(Numbers(Store->GetBills(1, TContractBillFilter::ForMonth(2025, 3))), testing::ElementsAre("R/1/2025"));
    // A contract id with no bills.
    EXPECT_TRUE(Store->GetBills(1, TContractBillFilter{0, 0, Agreement.Id + 1, 0}).empty());
    EXPECT_TRUE(Store->GetBills(2, {}).empty());
}

TEST_F(BillStore, RefusalsOfSave) {
    TContractBill first = Bill(Agreement.Id, "R/1/2025", Day(2025, 3, 10));
    TContractBill orphan;
    orphan.ContractId = 999;
    orphan.Number = "R/9/2025";
    orphan.PaymentDate = Day(2025, 3, 10);
    orphan.Gross = M("100");
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->SaveBill(orphan, "anna"); }),
              "Nie znaleziono umowy rachunku - zapisz najpierw umowę.");

    TContractBill duplicate = first;
    duplicate.Id = 0;
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->SaveBill(duplicate, "anna"); }),
              "Rachunek o numerze R/1/2025 już jest - zmień numer.");

    // The copy keeps the duplicate number yet gets the gross message, so the gross check runs
    // before the number check.
    TContractBill noGross = duplicate;
    noGross.Gross = Money();
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->SaveBill(noGross, "anna"); }),
              "Podaj kwotę rachunku (wynagrodzenie brutto).");

    // The stale copy stays at version 0 while ewa's save moves the bill to 1, so anna's save is
    // refused naming the last writer.
    TContractBill stale = first;
    first.Notes = "poprawka";
    Store->SaveBill(first, "ewa");
    EXPECT_EQ(first.Version, 1);
    EXPECT_EQ(ErrorOf<ECivilContractConflictError>([&] { Store->SaveBill(stale, "anna"); }),
              "Rachunek R/1/2025 zmienił w międzyczasie inny użytkownik (ewa) - zamknij okno i otwórz go ponownie.");

    TContractBill gone = first;
    gone.Id = 999;
    gone.Number = "R/8/2025";
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->SaveBill(gone, "anna"); }),
              "Nie znaleziono rachunku - mógł zostać usunięty.");

    // Once approved, a bill can be neither saved nor deleted; the count shows no refused save or
    // delete changed the table.
    Store->ApproveBill(first.Id, "anna");
    TContractBill approved;
    ASSERT_TRUE(Store->FindBill(first.Id, approved));
    approved.Notes = "jeszcze raz";
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->SaveBill(approved, "anna"); }),
              "Rachunek R/1/2025 jest zatwierdzony - najpierw cofnij zatwierdzenie.");
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->DeleteBill(first.Id); }),
              "Rachunek R/1/2025 jest zatwierdzony - najpierw cofnij zatwierdzenie.");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM umowa_rachunek"), 1);
}

TEST_F(BillStore, PayAndHoursBelowHalfAGroszAreCheckedAsTheColumnsKeepThem) {
    TCivilContract hourly = NewContract(Person, "UZ/2/2025");
    hourly.PayKind = cpkHourly;
    hourly.HourlyRate = M("50");
    Store->SaveContract(hourly, "anna");
    // A snapshot of contract amounts, hourly rates and the bill count; unchanged after all three
    // refusals, it shows nothing was written.
    const auto rows = [&] {
        return Text("SELECT (SELECT group_concat(kwota || ' ' || stawka_godzinowa) FROM umowa) || ' / ' || "
                    "(SELECT COUNT(*) FROM umowa_rachunek)");
    };
    const std::string before = rows();
    const struct {
        const char* name;
        std::function<void()> save;
        const char* message;
    } cases[] = {
        {"contract amount",
         [&] {
             TCivilContract c = NewContract(Person, "UZ/3/2025");
             // 0.004 rounds to 0.00 and counts as no amount; 0.0049 and hours of 0.004 below do
             // the same.
             c.Amount = M("0.004");
             Store->SaveContract(c, "anna");
         },
         "Podaj wynagrodzenie określone w umowie."},
        {"hourly rate",
         [&] {
             TCivilContract c = hourly;
             c.HourlyRate = M("0.0049");
             Store->SaveContract(c, "anna");
         },
         "Podaj stawkę za godzinę."},
        {"hours of an hourly bill",
         [&] {
             TContractBill b;
             b.ContractId = hourly.Id;
             b.Number = "R/1/2025";
             b.PaymentDate = Day(2025, 3, 10);
             b.Gross = M("100");
             b.Hours = M("0.004");
             Store->SaveBill(b, "anna");
         },
         "Umowa ze stawką godzinową - podaj liczbę godzin."},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf<ECivilContractError>(c.save), c.message) << c.name;
    EXPECT_EQ(rows(), before);
}

TEST_F(BillStore, ApprovalAndItsWithdrawalPostOnlyRealChanges) {
    auto posting = std::make_shared<TPostingLog>();
    Store->SetPosting(posting);
    const TContractBill bill = Bill(Agreement.Id, "R/1/2025", Day(2025, 3, 10));
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->ApproveBill(999, "anna"); }), "Nie znaleziono rachunku.");
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->UnapproveBill(999, "anna"); }), "Nie znaleziono rachunku.");

    // Withdrawing a draft changes nothing: no withdrawal is posted and the version stays 0.
    Store->UnapproveBill(bill.Id, "anna");  // a working bill stays as it is
    Time = EncodeDateTime(2025, 3, 11, 9, 0, 0, 0);
    Store->ApproveBill(bill.Id, " ewa ");
    // A second approval does nothing: the modifier stays ewa, trimmed, and the version stays 1.
    Store->ApproveBill(bill.Id, "piotr");
    TContractBill read;
    ASSERT_TRUE(Store->FindBill(bill.Id, read));
    EXPECT_EQ(read.Status, cbsApproved);
    EXPECT_EQ(read.ModifiedBy, "ewa");
    EXPECT_EQ(read.ModifiedAt, Time);
    EXPECT_EQ(read.Version, 1);
    EXPECT_EQ(read.Net, M("722.53")) << "approving does not recalculate";

    Store->UnapproveBill(bill.Id, "anna");
    ASSERT_TRUE(Store->FindBill(bill.Id, read));
    EXPECT_EQ(read.Status, cbsDraft);
    EXPECT_EQ(read.Version, 2);
    // One post after approval, with status 2, and one withdrawal; the draft withdrawal and the
    // repeated approval post nothing.
    EXPECT_THAT(posting->Calls, testing::ElementsAre("post R/1/2025 2 UZ/1/2025 Nowak Jan", "withdraw R/1/2025"));
}

TEST_F(BillStore, ApprovalRacingAnotherWriter) {
    auto posting = std::make_shared<TPostingLog>();
    Store->SetPosting(posting);
    const TContractBill bill = Bill(Agreement.Id, "R/1/2025", Day(2025, 3, 10));
    const std::string id = std::to_string(bill.Id);
    // The clock is read between the bill's read and its update: there the other writer steps in.
    Store->SetClock([&] {
        Exec("UPDATE umowa_rachunek SET stan = 2, zmienil = 'ewa' WHERE id = " + id);
        return Time;
    });
    Store->ApproveBill(bill.Id, "anna");
    // Another writer approved first, so this approval writes nothing, keeps the version and posts
    // nothing.
    EXPECT_EQ(Column(bill.Id, "zmienil"), "ewa") << "approved meanwhile: left as that writer left it";
    EXPECT_EQ(Column(bill.Id, "wersja"), "0");

    Exec("UPDATE umowa_rachunek SET stan = 1 WHERE id = " + id);
    Store->SetClock([&] {
        Exec("DELETE FROM umowa_rachunek WHERE id = " + id);
        return Time;
    });
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->ApproveBill(bill.Id, "anna"); }), "Nie znaleziono rachunku.");
    // The delete made inside the hook is undone with the failed approval, so the row is back.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM umowa_rachunek"), 1) << "the failed approval rolled back";
    EXPECT_TRUE(posting->Calls.empty());
}

TEST_F(BillStore, WithdrawalRacingAnotherWriterWithdrawsNoPosting) {
    auto posting = std::make_shared<TPostingLog>();
    Store->SetPosting(posting);
    const TContractBill bill = Bill(Agreement.Id, "R/1/2025", Day(2025, 3, 10));
    const std::string id = std::to_string(bill.Id);
    Store->ApproveBill(bill.Id, "anna");
    // Clears the approval's post so only what the withdrawal does is checked.
    posting->Calls.clear();
    // The clock is read between the bill's read and its update: there the other writer steps in.
    Store->SetClock([&] {
        Exec("UPDATE umowa_rachunek SET stan = 1, zmienil = 'ewa' WHERE id = " + id);
        return Time;
    });
    Store->UnapproveBill(bill.Id, "anna");
    EXPECT_EQ(Column(bill.Id, "zmienil"), "ewa") << "withdrawn meanwhile: left as that writer left it";
    // The other writer withdrew first: the version stays 1 and no withdrawal is posted.
    EXPECT_EQ(Column(bill.Id, "wersja"), "1");

    Exec("UPDATE umowa_rachunek SET stan = 2 WHERE id = " + id);
    Store->SetClock([&] {
        Exec("DELETE FROM umowa_rachunek WHERE id = " + id);
        return Time;
    });
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->UnapproveBill(bill.Id, "anna"); }), "Nie znaleziono rachunku.");
    EXPECT_EQ(Column(bill.Id, "stan"), "2") << "the failed withdrawal rolled back";
    EXPECT_TRUE(posting->Calls.empty());
}

TEST_F(BillStore, WithdrawalIsRefusedInALockedLedgerMonth) {
    const TContractBill bill = Bill(Agreement.Id, "R/1/2025", Day(2025, 3, 10));
    Store->ApproveBill(bill.Id, "anna");
    std::vector<int> asked;
    // Registered by name on the class, so the check outlives this store and is removed right after
    // the call.
    TCivilContractRepository::RegisterBillLedgerLockCheck(
        "Księga", [&](TUniConnection*, const TContractBill& ABill, TContractBillLedgerAction AAction) {
            // The bill's id times ten plus the action keeps both in one number.
            asked.push_back(ABill.Id * 10 + int(AAction));
            return TLedgerMonthLock::Make(2025, 3, "Księga");
        });
    const std::string error = ErrorOf<ECivilContractError>([&] { Store->UnapproveBill(bill.Id, "anna"); });
    TCivilContractRepository::UnregisterBillLedgerLockCheck("Księga");
    EXPECT_EQ(error,
              "Miesiąc 03/2025 Księga jest zamknięty - otwórz miesiąc w Księga, aby cofnąć zatwierdzenie rachunku "
              "R/1/2025.");
    EXPECT_THAT(asked, testing::ElementsAre(bill.Id * 10 + int(cbaUnapprove)));
    // The refused withdrawal leaves the bill approved.
    EXPECT_EQ(Column(bill.Id, "stan"), "2");
}

TEST_F(BillStore, SavingAndDeletingCallThePayrollHookAroundTheWrite) {
    std::vector<std::string> calls;
    // The hook runs before each write, here counting the bills then, and the procedure it returns
    // is called afterwards with the earliest date affected.
    Store->SetBillsChanging([&](int32_t APersonId) -> TContractBillsChangedProc {
        calls.push_back("changing " + std::to_string(APersonId) + " bills " +
                        std::to_string(Scalar("SELECT COUNT(*) FROM umowa_rachunek")));
        return [&](TDate AFrom) { calls.push_back("changed " + FormatDateTime("yyyy-mm-dd", AFrom)); };
    });
    const TContractBill march = Bill(Agreement.Id, "R/1/2025", Day(2025, 3, 20));
    TContractBill moving = Bill(Agreement.Id, "R/2/2025", Day(2025, 3, 10));
    Spoil(march.Id);
    moving.PaymentDate = Day(2025, 5, 10);
    Store->SaveBill(moving, "anna");
    // Moving R/2 from March to May recalculates March's other bill too, so its spoiled net is
    // rewritten.
    EXPECT_TRUE(Rewritten(march.Id)) << "the month the bill left is recalculated too";
    Store->DeleteBill(moving.Id);
    Store->DeleteBill(moving.Id);  // gone: nothing
    const std::string p = std::to_string(Person);
    // Each save or delete gives a before and an after call: the move reports 10 March, the earlier
    // of its two dates, the delete reports 10 May, and the second delete of the gone bill calls
    // nothing.
    EXPECT_THAT(calls, testing::ElementsAre("changing " + p + " bills 0", "changed 2025-03-20",
                                            "changing " + p + " bills 1", "changed 2025-03-10",
                                            "changing " + p + " bills 2", "changed 2025-03-10",
                                            "changing " + p + " bills 2", "changed 2025-05-10"));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM umowa_rachunek"), 1);
}

TEST_F(BillStore, DeductionLinesReduceTheNetAndAreStoredCut) {
    auto deductions = std::make_shared<TFixedDeduction>();
    Store->SetBillDeductions(deductions);
    TContractBill bill = Bill(Agreement.Id, "R/1/2025", Day(2025, 3, 10));
    EXPECT_EQ(bill.DeductionTotal, M("100"));
    // 722.53 less the 100.00 line.
    EXPECT_EQ(bill.Net, M("622.53"));
    ASSERT_EQ(bill.Deductions.size(), 1u);
    EXPECT_EQ(bill.Deductions[0].TitleId, 7);
    EXPECT_EQ(bill.Deductions[0].KindCode, 2);
    EXPECT_EQ(Utf16Length(bill.Deductions[0].Description), 300);
    EXPECT_EQ(bill.Deductions[0].Description, std::string(298, 'a') + "ąę");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM umowa_rachunek_potracenie"), 1);
    EXPECT_FALSE(deductions->Asked.empty());

    // A bill with no total is read without lines, whatever stray rows hold.
    Exec("UPDATE umowa_rachunek SET potracenia = 0");
    ASSERT_TRUE(Store->FindBill(bill.Id, bill));
    EXPECT_TRUE(bill.Deductions.empty());
}

TEST_F(BillStore, ASecondBillThatWouldChangeAnApprovedOneOfTheMonthIsRefused) {
    // A standard business from 1 January: 3000 is below 4666, so R/1 is health-only.
    Statement(Person, Day(2025, 1, 1), pbStandard);
    const TContractBill approved = Bill(Agreement.Id, "R/1/2025", Day(2025, 3, 10), "3000");
    EXPECT_EQ(approved.Insurance, ciHealthOnly);
    Store->ApproveBill(approved.Id, "anna");

    TContractBill small;
    small.ContractId = Agreement.Id;
    small.Number = "R/2/2025";
    small.PaymentDate = Day(2025, 3, 20);
    small.Gross = M("1000");
    // 3000 + 1000 = 4000 stays below the minimum wage, so R/1's figures hold.
    Store->SaveBill(small, "anna");  // the month stays below the minimum wage: nothing of R/1 changes
    TContractBill large = small;
    large.Id = 0;
    large.Number = "R/3/2025";
    // 3000 + 1000 + 2000 = 6000 reaches 4666 and would change R/1's contributions, so the save is
    // refused and the count stays at 2.
    large.Gross = M("2000");
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->SaveBill(large, "anna"); }),
              "Rachunek zmienia składki albo potrącenia zatwierdzonego rachunku R/1/2025 z tego samego miesiąca "
              "(przychód osoby w miesiącu) - najpierw cofnij zatwierdzenie rachunku R/1/2025.");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM umowa_rachunek"), 2);
}

TEST_F(BillStore, WarningsOfTheMinimumHourlyRate) {
    TCivilContract hourly = NewContract(Person, "UZ/2/2025");
    hourly.PayKind = cpkHourly;
    hourly.HourlyRate = M("20");
    Store->SaveContract(hourly, "anna");
    TContractBill bill;
    bill.ContractId = hourly.Id;
    bill.PaymentDate = Day(2025, 3, 10);
    bill.Hours = M("10");
    bill.Gross = M("200");
    EXPECT_FALSE(Store->BillWarnings(bill).empty());
    // The store gives the same warnings as a direct call with the rates of the payment date.
    EXPECT_EQ(Store->BillWarnings(bill), ContractRateWarnings(bill, hourly, TIndicatorContractRates([this] {
                                                                  return Service.get();
                                                              }).RatesOn(bill.PaymentDate)));
    bill.ContractId = 999;
    // A bill of an unknown contract gets no warnings.
    EXPECT_TRUE(Store->BillWarnings(bill).empty());
    bill.ContractId = hourly.Id;
    // A provider returning no service gives its error as the one warning.
    UseRates(std::make_shared<TIndicatorContractRates>([] { return nullptr; }));
    EXPECT_THAT(Store->BillWarnings(bill),
                testing::ElementsAre("Brak modułu Wskaźniki - nie można wyliczyć składek i podatku rachunku."))
        << "the rates' error is the only warning";
    // With no rates provider there are no warnings.
    UseRates(nullptr);
    EXPECT_TRUE(Store->BillWarnings(bill).empty());
}
