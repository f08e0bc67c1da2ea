// The jubilee half of the bonus store: each company's award thresholds and award-base setting, a person's
// manual seniority start and earlier employment, and the awards with the payroll month that pays them. Only
// an award reaches the payroll, so only its writes recalculate the person.
#include <tuple>

#include "core/Format.h"
#include "core/Text.h"
#include "payroll/benefits/uPayrollBonusRepository.h"
#include "payroll/repository/uPayrollRepository.h"

using StoreQuery::Currency;
using StoreQuery::Date;
using StoreQuery::Flag;
using StoreQuery::Int;
using StoreQuery::IntField;
using StoreQuery::MoneyField;
using StoreQuery::TextField;
using StoreQuery::TextOrNull;

namespace {

constexpr const char* kAwardNotFound = "Nie znaleziono nagrody jubileuszowej - mogła zostać usunięta.";
constexpr const char* kAwardWhat = "Nagroda jubileuszowa";

// Reads one row of QueryJubileeAwards' select, with the person's name joined as last name then
// first name.
TJubileeAward ReadJubileeAward(const TUniQuery& q) {
    TJubileeAward a;
    a.Id = IntField(q, "id");
    a.CompanyId = IntField(q, "id_firma");
    a.PersonId = IntField(q, "id_umowa_wykonawca");
    a.Years = IntField(q, "lata");
    a.RightDate = DateOf(StoreQuery::DateField(q, "data_nabycia"));
    a.Percent = MoneyField(q, "procent");
    a.BaseSalary = MoneyField(q, "podstawa");
    a.Amount = MoneyField(q, "kwota");
    a.PayYear = IntField(q, "rok_wyplaty");
    a.PayMonth = IntField(q, "miesiac_wyplaty");
    a.PayrollId = IntField(q, "id_lista_plac");
    a.Notes = TextField(q, "uwagi");
    ReadAuditAndVersion(q, a);
    a.PersonName = Trim(TextField(q, "nazwisko") + " " + TextField(q, "imie"));
    return a;
}

}  // namespace

std::vector<TJubileeThreshold> TPayrollBonusRepository::GetJubileeThresholds(int32_t ACompanyId) {
    // Thresholds come in ascending years, which is the order the forecast's early break relies on.
    const auto q = StoreQuery::Open(Connection(),
                                    "SELECT lata, procent FROM nagroda_jubileuszowa_prog WHERE id_firma = :id_firma "
                                    "ORDER BY lata",
                                    {Int("id_firma", ACompanyId)});
    std::vector<TJubileeThreshold> result;
    for (; !q->Eof(); q->Next()) result.push_back({IntField(*q, "lata"), MoneyField(*q, "procent")});
    return result;
}

void TPayrollBonusRepository::SaveJubileeThresholds(int32_t ACompanyId,
                                                    const std::vector<TJubileeThreshold>& AThresholds,
                                                    const std::string& AUser) {
    // The list is validated as a whole before anything is deleted.
    const TPayrollValidationResult check = ValidateJubileeThresholds(AThresholds);
    if (!check.Valid) throw EPayrollError(check.Message);
    const std::vector<TJubileeThreshold> sorted = TJubileeThresholdArrayHelper::Sorted(AThresholds);
    const std::string user = Trim(AUser);
    const TDateTime stamp = Stamp();
    // This replaces everything: the company's thresholds are deleted and the sorted list inserted
    // in one transaction. An empty list leaves the company with none, and the forecast then
    // returns no rows.
    InTransaction([&] {
        StoreQuery::Exec(Connection(), "DELETE FROM nagroda_jubileuszowa_prog WHERE id_firma = :id_firma",
                         {Int("id_firma", ACompanyId)});
        for (const TJubileeThreshold& threshold : sorted)
            StoreQuery::Exec(Connection(),
                             "INSERT INTO nagroda_jubileuszowa_prog (id_firma, lata, procent, zmienil, "
                             "data_modyfikacji) VALUES (:id_firma, :lata, :procent, :zmienil, :data_modyfikacji)",
                             {Int("id_firma", ACompanyId), Int("lata", threshold.Years),
                              Currency("procent", threshold.Percent), TextOrNull("zmienil", user),
                              Date("data_modyfikacji", stamp)});
    });
}

TDate TPayrollBonusRepository::GetSeniorityStart(int32_t APersonId) {
    const auto q = StoreQuery::Open(Connection(), "SELECT staz_od FROM pracownik_staz WHERE id_umowa_wykonawca = :id_osoby",
                                    {Int("id_osoby", APersonId)});
    // Having no row gives 0, which SeniorityPeriodsOf reads as no manual start.
    return q->Eof() ? 0 : DateField(*q, "staz_od");
}

void TPayrollBonusRepository::SaveSeniorityStart(int32_t ACompanyId, int32_t APersonId, TDate ADate,
                                                 const std::string& AUser) {
    // The person must belong to the company before anything is written.
    RequirePersonInCompany(ACompanyId, APersonId);
    const std::string user = Trim(AUser);
    const TDateTime stamp = Stamp();
    // Deleting first keeps at most one start per person. The delete and the insert share one
    // transaction.
    InTransaction([&] {
        StoreQuery::Exec(Connection(), "DELETE FROM pracownik_staz WHERE id_umowa_wykonawca = :id_osoby",
                         {Int("id_osoby", APersonId)});
        // A zero date, after DateOf, only clears the start. This return ends the lambda, and the
        // delete still stands.
        if (DateOf(ADate) == 0) return;
        StoreQuery::Exec(Connection(),
                         "INSERT INTO pracownik_staz (id_firma, id_umowa_wykonawca, staz_od, zmienil, "
                         "data_modyfikacji) VALUES (:id_firma, :id_umowa_wykonawca, :staz_od, :zmienil, "
                         ":data_modyfikacji)",
                         {Int("id_firma", ACompanyId), Int("id_umowa_wykonawca", APersonId),
                          Date("staz_od", DateOf(ADate)), TextOrNull("zmienil", user), Date("data_modyfikacji", stamp)});
    });
}

std::vector<TSeniorityPeriod> TPayrollBonusRepository::GetSeniorityPeriods(int32_t ACompanyId, int32_t APersonId) {
    std::string sql =
        "SELECT id, id_firma, id_umowa_wykonawca, data_od, data_do, pracodawca, uwagi FROM staz_okres WHERE id_firma = "
        ":id_firma";
    std::vector<StoreQuery::TParam> params = {Int("id_firma", ACompanyId)};
    // Person 0 lists the periods of every person in the company.
    if (APersonId != 0) {
        sql += " AND id_umowa_wykonawca = :id_osoby";
        params.push_back(Int("id_osoby", APersonId));
    }
    const auto q = StoreQuery::Open(Connection(), sql + " ORDER BY data_od, id", params);
    std::vector<TSeniorityPeriod> result;
    for (; !q->Eof(); q->Next()) {
        TSeniorityPeriod p;
        p.Id = IntField(*q, "id");
        p.CompanyId = IntField(*q, "id_firma");
        p.PersonId = IntField(*q, "id_umowa_wykonawca");
        p.DateFrom = DateField(*q, "data_od");
        p.DateTo = DateField(*q, "data_do");
        p.Employer = TextField(*q, "pracodawca");
        p.Notes = TextField(*q, "uwagi");
        result.push_back(std::move(p));
    }
    // OrderAsRead gets the same key as the ORDER BY: start date, then id.
    StoreQuery::OrderAsRead(result, [](const TSeniorityPeriod& p) { return std::tuple(p.DateFrom, p.Id); });
    return result;
}

void TPayrollBonusRepository::SaveSeniorityPeriod(TSeniorityPeriod& APeriod, const std::string& AUser) {
    TSeniorityPeriod period = APeriod;
    // Dates lose any time part and texts are trimmed before validation, so what is validated is
    // what gets stored.
    period.DateFrom = DateOf(period.DateFrom);
    period.DateTo = DateOf(period.DateTo);
    period.Employer = Trim(period.Employer);
    period.Notes = Trim(period.Notes);
    const TPayrollValidationResult check = ValidateSeniorityPeriod(period);
    if (!check.Valid) throw EPayrollError(check.Message);
    RequirePersonInCompany(period.CompanyId, period.PersonId);
    const std::string user = Trim(AUser);
    // These parameters serve both update and insert. The person is bound only on insert, so an
    // update cannot move a period to another person.
    std::vector<StoreQuery::TParam> params = {
        Int("id_firma", period.CompanyId),     Date("data_od", period.DateFrom),
        Date("data_do", period.DateTo),        TextOrNull("pracodawca", period.Employer),
        TextOrNull("uwagi", period.Notes),     TextOrNull("zmienil", user),
        Date("data_modyfikacji", Stamp())};
    if (period.Id != 0) {
        params.push_back(Int("id", period.Id));
        // A period deleted meanwhile, or another company's, must not pass for saved.
        if (StoreQuery::Exec(Connection(),
                             "UPDATE staz_okres SET data_od = :data_od, data_do = :data_do, pracodawca = :pracodawca, "
                             "uwagi = :uwagi, zmienil = :zmienil, data_modyfikacji = :data_modyfikacji WHERE id = :id "
                             "AND id_firma = :id_firma",
                             params) == 0)
            throw EPayrollError("Nie znaleziono okresu zatrudnienia - mógł zostać usunięty.");
    } else {
        params.push_back(Int("id_umowa_wykonawca", period.PersonId));
        // On insert, InsertedId gives the new row's id to the period.
        period.Id = InsertedId("INSERT INTO staz_okres (id_firma, id_umowa_wykonawca, data_od, data_do, pracodawca, "
                               "uwagi, zmienil, data_modyfikacji)" +
                                   std::string(IdentityOutputClause()) +
                                   " VALUES (:id_firma, :id_umowa_wykonawca, :data_od, :data_do, :pracodawca, :uwagi, "
                                   ":zmienil, :data_modyfikacji)",
                               params);
    }
    // The caller's record receives the normalized values and the id only after a successful write;
    // on an exception it stays as it was.
    APeriod = std::move(period);
}

void TPayrollBonusRepository::DeleteSeniorityPeriod(int32_t AId) {
    // A missing id deletes nothing and raises no error.
    StoreQuery::Exec(Connection(), "DELETE FROM staz_okres WHERE id = :id", {Int("id", AId)});
}

bool TPayrollBonusRepository::GetJubileeWithAllowances(int32_t ACompanyId) {
    const auto q = StoreQuery::Open(Connection(),
                                    "SELECT z_dodatkami FROM nagroda_jubileuszowa_ustawienia WHERE id_firma = :id_firma",
                                    {Int("id_firma", ACompanyId)});
    // A missing settings row means without allowances; only a stored 1 means with them.
    return !q->Eof() && IntField(*q, "z_dodatkami") == 1;
}

void TPayrollBonusRepository::SaveJubileeWithAllowances(int32_t ACompanyId, bool AValue, const std::string& AUser) {
    const std::string user = Trim(AUser);
    const TDateTime stamp = Stamp();
    // The company's single settings row is replaced in one transaction, with AValue stored through
    // Flag.
    InTransaction([&] {
        StoreQuery::Exec(Connection(), "DELETE FROM nagroda_jubileuszowa_ustawienia WHERE id_firma = :id_firma",
                         {Int("id_firma", ACompanyId)});
        StoreQuery::Exec(Connection(),
                         "INSERT INTO nagroda_jubileuszowa_ustawienia (id_firma, z_dodatkami, zmienil, "
                         "data_modyfikacji) VALUES (:id_firma, :z_dodatkami, :zmienil, :data_modyfikacji)",
                         {Int("id_firma", ACompanyId), Flag("z_dodatkami", AValue), TextOrNull("zmienil", user),
                          Date("data_modyfikacji", stamp)});
    });
}

std::vector<TJubileeAward> TPayrollBonusRepository::QueryJubileeAwards(
    std::string_view ACondition, const std::vector<std::pair<std::string_view, int32_t>>& AParams) {
    std::vector<StoreQuery::TParam> params = StoreQuery::IntParams(AParams);
    const auto q = StoreQuery::Open(
        Connection(),
        "SELECT a.id, a.id_firma, a.id_umowa_wykonawca, a.lata, a.data_nabycia, a.procent, a.podstawa, a.kwota, "
        "a.rok_wyplaty, a.miesiac_wyplaty, a.id_lista_plac, a.uwagi, a.utworzyl, a.data_utworzenia, a.zmienil, "
        "a.data_modyfikacji, a.wersja, w.nazwisko, w.imie FROM nagroda_jubileuszowa a JOIN umowa_wykonawca w ON w.id "
        "= a.id_umowa_wykonawca WHERE " +
            std::string(ACondition) + " ORDER BY a.data_nabycia, a.id",
        params);
    std::vector<TJubileeAward> result;
    for (; !q->Eof(); q->Next()) result.push_back(ReadJubileeAward(*q));
    // OrderAsRead gets the same key as the ORDER BY: right date, then id.
    StoreQuery::OrderAsRead(result, [](const TJubileeAward& a) { return std::tuple(a.RightDate, a.Id); });
    return result;
}

std::vector<TJubileeAward> TPayrollBonusRepository::GetJubileeAwards(int32_t ACompanyId, int32_t APersonId) {
    // Person 0 selects every award of the company.
    std::vector<TJubileeAward> awards =
        APersonId == 0 ? QueryJubileeAwards("a.id_firma = :id_firma", {{"id_firma", ACompanyId}})
                       : QueryJubileeAwards("a.id_firma = :id_firma AND a.id_umowa_wykonawca = :id_osoby",
                                            {{"id_firma", ACompanyId}, {"id_osoby", APersonId}});
    FillPaidJubileeAwards(ACompanyId, awards);
    return awards;
}

void TPayrollBonusRepository::SaveJubileeAward(TJubileeAward& AAward, const std::string& AUser) {
    // The method works on a normalized copy, and AAward is replaced only after the save and reread
    // succeed.
    TJubileeAward award = AAward.Normalized();
    const TPayrollValidationResult check = ValidateJubileeAward(award);
    if (!check.Valid) throw EPayrollError(check.Message);
    RequirePersonInCompany(award.CompanyId, award.PersonId);
    std::vector<int32_t> persons = {award.PersonId};
    // rowPerson is the person whose awards the duplicate search covers: the given person for a new
    // award, the stored one for an update. For example, a second 25-year award for that person is
    // refused, and the error names the payroll month of the existing one.
    int32_t rowPerson = award.PersonId;
    if (award.Id != 0) {
        const std::vector<TJubileeAward> stored = QueryJubileeAwards("a.id = :id", {{"id", award.Id}});
        // Another company's row is not this record's to change, whatever id it was given.
        if (stored.empty() || stored.front().CompanyId != award.CompanyId) throw EPayrollError(kAwardNotFound);
        // Optimistic locking: the stored version must equal the caller's. WriteJubileeAward checks
        // it again in SQL.
        if (stored.front().Version != award.Version)
            throw EPayrollConflictError(Format(
                "Nagrodę zmienił w międzyczasie inny użytkownik (%s) - zamknij okno i otwórz je ponownie.",
                stored.front().ModifiedBy));
        // An award already on an approved list cannot be changed.
        RequireNotOnApprovedList(pckJubilee, award.Id, kAwardWhat);
        // The row keeps its person: that is whose items carry it.
        if (stored.front().PersonId != award.PersonId) persons.push_back(stored.front().PersonId);
        // WriteJubileeAward never updates id_umowa_wykonawca, so the duplicate search follows the
        // stored person.
        rowPerson = stored.front().PersonId;
    }
    // Over the row's person in every company, as the table's unique key (person, years) counts them.
    for (const TJubileeAward& other :
         QueryJubileeAwards("a.id_umowa_wykonawca = :id_osoby", {{"id_osoby", rowPerson}}))
        if (other.Id != award.Id && other.Years == award.Years)
            throw EPayrollError(Format("Nagroda za %d lat pracy dla tego pracownika już jest (lista za %s).",
                                       award.Years, MonthYearText(other.PayYear, other.PayMonth)));
    ResolvePayrollTarget(award.CompanyId, award.PersonId, award.PayrollId, award.PayYear, award.PayMonth, "Nagrodę");
    const TDateTime stamp = Stamp();
    // The write and the recalculation of every person listed share one transaction.
    InTransaction([&] {
        WriteJubileeAward(award, AUser, stamp);
        RecalculatePersons(persons);
    });
    // The award is reread by id so the caller gets the new id, the raised version and the person's
    // name.
    std::vector<TJubileeAward> saved = QueryJubileeAwards("a.id = :id", {{"id", award.Id}});
    if (saved.empty()) throw EPayrollError("Nie odczytano zapisanej nagrody jubileuszowej.");
    FillPaidJubileeAwards(saved.front().CompanyId, saved);
    AAward = std::move(saved.front());
}

void TPayrollBonusRepository::WriteJubileeAward(TJubileeAward& AAward, const std::string& AUser, TDateTime AStamp) {
    const std::string user = Trim(AUser);
    std::vector<StoreQuery::TParam> params = {
        Int("lata", AAward.Years),           Date("data_nabycia", AAward.RightDate),
        Currency("procent", AAward.Percent), Currency("podstawa", AAward.BaseSalary),
        Currency("kwota", AAward.Amount),    Int("rok_wyplaty", AAward.PayYear),
        Int("miesiac_wyplaty", AAward.PayMonth), Int("id_lista_plac", AAward.PayrollId),
        TextOrNull("uwagi", AAward.Notes),   TextOrNull("zmienil", user),
        Date("data_modyfikacji", AStamp)};
    // A nonzero id updates with a version check; zero inserts.
    if (AAward.Id != 0) {
        params.push_back(Int("id", AAward.Id));
        params.push_back(Int("wersja", AAward.Version));
        // Neither company nor person is in the SET list, so an update keeps the row's owner. A
        // successful update raises wersja by one.
        const int64_t changed = StoreQuery::Exec(
            Connection(),
            "UPDATE nagroda_jubileuszowa SET lata = :lata, data_nabycia = :data_nabycia, procent = :procent, podstawa "
            "= :podstawa, kwota = :kwota, rok_wyplaty = :rok_wyplaty, miesiac_wyplaty = :miesiac_wyplaty, "
            "id_lista_plac = :id_lista_plac, uwagi = :uwagi, zmienil = :zmienil, data_modyfikacji = "
            ":data_modyfikacji, wersja = wersja + 1 WHERE id = :id AND wersja = :wersja",
            params);
        // Zero rows mean the award is gone or was saved meanwhile, reported as a conflict.
        if (changed == 0)
            throw EPayrollConflictError("Nagrodę zmienił w międzyczasie inny użytkownik - zamknij okno i otwórz je "
                                        "ponownie.");
        return;
    }
    params.push_back(Int("id_firma", AAward.CompanyId));
    params.push_back(Int("id_umowa_wykonawca", AAward.PersonId));
    params.push_back(TextOrNull("utworzyl", user));
    params.push_back(Date("data_utworzenia", AStamp));
    // New awards start at version 0. InsertedId returns the id produced through
    // IdentityOutputClause.
    AAward.Id = InsertedId(
        "INSERT INTO nagroda_jubileuszowa (id_firma, id_umowa_wykonawca, lata, data_nabycia, procent, podstawa, kwota, "
        "rok_wyplaty, miesiac_wyplaty, id_lista_plac, uwagi, utworzyl, data_utworzenia, zmienil, data_modyfikacji, "
        "wersja)" +
            std::string(IdentityOutputClause()) +
            " VALUES (:id_firma, :id_umowa_wykonawca, :lata, :data_nabycia, :procent, :podstawa, :kwota, :rok_wyplaty, "
            ":miesiac_wyplaty, :id_lista_plac, :uwagi, :utworzyl, :data_utworzenia, :zmienil, :data_modyfikacji, 0)",
        params);
}

void TPayrollBonusRepository::DeleteJubileeAward(int32_t AId) {
    // The row is read first to learn whose items must be recalculated. A missing id is a no-op.
    const std::vector<TJubileeAward> stored = QueryJubileeAwards("a.id = :id", {{"id", AId}});
    if (stored.empty()) return;
    RequireNotOnApprovedList(pckJubilee, AId, kAwardWhat);
    InTransaction([&] {
        StoreQuery::Exec(Connection(), "DELETE FROM nagroda_jubileuszowa WHERE id = :id", {Int("id", AId)});
        // The person's items are recalculated in the same transaction as the delete.
        RecalculatePersons({stored.front().PersonId});
    });
}
