/*
 * Unit tests for the in-memory civil-contract records. They check that each enum's stored integer
 * code maps both ways, and that unknown codes raise ECivilContractError with a Polish message
 * naming the code, except the benefits payer, which falls back to auto. They also cover derived
 * values and totals on contracts, bills, payer settings, persons and rates, and the add, find and
 * delete helpers for the record arrays. Every test builds plain records locally, so no database or
 * shared state is involved and the tests run in any order. Several cases add a fraction to an
 * EncodeDate value to show that the time of day is ignored.
 */
#include "payroll/contracts/uCivilContract.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/Exception.h"
#include "payroll/contracts/uContractBillCalc.h"

namespace {

// Expected amounts are written as decimal text and parsed into Money, so the comparisons are exact
// and never go through a floating-point literal.
Money M(const char* text) {
    return Money::Parse(text);
}

// For each enum, ordinal o must encode to first + o and decode back to o. ContractStatus starts at
// 1, so its three values store 1, 2 and 3. PersonBusiness starts at 0 and stores 0, 1 and 2.
// Adding a value to an enum means raising its count here, or the new code goes untested.
TEST(CivilContractCodes, EveryValueRoundTripsThroughItsStoredCode) {
    struct Case {
        const char* name;
        int first;  // code of the first value
        int count;
        // Both functions go through plain int, so one Case type can hold every enum's codec.
        std::function<int(int)> codeOfOrdinal;
        std::function<int(int)> ordinalOfCode;
    };
// The macro pastes Name into NameCode and NameFromCode. It expands to two lambdas separated by a
// comma, which fill codeOfOrdinal and then ordinalOfCode in brace order.
#define QUILL_CODEC(Enum, Name) \
    [](int o) { return Name##Code(static_cast<Enum>(o)); }, [](int c) { return int(Name##FromCode(c)); }
    const Case cases[] = {
        {"ContractKind", 1, 2, QUILL_CODEC(TContractKind, ContractKind)},
        {"ContractPayKind", 1, 2, QUILL_CODEC(TContractPayKind, ContractPayKind)},
        {"ContractStatus", 1, 3, QUILL_CODEC(TContractStatus, ContractStatus)},
        {"PersonBusiness", 0, 3, QUILL_CODEC(TPersonBusiness, PersonBusiness)},
        {"PensionRight", 0, 3, QUILL_CODEC(TPensionRight, PensionRight)},
        {"DisabilityDegree", 0, 4, QUILL_CODEC(TDisabilityDegree, DisabilityDegree)},
        {"TaxRelief", 0, 4, QUILL_CODEC(TTaxRelief, TaxRelief)},
        {"Pit2Fraction", 0, 4, QUILL_CODEC(TPit2Fraction, Pit2Fraction)},
        {"ContractBillStatus", 1, 2, QUILL_CODEC(TContractBillStatus, ContractBillStatus)},
        {"ContractInsurance", 0, 4, QUILL_CODEC(TContractInsurance, ContractInsurance)},
        {"ContractTaxMode", 1, 3, QUILL_CODEC(TContractTaxMode, ContractTaxMode)},
        {"BillRelief", 0, 5, QUILL_CODEC(TBillRelief, BillRelief)},
        {"BenefitsPayer", 0, 3, QUILL_CODEC(TBenefitsPayer, BenefitsPayer)},
    };
#undef QUILL_CODEC
    for (const auto& c : cases) {
        // One test covers thirteen enums, so the trace names the enum in any failure message.
        SCOPED_TRACE(c.name);
        for (int ordinal = 0; ordinal < c.count; ++ordinal) {
            // The codes are contiguous: no gaps are allowed between the first and the last value.
            EXPECT_EQ(c.codeOfOrdinal(ordinal), c.first + ordinal);
            EXPECT_EQ(c.ordinalOfCode(c.first + ordinal), ordinal);
        }
    }
}

// Each code sits just outside its range, below the first code or past the last. For example,
// ContractKind is tried with 0 and 3 around its 1..2. The message must repeat the code exactly.
// BenefitsPayer is left out because its decoder does not throw.
TEST(CivilContractCodes, UnknownCodesRaiseTheContractErrorWithTheirMessage) {
    struct Case {
        std::function<void(int)> decode;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {[](int c) { ContractKindFromCode(c); }, 3, "Nieznany rodzaj umowy: 3."},
        {[](int c) { ContractKindFromCode(c); }, 0, "Nieznany rodzaj umowy: 0."},
        {[](int c) { ContractPayKindFromCode(c); }, 0, "Nieznany sposób ustalenia wynagrodzenia: 0."},
        {[](int c) { ContractStatusFromCode(c); }, 0, "Nieznany stan umowy: 0."},
        {[](int c) { ContractStatusFromCode(c); }, 4, "Nieznany stan umowy: 4."},
        {[](int c) { PersonBusinessFromCode(c); }, 3, "Nieznany rodzaj działalności wykonawcy: 3."},
        {[](int c) { PensionRightFromCode(c); }, -1, "Nieznane prawo do emerytury / renty: -1."},
        {[](int c) { DisabilityDegreeFromCode(c); }, 4, "Nieznany stopień niepełnosprawności: 4."},
        {[](int c) { TaxReliefFromCode(c); }, 4, "Nieznana ulga w PIT: 4."},
        {[](int c) { Pit2FractionFromCode(c); }, 4, "Nieznane oświadczenie PIT-2: 4."},
        {[](int c) { ContractBillStatusFromCode(c); }, 3, "Nieznany stan rachunku: 3."},
        {[](int c) { ContractInsuranceFromCode(c); }, 4, "Nieznany tytuł ubezpieczeń: 4."},
        {[](int c) { ContractTaxModeFromCode(c); }, 0, "Nieznany sposób opodatkowania: 0."},
        {[](int c) { BillReliefFromCode(c); }, 5, "Nieznana ulga rachunku: 5."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            c.decode(c.code);
            // This is reached only if the decoder returned. Without it, a decoder that accepted
            // the code would pass silently.
            ADD_FAILURE() << "no exception";
        } catch (const ECivilContractError& e) {
            EXPECT_EQ(e.Message(), c.message);
            // Catching by the base type alone would also accept a subclass; the ClassName check
            // pins the exact class.
            EXPECT_STREQ(e.ClassName(), "ECivilContractError");
        }
    }
}

// Unlike the other decoders, this one maps any unknown code, above or below its range, to bpAuto
// instead of throwing. A valid code such as 2 still decodes to its own value.
TEST(CivilContractCodes, AnUnknownBenefitsPayerCodeReadsAsAuto) {
    EXPECT_EQ(BenefitsPayerFromCode(7), bpAuto);
    EXPECT_EQ(BenefitsPayerFromCode(-1), bpAuto);
    EXPECT_EQ(BenefitsPayerFromCode(2), bpZus);
}

// The conflict error can be caught as an ECivilContractError, while ClassName still reports the
// derived name and Message keeps the text it was given.
TEST(CivilContractErrors, TheConflictErrorIsAContractError) {
    try {
        throw ECivilContractConflictError("Zmienione przez: jan.");
    } catch (const ECivilContractError& e) {
        EXPECT_STREQ(e.ClassName(), "ECivilContractConflictError");
        EXPECT_EQ(e.Message(), "Zmienione przez: jan.");
    }
}

// Pit2Divisor gives the denominator of each PIT-2 fraction, and 0 for none. Each tax relief maps
// to the bill relief of the same name. The two arrays give the insurance scopes per ordinal:
// ciNone has neither, ordinal 1 has health only, and ordinals 2 and 3 have both.
TEST(CivilContractDerivedValues, PrefixesDivisorsReliefsAndInsuranceScopes) {
    EXPECT_EQ(ContractNumberPrefix(ckMandate), "UZ");
    EXPECT_EQ(ContractNumberPrefix(ckSpecificWork), "UD");
    EXPECT_EQ(Pit2Divisor(p2None), 0);
    EXPECT_EQ(Pit2Divisor(p2Twelfth), 12);
    EXPECT_EQ(Pit2Divisor(p2TwentyFourth), 24);
    EXPECT_EQ(Pit2Divisor(p2ThirtySixth), 36);
    EXPECT_EQ(BillReliefOfTaxRelief(trNone), brNone);
    EXPECT_EQ(BillReliefOfTaxRelief(trSenior), brSenior);
    EXPECT_EQ(BillReliefOfTaxRelief(trFamily), brFamily);
    EXPECT_EQ(BillReliefOfTaxRelief(trReturn), brReturn);
    const bool social[] = {false, false, true, true};
    const bool health[] = {false, true, true, true};
    // The loop relies on ciNone..ciVoluntary being ordinals 0..3, so that i indexes the two arrays
    // directly.
    for (int i = ciNone; i <= ciVoluntary; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(HasSocialInsurance(TContractInsurance(i)), social[i]);
        EXPECT_EQ(HasHealthInsurance(TContractInsurance(i)), health[i]);
    }
}

// FixedAmount returns Amount unchanged for the default pay kind and a zero Money once PayKind is
// cpkHourly, even though Amount still holds 1500.
TEST(CivilContractDerivedValues, AnHourlyContractHasNoFixedAmount) {
    TCivilContract contract;
    contract.Amount = M("1500");
    EXPECT_EQ(contract.FixedAmount(), M("1500"));
    contract.PayKind = cpkHourly;
    EXPECT_EQ(contract.FixedAmount(), Money());
}

// ClearCalculation must zero every computed amount, reset the calculation choices and empty
// Deductions. It must keep identity, entered data, status, version and the joined display fields.
// A field added to either group needs adding to the matching list here.
TEST(ContractBill, ClearCalculationResetsOnlyTheComputedFields) {
    TContractBill bill;
    bill.Id = 4;
    bill.CompanyId = 2;
    bill.ContractId = 7;
    bill.PersonId = 9;
    bill.Number = "R/1/2025";
    bill.IssueDate = EncodeDate(2025, 3, 1);
    bill.PaymentDate = EncodeDate(2025, 3, 10);
    bill.PeriodFrom = EncodeDate(2025, 2, 1);
    bill.PeriodTo = EncodeDate(2025, 2, 28);
    bill.Hours = M("10");
    bill.Gross = M("1000");
    bill.Status = cbsApproved;
    bill.Notes = "uwagi";
    bill.CreatedBy = "anna";
    bill.Version = 3;
    bill.ContractNumber = "UZ/1/2025";
    bill.ContractKind = ckSpecificWork;
    bill.PersonName = "Nowak Jan";
    // The copy is taken before any computed field is set, so it is the baseline for every field
    // that must survive the clear.
    const TContractBill entered = bill;

    // Non-default values are set so that the reset to ciNone, an empty code, ctmAdvance and brNone
    // is visible.
    bill.Insurance = ciObligatory;
    bill.InsuranceCode = "041100";
    bill.TaxMode = ctmLumpSum;
    bill.Relief = brYouth;
    // Pointers let one loop fill and check all 27 computed money fields with the same marker
    // value.
    Money* computed[] = {&bill.PensionBase,
                         &bill.SocialBase,
                         &bill.HealthBase,
                         &bill.PensionInsured,
                         &bill.PensionPayer,
                         &bill.DisabilityInsured,
                         &bill.DisabilityPayer,
                         &bill.Sickness,
                         &bill.Accident,
                         &bill.LaborFund,
                         &bill.Fgsp,
                         &bill.Health,
                         &bill.ExemptRevenue,
                         &bill.DeductedSocial,
                         &bill.Costs,
                         &bill.CopyrightCosts,
                         &bill.TaxBase,
                         &bill.Pit2Reduction,
                         &bill.Tax,
                         &bill.PpkBase,
                         &bill.PpkEmployee,
                         &bill.PpkEmployeeExtra,
                         &bill.PpkEmployer,
                         &bill.PpkEmployerExtra,
                         &bill.PpkIncome,
                         &bill.DeductionTotal,
                         &bill.Net};
    for (Money* field : computed) *field = M("1.23");
    // A deduction line is added so that the clear must also empty the Deductions list, not only
    // DeductionTotal.
    AddBillDeduction(bill.Deductions, {1, 2, M("5"), "komornik"});

    bill.ClearCalculation();
    for (Money* field : computed) EXPECT_EQ(*field, Money());
    EXPECT_EQ(bill.Insurance, ciNone);
    EXPECT_EQ(bill.InsuranceCode, "");
    EXPECT_EQ(bill.TaxMode, ctmAdvance);
    EXPECT_EQ(bill.Relief, brNone);
    EXPECT_TRUE(bill.Deductions.empty());
    EXPECT_EQ(bill.Id, entered.Id);
    EXPECT_EQ(bill.CompanyId, entered.CompanyId);
    EXPECT_EQ(bill.ContractId, entered.ContractId);
    EXPECT_EQ(bill.PersonId, entered.PersonId);
    EXPECT_EQ(bill.Number, entered.Number);
    EXPECT_EQ(bill.IssueDate, entered.IssueDate);
    EXPECT_EQ(bill.PaymentDate, entered.PaymentDate);
    EXPECT_EQ(bill.PeriodFrom, entered.PeriodFrom);
    EXPECT_EQ(bill.PeriodTo, entered.PeriodTo);
    EXPECT_EQ(bill.Hours, entered.Hours);
    EXPECT_EQ(bill.Gross, entered.Gross);
    EXPECT_EQ(bill.Status, entered.Status);
    EXPECT_EQ(bill.Notes, entered.Notes);
    EXPECT_EQ(bill.CreatedBy, entered.CreatedBy);
    EXPECT_EQ(bill.Version, entered.Version);
    EXPECT_EQ(bill.ContractNumber, entered.ContractNumber);
    EXPECT_EQ(bill.ContractKind, entered.ContractKind);
    EXPECT_EQ(bill.PersonName, entered.PersonName);
}

TEST(ContractBill, TotalsAndPaymentMonth) {
    TContractBill bill;
    bill.PensionInsured = M("97.60");
    bill.DisabilityInsured = M("15.00");
    bill.Sickness = M("24.50");
    bill.PensionPayer = M("97.60");
    bill.DisabilityPayer = M("65.00");
    bill.Accident = M("16.70");
    bill.Health = M("79.87");
    bill.LaborFund = M("24.50");
    bill.Fgsp = M("1.00");
    bill.PpkEmployee = M("20");
    bill.PpkEmployeeExtra = M("5");
    bill.PpkEmployer = M("15");
    bill.PpkEmployerExtra = M("2.5");
    bill.Net = M("700");
    bill.DeductionTotal = M("50");
    bill.PaymentDate = EncodeDate(2025, 3, 10);
    EXPECT_EQ(bill.InsuredSocialTotal(), M("137.10"));
    EXPECT_EQ(bill.PayerSocialTotal(), M("179.30"));
    EXPECT_EQ(bill.ContributionsTotal(), M("421.77"));
    EXPECT_EQ(bill.PpkEmployeeTotal(), M("25"));
    EXPECT_EQ(bill.PpkEmployerTotal(), M("17.5"));
    EXPECT_EQ(bill.NetBeforeDeductions(), M("750"));
    EXPECT_EQ(bill.PaymentMonthKey(), 202503);
}

// Make sets only CompanyId; a zero Id and Version mark a record never stored.
TEST(ContractPayerSettings, MakeLeavesEverythingEmptyButTheCompany) {
    const TContractPayerSettings s = TContractPayerSettings::Make(12);
    EXPECT_EQ(s.CompanyId, 12);
    EXPECT_EQ(s.Id, 0);
    EXPECT_EQ(s.PayDay, 0);
    EXPECT_FALSE(s.PayNextMonth);
    EXPECT_EQ(s.BenefitsPayer, bpAuto);
    EXPECT_EQ(s.OwnerIdDocumentType, 0);
    EXPECT_EQ(s.TaxOfficeCode, "");
    EXPECT_EQ(s.Version, 0);
}

// PaymentDateFor moves to the next month when PayNextMonth is set, with December 2025 wrapping to
// January 2026. It clips the pay day to that month's length. A day of 0 or below means the last
// day, so 0 gives 29 February in the leap year 2024. Day 31 from January 2025 gives 28 February.
TEST(ContractPayerSettings, PaymentDateForClipsThePayDayToTheMonth) {
    struct Case {
        int payDay;
        bool nextMonth;
        int year, month;
        TDate expected;
    };
    const Case cases[] = {
        {31, true, 2025, 1, EncodeDate(2025, 2, 28)},  {10, true, 2025, 12, EncodeDate(2026, 1, 10)},
        {0, false, 2024, 2, EncodeDate(2024, 2, 29)},  {31, false, 2025, 4, EncodeDate(2025, 4, 30)},
        {15, false, 2025, 4, EncodeDate(2025, 4, 15)}, {-3, false, 2025, 4, EncodeDate(2025, 4, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payDay);
        TContractPayerSettings s = TContractPayerSettings::Make(1);
        s.PayDay = c.payDay;
        s.PayNextMonth = c.nextMonth;
        EXPECT_EQ(s.PaymentDateFor(c.year, c.month), c.expected);
    }
}

// IndexOf returns the first match, so the duplicate id 5 answers 0, and -1 when the id is absent.
// Delete throws ERangeError naming the valid range 0..count-1 and leaves the array untouched.
// After a valid delete the later elements shift down: [5, 6, 5] becomes [6, 5] and id 5 is found
// at 1.
TEST(CivilContractArrays, DeleteChecksTheIndexAndLeavesTheArrayOnFailure) {
    TCivilContracts contracts;
    for (int id : {5, 6, 5}) {
        TCivilContract c;
        c.Id = id;
        AddCivilContract(contracts, c);
    }
    EXPECT_EQ(IndexOfCivilContract(contracts, 5), 0);
    EXPECT_EQ(IndexOfCivilContract(contracts, 6), 1);
    EXPECT_EQ(IndexOfCivilContract(contracts, 7), -1);
    try {
        DeleteCivilContract(contracts, 3);
        ADD_FAILURE() << "no exception";
    } catch (const ERangeError& e) {
        EXPECT_EQ(e.Message(), "Indeks 3 poza zakresem tablicy (0..2).");
    }
    EXPECT_THROW(DeleteCivilContract(contracts, -1), ERangeError);
    EXPECT_EQ(contracts.size(), 3u);
    DeleteCivilContract(contracts, 0);
    EXPECT_EQ(IndexOfCivilContract(contracts, 5), 1);

    TContractBills bills;
    // In an empty array every index, 0 included, is out of range.
    EXPECT_THROW(DeleteContractBill(bills, 0), ERangeError);
    TContractBill bill;
    bill.Id = 8;
    AddContractBill(bills, bill);
    bill.Id = 9;
    AddContractBill(bills, bill);
    EXPECT_EQ(ContractBillCount(bills), 2);
    EXPECT_EQ(IndexOfContractBill(bills, 9), 1);
    DeleteContractBill(bills, 0);
    EXPECT_EQ(IndexOfContractBill(bills, 9), 0);
    EXPECT_EQ(IndexOfContractBill(bills, 8), -1);
}

// Totals sum the amounts, and an empty list gives zero. The per-title total counts only lines
// whose first field equals the title: lines one and three give 100.50 + 0.25 = 100.75. An unknown
// title sums to zero.
TEST(CivilContractArrays, DeductionTotalsByTitle) {
    TBillDeductions lines;
    EXPECT_EQ(BillDeductionTotal(lines), Money());
    AddBillDeduction(lines, {1, 1, M("100.50"), ""});
    AddBillDeduction(lines, {2, 1, M("20"), ""});
    AddBillDeduction(lines, {1, 1, M("0.25"), ""});
    EXPECT_EQ(BillDeductionCount(lines), 3);
    EXPECT_EQ(BillDeductionTotal(lines), M("120.75"));
    EXPECT_EQ(BillDeductionTotalOfTitle(lines, 1), M("100.75"));
    EXPECT_EQ(BillDeductionTotalOfTitle(lines, 3), Money());
}

// Among statements valid on or before the day, by date only, the latest ValidFrom wins, and a tie
// goes to the higher Id whatever the insertion order. On 28 February only id 2, at index 1,
// qualifies. From 1 March ids 7 and 5 tie, and 7 at index 0 wins. From 1 June id 9 wins. Before
// any statement, the index is -1 and PersonStatementOn returns a default record.
TEST(PersonStatements, TheStatementInForceIsTheLatestNotAfterTheDayTiesToTheHigherId) {
    auto statement = [](int id, TDate validFrom, TPit2Fraction pit2) {
        TPersonStatement s;
        s.Id = id;
        s.PersonId = 3;
        s.ValidFrom = validFrom;
        s.Pit2 = pit2;
        return s;
    };
    TPersonStatements list;
    EXPECT_EQ(IndexOfStatementOn(list, EncodeDate(2025, 1, 1)), -1);
    AddPersonStatement(list, statement(7, EncodeDate(2025, 3, 1), p2TwentyFourth));  // tie, higher id
    AddPersonStatement(list, statement(2, EncodeDate(2025, 1, 1), p2Twelfth));
    AddPersonStatement(list, statement(5, EncodeDate(2025, 3, 1), p2ThirtySixth));
    AddPersonStatement(list, statement(9, EncodeDate(2025, 6, 1), p2None));

    const TPersonStatement none = PersonStatementOn(list, EncodeDate(2024, 12, 31));
    EXPECT_EQ(none.PersonId, 0);
    EXPECT_EQ(none.Business, pbNone);
    EXPECT_EQ(none.Pit2, p2None);
    EXPECT_EQ(IndexOfStatementOn(list, EncodeDate(2025, 2, 28) + 0.75), 1);
    EXPECT_EQ(IndexOfStatementOn(list, EncodeDate(2025, 3, 1) + 0.5), 0);  // the time of day is ignored
    EXPECT_EQ(PersonStatementOn(list, EncodeDate(2025, 5, 31)).Id, 7);
    EXPECT_EQ(PersonStatementOn(list, EncodeDate(2025, 6, 1)).Id, 9);
}

// Both name texts trim each part and collapse inner runs of spaces to one. An empty part is
// dropped with its separator, and two empty parts give an empty text.
TEST(ContractPerson, NameTextsNormaliseTheirSpaces) {
    TContractPerson p;
    p.FirstName = "  Jan  Maria ";
    p.LastName = "Nowak   ";
    EXPECT_EQ(p.NameFirstLast(), "Jan Maria Nowak");
    EXPECT_EQ(p.NameLastFirst(), "Nowak Jan Maria");
    p.FirstName = "";
    EXPECT_EQ(p.NameLastFirst(), "Nowak");
    p.LastName = "";
    EXPECT_EQ(p.NameFirstLast(), "");
}

// The first two PESELs differ only in their tenth character and read as female and not female. A
// ten-character PESEL gives false rather than reading a digit. IsDomestic accepts an empty code or
// PL in any letter case. It compares the whole code, so PLN is foreign.
TEST(ContractPerson, SexAndResidence) {
    TContractPerson p;
    p.Pesel = "70030100027";
    EXPECT_TRUE(p.IsFemale());
    p.Pesel = "70030100017";
    EXPECT_FALSE(p.IsFemale());
    p.Pesel = "7003010002";
    EXPECT_FALSE(p.IsFemale());
    const struct {
        const char* code;
        bool domestic;
    } cases[] = {{"", true}, {"PL", true}, {"pl", true}, {"Pl", true}, {"DE", false}, {"PLN", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        p.CountryCode = c.code;
        EXPECT_EQ(p.IsDomestic(), c.domestic);
    }
}

// AddWholeYears keeps the day when the target month has it and otherwise takes the month end. From
// 29 February 2000, one year gives 28 February and four years give 29 February. The time of day is
// dropped, so the result is a whole date.
TEST(AgeRules, AddWholeYearsKeepsTheDayOrTakesTheMonthEnd) {
    EXPECT_EQ(AddWholeYears(EncodeDate(2000, 2, 29), 1), EncodeDate(2001, 2, 28));
    EXPECT_EQ(AddWholeYears(EncodeDate(2000, 2, 29), 4), EncodeDate(2004, 2, 29));
    EXPECT_EQ(AddWholeYears(EncodeDate(2000, 3, 10) + 0.6, 26), EncodeDate(2026, 3, 10));
}

// Under 26 ends at the start of the 26th birthday. Youth-relief age still holds through the whole
// of that birthday and ends the next day. A zero birth date gives false for both.
TEST(AgeRules, TheTwentySixthBirthdayEndsUnder26ButStillCountsForTheYouthRelief) {
    const TDate born = EncodeDate(2000, 3, 10);
    EXPECT_TRUE(IsUnder26On(born, EncodeDate(2026, 3, 9) + 0.9));
    EXPECT_FALSE(IsUnder26On(born, EncodeDate(2026, 3, 10)));
    EXPECT_TRUE(IsYouthReliefAgeOn(born, EncodeDate(2026, 3, 10) + 0.9));
    EXPECT_FALSE(IsYouthReliefAgeOn(born, EncodeDate(2026, 3, 11)));
    EXPECT_FALSE(IsUnder26On(0, EncodeDate(2026, 3, 1)));
    EXPECT_FALSE(IsYouthReliefAgeOn(0, EncodeDate(2026, 3, 1)));
}

// Per the case comments, the age threshold depends on sex read from the PESEL. Exemption starts on
// the threshold birthday when it falls on a month's first, and otherwise on the first of the
// following month. Someone born 2 March 1970 owes through 31 March 2025 and is exempt from 1
// April.
TEST(AgeRules, FundsExemptionStartsOnTheFirstOfAMonthAfterTheBirthday) {
    struct Case {
        const char* pesel;
        TDate born;
        TDate lastDayOwing;  // the day before the exemption starts
    };
    const Case cases[] = {
        {"70030100027", EncodeDate(1970, 3, 1), EncodeDate(2025, 2, 28)},  // a woman, 55 on a month's first
        {"70030200024", EncodeDate(1970, 3, 2), EncodeDate(2025, 3, 31)},
        {"65030100011", EncodeDate(1965, 3, 1), EncodeDate(2025, 2, 28)},  // a man, 60
        {"65031500011", EncodeDate(1965, 3, 15), EncodeDate(2025, 3, 31)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pesel);
        TContractPerson p;
        p.Pesel = c.pesel;
        p.BirthDate = c.born;
        // Late on the last owing day the person is still not exempt; the next day, one whole unit
        // later, they are.
        EXPECT_FALSE(p.FundsExemptByAgeOn(c.lastDayOwing + 0.99));
        EXPECT_TRUE(p.FundsExemptByAgeOn(c.lastDayOwing + 1));
    }
    // Without a usable eleven-character PESEL or without a birth date, the sex or age cannot be
    // read, so the person is never exempt, even decades later.
    TContractPerson noPesel;
    noPesel.BirthDate = EncodeDate(1950, 1, 1);
    EXPECT_FALSE(noPesel.FundsExemptByAgeOn(EncodeDate(2025, 1, 1)));
    noPesel.Pesel = "5001010001";  // ten characters
    EXPECT_FALSE(noPesel.FundsExemptByAgeOn(EncodeDate(2025, 1, 1)));
    TContractPerson noBirthDate;
    noBirthDate.Pesel = "70030100027";
    EXPECT_FALSE(noBirthDate.FundsExemptByAgeOn(EncodeDate(2030, 1, 1)));
}

// The monthly amount is the annual amount divided by the PIT-2 divisor, and zero for p2None. It is
// rounded first to four places and then to grosz, with halves going up. Rounding 0.00495 straight
// to two places would give 0.00 instead of 0.01.
TEST(ContractRates, MonthlyReducingAmountTakesThePit2PartToTheGrosz) {
    TContractRates rates;
    rates.AnnualReducingAmount = M("3600");
    EXPECT_EQ(rates.MonthlyReducingAmount(p2None), Money());
    EXPECT_EQ(rates.MonthlyReducingAmount(p2Twelfth), M("300"));
    EXPECT_EQ(rates.MonthlyReducingAmount(p2TwentyFourth), M("150"));
    EXPECT_EQ(rates.MonthlyReducingAmount(p2ThirtySixth), M("100"));
    rates.AnnualReducingAmount = M("1000.06");  // 83.338333... -> 83.3383 -> 83.34
    EXPECT_EQ(rates.MonthlyReducingAmount(p2Twelfth), M("83.34"));
    rates.AnnualReducingAmount = M("0.0594");  // 0.00495: the half unit goes to 0.0050, then to 0.01
    EXPECT_EQ(rates.MonthlyReducingAmount(p2Twelfth), M("0.01"));
}

}  // namespace
