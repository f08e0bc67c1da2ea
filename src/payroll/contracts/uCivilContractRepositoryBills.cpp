// The bills of TCivilContractRepository: reads with their deduction lines, number proposals, saving and
// deleting with the recalculation of the person's working bills, approval and its withdrawal, warnings.
#include <algorithm>
#include <climits>
#include <tuple>

#include "core/Format.h"
#include "core/Text.h"
#include "payroll/contracts/uCivilContractRepository.h"

using StoreQuery::Currency;
using StoreQuery::Date;
using StoreQuery::DateField;
using StoreQuery::Int;
using StoreQuery::IntField;
using StoreQuery::MoneyField;
using StoreQuery::TextField;
using StoreQuery::TextOrNull;
using StoreQuery::TParam;

namespace {

// Callers append their condition straight after the trailing "WHERE ". Both joins are inner joins,
// so a bill whose contract row or person row is missing never comes back. The contract columns are
// aliased as numer_umowy and rodzaj_umowy so that they do not clash with the bill's own numer when
// ReadBill reads them by name.
const char* const BillSelect =
    "SELECT r.id, r.id_firma, r.id_umowa, r.id_umowa_wykonawca, r.numer, r.data_wystawienia, r.data_wyplaty, "
    "r.okres_od, r.okres_do, r.godziny, r.brutto, r.tytul_ubezpieczenia, r.kod_tytulu, r.podstawa_emerytalna, "
    "r.podstawa_spoleczna, r.podstawa_zdrowotna, r.emerytalna_ubezpieczony, r.emerytalna_platnik, "
    "r.rentowa_ubezpieczony, r.rentowa_platnik, r.chorobowa, r.wypadkowa, r.fp, r.fgsp, r.zdrowotna, "
    "r.opodatkowanie, r.przychod_zwolniony, r.ulga, r.skladki_odliczone, r.koszty, r.koszty_autorskie, "
    "r.podstawa_podatku, r.pit2, r.podatek, r.do_wyplaty, r.ppk_podstawa, r.ppk_uczestnik, "
    "r.ppk_uczestnik_dodatkowa, r.ppk_podmiot, r.ppk_podmiot_dodatkowa, r.ppk_przychod, r.potracenia, r.stan, "
    "r.uwagi, r.utworzyl, r.data_utworzenia, r.zmienil, r.data_modyfikacji, r.wersja, u.numer AS numer_umowy, "
    "u.rodzaj AS rodzaj_umowy, w.nazwisko, w.imie FROM umowa_rachunek r JOIN umowa u ON u.id = r.id_umowa "
    "JOIN umowa_wykonawca w ON w.id = r.id_umowa_wykonawca WHERE ";

// Only the entered columns and the audit fields are written here, because the calculated amounts
// of an existing bill are left to the draft recalculation that SaveBill runs afterwards. The row
// must still carry the version the caller read and status code 1, the code an insert gives a new
// bill. It gets wersja bumped. Zero affected rows therefore means a concurrent change, a deletion
// or a changed status.
const char* const BillUpdate =
    "UPDATE umowa_rachunek SET numer = :numer, data_wystawienia = :data_wystawienia, data_wyplaty = "
    ":data_wyplaty, okres_od = :okres_od, okres_do = :okres_do, godziny = :godziny, brutto = :brutto, uwagi = "
    ":uwagi, zmienil = :zmienil, data_modyfikacji = :data_modyfikacji, wersja = wersja + 1 WHERE id = :id AND "
    "wersja = :wersja AND stan = 1";

// Maps one BillSelect row, turning the stored integer codes into enums through the *FromCode
// functions. Deductions is left empty here because QueryBills fills it. PersonName is the surname,
// a space and the first name, trimmed, so an empty first name leaves the surname without a
// trailing space.
TContractBill ReadBill(const TUniQuery& Q) {
    TContractBill b;
    b.Id = IntField(Q, "id");
    b.CompanyId = IntField(Q, "id_firma");
    b.ContractId = IntField(Q, "id_umowa");
    b.PersonId = IntField(Q, "id_umowa_wykonawca");
    b.Number = TextField(Q, "numer");
    b.IssueDate = CivilContract::DayField(Q, "data_wystawienia");
    b.PaymentDate = CivilContract::DayField(Q, "data_wyplaty");
    b.PeriodFrom = CivilContract::DayField(Q, "okres_od");
    b.PeriodTo = CivilContract::DayField(Q, "okres_do");
    b.Hours = MoneyField(Q, "godziny");
    b.Gross = MoneyField(Q, "brutto");
    b.Insurance = ContractInsuranceFromCode(IntField(Q, "tytul_ubezpieczenia"));
    b.InsuranceCode = TextField(Q, "kod_tytulu");
    b.PensionBase = MoneyField(Q, "podstawa_emerytalna");
    b.SocialBase = MoneyField(Q, "podstawa_spoleczna");
    b.HealthBase = MoneyField(Q, "podstawa_zdrowotna");
    b.PensionInsured = MoneyField(Q, "emerytalna_ubezpieczony");
    b.PensionPayer = MoneyField(Q, "emerytalna_platnik");
    b.DisabilityInsured = MoneyField(Q, "rentowa_ubezpieczony");
    b.DisabilityPayer = MoneyField(Q, "rentowa_platnik");
    b.Sickness = MoneyField(Q, "chorobowa");
    b.Accident = MoneyField(Q, "wypadkowa");
    b.LaborFund = MoneyField(Q, "fp");
    b.Fgsp = MoneyField(Q, "fgsp");
    b.Health = MoneyField(Q, "zdrowotna");
    b.TaxMode = ContractTaxModeFromCode(IntField(Q, "opodatkowanie"));
    b.ExemptRevenue = MoneyField(Q, "przychod_zwolniony");
    b.Relief = BillReliefFromCode(IntField(Q, "ulga"));
    b.DeductedSocial = MoneyField(Q, "skladki_odliczone");
    b.Costs = MoneyField(Q, "koszty");
    b.CopyrightCosts = MoneyField(Q, "koszty_autorskie");
    b.TaxBase = MoneyField(Q, "podstawa_podatku");
    b.Pit2Reduction = MoneyField(Q, "pit2");
    b.Tax = MoneyField(Q, "podatek");
    b.Net = MoneyField(Q, "do_wyplaty");
    b.PpkBase = MoneyField(Q, "ppk_podstawa");
    b.PpkEmployee = MoneyField(Q, "ppk_uczestnik");
    b.PpkEmployeeExtra = MoneyField(Q, "ppk_uczestnik_dodatkowa");
    b.PpkEmployer = MoneyField(Q, "ppk_podmiot");
    b.PpkEmployerExtra = MoneyField(Q, "ppk_podmiot_dodatkowa");
    b.PpkIncome = MoneyField(Q, "ppk_przychod");
    b.DeductionTotal = MoneyField(Q, "potracenia");
    b.Status = ContractBillStatusFromCode(IntField(Q, "stan"));
    b.Notes = TextField(Q, "uwagi");
    b.CreatedBy = TextField(Q, "utworzyl");
    b.CreatedAt = DateField(Q, "data_utworzenia");
    b.ModifiedBy = TextField(Q, "zmienil");
    b.ModifiedAt = DateField(Q, "data_modyfikacji");
    b.Version = IntField(Q, "wersja");
    b.ContractNumber = TextField(Q, "numer_umowy");
    b.ContractKind = ContractKindFromCode(IntField(Q, "rodzaj_umowy"));
    b.PersonName = Trim(TextField(Q, "nazwisko") + " " + TextField(Q, "imie"));
    return b;
}

// Compares the calendar month only: 1 and 31 March match, while 31 January and 1 February do not,
// even though they are one day apart.
bool SameMonth(TDate a, TDate b) {
    return YearOf(a) == YearOf(b) && MonthOf(a) == MonthOf(b);
}

// The entered columns of an insert and an update.
std::vector<TParam> BillParams(const TContractBill& B, const std::string& AUser, TDateTime AStamp) {
    // Insert and update share this list so that both write exactly the same entered columns. Hours
    // are bound with Currency, the same way as the gross amount.
    return {TextOrNull("numer", B.Number),        Date("data_wystawienia", B.IssueDate),
            Date("data_wyplaty", B.PaymentDate),  Date("okres_od", B.PeriodFrom),
            Date("okres_do", B.PeriodTo),         Currency("godziny", B.Hours),
            Currency("brutto", B.Gross),          TextOrNull("uwagi", B.Notes),
            TextOrNull("zmienil", AUser),         Date("data_modyfikacji", AStamp)};
}

}  // namespace

// The main query lives in its own block, so it is gone before the per-bill deduction queries open.
// Rows come newest payment date first, with ties broken by the higher id first. OrderAsRead
// receives that same ordering as the key (-PaymentDate, -Id).
TContractBills TCivilContractRepository::QueryBills(std::string_view AWhere, const std::vector<TParam>& AParams) {
    TContractBills bills;
    {
        const auto query = StoreQuery::Open(
            Connection(), std::string(BillSelect) + std::string(AWhere) + " ORDER BY r.data_wyplaty DESC, r.id DESC",
            AParams);
        for (; !query->Eof(); query->Next()) bills.push_back(ReadBill(*query));
        StoreQuery::OrderAsRead(bills,
                                [](const TContractBill& b) { return std::tuple(-b.PaymentDate, -b.Id); });
    }
    for (TContractBill& bill : bills) {
        // Deduction lines are read only for bills with a nonzero stored total, so a bill with a
        // zero total costs no extra query and keeps an empty Deductions. Each remaining bill costs
        // one query, and its lines are kept in id order.
        if (bill.DeductionTotal == Money()) continue;
        const auto lines = StoreQuery::Open(Connection(),
                                            "SELECT id_potracenie, rodzaj, kwota, opis FROM umowa_rachunek_potracenie "
                                            "WHERE id_umowa_rachunek = :id ORDER BY id",
                                            {Int("id", bill.Id)});
        for (; !lines->Eof(); lines->Next())
            bill.Deductions.push_back(TBillDeduction{IntField(*lines, "id_potracenie"), IntField(*lines, "rodzaj"),
                                                     MoneyField(*lines, "kwota"), TextField(*lines, "opis")});
    }
    return bills;
}

// A zero in the contract or person filter means that filter is not applied. Year and month are
// checked in memory against the payment date after the read. A month without a year therefore
// matches that month in every year: Year 0 and Month 3 keep the March bills of all years.
TContractBills TCivilContractRepository::GetBills(int32_t ACompanyId, const TContractBillFilter& AFilter) {
    std::string where = "r.id_firma = :id_firma";
    std::vector<TParam> params{Int("id_firma", ACompanyId)};
    if (AFilter.ContractId != 0) {
        where += " AND r.id_umowa = :id_umowa";
        params.push_back(Int("id_umowa", AFilter.ContractId));
    }
    if (AFilter.PersonId != 0) {
        where += " AND r.id_umowa_wykonawca = :id_osoby";
        params.push_back(Int("id_osoby", AFilter.PersonId));
    }
    TContractBills result;
    for (TContractBill& bill : QueryBills(where, params)) {
        if (AFilter.Year != 0 && YearOf(bill.PaymentDate) != AFilter.Year) continue;
        if (AFilter.Month != 0 && MonthOf(bill.PaymentDate) != AFilter.Month) continue;
        result.push_back(std::move(bill));
    }
    return result;
}

// On a miss ABill is reset to a default bill, so the caller never keeps data from an earlier
// lookup.
bool TCivilContractRepository::FindBill(int32_t AId, TContractBill& ABill) {
    TContractBills found = QueryBills("r.id = :id", {Int("id", AId)});
    if (found.empty()) {
        ABill = TContractBill();
        return false;
    }
    ABill = std::move(found.front());
    return true;
}

// Numbers take the form R/n/year and run across all the company's bills. For example, R/4/2024 and
// R/11/2024 with AYear 2024 give R/12/2024, and numbers from other years are ignored.
std::string TCivilContractRepository::NextBillNumber(int32_t ACompanyId, int32_t AYear) {
    return NextNumber("SELECT numer FROM umowa_rachunek WHERE id_firma = :id_firma", {Int("id_firma", ACompanyId)},
                      "R/", AYear);
}

// Selects by person only, then keeps the bills paid in AYear and sorts them oldest first, ties by
// id. That is the reverse of the QueryBills order and gives the chronological year that month
// calculations run over.
TContractBills TCivilContractRepository::PersonYearBills(int32_t APersonId, int32_t AYear) {
    TContractBills result;
    for (TContractBill& bill : QueryBills("r.id_umowa_wykonawca = :id", {Int("id", APersonId)}))
        if (YearOf(bill.PaymentDate) == AYear) result.push_back(std::move(bill));
    std::stable_sort(result.begin(), result.end(), [](const TContractBill& a, const TContractBill& b) {
        if (a.PaymentDate != b.PaymentDate) return a.PaymentDate < b.PaymentDate;
        return a.Id < b.Id;
    });
    return result;
}

// Replaces the lines wholesale: every stored line is deleted and each given line is inserted
// again. An empty ADeductions just clears them. Descriptions are cut to 300 UTF-16 units.
void TCivilContractRepository::WriteBillDeductions(int32_t ABillId, const TBillDeductions& ADeductions) {
    StoreQuery::Exec(Connection(), "DELETE FROM umowa_rachunek_potracenie WHERE id_umowa_rachunek = :id",
                     {Int("id", ABillId)});
    for (const TBillDeduction& line : ADeductions)
        StoreQuery::Exec(Connection(),
                         "INSERT INTO umowa_rachunek_potracenie (id_umowa_rachunek, id_potracenie, rodzaj, kwota, "
                         "opis) VALUES (:id_umowa_rachunek, :id_potracenie, :rodzaj, :kwota, :opis)",
                         {Int("id_umowa_rachunek", ABillId), Int("id_potracenie", line.TitleId),
                          Int("rodzaj", line.KindCode), Currency("kwota", line.Amount),
                          TextOrNull("opis", Utf16Left(line.Description, 300))});
}

// All the work happens on the copy B, so ABill is untouched whenever anything throws. Only the
// reread row, with its id, version and calculated amounts, replaces it at the end. The order is:
// normalise, read the contract, validate, check the stored bill, check the number, calculate,
// check approved bills of the month, then write.
void TCivilContractRepository::SaveBill(TContractBill& ABill, std::string_view AUser) {
    TContractBill B = ABill;
    B.Number = Trim(B.Number);
    B.Notes = Trim(B.Notes);
    // DateOf drops the time of day, so SameMonth, the sorting and the stored columns all work on
    // whole days.
    B.IssueDate = DateOf(B.IssueDate);
    B.PaymentDate = DateOf(B.PaymentDate);
    B.PeriodFrom = DateOf(B.PeriodFrom);
    B.PeriodTo = DateOf(B.PeriodTo);
    B.Gross = RoundMoneyToGrosz(B.Gross);
    B.Hours = RoundMoneyToGrosz(B.Hours);  // checked as the column keeps them
    TCivilContract contract;
    if (!FindContract(B.ContractId, contract))
        throw ECivilContractError("Nie znaleziono umowy rachunku - zapisz najpierw umowę.");
    // The company and the person always come from the contract, overriding whatever the caller
    // set.
    B.CompanyId = contract.CompanyId;
    B.PersonId = contract.PersonId;
    const TContractValidationResult validation = ValidateContractBill(B, contract);
    if (!validation.Valid) throw ECivilContractError(validation.Message);
    TContractBill stored;
    // These checks give messages that name the bill and the last editor. The version condition in
    // BillUpdate still catches a change made between this read and the write.
    if (B.Id != 0) {
        if (!FindBill(B.Id, stored)) throw ECivilContractError("Nie znaleziono rachunku - mógł zostać usunięty.");
        if (stored.Status == cbsApproved)
            throw ECivilContractError(
                Format("Rachunek %s jest zatwierdzony - najpierw cofnij zatwierdzenie.", stored.Number));
        if (stored.Version != B.Version)
            throw ECivilContractConflictError(Format(
                "Rachunek %s zmienił w międzyczasie inny użytkownik (%s) - zamknij okno i otwórz go ponownie.",
                stored.Number, stored.ModifiedBy));
    }
    // For a new bill Id is 0, so the count covers every bill of the company. For an existing bill
    // it excludes the bill itself. The number compared is the trimmed one.
    if (StoreQuery::Scalar(
            Connection(),
            "SELECT COUNT(*) FROM umowa_rachunek WHERE id_firma = :id_firma AND numer = :numer AND id <> :id",
            {Int("id_firma", B.CompanyId), TextOrNull("numer", B.Number), Int("id", B.Id)}) > 0)
        throw ECivilContractError(Format("Rachunek o numerze %s już jest - zmień numer.", B.Number));
    // Calculate runs before the approved-month check so that the check sees the bill's new
    // amounts.
    Calculate(B);

    // An approved bill of the new payment month must come out of the person's month as it stands.
    TContractBills year = PersonYearBills(B.PersonId, YearOf(B.PaymentDate));
    // Builds the person's year as it would look after the save: the stored copy is replaced by B,
    // or B is appended when it is new or its old payment date lies in another year. An appended B
    // sits at the end, out of date order.
    const int32_t own = B.Id != 0 ? IndexOfContractBill(year, B.Id) : -1;
    if (own >= 0)
        year[size_t(own)] = B;
    else
        year.push_back(B);
    // Only approved bills in B's new payment month are checked; the old month is not. A check that
    // finds different figures stops the save before anything is written.
    for (const TContractBill& approved : year) {
        if (approved.Status != cbsApproved || !SameMonth(approved.PaymentDate, B.PaymentDate)) continue;
        if (FreshCalculationDiffers(approved, year))
            throw ECivilContractError(
                Format("Rachunek zmienia składki albo potrącenia zatwierdzonego rachunku %s z tego samego "
                       "miesiąca (przychód osoby w miesiącu) - najpierw cofnij zatwierdzenie rachunku %s.",
                       approved.Number, approved.Number));
    }

    // The hook is asked before the transaction and returns a callback that runs inside it.
    // changedFrom is the earlier of the new and the old payment date: a bill moved from 10 May to
    // 15 June reports 10 May.
    TContractBillsChangedProc changed;
    if (BillsChangingHook()) changed = BillsChangingHook()(B.PersonId);
    TDate changedFrom = B.PaymentDate;
    if (B.Id != 0 && stored.PaymentDate < changedFrom) changedFrom = stored.PaymentDate;

    const std::string user = Trim(AUser);
    // One stamp serves as both data_modyfikacji and, for a new bill, data_utworzenia.
    const TDateTime stamp = Clock()();
    // The write, both recalculations and the change callback share one transaction, so a throw
    // from any of them undoes all of them.
    RunInTransaction([&] {
        std::vector<TParam> params = BillParams(B, user, stamp);
        if (B.Id != 0) {
            params.push_back(Int("id", B.Id));
            params.push_back(Int("wersja", B.Version));
            if (StoreQuery::Exec(Connection(), BillUpdate, params) == 0)
                throw ECivilContractConflictError(
                    Format("Rachunek %s zmienił w międzyczasie inny użytkownik - zamknij okno i otwórz go ponownie.",
                           B.Number));
        } else {
            params.push_back(Int("id_firma", B.CompanyId));
            params.push_back(Int("id_umowa", B.ContractId));
            params.push_back(Int("id_umowa_wykonawca", B.PersonId));
            params.push_back(TextOrNull("utworzyl", user));
            params.push_back(Date("data_utworzenia", stamp));
            // A new bill also stores its calculated amounts. The column list and the placeholders
            // are both built from BillCalculationColumns, so they line up. Status starts as 1 and
            // version as 0. On SQL Server the OUTPUT clause sits between the column list and
            // VALUES so that the new id comes back.
            BindBillCalculation(params, B);
            B.Id = LastInsertId(std::string("INSERT INTO umowa_rachunek (id_firma, id_umowa, id_umowa_wykonawca, "
                                            "numer, data_wystawienia, data_wyplaty, okres_od, okres_do, godziny, "
                                            "brutto, ") +
                                    JoinStrings(BillCalculationColumns(), ", ") +
                                    ", stan, uwagi, utworzyl, data_utworzenia, zmienil, data_modyfikacji, wersja)" +
                                    (IsSqlServer() ? " OUTPUT INSERTED.id" : "") +
                                    " VALUES (:id_firma, :id_umowa, :id_umowa_wykonawca, :numer, :data_wystawienia, "
                                    ":data_wyplaty, :okres_od, :okres_do, :godziny, :brutto, " +
                                    ":" + JoinStrings(BillCalculationColumns(), ", :") +
                                    ", 1, :uwagi, :utworzyl, :data_utworzenia, :zmienil, :data_modyfikacji, 0)",
                                params);
        }
        // Recalculates the person's draft bills from the new payment month. For an existing bill
        // it recalculates again from the old month, so a month the bill left is brought up to date
        // as well.
        RecalculateDraftBillsFrom(B.PersonId, YearOf(B.PaymentDate), MonthOf(B.PaymentDate), 0);
        if (stored.Id != 0)
            RecalculateDraftBillsFrom(B.PersonId, YearOf(stored.PaymentDate), MonthOf(stored.PaymentDate), 0);
        if (changed) changed(changedFrom);
    });
    // Rereading returns what is now stored, including the new version, so the caller can save
    // again without a conflict.
    TContractBill read;
    if (!FindBill(B.Id, read)) throw ECivilContractError("Nie odczytano zapisanego rachunku.");
    ABill = std::move(read);
}

// A missing bill is ignored, so repeating a delete does nothing. Deduction lines go before the
// bill row. Later draft bills of the person are then recalculated from the bill's payment month.
void TCivilContractRepository::DeleteBill(int32_t AId) {
    TContractBill bill;
    if (!FindBill(AId, bill)) return;
    if (bill.Status == cbsApproved)
        throw ECivilContractError(Format("Rachunek %s jest zatwierdzony - najpierw cofnij zatwierdzenie.", bill.Number));
    TContractBillsChangedProc changed;
    if (BillsChangingHook()) changed = BillsChangingHook()(bill.PersonId);
    RunInTransaction([&] {
        StoreQuery::Exec(Connection(), "DELETE FROM umowa_rachunek_potracenie WHERE id_umowa_rachunek = :id",
                         {Int("id", AId)});
        StoreQuery::Exec(Connection(), "DELETE FROM umowa_rachunek WHERE id = :id", {Int("id", AId)});
        RecalculateDraftBillsFrom(bill.PersonId, YearOf(bill.PaymentDate), MonthOf(bill.PaymentDate), 0);
        if (changed) changed(bill.PaymentDate);
    });
}

// Approving an approved bill returns without any change. The contract and the person are read
// before the transaction so that posting can use them. If the conditional status change loses a
// race, nothing is posted. The local Status is set first so that posting sees an approved bill.
void TCivilContractRepository::ApproveBill(int32_t AId, std::string_view AUser) {
    TContractBill bill;
    if (!FindBill(AId, bill)) throw ECivilContractError("Nie znaleziono rachunku.");
    if (bill.Status == cbsApproved) return;
    TCivilContract contract;
    FindContract(bill.ContractId, contract);
    TContractPerson person;
    FindPerson(bill.PersonId, person);
    RunInTransaction([&] {
        if (!ChangeBillStatus(AId, cbsDraft, cbsApproved, AUser)) return;
        bill.Status = cbsApproved;
        if (FPosting) FPosting->PostApproved(bill, contract, person);
    });
}

// A locked ledger month refuses the withdrawal before anything is written. Posting is withdrawn
// only when this call itself moved the bill back from approved.
void TCivilContractRepository::UnapproveBill(int32_t AId, std::string_view AUser) {
    TContractBill bill;
    if (!FindBill(AId, bill)) throw ECivilContractError("Nie znaleziono rachunku.");
    if (bill.Status != cbsApproved) return;
    const TLedgerMonthLock lock = BillLedgerLock(bill, cbaUnapprove);
    if (lock.IsLocked()) throw ECivilContractError(lock.UnapproveMessage("rachunku " + bill.Number));
    RunInTransaction([&] {
        if (!ChangeBillStatus(AId, cbsApproved, cbsDraft, AUser)) return;
        if (FPosting) FPosting->WithdrawPosting(bill);
    });
}

// The status codes go into the SQL text rather than parameters. The WHERE on the current status
// makes the check and the change one step, so true means this call made the change.
bool TCivilContractRepository::ChangeBillStatus(int32_t AId, TContractBillStatus AFrom, TContractBillStatus ATo,
                                                std::string_view AUser) {
    if (StoreQuery::Exec(Connection(),
                         "UPDATE umowa_rachunek SET stan = " + std::to_string(ContractBillStatusCode(ATo)) +
                             ", zmienil = :zmienil, data_modyfikacji = :data_modyfikacji, wersja = wersja + 1 "
                             "WHERE id = :id AND stan = " + std::to_string(ContractBillStatusCode(AFrom)),
                         {TextOrNull("zmienil", Trim(AUser)), Date("data_modyfikacji", Clock()()), Int("id", AId)}) > 0)
        return true;
    // Someone else got there first: a bill deleted meanwhile is an error, one already where this change
    // would put it stays as that writer left it, and neither is posted or withdrawn twice.
    TContractBill now;
    if (!FindBill(AId, now)) throw ECivilContractError("Nie znaleziono rachunku.");
    return false;
}

// Returns no warnings when the contract is missing or no rate source is set. An
// ECivilContractError raised while reading the rates for the payment date or while checking comes
// back as a single warning instead of propagating; other exceptions still propagate.
std::vector<std::string> TCivilContractRepository::BillWarnings(const TContractBill& ABill) {
    TCivilContract contract;
    if (!FindContract(ABill.ContractId, contract) || !Rates()) return {};
    try {
        return ContractRateWarnings(ABill, contract, Rates()->RatesOn(ABill.PaymentDate));
    } catch (const ECivilContractError& e) {
        return {e.what()};
    }
}
