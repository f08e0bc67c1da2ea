// The sales register's part of the bonus store: entries typed in or imported from a file, each change
// recalculating the persons whose sales-based bonuses read them, and refused once such a bonus is on an
// approved payroll list.
#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"
#include "foundation/uDbMigrations.h"
#include "payroll/benefits/uPayrollBonus.h"
#include "payroll/benefits/uPayrollBonusRepository.h"
#include "payroll/repository/uPayrollRepository.h"

using StoreQuery::Currency;
using StoreQuery::Date;
using StoreQuery::Int;
using StoreQuery::IntField;
using StoreQuery::MoneyField;
using StoreQuery::TextField;
using StoreQuery::TextOrNull;

namespace {

// Raised by SaveSales both when the id is absent and when it belongs to another company, so the
// two cases look the same to the caller.
constexpr const char* kSalesNotFound = "Nie znaleziono wpisu sprzedaży - mógł zostać usunięty.";

// Maps one row of the QuerySales select by column name. PersonName joins the surname and first
// name, and the trim removes the blank left by an empty first name.
TBonusSales ReadBonusSales(const TUniQuery& q) {
    TBonusSales s;
    s.Id = IntField(q, "id");
    s.CompanyId = IntField(q, "id_firma");
    s.PersonId = IntField(q, "id_umowa_wykonawca");
    s.DateFrom = DateOf(StoreQuery::DateField(q, "data_od"));
    s.DateTo = DateOf(StoreQuery::DateField(q, "data_do"));
    s.Amount = MoneyField(q, "kwota");
    s.Source = BonusSalesSourceFromCode(IntField(q, "zrodlo"));
    s.Notes = TextField(q, "uwagi");
    ReadAuditAndVersion(q, s);
    s.PersonName = Trim(TextField(q, "nazwisko") + " " + TextField(q, "imie"));
    return s;
}

}  // namespace

// ACondition is appended after WHERE unchanged, so callers put only placeholders in it and the
// values in AParams. The inner join drops any entry whose person row is missing, and rows come
// back in database order because GetSales sorts its own result.
std::vector<TBonusSales> TPayrollBonusRepository::QuerySales(std::string_view ACondition,
                                                             const std::vector<StoreQuery::TParam>& AParams) {
    const auto q = StoreQuery::Open(
        Connection(),
        "SELECT s.id, s.id_firma, s.id_umowa_wykonawca, s.data_od, s.data_do, s.kwota, s.zrodlo, s.uwagi, s.utworzyl, "
        "s.data_utworzenia, s.zmienil, s.data_modyfikacji, s.wersja, w.nazwisko, w.imie FROM premia_sprzedaz s JOIN "
        "umowa_wykonawca w ON w.id = s.id_umowa_wykonawca WHERE " +
            std::string(ACondition),
        AParams);
    std::vector<TBonusSales> result;
    for (; !q->Eof(); q->Next()) result.push_back(ReadBonusSales(*q));
    return result;
}

std::vector<TBonusSales> TPayrollBonusRepository::GetSales(int32_t ACompanyId, TDate AFrom, TDate ATo,
                                                           int32_t APersonId) {
    std::string condition = "s.id_firma = :id_firma";
    std::vector<StoreQuery::TParam> params = {Int("id_firma", ACompanyId)};
    // The bounds let through every row that may share a day with them in whatever form its dates are
    // stored (StoreQuery::DayWindowSql); the whole days read decide.
    const TDate from = DateOf(AFrom), to = DateOf(ATo);
    // A zero date means no bound on that side, so GetSales(company, 0, 0, 0) returns every entry
    // of the company; ImportSales relies on this.
    if (from != 0) {
        condition += " AND " + StoreQuery::DateOnOrAfterSql(IsSqlServer(), "s.data_do", "od");
        params.push_back(Date("od", from - 1));
    }
    if (to != 0) {
        condition += " AND s.data_od < :do";
        // With to = 31 March the bound is 1 April, and the strict less-than still keeps a start on
        // 31 March even when it is stored with a time of day.
        params.push_back(Date("do", to + 1));
    }
    if (APersonId != 0) {
        condition += " AND s.id_umowa_wykonawca = :id_osoby";
        params.push_back(Int("id_osoby", APersonId));
    }
    std::vector<TBonusSales> sales = QuerySales(condition, params);
    // Drops what the loose bounds let through, judged by whole days. With from = 1 April an entry
    // of 1–31 March has a DayNumber(DateTo) below from and goes, while one ending on 1 April
    // stays.
    std::erase_if(sales, [&](const TBonusSales& s) {
        return (from != 0 && DayNumber(s.DateTo) < DayNumber(from)) ||
               (to != 0 && DayNumber(s.DateFrom) > DayNumber(to));
    });
    // The newest period start comes first. Within one start day, entries go by person name in
    // Polish order and then by id, so the order is the same on every call.
    std::stable_sort(sales.begin(), sales.end(), [](const TBonusSales& a, const TBonusSales& b) {
        if (DayNumber(a.DateFrom) != DayNumber(b.DateFrom)) return a.DateFrom > b.DateFrom;
        const int order = PolishCompareText(a.PersonName, b.PersonName);
        return order != 0 ? order < 0 : a.Id < b.Id;
    });
    return sales;
}

// Leaves ASales as a cleared entry when no row has the id, so callers test the result before
// reading it.
bool TPayrollBonusRepository::FindSales(int32_t AId, TBonusSales& ASales) {
    std::vector<TBonusSales> found = QuerySales("s.id = :id", {Int("id", AId)});
    ASales = found.empty() ? TBonusSales() : std::move(found.front());
    return !found.empty();
}

// Checks each grant of the person whose bonus type counts sales and whose period shares at least
// one whole day with AFrom..ATo; RequireNotOnApprovedList gives the refusal, naming the type and
// period. Example: an entry of 15 March–15 April meets grants for March and April but not one for
// May.
void TPayrollBonusRepository::RequireSalesNotBilled(int32_t APersonId, TDate AFrom, TDate ATo) {
    // In id order, so the refusal names the same grant every time.
    const std::vector<TBonusGrant> grants =
        QueryGrants("g.id_umowa_wykonawca = :id_osoby AND r.sposob = :sposob ORDER BY g.id",
                    {{"id_osoby", APersonId}, {"sposob", BonusMethodCode(bmSales)}});
    const int64_t from = DayNumber(AFrom);
    const int64_t to = DayNumber(ATo);
    for (const TBonusGrant& grant : grants) {
        // A grant with its own sales figure does not read the register.
        if (grant.Sales != Money() || DayNumber(grant.ForFrom) > to || DayNumber(grant.ForTo) < from) continue;
        RequireNotOnApprovedList(pckBonusGrant, grant.Id,
                                 Format("Premia „%s” za %s liczona z tej sprzedaży", grant.TypeName,
                                        BonusPeriodText(bnpMonthly, grant.ForFrom, grant.ForTo)));
    }
}

// Inserts when Id is 0, otherwise updates under the version read. The UPDATE matches only while
// the row still has that version and then increments it, so a second writer changes no row and
// gets a conflict. Company and creator are set only on insert. After an insert Id holds the new
// key, but Version in ASales is left as it was, so callers read the row back.
void TPayrollBonusRepository::WriteSales(TBonusSales& ASales, const std::string& AUser, TDateTime AStamp) {
    const std::string user = Trim(AUser);
    std::vector<StoreQuery::TParam> params = {
        Int("id_umowa_wykonawca", ASales.PersonId), Date("data_od", ASales.DateFrom),
        Date("data_do", ASales.DateTo),             Currency("kwota", ASales.Amount),
        Int("zrodlo", BonusSalesSourceCode(ASales.Source)), TextOrNull("uwagi", ASales.Notes),
        TextOrNull("zmienil", user),                Date("data_modyfikacji", AStamp)};
    if (ASales.Id != 0) {
        params.push_back(Int("id", ASales.Id));
        params.push_back(Int("wersja", ASales.Version));
        const int64_t changed = StoreQuery::Exec(
            Connection(),
            "UPDATE premia_sprzedaz SET id_umowa_wykonawca = :id_umowa_wykonawca, data_od = :data_od, data_do = "
            ":data_do, kwota = :kwota, zrodlo = :zrodlo, uwagi = :uwagi, zmienil = :zmienil, data_modyfikacji = "
            ":data_modyfikacji, wersja = wersja + 1 WHERE id = :id AND wersja = :wersja",
            params);
        if (changed == 0)
            throw EPayrollConflictError("Wpis sprzedaży zmienił w międzyczasie inny użytkownik - odśwież listę.");
        return;
    }
    params.push_back(Int("id_firma", ASales.CompanyId));
    params.push_back(TextOrNull("utworzyl", user));
    params.push_back(Date("data_utworzenia", AStamp));
    ASales.Id = InsertedId("INSERT INTO premia_sprzedaz (id_firma, id_umowa_wykonawca, data_od, data_do, kwota, zrodlo, "
                           "uwagi, utworzyl, data_utworzenia, zmienil, data_modyfikacji, wersja)" +
                               std::string(IdentityOutputClause()) +
                               " VALUES (:id_firma, :id_umowa_wykonawca, :data_od, :data_do, :kwota, :zrodlo, :uwagi, "
                               ":utworzyl, :data_utworzenia, :zmienil, :data_modyfikacji, 0)",
                           params);
}

// Works on a normalised copy. ASales is replaced only by the row read back at the end, which
// carries the new version, the audit fields and PersonName.
void TPayrollBonusRepository::SaveSales(TBonusSales& ASales, const std::string& AUser) {
    TBonusSales sales = ASales.Normalized();
    const TPayrollValidationResult check = ValidateBonusSales(sales);
    if (!check.Valid) throw EPayrollError(check.Message);
    RequirePersonInCompany(sales.CompanyId, sales.PersonId);
    std::vector<int32_t> persons = {sales.PersonId};
    if (sales.Id != 0) {
        TBonusSales stored;
        // Another company's row is not this record's to change, whatever id it was given.
        if (!FindSales(sales.Id, stored) || stored.CompanyId != sales.CompanyId) throw EPayrollError(kSalesNotFound);
        // This early test can name who changed the entry. WriteSales repeats the test in its
        // UPDATE to catch a change made between this read and the write.
        if (stored.Version != sales.Version)
            throw EPayrollConflictError(Format(
                "Wpis sprzedaży zmienił w międzyczasie inny użytkownik (%s) - odśwież listę.", stored.ModifiedBy));
        // Both the stored and the new person and period are checked, since moving an entry out of
        // a billed period changes that bonus as much as adding one does.
        RequireSalesNotBilled(stored.PersonId, stored.DateFrom, stored.DateTo);
        // When the entry moves to another person, both are recalculated; for example, moving it
        // from person 5 to person 8 gives {8, 5}.
        if (stored.PersonId != sales.PersonId) persons.push_back(stored.PersonId);
    }
    RequireSalesNotBilled(sales.PersonId, sales.DateFrom, sales.DateTo);
    const TDateTime stamp = Stamp();
    // The write and the recalculation are passed to InTransaction together, and the recalculation
    // runs after the write, so it reads the changed register.
    InTransaction([&] {
        WriteSales(sales, AUser, stamp);
        RecalculatePersons(persons);
    });
    if (!FindSales(sales.Id, ASales)) throw EPayrollError("Nie odczytano zapisanego wpisu sprzedaży.");
}

void TPayrollBonusRepository::DeleteSales(int32_t AId) {
    TBonusSales stored;
    // An id that no longer exists is ignored, so deleting the same entry twice is not an error.
    if (!FindSales(AId, stored)) return;
    RequireSalesNotBilled(stored.PersonId, stored.DateFrom, stored.DateTo);
    InTransaction([&] {
        StoreQuery::Exec(Connection(), "DELETE FROM premia_sprzedaz WHERE id = :id", {Int("id", AId)});
        RecalculatePersons({stored.PersonId});
    });
}

TBonusSalesImport TPayrollBonusRepository::ImportSales(int32_t ACompanyId, const std::string& AText,
                                                       const std::string& AUser) {
    // Refused lines arrive in Errors rather than as exceptions. The checks below add to the same
    // list, so one pass reports every problem.
    TBonusSalesImport result = ParseBonusSales(AText, ACompanyId, Payroll().GetEmployees(ACompanyId, true));
    // A file with no data lines at all, not even refused ones, still yields an error, so an empty
    // import is never reported as a success.
    if (result.Sales.empty() && result.Errors.empty())
        result.Errors.push_back("Plik nie zawiera wierszy sprzedaży (pracownik; okres; kwota).");
    // All bounds are zero, so every entry of the company is read; entries count as the same only
    // with the same person, both dates and the amount.
    const std::vector<TBonusSales> registered = GetSales(ACompanyId, 0, 0, 0);
    for (size_t i = 0; i < result.Sales.size(); ++i) {
        const TBonusSales& row = result.Sales[i];
        const auto same = [&](const TBonusSales& s) {
            return s.PersonId == row.PersonId && s.DateFrom == row.DateFrom && s.DateTo == row.DateTo &&
                   s.Amount == row.Amount;
        };
        if (std::any_of(registered.begin(), registered.end(), same))
            result.Errors.push_back(Format(
                "%s, %s, %s - taki wpis już jest w rejestrze sprzedaży (plik zaimportowany wcześniej?).",
                row.PersonName, row.PeriodText(), MoneyText(row.Amount)));
        // A line repeated within the file would be counted twice by the bonus as well.
        const auto earlier = std::find_if(result.Sales.begin(), result.Sales.begin() + i, same);
        if (earlier != result.Sales.begin() + i)
            result.Errors.push_back(Format("Wiersz %d: %s, %s, %s - taki wpis już jest w pliku, w wierszu %d.",
                                           result.Lines[i], row.PersonName, row.PeriodText(), MoneyText(row.Amount),
                                           result.Lines[earlier - result.Sales.begin()]));
        // A billed period becomes an error for this row instead of stopping the import, so the
        // remaining rows are still checked.
        try {
            RequireSalesNotBilled(row.PersonId, row.DateFrom, row.DateTo);
        } catch (const EPayrollError& e) {
            result.Errors.push_back(row.PersonName + ": " + e.what());
        }
    }
    // Any error, whether from the parser or from the checks above, leaves the register untouched,
    // so the import is all or nothing.
    if (result.HasErrors()) return result;

    // Each person is listed once, in order of first appearance, so a person with many rows is
    // recalculated once.
    std::vector<int32_t> persons;
    for (const TBonusSales& row : result.Sales)
        if (!IntegerArrayContains(persons, row.PersonId)) persons.push_back(row.PersonId);
    const TDateTime stamp = Stamp();
    // WriteSales assigns the new Ids in a copy, and that copy replaces result.Sales only after
    // InTransaction returns.
    std::vector<TBonusSales> written = result.Sales;
    InTransaction([&] {
        for (TBonusSales& row : written) WriteSales(row, AUser, stamp);
        RecalculatePersons(persons);
    });
    result.Sales = std::move(written);
    return result;
}

Money TPayrollBonusRepository::SalesTotal(int32_t APersonId, TDate AFrom, TDate ATo) {
    return SalesInPeriod(Payroll(), APersonId, AFrom, ATo);
}

// Gives types flagged as reduced (zmniejszana = 1) that list no absence kinds the kinds of
// BenefitAbsenceKinds. The nieobecnosci = 0 test leaves types that already list kinds alone, so a
// second run does not overwrite rows it has set.
void TPayrollBonusRepository::ConvertSicknessFlags(TUniConnection* AConnection) {
    ExecParamSQL(AConnection,
                 "UPDATE premia_rodzaj SET nieobecnosci = :maska, nieobecnosci_sposob = 1 WHERE zmniejszana = 1 AND "
                 "nieobecnosci = 0",
                 {"maska"}, {TVariant(BonusAbsenceKindsCode(BenefitAbsenceKinds()))});
}
