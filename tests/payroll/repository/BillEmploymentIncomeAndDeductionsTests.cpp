// What the payroll side adds to a civil-law bill's calculation, on a seeded SQLite database with the built-in
// indicators: the person's employment income by payroll month and payment day, the year openings,
// employment by the payer over the bill's period, the PPK rates and the payer's PPK of the previous month's
// approved bills taxed on the first bill of the next month, and the enforcement titles taken from a bill.
#include "PayrollGuardDb.h"
#include "payroll/repository/uPayrollContractIncome.h"

namespace {

// Fixture that builds contracts, stored bills, PPK rows and deduction titles for company 1, and
// runs the payroll side's additions to a bill's calculation.
class BillIncome : public PayrollGuardDb {
protected:
    // A mandate contract of the person, enforcement-protected when asked.
    int Mandate(int person, bool protectedLikeWages = false) {
        // SaveContract fills c.Id, which is returned.
        TCivilContract c;
        c.CompanyId = 1;
        c.PersonId = person;
        c.Kind = ckMandate;
        // FNumber is shared with StoredBill, so contract and bill numbers never repeat within one
        // test.
        c.Number = Format("UZ/%d/2025", ++FNumber);
        c.ConclusionDate = D(2025, 1, 2);
        c.StartDate = D(2025, 1, 2);
        c.Subject = "Prace biurowe";
        c.Amount = Amount("2000");
        c.EnforcementProtected = protectedLikeWages;
        Reads->Persons().SaveContract(c, "anna");
        return c.Id;
    }
    // A bill written as stored, with the payer's PPK and the PPK base given (state 2: approved).
    int StoredBill(int contract, int person, TDate paid, int state = 1, const char* payerPpk = "0",
                   const char* payerPpkExtra = "0", const char* ppkBase = "0") {
        // The row is written directly, skipping the calculation: gross and net are fixed at 1000
        // and the version at 0. The PPK strings go into the SQL raw, so they must be numeric
        // literals.
        Exec(Format("INSERT INTO umowa_rachunek (id_firma, id_umowa, id_umowa_wykonawca, numer, data_wyplaty, "
                    "brutto, do_wyplaty, stan, wersja, ppk_podmiot, ppk_podmiot_dodatkowa, ppk_podstawa) VALUES "
                    "(1, %d, %d, 'R/%d/2025', %s, 1000, 1000, %d, 0, %s, %s, %s)",
                    contract, person, ++FNumber, Sql(paid), state, std::string(payerPpk),
                    std::string(payerPpkExtra), std::string(ppkBase)));
        return LastId();
    }
    // With an id, the stored bill is loaded first and then its id, company, person and payment
    // date are overwritten; an id of 0 gives a fresh, unsaved bill.
    TContractBill Bill(int person, TDate paid, int id = 0) {
        TContractBill b;
        if (id != 0) {
            EXPECT_TRUE(Reads->Persons().FindBill(id, b));
        }
        b.Id = id;
        b.CompanyId = 1;
        b.PersonId = person;
        b.PaymentDate = paid;
        return b;
    }
    // Starts from an empty context, so the result holds only what TPayrollContractIncome::AddTo
    // puts in.
    TContractCalcContext Context(const TContractBill& ABill) {
        TContractCalcContext context;
        TPayrollContractIncome(*Reads).AddTo(ABill, context);
        return context;
    }
    void PpkMember(int person) {
        // Membership from 1 January 2025 with wplata_podstawowa 2, which the PPK tests read back
        // as PpkEmployeeBasic 2.
        Exec(Format("INSERT INTO ppk_uczestnik (id_firma, id_umowa_wykonawca, data_od, wplata_podstawowa, wersja) "
                    "VALUES (1, %d, %s, 2, 0)",
                    person, Sql(D(2025, 1, 1))));
    }
    void PpkSettings(TPpkIncomeMoment moment) {
        // The delete comes first so that only one settings row exists; moment decides in which
        // month the payer's PPK is income.
        Exec("DELETE FROM ppk_ustawienia");
        Exec(Format("INSERT INTO ppk_ustawienia (id_firma, obowiazuje_od, instytucja, plik_format, "
                    "przychod_pracodawcy, pracodawca_dodatkowa, wersja) VALUES (1, %s, 'PFR TFI', 1, %d, 0, 0)",
                    Sql(D(2025, 1, 1)), PpkIncomeMomentCode(moment)));
    }
    // A title from 1 January 2025 with a debt of 10000 and the given monthly amount; a `to` of 0
    // leaves it open.
    int Title(int person, TDeductionKind kind, TDeductionScope scope, TDate to = 0, const char* monthly = "300") {
        Exec(Format("INSERT INTO potracenie (id_firma, id_umowa_wykonawca, rodzaj, wierzyciel, kwota_zadluzenia, "
                    "kwota_miesieczna, data_od, data_do, kolejnosc, zakres, wersja) VALUES (1, %d, %d, 'Sąd', "
                    "10000, %s, %s, %s, 0, %d, 0)",
                    person, DeductionKindCode(kind), std::string(monthly), Sql(D(2025, 1, 1)), Sql(to),
                    DeductionScopeCode(scope)));
        return LastId();
    }

private:
    int FNumber = 0;
};

}  // namespace

TEST_F(BillIncome, EmploymentIncomeCountsByPayrollMonthForThePensionCapAndByPaymentDayForTheRest) {
    const int person = Person();
    // An item of the payroll month May paid on 10 June.
    const int item = ItemOn(List(2025, 5, D(2025, 6, 10)), EmploymentContract(person, {D(2025, 1, 1)}));
    Exec(Format("UPDATE lista_plac_pozycja SET podstawa_emerytalna = 1000, macierzynski_podstawa = 10, "
                "podstawa_spoleczna = 900, koszty_autorskie = 100, przychod_zwolniony = 50, pit2 = 25 WHERE id = %d",
                item));
    for (const int year : {2024, 2025})
        Exec(Format("INSERT INTO pracownik_dane_poczatkowe (id_firma, id_umowa_wykonawca, rok, dzien_przejscia, "
                    "podstawa_emerytalna, koszty_autorskie, przychod_zwolniony) VALUES (1, %d, %d, %s, 2000, 200, "
                    "300)",
                    person, year, Sql(D(year, 1, 1))));

    struct Case {
        TDate Paid;
        const char* Pension;
        const char* EmploymentBase;
        const char* Copyright;
        const char* Exempt;
        const char* Pit2;
    };
    for (const Case& c : {Case{D(2025, 5, 31), "2000", "900", "200", "300", "0"},
                          Case{D(2025, 6, 10), "3010", "0", "200", "300", "0"},
                          Case{D(2025, 6, 11), "3010", "0", "300", "350", "25"},
                          Case{D(2025, 7, 1), "3010", "0", "300", "350", "0"},
                          Case{D(2026, 1, 10), "0", "0", "0", "0", "0"}}) {
        const TContractCalcContext context = Context(Bill(person, c.Paid));
        const std::string day = FormatDateTime("dd.mm.yyyy", c.Paid);
        EXPECT_EQ(context.YearPensionBaseBefore, Amount(c.Pension)) << day;
        EXPECT_EQ(context.MonthEmploymentBase, Amount(c.EmploymentBase)) << day;
        EXPECT_EQ(context.YearCopyrightCostsBefore, Amount(c.Copyright)) << day;
        EXPECT_EQ(context.YearExemptBefore, Amount(c.Exempt)) << day;
        EXPECT_EQ(context.MonthPit2Before, Amount(c.Pit2)) << day;
    }
    // What the bills already put in is added to.
    TContractCalcContext context;
    context.YearPensionBaseBefore = Amount("5");
    TPayrollContractIncome(*Reads).AddTo(Bill(person, D(2025, 6, 11)), context);
    // AddTo adds to the bills' 5 rather than overwriting it: 5 + 3010 = 3015.
    EXPECT_EQ(context.YearPensionBaseBefore, Amount("3015"));
    // A bill without a person gets nothing.
    EXPECT_EQ(Context(Bill(0, D(2025, 6, 11))).YearPensionBaseBefore, Money());
}

TEST_F(BillIncome, EmploymentByThePayerCoversTheBillsPeriod) {
    const int person = Person();
    // Employment from January to March, then open-ended from June, with a gap in April and May.
    EmploymentContract(person, {D(2025, 1, 1), D(2025, 3, 31)});
    EmploymentContract(person, {D(2025, 6, 1)});
    struct Case {
        TDate From, To, Paid;
        bool Employed;
    };
    // A period inside a contract counts; without a period the payment day decides (10 June yes, 10
    // May no). An open period from 15 May is not covered, 1–15 March is covered, and April–May
    // falls in the gap.
    for (const Case& c : {Case{D(2025, 5, 1), D(2025, 5, 31), D(2025, 6, 10), false},
                          Case{D(2025, 6, 1), D(2025, 6, 30), D(2025, 6, 10), true},
                          Case{0, 0, D(2025, 6, 10), true},
                          Case{0, 0, D(2025, 5, 10), false},
                          Case{D(2025, 5, 15), 0, D(2025, 6, 10), false},
                          Case{D(2025, 3, 1), D(2025, 3, 15), D(2025, 6, 10), true},
                          Case{D(2025, 4, 1), D(2025, 5, 31), D(2025, 6, 10), false}}) {
        TContractBill bill = Bill(person, c.Paid);
        bill.PeriodFrom = c.From;
        bill.PeriodTo = c.To;
        EXPECT_EQ(Context(bill).EmployedByPayer, c.Employed) << FormatDateTime("dd.mm.yyyy", c.From);
    }
    TContractCalcContext already;
    already.EmployedByPayer = true;
    // AddTo never clears an EmployedByPayer that is already true.
    TPayrollContractIncome(*Reads).AddTo(Bill(person, D(2025, 5, 10)), already);
    EXPECT_TRUE(already.EmployedByPayer);

    // Through a saved bill: May's work paid on 10 June is a contractor's, though the June contract exists.
    const int contract = Mandate(person);
    TContractBill may;
    may.ContractId = contract;
    may.Number = "R/9/2025";
    may.IssueDate = D(2025, 6, 10);
    may.PaymentDate = D(2025, 6, 10);
    may.PeriodFrom = D(2025, 5, 1);
    may.PeriodTo = D(2025, 5, 31);
    may.Gross = Amount("2000");
    // SaveBill fills InsuranceCode from the bill's May period, not from the June payment day when
    // a contract exists.
    Reads->Persons().SaveBill(may, "anna");
    EXPECT_EQ(may.InsuranceCode.substr(0, 4), "0411");
}

TEST_F(BillIncome, JunePayerPpkOfApprovedBillsIsIncomeOfTheFirstJulyBillOnly) {
    const int person = Person();
    PpkMember(person);
    PpkSettings(pimNextMonth);
    const int contract = Mandate(person);
    // The approved June bills carry payer PPK of 20 and 5 + 5, which give the 30 expected below;
    // the unapproved June bill and the May bill are left out.
    StoredBill(contract, person, D(2025, 6, 10), 2, "20", "0");
    StoredBill(contract, person, D(2025, 6, 20), 2, "5", "5");
    StoredBill(contract, person, D(2025, 6, 25), 1, "100", "0");  // not approved
    StoredBill(contract, person, D(2025, 5, 20), 2, "100", "0");  // two months back
    // The first stored July bill, with a PPK base of 700.
    const int first = StoredBill(contract, person, D(2025, 7, 5), 1, "0", "0", "700");
    const int item = ItemOn(List(2025, 7, D(2025, 7, 10)), EmploymentContract(person, {D(2025, 1, 1)}));
    Exec(Format("UPDATE lista_plac_pozycja SET ppk_podstawa = 400 WHERE id = %d", item));

    const TContractCalcContext firstContext = Context(Bill(person, D(2025, 7, 5), first));
    EXPECT_TRUE(firstContext.PpkActive);
    EXPECT_EQ(firstContext.PpkEmployeeBasic, Amount("2"));
    EXPECT_EQ(firstContext.PpkEmployerBasic, Amount("1.5"));
    EXPECT_FALSE(firstContext.PpkIncomeSameMonth);
    EXPECT_EQ(firstContext.PpkEmployerIncome, Amount("30"));
    // Both PPK fields on the first July bill follow from the stored rows: payer PPK 20 + 5 + 5 =
    // 30 from the approved June bills, and a PPK base of 400 from the item alone.
    EXPECT_EQ(firstContext.MonthPpkBaseOther, Amount("400"));  // the item; the bill itself left out

    struct Case {
        TDate Paid;
        const char* Income;
    };
    // Unsaved bills: a stored bill of the same day comes first.
    for (const Case& c : {Case{D(2025, 7, 1), "30"}, Case{D(2025, 7, 5), "0"}, Case{D(2025, 7, 20), "0"}}) {
        const TContractCalcContext context = Context(Bill(person, c.Paid));
        EXPECT_EQ(context.PpkEmployerIncome, Amount(c.Income)) << FormatDateTime("dd.mm.yyyy", c.Paid);
        EXPECT_EQ(context.MonthPpkBaseOther, Amount("1100"));
    }

    // An approved June bill whose contributions were refunded, and not kept, adds nothing.
    const int refunded = StoredBill(contract, person, D(2025, 6, 21), 2, "7", "0");
    EXPECT_EQ(Context(Bill(person, D(2025, 7, 5), first)).PpkEmployerIncome, Amount("37"));
    Exec(Format("INSERT INTO ppk_dokument (id_firma, id_umowa_wykonawca, rodzaj, data) VALUES (1, %d, 1, %s)", person,
                Sql(D(2025, 7, 1))));
    Exec(Format("INSERT INTO ppk_zwrot (id_firma, id_umowa_wykonawca, id_ppk_dokument, id_umowa_rachunek, "
                "bez_zwrotu) VALUES (1, %d, %d, %d, 0)",
                person, LastId(), refunded));
    EXPECT_EQ(Context(Bill(person, D(2025, 7, 5), first)).PpkEmployerIncome, Amount("30"));
    // Of two stored bills of one day, the one stored first is the first of the month.
    const int second = StoredBill(contract, person, D(2025, 7, 5));
    EXPECT_EQ(Context(Bill(person, D(2025, 7, 5), second)).PpkEmployerIncome, Money());
    EXPECT_EQ(Context(Bill(person, D(2025, 7, 5), first)).PpkEmployerIncome, Amount("30"));

    // With same-month settings there is no carried income from the previous month.
    PpkSettings(pimSameMonth);
    const TContractCalcContext sameMonth = Context(Bill(person, D(2025, 7, 5), first));
    EXPECT_TRUE(sameMonth.PpkIncomeSameMonth);
    EXPECT_EQ(sameMonth.PpkEmployerIncome, Money());
}

TEST_F(BillIncome, AnApprovedBillWithARefundStillPaysPpkInTheMonthOfTheResignation) {
    const int person = Person();
    PpkMember(person);
    // Resignation on 3 July, before both bills of 5 July.
    Exec(Format("UPDATE ppk_uczestnik SET data_rezygnacji = %s", Sql(D(2025, 7, 3))));
    PpkSettings(pimNextMonth);
    const int contract = Mandate(person);
    const int approved = StoredBill(contract, person, D(2025, 7, 5), 2);
    const int working = StoredBill(contract, person, D(2025, 7, 5), 1);
    // Without a refund, the approved bill paid after the resignation is outside PPK.
    EXPECT_FALSE(Context(Bill(person, D(2025, 7, 5), approved)).PpkActive);

    Exec(Format("INSERT INTO ppk_dokument (id_firma, id_umowa_wykonawca, rodzaj, data) VALUES (1, %d, 1, %s)", person,
                Sql(D(2025, 8, 1))));
    const int document = LastId();
    // A refund kept in the fund counts as much as one paid back.
    for (const int bill : {approved, working})
        Exec(Format("INSERT INTO ppk_zwrot (id_firma, id_umowa_wykonawca, id_ppk_dokument, id_umowa_rachunek, "
                    "bez_zwrotu) VALUES (1, %d, %d, %d, 1)",
                    person, document, bill));
    const TContractCalcContext refunded = Context(Bill(person, D(2025, 7, 5), approved));
    EXPECT_TRUE(refunded.PpkActive);
    EXPECT_EQ(refunded.PpkEmployeeBasic, Amount("2"));
    // A working bill is calculated as of today's membership.
    EXPECT_FALSE(Context(Bill(person, D(2025, 7, 5), working)).PpkActive);
}

TEST_F(BillIncome, OnlyEnforcementTitlesCoveringContractsAreTakenFromABill) {
    const int person = Person();
    const int contract = Mandate(person);
    // Of these titles only the alimony one with contract scope is taken: wages-only enforcement,
    // advances, voluntary kinds and the title ended on 30 June give no line.
    const int alimony = Title(person, dkAlimony, dsContracts);
    Title(person, dkEnforcement, dsWages);
    Title(person, dkAdvance, dsBoth);
    Title(person, dkVoluntaryEmployer, dsBoth);
    Title(person, dkVoluntaryOther, dsContracts);
    Title(person, dkEnforcement, dsBoth, D(2025, 6, 30));  // ended before the bill
    TCivilContract mandate;
    ASSERT_TRUE(Reads->Persons().FindContract(contract, mandate));

    TContractBill bill = Bill(person, D(2025, 7, 20));
    bill.Net = Amount("1000");
    // With no other bills of the month, the full monthly 300 is taken.
    TBillDeductions lines = TPayrollBillDeductions(*Reads).Allocate(bill, mandate, {});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].TitleId, alimony);
    EXPECT_EQ(lines[0].KindCode, DeductionKindCode(dkAlimony));
    EXPECT_EQ(lines[0].Amount, Amount("300"));
    EXPECT_EQ(lines[0].Description, "Egzekucja świadczeń alimentacyjnych - Sąd");

    // The month's earlier payments count: a bill of the pass (its new lines, not the stored ones) and an item.
    const int earlier = StoredBill(contract, person, D(2025, 7, 10));
    TContractBill pass = Bill(person, D(2025, 7, 10), earlier);
    // The bill of the pass counts with its new 200 line, and the item with its stored 50, so 300 -
    // 250 = 50 remains.
    pass.Deductions = {{alimony, DeductionKindCode(dkAlimony), Amount("200"), "Sąd"}};
    const int item = ItemOn(List(2025, 7, D(2025, 7, 15)), EmploymentContract(person, {D(2025, 1, 1)}));
    Exec(Format("INSERT INTO lista_plac_potracenie (id_lista_plac_pozycja, id_potracenie, kwota) VALUES (%d, %d, 50)",
                item, alimony));
    lines = TPayrollBillDeductions(*Reads).Allocate(bill, mandate, {pass});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Amount, Amount("50"));
    // A later bill does not count, and nothing is taken from a bill without net pay.
    TContractBill later = Bill(person, D(2025, 7, 25), StoredBill(contract, person, D(2025, 7, 25)));
    later.Deductions = {{alimony, DeductionKindCode(dkAlimony), Amount("100"), "Sąd"}};
    lines = TPayrollBillDeductions(*Reads).Allocate(bill, mandate, {pass, later});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Amount, Amount("50"));
    // A fresh bill keeps its default Net, and no lines are allocated.
    EXPECT_EQ(TPayrollBillDeductions(*Reads).Allocate(Bill(person, D(2025, 7, 20)), mandate, {}).size(), 0u);
}

TEST_F(BillIncome, AProtectedBillSharesTheMonthWithEarlierProtectedBillsAndLeavesTheFreeAmount) {
    const int person = Person();
    const int protectedContract = Mandate(person, true);
    const int openContract = Mandate(person);
    // The monthly amount is 0, yet lines are still allocated, bounded below by the bill limits.
    const int alimony = Title(person, dkAlimony, dsContracts, 0, "0");
    TCivilContract protectedMandate, openMandate;
    ASSERT_TRUE(Reads->Persons().FindContract(protectedContract, protectedMandate));
    ASSERT_TRUE(Reads->Persons().FindContract(openContract, openMandate));

    // Earlier in July: a protected bill of 1000.00 before the 200.00 it gave, and an unprotected one.
    TContractBill earlierProtected =
        Bill(person, D(2025, 7, 10), StoredBill(protectedContract, person, D(2025, 7, 10)));
    earlierProtected.Net = Amount("800");
    earlierProtected.DeductionTotal = Amount("200");
    earlierProtected.Deductions = {{alimony, DeductionKindCode(dkAlimony), Amount("200"), "Sąd"}};
    const TContractBill earlierOpen = Bill(person, D(2025, 7, 12), StoredBill(openContract, person, D(2025, 7, 12)));

    TContractBill bill = Bill(person, D(2025, 7, 20));
    // Worked: the month's protected pay is 800 + 200 + 1500 = 2500; three fifths is 1500, less the
    // 200 already taken, gives 1300.
    bill.Net = Amount("1500");
    // Alimony up to three fifths of the month's 2500.00 less the 200.00 already taken; the unprotected bill
    // neither widens the month nor shares its limit.
    TBillDeductions lines =
        TPayrollBillDeductions(*Reads).Allocate(bill, protectedMandate, {earlierProtected, earlierOpen});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].TitleId, alimony);
    EXPECT_EQ(lines[0].Amount, Amount("1300"));
    // Unprotected, the whole net.
    lines = TPayrollBillDeductions(*Reads).Allocate(bill, openMandate, {earlierProtected, earlierOpen});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Amount, Amount("1500"));

    // Other enforcement on a protected bill stops at half the net and at what the free amount leaves.
    const int other = Person(1, "Kowalski");
    const int otherProtected = Mandate(other, true);
    const int enforcement = Title(other, dkEnforcement, dsBoth, 0, "0");
    ASSERT_TRUE(Reads->Persons().FindContract(otherProtected, protectedMandate));
    // The free amount lies between 2500 and 5000, so net - free is below half the net (2500) and
    // sets the limit.
    const Money free = Reads->ContractFreeAmount(other, D(2025, 7, 20));
    ASSERT_GT(free, Amount("2500"));
    ASSERT_LT(free, Amount("5000"));
    TContractBill large = Bill(other, D(2025, 7, 20));
    large.Net = Amount("5000");
    lines = TPayrollBillDeductions(*Reads).Allocate(large, protectedMandate, {});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].TitleId, enforcement);
    EXPECT_EQ(lines[0].Amount, Amount("5000") - free);
}

TEST_F(BillIncome, ASavedTitleIsTakenFromTheWorkingBillAndItsDeleteGivesItBack) {
    const int person = Person();
    TContractBill bill;
    bill.ContractId = Mandate(person);
    bill.Number = "R/1/2025";
    bill.IssueDate = D(2025, 3, 20);
    bill.PaymentDate = D(2025, 3, 20);
    bill.Gross = Amount("2000");
    // SaveBill calculates the bill and fills its Id and Net.
    Reads->Persons().SaveBill(bill, "anna");
    const Money net = bill.Net;

    TDeductionTitle t;
    t.CompanyId = 1;
    t.PersonId = person;
    t.Kind = dkAlimony;
    t.Scope = dsContracts;
    t.Creditor = "Sąd";
    t.Reference = "III RC 1/25";
    t.Debt = Amount("10000");
    t.MonthlyAmount = Amount("300");
    t.DateFrom = D(2025, 1, 1);
    // Saving the title recalculates the stored working bill: 300 is taken, stored as one line, and
    // the net drops by it.
    Reads->SaveDeduction(t, "anna");
    EXPECT_EQ(t.Deducted, Amount("300"));
    TContractBill stored;
    ASSERT_TRUE(Reads->Persons().FindBill(bill.Id, stored));
    EXPECT_EQ(stored.DeductionTotal, Amount("300"));
    EXPECT_EQ(stored.Net, net - Amount("300"));
    EXPECT_EQ(Scalar(Format("SELECT COUNT(*) FROM umowa_rachunek_potracenie WHERE id_umowa_rachunek = %d AND "
                            "id_potracenie = %d AND rodzaj = 1 AND kwota = 300",
                            bill.Id, t.Id)),
              1);

    // The delete removes the line and brings the bill's net back to what it was before the title.
    Reads->DeleteDeduction(t.Id);
    ASSERT_TRUE(Reads->Persons().FindBill(bill.Id, stored));
    EXPECT_EQ(stored.Net, net);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM umowa_rachunek_potracenie"), 0);
}
