// The calculation of bills against the person's other bills and the payroll side's data, and the
// recalculation of the person's working bills after a change, with the guard of approved bills.
#include <climits>

#include "core/Format.h"
#include "core/Text.h"
#include "payroll/contracts/uCivilContractRepository.h"

using StoreQuery::Currency;
using StoreQuery::Int;
using StoreQuery::TextOrNull;
using StoreQuery::TParam;

namespace {

// A bill not yet stored comes after every stored bill of its day.
int32_t OrderKey(const TContractBill& ABill) {
    return ABill.Id != 0 ? ABill.Id : INT32_MAX;
}

// Orders by payment date first and uses the key only to break ties. Example: stored bills 5 and 9
// paid on the same day give 5 before 9, and an unstored bill on that day comes after both. Two
// unstored bills on one day have equal keys, so neither counts as earlier than the other.
bool IsEarlier(const TContractBill& AOther, const TContractBill& ABill) {
    if (AOther.PaymentDate != ABill.PaymentDate) return AOther.PaymentDate < ABill.PaymentDate;
    return OrderKey(AOther) < OrderKey(ABill);
}

// The person's figures from the other bills of the payment year.
TContractCalcContext ContextFromBills(const TContractBill& ABill, const TContractBills& AYearBills) {
    TContractCalcContext context;
    // The month total starts from the bill's own gross because the loop skips the bill itself by
    // its Id.
    context.MonthGross = ABill.Gross;
    const int year = YearOf(ABill.PaymentDate);
    const int month = MonthOf(ABill.PaymentDate);
    for (const TContractBill& other : AYearBills) {
        // Bills of other years are ignored, so the list passed in may hold more than the payment
        // year.
        if (other.Id == ABill.Id || YearOf(other.PaymentDate) != year) continue;
        const bool sameMonth = MonthOf(other.PaymentDate) == month;
        // The month gross counts every other bill of the month, whether it comes before or after
        // this one. The running figures below count only earlier bills. Example: two March bills
        // of 1000 paid on the 5th and the 20th both get MonthGross 2000. Only the 20th's bill sees
        // the 5th's pension base in YearPensionBaseBefore.
        if (sameMonth) context.MonthGross += other.Gross;
        if (!IsEarlier(other, ABill)) continue;
        context.YearPensionBaseBefore += other.PensionBase;
        context.YearCopyrightCostsBefore += other.CopyrightCosts;
        context.YearExemptBefore += other.ExemptRevenue;
        // The PIT-2 reduction already used is counted within the same month only, while the other
        // running figures cover the whole year so far.
        if (sameMonth) context.MonthPit2Before += other.Pit2Reduction;
    }
    return context;
}

}  // namespace

// Built once. BindBillCalculation reads the 31 names by position (0 and 1, then 2 to 13, 14 to 16,
// and 17 to 30), so inserting or moving a name here shifts every binding.
const std::vector<std::string>& TCivilContractRepository::BillCalculationColumns() {
    static const std::vector<std::string> columns{
        "tytul_ubezpieczenia", "kod_tytulu",           "podstawa_emerytalna",     "podstawa_spoleczna",
        "podstawa_zdrowotna",  "emerytalna_ubezpieczony", "emerytalna_platnik",   "rentowa_ubezpieczony",
        "rentowa_platnik",     "chorobowa",            "wypadkowa",               "fp",
        "fgsp",                "zdrowotna",            "opodatkowanie",           "przychod_zwolniony",
        "ulga",                "skladki_odliczone",    "koszty",                  "koszty_autorskie",
        "podstawa_podatku",    "pit2",                 "podatek",                 "do_wyplaty",
        "ppk_podstawa",        "ppk_uczestnik",        "ppk_uczestnik_dodatkowa", "ppk_podmiot",
        "ppk_podmiot_dodatkowa", "ppk_przychod",       "potracenia"};
    return columns;
}

void TCivilContractRepository::BindBillCalculation(std::vector<TParam>& AParams, const TContractBill& B) {
    const std::vector<std::string>& c = BillCalculationColumns();
    // Enum-valued fields are stored as integer codes through the conversion functions, not as the
    // enum values themselves.
    AParams.push_back(Int(c[0], ContractInsuranceCode(B.Insurance)));
    AParams.push_back(TextOrNull(c[1], B.InsuranceCode));
    const Money amounts1[] = {B.PensionBase,       B.SocialBase,      B.HealthBase, B.PensionInsured,
                              B.PensionPayer,      B.DisabilityInsured, B.DisabilityPayer, B.Sickness,
                              B.Accident,          B.LaborFund,       B.Fgsp,       B.Health};
    // The twelve amounts must stay in the same order as the column names at positions 2 to 13.
    for (size_t i = 0; i < std::size(amounts1); ++i) AParams.push_back(Currency(c[2 + i], amounts1[i]));
    AParams.push_back(Int(c[14], ContractTaxModeCode(B.TaxMode)));
    AParams.push_back(Currency(c[15], B.ExemptRevenue));
    AParams.push_back(Int(c[16], BillReliefCode(B.Relief)));
    const Money amounts2[] = {B.DeductedSocial, B.Costs,       B.CopyrightCosts, B.TaxBase,
                              B.Pit2Reduction,  B.Tax,         B.Net,            B.PpkBase,
                              B.PpkEmployee,    B.PpkEmployeeExtra, B.PpkEmployer, B.PpkEmployerExtra,
                              B.PpkIncome,      B.DeductionTotal};
    // The fourteen amounts fill positions 17 to 30, which ends with the deduction total.
    for (size_t i = 0; i < std::size(amounts2); ++i) AParams.push_back(Currency(c[17 + i], amounts2[i]));
}

// Fills ABill in place. It copies the contract and person header fields and computes the figures
// from the rates and the person's statement in force on the payment date. The running figures come
// from AYearBills. It throws when the rates provider, the contract or the person is missing,
// before anything on the bill has been changed.
void TCivilContractRepository::CalculateWith(TContractBill& ABill, const TContractBills& AYearBills) {
    if (!FRates)
        throw ECivilContractError("Brak stawek składek i podatku (moduł Wskaźniki) - nie można wyliczyć rachunku.");
    TCivilContract contract;
    if (!FindContract(ABill.ContractId, contract)) throw ECivilContractError("Nie znaleziono umowy rachunku.");
    TContractPerson person;
    if (!FindPerson(contract.PersonId, person)) throw ECivilContractError("Nie znaleziono wykonawcy umowy.");
    const TPersonStatement statement = StatementOn(contract.PersonId, ABill.PaymentDate);
    const TContractRates rates = FRates->RatesOn(ABill.PaymentDate);
    // The context is taken from the other bills first, so the optional other-income step can add
    // to it before the calculation reads it.
    TContractCalcContext context = ContextFromBills(ABill, AYearBills);
    ABill.ContractNumber = contract.Number;
    ABill.ContractKind = contract.Kind;
    ABill.PersonId = contract.PersonId;
    ABill.PersonName = person.NameLastFirst();
    if (FOtherIncome) FOtherIncome->AddTo(ABill, context);
    CalculateContractBill(ABill, contract, person, statement, context, rates);
    // Deductions are allocated only when the computed net is positive. Their total is then taken
    // off the net, so Net is what remains after deductions.
    if (FBillDeductions && ABill.Net > Money()) {
        ABill.Deductions = FBillDeductions->Allocate(ABill, contract, AYearBills);
        ABill.DeductionTotal = BillDeductionTotal(ABill.Deductions);
        ABill.Net -= ABill.DeductionTotal;
    }
}

void TCivilContractRepository::Calculate(TContractBill& ABill) {
    TCivilContract contract;
    if (!FindContract(ABill.ContractId, contract)) throw ECivilContractError("Nie znaleziono umowy rachunku.");
    // Loads all of the person's bills in the payment year, so the bill is calculated against its
    // stored neighbours. An unstored bill sorts after them on its own day.
    CalculateWith(ABill, PersonYearBills(contract.PersonId, YearOf(ABill.PaymentDate)));
}

void TCivilContractRepository::UpdateBillCalculation(const TContractBill& ABill) {
    // The statement text is assembled once from the column list, giving one ":name" parameter per
    // column, which BindBillCalculation then fills.
    static const std::string sql = [] {
        std::string assignments;
        for (const std::string& column : BillCalculationColumns())
            assignments += (assignments.empty() ? "" : ", ") + column + " = :" + column;
        // The stan = 1 condition means rows in any other state are left unchanged.
        return "UPDATE umowa_rachunek SET " + assignments + " WHERE id = :id AND stan = 1";
    }();
    std::vector<TParam> params;
    BindBillCalculation(params, ABill);
    params.push_back(Int("id", ABill.Id));
    // Deduction lines are rewritten only when the UPDATE touched a row. A bill whose row is not in
    // state 1 therefore keeps its stored lines as well as its stored figures.
    if (StoreQuery::Exec(Connection(), sql, params) > 0) WriteBillDeductions(ABill.Id, ABill.Deductions);
}

// Recalculates and stores each bill of the person's year that is not approved, is not AExceptId
// and is paid in AFromMonth or later. Passing 0 as AExceptId skips nothing among stored bills,
// because their Ids are non-zero.
void TCivilContractRepository::RecalculateDraftBillsFrom(int32_t APersonId, int32_t AYear, int32_t AFromMonth,
                                                         int32_t AExceptId) {
    TContractBills bills = PersonYearBills(APersonId, AYear);
    for (TContractBill& bill : bills) {
        if (bill.Status == cbsApproved || bill.Id == AExceptId || MonthOf(bill.PaymentDate) < AFromMonth) continue;
        // In place: the later bills of the pass see the new values of this one.
        CalculateWith(bill, bills);
        UpdateBillCalculation(bill);
    }
}

// Recalculates a copy, leaving the approved bill untouched. It compares only the contributions
// total, tax and net, so a change confined to other fields does not count as a difference.
bool TCivilContractRepository::FreshCalculationDiffers(const TContractBill& AApproved,
                                                      const TContractBills& AYearBills) {
    TContractBill fresh = AApproved;
    CalculateWith(fresh, AYearBills);
    return fresh.ContributionsTotal() != AApproved.ContributionsTotal() || fresh.Tax != AApproved.Tax ||
           fresh.Net != AApproved.Net;
}

// Recalculates the person's non-approved bills from AFromDate on, year by year, inside one
// transaction. AFromDate of 0 means from the first year with bills. With ACheckApproved set, it
// throws as soon as an approved bill in range would come out different.
void TCivilContractRepository::RecalculateBills(int32_t APersonId, TDate AFromDate, bool ACheckApproved) {
    const TContractBills all = QueryBills("r.id_umowa_wykonawca = :id", {Int("id", APersonId)});
    if (all.empty()) return;
    int firstYear = INT_MAX;
    int lastYear = INT_MIN;
    for (const TContractBill& bill : all) {
        firstYear = std::min(firstYear, YearOf(bill.PaymentDate));
        lastYear = std::max(lastYear, YearOf(bill.PaymentDate));
    }
    // Example: bills in 2022 to 2024 and AFromDate in May 2023 make the loop run over 2023 and
    // 2024 only.
    if (AFromDate != 0) firstYear = std::max(firstYear, YearOf(AFromDate));
    RunInTransaction([&] {
        for (int year = firstYear; year <= lastYear; ++year) {
            // The starting month applies only in AFromDate's year, and later years start from
            // January. In the example above, 2023 starts at month 5 and 2024 at month 1.
            const int fromMonth = AFromDate != 0 && year == YearOf(AFromDate) ? MonthOf(AFromDate) : 1;
            RecalculateDraftBillsFrom(APersonId, year, fromMonth, 0);
            if (!ACheckApproved) continue;
            // The bills are read again after the draft pass, so approved bills are checked against
            // the freshly stored draft figures, not the ones loaded before.
            const TContractBills bills = PersonYearBills(APersonId, year);
            for (const TContractBill& approved : bills) {
                if (approved.Status != cbsApproved || MonthOf(approved.PaymentDate) < fromMonth) continue;
                if (FreshCalculationDiffers(approved, bills))
                    throw ECivilContractError(
                        Format("Zmiana zmienia wyliczenie zatwierdzonego rachunku %s (składki, zaliczka albo "
                               "potrącenia egzekucyjne) - najpierw cofnij zatwierdzenie rachunku %s.",
                               approved.Number, approved.Number));
            }
        }
    });
}
