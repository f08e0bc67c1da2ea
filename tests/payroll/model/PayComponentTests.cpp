/*
 * Unit tests for the pay-component model: the kind table with its codes, display names and default
 * flags, bonus periods, the contract and fixed-amount tests on a component, list editing, the
 * total functions and validation. Most tests are table-driven, and SCOPED_TRACE labels each row so
 * a failure names the case that broke. Every component starts from TPayComponent::Make, and each
 * test changes only the fields it needs, so the defaults that Make sets are part of what is
 * checked.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "core/Format.h"
#include "payroll/model/uPayroll.h"

namespace {

using testing::StrEq;
using testing::ThrowsMessage;

// Wraps Money::FromUnits so the case tables can give amounts as plain integers, with no decimal
// text to parse.
Money Units(int64_t units) {
    return Money::FromUnits(units);
}

// Checks the two-way code mapping, the display name and every default flag for each kind in a
// single table, so the table's row order is itself under test.
TEST(PayComponentKinds, CodesNamesAndDefaultTreatment) {
    // Flags: F fixed, Z social insurance, P tax, S sickness base, A automatic, C calculated, L leave-pay
    // base (a bonus grant as made, without a bonus period), R refund.
    struct Case {
        TPayComponentKind kind;
        const char* name;
        const char* flags;
    } cases[] = {
        {pckBasic, "Wynagrodzenie zasadnicze", "FZPSAL"},
        {pckBonus, "Premia", "ZPSL"},
        {pckAllowance, "Dodatek", "FZPSL"},
        {pckAward, "Nagroda", "ZP"},
        {pckOther, "Inny składnik", "ZPL"},
        {pckSickPay, "Wynagrodzenie chorobowe", "PC"},
        {pckLeavePay, "Wynagrodzenie za urlop", "ZPSC"},
        {pckLeaveEquivalent, "Ekwiwalent za urlop", "ZPC"},
        {pckOvertime, "Nadgodziny", "ZPSCL"},
        {pckNightWork, "Dodatek za pracę w nocy", "ZPSCL"},
        {pckBenefit, "Zasiłek", "PC"},
        {pckMaternity, "Zasiłek macierzyński", "PC"},
        {pckParentalTopUp, "Podwyższenie zasiłku macierzyńskiego do kwoty świadczenia rodzicielskiego", "C"},
        {pckRehabilitation, "Świadczenie rehabilitacyjne", "PC"},
        {pckBonusGrant, "Premia (moduł premii)", "ZPC"},
        {pckJubilee, "Nagroda jubileuszowa", "ZPC"},
        {pckSocialBenefit, "Świadczenie z ZFŚS", "PC"},
        {pckHolidayBenefit, "Świadczenie urlopowe", "PC"},
        {pckPpkRefund, "Zwrot wpłaty PPK", "CR"},
        {pckTripTaxable, "Podróż służbowa - nadwyżka ponad limit", "ZPC"},
        {pckTripRefund, "Zwrot kosztów podróży służbowej", "CR"},
        {pckMedicalDuty, "Dyżur medyczny", "ZPSCL"},
        {pckTeacherExtraHours, "Godziny ponadwymiarowe", "ZPSCL"},
        {pckTeacherSubstitution, "Doraźne zastępstwa", "ZPSCL"}};
    // The code starts at 1 and goes up by one per row, so the first row must map to code 1 and the
    // 24th to code 24; the table therefore also fixes the numbering.
    int expectedCode = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string f = c.flags;
        // Tests whether a letter from the flag legend appears in the row's flag string, so a
        // missing letter means the flag is expected to be false.
        auto has = [&f](char flag) { return f.find(flag) != std::string::npos; };
        EXPECT_EQ(PayComponentKindCode(c.kind), expectedCode);
        EXPECT_EQ(PayComponentKindFromCode(expectedCode++), c.kind);
        EXPECT_EQ(PayComponentKindText(c.kind), c.name);
        EXPECT_EQ(IsRefundComponentKind(c.kind), has('R'));

        // Make must derive all flags from the kind alone; 12345 is an arbitrary non-zero amount,
        // used to check that it is stored unchanged.
        const TPayComponent p = TPayComponent::Make(c.kind, Units(12345));
        EXPECT_EQ(p.Kind, c.kind);
        EXPECT_EQ(p.Amount, Units(12345));
        EXPECT_EQ(p.Name, c.name);
        EXPECT_EQ(p.Fixed, has('F'));
        EXPECT_EQ(p.Zus, has('Z'));
        EXPECT_EQ(p.Pit, has('P'));
        EXPECT_EQ(p.SicknessBase, has('S'));
        EXPECT_EQ(p.Auto, has('A'));
        EXPECT_EQ(p.IsCalculated(), has('C'));
        EXPECT_EQ(p.InLeavePayBase(), has('L'));
        // A freshly made component has no identity, no source, no bonus period and neither payout
        // flag, whatever its kind.
        EXPECT_EQ(p.Id, 0);
        EXPECT_EQ(p.SourceId, 0);
        EXPECT_EQ(p.BonusPeriod, bnpNone);
        EXPECT_FALSE(p.NoPayout || p.SocialExempt);
    }
    // Casting 24 to the enum gives a value whose text is the same as pckOther's name, so the text
    // lookup falls back rather than failing.
    EXPECT_EQ(PayComponentKindText(static_cast<TPayComponentKind>(24)), "Inny składnik");
    // Code 0 and code 25 lie just outside the 1..24 range filled by the table, and each must throw
    // with the code in the message.
    for (int code : {0, 25})
        EXPECT_THAT([code] { PayComponentKindFromCode(code); },
                    ThrowsMessage<EPayrollError>(
                        StrEq(Format("Nieznany rodzaj składnika wynagrodzenia: %d.", code))));
}

// The bonus period matters only for bonus grants: a monthly grant counts in the leave-pay base,
// while quarterly and annual grants are periodic and do not.
TEST(PayComponentKinds, BonusPeriods) {
    struct Case {
        TBonusPeriod period;
        int code, months;
        bool leaveBase, periodic;
    } cases[] = {{bnpNone, 0, 0, false, false},
                 {bnpMonthly, 1, 1, true, false},
                 {bnpQuarterly, 2, 3, false, true},
                 {bnpAnnual, 3, 12, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(BonusPeriodCode(c.period), c.code);
        EXPECT_EQ(BonusPeriodFromCode(c.code), c.period);
        EXPECT_EQ(BonusPeriodMonths(c.period), c.months);
        // A grant with bnpNone gets neither flag, which matches the grant kind having no 'L' in
        // the table above.
        TPayComponent grant = TPayComponent::Make(pckBonusGrant, Money(100));
        grant.BonusPeriod = c.period;
        EXPECT_EQ(grant.InLeavePayBase(), c.leaveBase);
        EXPECT_EQ(grant.IsPeriodicBonus(), c.periodic);
        TPayComponent bonus = TPayComponent::Make(pckBonus, Money(100));
        bonus.BonusPeriod = c.period;  // the period matters for grants only
        // A plain bonus stays in the leave-pay base and is never periodic, whatever period is set.
        EXPECT_TRUE(bonus.InLeavePayBase());
        EXPECT_FALSE(bonus.IsPeriodicBonus());
    }
    // Both neighbours of the valid 0..3 range are rejected, so the check covers both ends.
    EXPECT_THAT([] { BonusPeriodFromCode(4); },
                ThrowsMessage<EPayrollError>(StrEq("Nieznany okres premii: 4.")));
    EXPECT_THAT([] { BonusPeriodFromCode(-1); },
                ThrowsMessage<EPayrollError>(StrEq("Nieznany okres premii: -1.")));
}

// Each row sets SourceId, Auto and Fixed directly instead of relying on Make, so the predicates
// are tested against the fields and not against the kind's defaults.
TEST(PayComponent, ContractComponentsAndFixedAmounts) {
    struct Case {
        const char* what;
        TPayComponentKind kind;
        int sourceId;
        bool isAuto, fixed;
        bool contract, fixedMonthly, fixedHourly;
    } cases[] = {{"automatic basic pay", pckBasic, 0, true, true, false, true, false},
                 {"basic pay typed in", pckBasic, 0, false, true, false, true, true},
                 {"basic pay with a source", pckBasic, 5, true, true, false, true, false},
                 {"allowance from the contract", pckAllowance, 5, false, true, true, true, true},
                 {"allowance typed in", pckAllowance, 0, false, true, false, true, true},
                 {"bonus from the contract", pckBonus, 1, false, false, true, false, false},
                 {"award from the contract", pckAward, 1, false, false, true, false, false},
                 {"other from the contract", pckOther, 1, false, false, true, false, false},
                 {"sick pay with a source", pckSickPay, 1, false, false, false, false, false},
                 {"negative source", pckAllowance, -1, false, true, false, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TPayComponent p = TPayComponent::Make(c.kind, Money(100));
        p.SourceId = c.sourceId;
        p.Auto = c.isAuto;
        p.Fixed = c.fixed;
        // In these rows only a positive source on an allowance, bonus, award or other component
        // counts as a contract component; basic pay and sick pay with a source, and a negative
        // source, do not.
        EXPECT_EQ(p.IsContractComponent(), c.contract);
        // In every row the monthly answer follows the Fixed flag, while the hourly answer is also
        // false whenever Auto is set.
        EXPECT_EQ(p.IsFixedAmount(false), c.fixedMonthly);
        EXPECT_EQ(p.IsFixedAmount(true), c.fixedHourly);
    }
}

// Order records each component's original position, so after deletions it shows which entries
// survived and that their relative order held.
TEST(PayComponent, ArrayOperationsKeepOrder) {
    std::vector<TPayComponent> list;
    for (auto kind : {pckBonus, pckSickPay, pckBasic, pckOther, pckLeavePay, pckBasic}) {
        TPayComponent c = TPayComponent::Make(kind, Money(1));
        c.Order = static_cast<int>(list.size());
        AddPayComponent(list, c);
    }
    list[2].Auto = false;  // typed-in basic pay is not the automatic one
    // Both basic-pay entries start automatic; with index 2 typed in, the one at index 5 is the
    // automatic one.
    EXPECT_EQ(IndexOfAutoBasic(list), 5);

    // Sick pay (index 1) and leave pay (index 4) are the calculated kinds here, so removing them
    // leaves the entries with Order 0, 2, 3 and 5.
    RemoveCalculatedComponents(list);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].Order, 0);
    EXPECT_EQ(list[1].Order, 2);
    EXPECT_EQ(list[2].Order, 3);
    EXPECT_EQ(list[3].Order, 5);
    // The automatic basic pay has moved from index 5 to index 3 because two earlier entries were
    // removed.
    EXPECT_EQ(IndexOfAutoBasic(list), 3);

    // Deleting the last entry removes the only automatic basic pay, so the lookup then reports -1.
    DeletePayComponent(list, 3);
    EXPECT_EQ(IndexOfAutoBasic(list), -1);
    // Out-of-range deletes throw with the valid range 0..2 in the message and leave the list
    // unchanged, as the size check below confirms.
    EXPECT_THAT([&] { DeletePayComponent(list, 3); },
                ThrowsMessage<ERangeError>(StrEq("Indeks 3 poza zakresem tablicy (0..2).")));
    EXPECT_THAT([&] { DeletePayComponent(list, -1); },
                ThrowsMessage<ERangeError>(StrEq("Indeks -1 poza zakresem tablicy (0..2).")));
    EXPECT_EQ(list.size(), 3u);
}

// The odd unit counts, such as 50000001 and 7, would show up any rounding in a total, since every
// expected sum must match to the last unit.
TEST(PayComponent, TotalsSumTheSelectedAmountsWithoutRounding) {
    auto make = [](TPayComponentKind kind, int64_t units) { return TPayComponent::Make(kind, Units(units)); };
    std::vector<TPayComponent> list = {
        make(pckBasic, 50000001),    make(pckBonus, -1000005),       make(pckSickPay, 3000003),
        make(pckSickPay, 7),         make(pckBenefit, 2000000),      make(pckRehabilitation, 100000),
        make(pckMaternity, 4000000), make(pckSocialBenefit, 600000), make(pckSocialBenefit, 20000),
        make(pckPpkRefund, 3000),    make(pckTripRefund, 400),       make(pckParentalTopUp, 50)};
    list[3].Zus = true;  // sick pay wrongly marked for contributions stays outside its total
    // The bonus and the first social benefit are kept but not paid out, so only those two make up
    // the no-payout total.
    list[1].NoPayout = true;
    list[7].NoPayout = true;
    list[7].SocialExempt = true;  // exempt and taxable
    list[8].SocialExempt = true;
    list[8].Pit = false;  // exempt but not taxable: not in the exempt total
    struct Case {
        const char* what;
        std::function<Money(const std::vector<TPayComponent>&)> total;
        int64_t units;
    } cases[] = {
        {"all", ComponentsTotal,
         50000001 - 1000005 + 3000003 + 7 + 2000000 + 100000 + 4000000 + 600000 + 20000 + 3000 + 400 + 50},
        {"zus", ZusComponentsTotal, 50000001 - 1000005 + 7},
        {"pit", PitComponentsTotal, 50000001 - 1000005 + 3000003 + 7 + 2000000 + 100000 + 4000000 + 600000},
        {"sick pay outside zus", SickPayOutsideZusTotal, 3000003},
        {"benefit", BenefitTotal, 2000000 + 100000},
        {"rehabilitation", RehabilitationTotal, 100000},
        {"maternity", MaternityTotal, 4000000},
        {"no payout", NoPayoutTotal, -1000005 + 600000},
        {"exempt social benefit", ExemptSocialBenefitTotal, 600000},
        {"refund", RefundTotal, 3000 + 400},
        {"of kind", [](const auto& l) { return ComponentsTotalOfKind(l, pckSickPay); }, 3000003 + 7}};
    // Each total is checked on the shared list and then on an empty list, which must give a zero
    // Money rather than failing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.total(list), Units(c.units));
        EXPECT_EQ(c.total({}), Money());
    }
}

// Each case changes a valid allowance of 250 and expects either no error or the first failing
// field with its message, so the order of the checks is under test.
TEST(PayComponent, ValidationMessagesInOrder) {
    struct Case {
        const char* what;
        std::function<void(TPayComponent&)> change;
        TPayrollField field;
        std::string message;
    } cases[] = {{"valid", [](TPayComponent&) {}, pfNone, ""},
                 {"blank name",
                  [](TPayComponent& c) {
                      // The amount is also zeroed, yet the name error is the one reported, because
                      // the name is checked before the amount.
                      c.Name = " \t ";
                      c.Amount = Money();
                  },
                  pfComponentName, "Podaj nazwę składnika wynagrodzenia."},
                 {"zero amount", [](TPayComponent& c) { c.Amount = Money(); }, pfComponentAmount,
                  "Podaj kwotę składnika."},
                 {"negative correction", [](TPayComponent& c) { c.Amount = Units(-1); }, pfNone, ""},
                 {"zero amount copied from the contract",
                  [](TPayComponent& c) {
                      // A zero amount is accepted once a source id is set.
                      c.Amount = Money();
                      c.SourceId = 3;
                  },
                  pfNone, ""},
                 {"zero amount of automatic basic pay",
                  [](TPayComponent& c) {
                      // Automatic basic pay may also have a zero amount.
                      c.Kind = pckBasic;
                      c.Auto = true;
                      c.Amount = Money();
                  },
                  pfNone, ""},
                 {"automatic bonus",
                  [](TPayComponent& c) {
                      // An automatic bonus has no source, and automatic calculation is allowed
                      // only for basic pay and contract components, so it is rejected on the
                      // amount field.
                      c.Kind = pckBonus;
                      c.Auto = true;
                  },
                  pfComponentAmount,
                  "Z umowy wylicza się tylko wynagrodzenie zasadnicze i składniki stałe umowy (zakładka "
                  "„Składniki stałe” "
                  "umowy o pracę)."},
                 {"automatic allowance from the contract",
                  [](TPayComponent& c) {
                      // Automatic with a source counts as a contract component, so the allowance
                      // passes.
                      c.Auto = true;
                      c.SourceId = 3;
                  },
                  pfNone, ""},
                 {"sick pay with contributions",
                  [](TPayComponent& c) {
                      // Sick pay carrying the social-insurance flag is rejected, while sick pay as
                      // made by Make has no Z flag and passes.
                      c.Kind = pckSickPay;
                      c.Zus = true;
                  },
                  pfComponentAmount, "Wynagrodzenie chorobowe nie jest podstawą składek społecznych."},
                 {"sick pay as made",
                  [](TPayComponent& c) { c = TPayComponent::Make(pckSickPay, Money(10)); }, pfNone, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TPayComponent p = TPayComponent::Make(pckAllowance, Money(250));
        c.change(p);
        const TPayrollValidationResult r = ValidatePayComponent(p);
        // Valid is expected exactly when the message is empty, so a valid result must also report
        // pfNone and no text.
        EXPECT_EQ(r.Valid, c.message.empty());
        EXPECT_EQ(r.Field, c.field);
        EXPECT_EQ(r.Message, c.message);
    }
}

}  // namespace
