// The reading side of the wage deduction titles of TPayrollRepository: titles with what was taken under
// them, the deduction history and the free amount of a civil-law bill.
#include <algorithm>
#include <tuple>

#include "payroll/model/uPayrollCalc.h"
#include "payroll/repository/uPayrollRepository.h"

using StoreQuery::DateField;
using StoreQuery::Int;
using StoreQuery::IntField;
using StoreQuery::MoneyField;
using StoreQuery::TextField;
using StoreQuery::TParam;

namespace {

// These are a title's columns and its person's name. The aliases t and w must match TitleFrom, and
// ReadDeductionTitle reads these columns by name.
const char* const TitleColumns =
    "SELECT t.id, t.id_firma, t.id_umowa_wykonawca, t.rodzaj, t.wierzyciel, t.adres_1, t.adres_2, "
    "t.sygnatura, "
    "t.rachunek, t.kwota_zadluzenia, t.kwota_miesieczna, t.data_od, t.data_do, t.kolejnosc, t.uwagi, "
    "t.utworzyl, "
    "t.data_utworzenia, t.zmienil, t.data_modyfikacji, t.wersja, t.zakres, t.data_doreczenia, w.nazwisko, "
    "w.imie";

// Everything taken under the title, and what of it is on approved lists and bills (state 2).
const char* const TitleSums =
    ", (SELECT COALESCE(SUM(d.kwota), 0) FROM lista_plac_potracenie d WHERE d.id_potracenie = t.id) + "
    "(SELECT "
    "COALESCE(SUM(b.kwota), 0) FROM umowa_rachunek_potracenie b WHERE b.id_potracenie = t.id) AS potracono, "
    "(SELECT COALESCE(SUM(d.kwota), 0) FROM lista_plac_potracenie d JOIN lista_plac_pozycja p ON p.id = "
    "d.id_lista_plac_pozycja JOIN lista_plac l ON l.id = p.id_lista_plac WHERE d.id_potracenie = t.id AND "
    "l.stan = "
    "2) + (SELECT COALESCE(SUM(b.kwota), 0) FROM umowa_rachunek_potracenie b JOIN umowa_rachunek r ON r.id = "
    "b.id_umowa_rachunek WHERE b.id_potracenie = t.id AND r.stan = 2) AS potracono_zatwierdzone";

// The string ends in WHERE, so the AWhere passed to QueryDeductionTitles must always hold a
// condition.
const char* const TitleFrom =
    " FROM potracenie t JOIN umowa_wykonawca w ON w.id = t.id_umowa_wykonawca WHERE ";

// Each row is one deduction line of a payroll item, with its list and the item's person. The
// company filter is on the title, and the caller appends the title condition and the ORDER BY.
const char* const PayrollHistorySelect =
    "SELECT d.id_potracenie, d.kwota, p.id AS id_pozycji, p.id_umowa_wykonawca, l.id AS id_listy, l.numer, "
    "l.rok, "
    "l.miesiac, l.data_wyplaty, l.stan, t.rodzaj, t.wierzyciel, t.sygnatura, w.nazwisko, w.imie FROM "
    "lista_plac_potracenie d JOIN potracenie t ON t.id = d.id_potracenie JOIN lista_plac_pozycja p ON p.id = "
    "d.id_lista_plac_pozycja JOIN lista_plac l ON l.id = p.id_lista_plac JOIN umowa_wykonawca w ON w.id = "
    "p.id_umowa_wykonawca WHERE t.id_firma = :id_firma";

// This is the bill counterpart. It has no year and month columns, so GetDeductionHistory takes
// them from the bill's payment date.
const char* const BillHistorySelect =
    "SELECT b.id_potracenie, b.kwota, r.id AS id_rachunku, r.id_umowa_wykonawca, r.numer, r.data_wyplaty, "
    "r.stan, "
    "t.rodzaj, t.wierzyciel, t.sygnatura, w.nazwisko, w.imie FROM umowa_rachunek_potracenie b JOIN "
    "potracenie t ON "
    "t.id = b.id_potracenie JOIN umowa_rachunek r ON r.id = b.id_umowa_rachunek JOIN umowa_wykonawca w ON "
    "w.id = "
    "r.id_umowa_wykonawca WHERE t.id_firma = :id_firma";

// The columns both kinds of history line share.
TDeductionHistoryLine ReadHistoryLine(const TUniQuery& AQuery) {
    // Fields are read by column name, so both history selects must name their number, payment date
    // and state columns alike. A state of 2 marks the line approved, as in TitleSums.
    TDeductionHistoryLine line;
    line.TitleId = IntField(AQuery, "id_potracenie");
    line.Amount = MoneyField(AQuery, "kwota");
    line.PersonId = IntField(AQuery, "id_umowa_wykonawca");
    line.PayrollNumber = TextField(AQuery, "numer");
    line.PaymentDate = DateOf(DateField(AQuery, "data_wyplaty"));
    line.Approved = IntField(AQuery, "stan") == 2;
    line.Kind = DeductionKindFromCode(IntField(AQuery, "rodzaj"));
    line.Creditor = TextField(AQuery, "wierzyciel");
    line.Reference = TextField(AQuery, "sygnatura");
    return line;
}

}  // namespace

TDeductionTitle TPayrollRepository::ReadDeductionTitle(const TUniQuery& AQuery) {
    TDeductionTitle t;
    t.Id = IntField(AQuery, "id");
    t.CompanyId = IntField(AQuery, "id_firma");
    t.PersonId = IntField(AQuery, "id_umowa_wykonawca");
    t.Kind = DeductionKindFromCode(IntField(AQuery, "rodzaj"));
    t.Creditor = TextField(AQuery, "wierzyciel");
    t.Address1 = TextField(AQuery, "adres_1");
    t.Address2 = TextField(AQuery, "adres_2");
    t.Reference = TextField(AQuery, "sygnatura");
    t.Account = TextField(AQuery, "rachunek");
    t.Debt = MoneyField(AQuery, "kwota_zadluzenia");
    t.MonthlyAmount = MoneyField(AQuery, "kwota_miesieczna");
    t.DateFrom = ReadDate(AQuery, "data_od");
    t.DateTo = ReadDate(AQuery, "data_do");
    t.Order = IntField(AQuery, "kolejnosc");
    t.Notes = TextField(AQuery, "uwagi");
    ReadAuditColumns(AQuery, t);
    t.Version = IntField(AQuery, "wersja");
    t.Scope = DeductionScopeFromCode(IntField(AQuery, "zakres"));
    t.ServedDate = ReadDate(AQuery, "data_doreczenia");
    t.PersonName = ReadPersonName(AQuery);
    // The sum columns exist only when the query was built with TitleSums. Without them, Deducted
    // and DeductedApproved keep their defaults.
    if (AQuery.FieldIndex("potracono") >= 0) {
        t.Deducted = ReadTolerantMoney(AQuery, "potracono");
        t.DeductedApproved = ReadTolerantMoney(AQuery, "potracono_zatwierdzone");
    }
    return t;
}

// AWhere is pasted into the statement as it stands, and only named integer parameters are bound.
// The ORDER BY and the key handed to OrderAsRead use the same columns: kind code, order, from
// date, id. AWithSums adds the two sum columns, built from four subqueries per title.
std::vector<TDeductionTitle> TPayrollRepository::QueryDeductionTitles(
    std::string_view AWhere, const std::vector<std::pair<std::string_view, int32_t>>& AParams,
    bool AWithSums) {
    std::vector<StoreQuery::TParam> params = StoreQuery::IntParams(AParams);
    std::string sql = TitleColumns;
    if (AWithSums) sql += TitleSums;
    sql += TitleFrom;
    sql += AWhere;
    sql += " ORDER BY t.rodzaj, t.kolejnosc, t.data_od, t.id";
    std::vector<TDeductionTitle> result;
    const auto query = StoreQuery::Open(Connection(), sql, params);
    for (; !query->Eof(); query->Next()) result.push_back(ReadDeductionTitle(*query));
    StoreQuery::OrderAsRead(result, [](const TDeductionTitle& t) {
        return std::tuple(DeductionKindCode(t.Kind), t.Order, t.DateFrom, t.Id);
    });
    return result;
}

// A person id of 0 lists every title of the company; any other id lists only that person's titles.
// The result is re-sorted by person name first and then by the query's own keys.
std::vector<TDeductionTitle> TPayrollRepository::GetDeductions(int32_t ACompanyId, int32_t APersonId) {
    std::vector<TDeductionTitle> titles =
        APersonId != 0 ? QueryDeductionTitles("t.id_firma = :id_firma AND t.id_umowa_wykonawca = :id_osoby",
                                              {{"id_firma", ACompanyId}, {"id_osoby", APersonId}}, true)
                       : QueryDeductionTitles("t.id_firma = :id_firma", {{"id_firma", ACompanyId}}, true);
    std::sort(titles.begin(), titles.end(), [](const TDeductionTitle& a, const TDeductionTitle& b) {
        // The two calls tell before, after and same person apart, so the tie-breakers below run
        // only for titles of one person. Kind is then compared by its enum value, not by its
        // stored code.
        if (NameOrderLess(a.PersonName, a.PersonId, b.PersonName, b.PersonId)) return true;
        if (NameOrderLess(b.PersonName, b.PersonId, a.PersonName, a.PersonId)) return false;
        if (a.Kind != b.Kind) return a.Kind < b.Kind;
        if (a.Order != b.Order) return a.Order < b.Order;
        if (a.DateFrom != b.DateFrom) return a.DateFrom < b.DateFrom;
        return a.Id < b.Id;
    });
    return titles;
}

// The title is read with its sums, which SaveDeduction relies on for Deducted. When nothing is
// found, ATitle is reset to a default title.
bool TPayrollRepository::FindDeduction(int32_t AId, TDeductionTitle& ATitle) {
    std::vector<TDeductionTitle> found = QueryDeductionTitles("t.id = :id", {{"id", AId}}, true);
    // found keeps its element after the move, so the return still reports the match.
    ATitle = found.empty() ? TDeductionTitle() : std::move(found.front());
    return !found.empty();
}

// A title id of 0 gives the history of every title of the company. Payroll lines take year and
// month from their list, and bill lines from their payment date. The two lists, each newest first,
// are merged into one.
std::vector<TDeductionHistoryLine> TPayrollRepository::GetDeductionHistory(int32_t ACompanyId,
                                                                           int32_t ATitleId) {
    std::vector<TParam> params{Int("id_firma", ACompanyId)};
    std::string titleCondition;
    if (ATitleId != 0) {
        titleCondition = " AND t.id = :id_tytulu";
        params.push_back(Int("id_tytulu", ATitleId));
    }
    std::vector<TDeductionHistoryLine> payroll;
    const auto items = StoreQuery::Open(
        Connection(), PayrollHistorySelect + titleCondition + " ORDER BY l.data_wyplaty DESC, d.id DESC",
        params);
    for (; !items->Eof(); items->Next()) {
        TDeductionHistoryLine& line = payroll.emplace_back(ReadHistoryLine(*items));
        line.PersonName = ReadPersonName(*items);
        line.ItemId = IntField(*items, "id_pozycji");
        line.PayrollId = IntField(*items, "id_listy");
        line.Year = IntField(*items, "rok");
        line.Month = IntField(*items, "miesiac");
    }
    std::vector<TDeductionHistoryLine> bills;
    const auto billRows = StoreQuery::Open(
        Connection(), BillHistorySelect + titleCondition + " ORDER BY r.data_wyplaty DESC, b.id DESC",
        params);
    for (; !billRows->Eof(); billRows->Next()) {
        TDeductionHistoryLine& line = bills.emplace_back(ReadHistoryLine(*billRows));
        line.PersonName = ReadPersonName(*billRows);
        line.BillId = IntField(*billRows, "id_rachunku");
        line.Year = YearOf(line.PaymentDate);
        line.Month = MonthOf(line.PaymentDate);
    }
    // Both newest first (the days as read: a number sorts below every text in SQL); a merge keeps that, and
    // puts the payroll line first on an equal day.
    const auto newestFirst = [](const TDeductionHistoryLine& line) { return -line.PaymentDate; };
    StoreQuery::OrderAsRead(payroll, newestFirst);
    StoreQuery::OrderAsRead(bills, newestFirst);
    std::vector<TDeductionHistoryLine> result;
    result.reserve(payroll.size() + bills.size());
    size_t p = 0, b = 0;
    while (p < payroll.size() || b < bills.size()) {
        // A payroll line goes first when the bills are used up or its day is not earlier than the
        // bill's. For example, a list paid on the same day as a bill comes before it, and one paid
        // a day earlier comes after it.
        if (b == bills.size() || (p < payroll.size() && payroll[p].PaymentDate >= bills[b].PaymentDate))
            result.push_back(std::move(payroll[p++]));
        else
            result.push_back(std::move(bills[b++]));
    }
    return result;
}

// The free amount of a bill is the one a payroll item of that day's month would have. It uses a
// contract made for the person on that day, the person's statement and rates of that day, and an
// empty calculation context. Without rates, or with an unknown person, it is zero.
Money TPayrollRepository::ContractFreeAmount(int32_t APersonId, TDate ADate) {
    TContractPerson person;
    if (!Rates() || !Persons().FindPerson(APersonId, person)) return Money();
    // The time of day is dropped, so the item, contract, statement and rates all use the same day.
    const TDate day = DateOf(ADate);
    TPayrollItem item;
    item.Year = YearOf(day);
    item.Month = MonthOf(day);
    item.PaymentDate = day;
    const TEmploymentContract contract = TEmploymentContract::Make(person.CompanyId, APersonId, day);
    const TPersonStatement statement = Persons().StatementOn(APersonId, day);
    const TPayrollRates rates = Rates()->RatesOn(day);
    return item.ComputeFreeAmount(contract, person, statement, TPayrollCalcContext(), rates, 1, 1);
}
