// The fund store's entries (movements of a fund year) and benefit types with their income thresholds.
#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"
#include "payroll/benefits/uSocialFundRepository.h"

using StoreQuery::Currency;
using StoreQuery::Int;
using StoreQuery::IntField;
using StoreQuery::MoneyField;
using StoreQuery::TextField;
using StoreQuery::TextOrNull;

// Stores the social fund's movements (zfss_zapis) and benefit types with their income thresholds
// (zfss_rodzaj, zfss_prog). Both save methods normalise and validate a copy, insert it when its Id
// is 0 and update it otherwise, and copy the result into the caller's object only after the write
// has succeeded. Types are read through QueryBenefitTypes, which loads the type rows and then each
// type's thresholds. GetBenefitTypes and FindBenefitType wrap it, and the type's save and delete
// call them for their checks. A type's row and its thresholds change together inside
// InTransaction, and a type update is guarded by the version column.
void TSocialFundRepository::SaveEntry(TSocialFundEntry& AEntry, const std::string& AUser) {
    // The checks run on a normalised copy, so AEntry stays as the caller gave it whenever one of
    // them throws.
    TSocialFundEntry e = AEntry.Normalized();
    if (e.Id != 0) {
        // A stored entry stays in its year: the date and the fund year are checked against that year.
        const auto q = StoreQuery::Open(Connection(), "SELECT rok FROM zfss_zapis WHERE id = :id AND id_firma = :id_firma",
                                        {Int("id", e.Id), Int("id_firma", e.CompanyId)});
        if (q->Eof()) throw EPayrollError("Nie znaleziono zapisu funduszu - mógł zostać usunięty.");
        // The stored year overwrites the caller's value, so validation and the fund-year check see
        // the year the entry already lives in. An id of another company finds no row and is
        // reported as deleted.
        e.Year = IntField(*q, "rok");
    }
    const TPayrollValidationResult check = ValidateSocialFundEntry(e);
    if (!check.Valid) throw EPayrollError(check.Message);
    RequireFundYear(e.CompanyId, e.Year, "zapis funduszu");

    // These are shared by update and insert. rok is not among them and the UPDATE does not set it,
    // so an existing entry never changes year.
    const std::vector<StoreQuery::TParam> common = {
        Int("id_firma", e.CompanyId), Int("rodzaj", SocialFundEntryKindCode(e.Kind)),
        StoreQuery::Date("data_zapisu", e.EntryDate), Currency("kwota", e.Amount), TextOrNull("opis", e.Description)};
    if (e.Id != 0) {
        std::vector<StoreQuery::TParam> params = common;
        params.push_back(Int("id", e.Id));
        // No row updated means the entry was deleted after the lookup above. The id_firma
        // condition leaves another company's row untouched.
        if (StoreQuery::Exec(Connection(),
                             "UPDATE zfss_zapis SET rodzaj = :rodzaj, data_zapisu = :data_zapisu, kwota = :kwota, opis "
                             "= :opis WHERE id = :id AND id_firma = :id_firma",
                             params) == 0)
            throw EPayrollError("Nie znaleziono zapisu funduszu - mógł zostać usunięty.");
    } else {
        std::vector<StoreQuery::TParam> params = common;
        params.push_back(Int("rok", e.Year));
        params.push_back(TextOrNull("utworzyl", Trim(AUser)));
        params.push_back(StoreQuery::Date("data_utworzenia", Stamp()));
        // IdentityOutputClause is spliced between the column list and VALUES. InsertedId runs the
        // statement, and its result becomes the entry's new Id.
        e.Id = InsertedId(std::string("INSERT INTO zfss_zapis (id_firma, rok, rodzaj, data_zapisu, kwota, opis, "
                                      "utworzyl, data_utworzenia)") +
                              std::string(IdentityOutputClause()) +
                              " VALUES (:id_firma, :rok, :rodzaj, :data_zapisu, :kwota, :opis, :utworzyl, "
                              ":data_utworzenia)",
                          params);
    }
    // Written back only after the store succeeded, now carrying the new Id or the stored year.
    AEntry = e;
}

void TSocialFundRepository::DeleteEntry(int32_t AId) {
    const auto q = StoreQuery::Open(Connection(), "SELECT id_firma FROM zfss_zapis WHERE id = :id", {Int("id", AId)});
    // An id that no longer exists returns quietly instead of raising.
    if (q->Eof()) return;
    StoreQuery::Exec(Connection(), "DELETE FROM zfss_zapis WHERE id = :id", {Int("id", AId)});
}

// ACondition is pasted verbatim after WHERE, so callers pass fixed text with named placeholders
// whose integer values come through AParams. The type rows are collected and their query is closed
// at the end of the inner block before any thresholds are loaded, with one query per type. No
// types means no threshold query.
std::vector<TSocialBenefitType> TSocialFundRepository::QueryBenefitTypes(std::string_view ACondition,
                                                                         const TIntParams& AParams) {
    std::vector<StoreQuery::TParam> params = StoreQuery::IntParams(AParams);
    std::vector<TSocialBenefitType> types;
    {
        const auto q = StoreQuery::Open(Connection(),
                                        std::string("SELECT id, id_firma, nazwa, forma, bez_oswiadczenia, aktywny, uwagi, "
                                                    "utworzyl, data_utworzenia, zmienil, data_modyfikacji, wersja FROM "
                                                    "zfss_rodzaj WHERE ") +
                                            std::string(ACondition),
                                        params);
        for (; !q->Eof(); q->Next()) {
            TSocialBenefitType t;
            t.Id = IntField(*q, "id");
            t.CompanyId = IntField(*q, "id_firma");
            t.Name = TextField(*q, "nazwa");
            t.Form = SocialBenefitFormFromCode(IntField(*q, "forma"));
            t.NoStatement = SocialNoStatementRuleFromCode(IntField(*q, "bez_oswiadczenia"));
            t.Active = IntField(*q, "aktywny") == 1;
            t.Notes = TextField(*q, "uwagi");
            ReadAuditAndVersion(*q, t);
            types.push_back(t);
        }
    }
    for (TSocialBenefitType& t : types) {
        const auto q = StoreQuery::Open(Connection(),
                                        "SELECT dochod_do, kwota FROM zfss_prog WHERE id_zfss_rodzaj = :id ORDER BY id",
                                        {Int("id", t.Id)});
        for (; !q->Eof(); q->Next()) t.Thresholds.push_back({MoneyField(*q, "dochod_do"), MoneyField(*q, "kwota")});
        // Rows arrive in insertion order and are then put in the order
        // TSocialBenefitThresholdArrayHelper::Sorted gives, so callers do not depend on how they
        // were stored.
        t.Thresholds = TSocialBenefitThresholdArrayHelper::Sorted(t.Thresholds);
    }
    return types;
}

std::vector<TSocialBenefitType> TSocialFundRepository::GetBenefitTypes(int32_t ACompanyId, bool AActiveOnly) {
    std::vector<TSocialBenefitType> types = QueryBenefitTypes(
        AActiveOnly ? "id_firma = :id_firma AND aktywny = 1" : "id_firma = :id_firma", {{"id_firma", ACompanyId}});
    // Names are compared with PolishCompareText and equal names by id, so the list comes out in
    // the same order on every call.
    std::sort(types.begin(), types.end(), [](const TSocialBenefitType& a, const TSocialBenefitType& b) {
        const int byName = PolishCompareText(a.Name, b.Name);
        return byName != 0 ? byName < 0 : a.Id < b.Id;
    });
    return types;
}

// This filters by id alone, not by company, so callers compare CompanyId themselves, as
// SaveBenefitType does. On a miss, AType is reset to a default-constructed type and false is
// returned.
bool TSocialFundRepository::FindBenefitType(int32_t AId, TSocialBenefitType& AType) {
    const std::vector<TSocialBenefitType> found = QueryBenefitTypes("id = :id", {{"id", AId}});
    AType = found.empty() ? TSocialBenefitType() : found.front();
    return !found.empty();
}

void TSocialFundRepository::SaveBenefitType(TSocialBenefitType& AType, const std::string& AUser) {
    TSocialBenefitType t = AType.Normalized();
    const TPayrollValidationResult check = ValidateSocialBenefitType(t);
    if (!check.Valid) throw EPayrollError(check.Message);
    // Names must be unique per company under SameText, across active and inactive types. The
    // type's own row is skipped by Id, so saving it under its current name passes, while a new
    // type (Id 0) is compared with all of them.
    for (const TSocialBenefitType& other : GetBenefitTypes(t.CompanyId, false))
        if (other.Id != t.Id && SameText(other.Name, t.Name))
            throw EPayrollError(
                Format("Rodzaj świadczenia „%s” już jest - popraw go zamiast dodawać nowy.", t.Name));
    if (t.Id != 0) {
        TSocialBenefitType stored;
        // A type of another company is not this company's to change: as if it did not exist.
        if (!FindBenefitType(t.Id, stored) || stored.CompanyId != t.CompanyId)
            throw EPayrollError("Nie znaleziono rodzaju świadczenia - mógł zostać usunięty.");
        // This early check can name the user who changed the row. The wersja condition of the
        // UPDATE below still catches a change made after this read.
        if (stored.Version != t.Version)
            throw EPayrollConflictError(Format(
                "Rodzaj świadczenia zmienił w międzyczasie inny użytkownik (%s) - zamknij okno i otwórz je ponownie.",
                stored.ModifiedBy));
    }

    // One stamp and one trimmed user fill zmienil and data_modyfikacji, and for a new type also
    // utworzyl and data_utworzenia.
    const TDateTime stamp = Stamp();
    const std::string user = Trim(AUser);
    InTransaction([&] {
        std::vector<StoreQuery::TParam> params = {
            StoreQuery::Text("nazwa", t.Name), Int("forma", SocialBenefitFormCode(t.Form)),
            Int("bez_oswiadczenia", SocialNoStatementRuleCode(t.NoStatement)), Int("aktywny", t.Active ? 1 : 0),
            TextOrNull("uwagi", t.Notes), TextOrNull("zmienil", user), StoreQuery::Date("data_modyfikacji", stamp)};
        if (t.Id != 0) {
            params.push_back(Int("id", t.Id));
            params.push_back(Int("wersja", t.Version));
            // The version is raised in SQL from the value the caller read. Zero rows means the
            // stored version has moved on since then.
            if (StoreQuery::Exec(Connection(),
                                 "UPDATE zfss_rodzaj SET nazwa = :nazwa, forma = :forma, bez_oswiadczenia = "
                                 ":bez_oswiadczenia, aktywny = :aktywny, uwagi = :uwagi, zmienil = :zmienil, "
                                 "data_modyfikacji = :data_modyfikacji, wersja = wersja + 1 WHERE id = :id AND wersja = "
                                 ":wersja",
                                 params) == 0)
                throw EPayrollConflictError(
                    "Rodzaj świadczenia zmienił w międzyczasie inny użytkownik - zamknij okno i otwórz je ponownie.");
        } else {
            params.push_back(Int("id_firma", t.CompanyId));
            params.push_back(TextOrNull("utworzyl", user));
            params.push_back(StoreQuery::Date("data_utworzenia", stamp));
            // A new type starts at version 0, with its modified fields equal to its creation
            // values.
            t.Id = InsertedId(std::string("INSERT INTO zfss_rodzaj (id_firma, nazwa, forma, bez_oswiadczenia, aktywny, "
                                          "uwagi, utworzyl, data_utworzenia, zmienil, data_modyfikacji, wersja)") +
                                  std::string(IdentityOutputClause()) +
                                  " VALUES (:id_firma, :nazwa, :forma, :bez_oswiadczenia, :aktywny, :uwagi, :utworzyl, "
                                  ":data_utworzenia, :zmienil, :data_modyfikacji, 0)",
                              params);
        }
        // Thresholds are replaced as a whole: all old rows are deleted and the current list
        // inserted, in the same transaction as the type row. An empty list leaves the type with
        // none.
        StoreQuery::Exec(Connection(), "DELETE FROM zfss_prog WHERE id_zfss_rodzaj = :id", {Int("id", t.Id)});
        for (const TSocialBenefitThreshold& threshold : t.Thresholds)
            StoreQuery::Exec(Connection(),
                             "INSERT INTO zfss_prog (id_zfss_rodzaj, dochod_do, kwota) VALUES (:id_zfss_rodzaj, "
                             ":dochod_do, :kwota)",
                             {Int("id_zfss_rodzaj", t.Id), Currency("dochod_do", threshold.IncomeTo),
                              Currency("kwota", threshold.Amount)});
    });
    // Reread after the transaction so that AType carries the new Id, the raised version and the
    // thresholds in sorted order.
    if (!FindBenefitType(t.Id, AType)) throw EPayrollError("Nie odczytano zapisanego rodzaju świadczenia.");
}

void TSocialFundRepository::DeleteBenefitType(int32_t AId) {
    TSocialBenefitType type;
    if (!FindBenefitType(AId, type)) return;
    // A type with any grant is refused. Otherwise thresholds are deleted before the type, because
    // zfss_prog references zfss_rodzaj.
    if (!QueryGrants("g.id_zfss_rodzaj = :id", {{"id", AId}}).empty())
        throw EPayrollError(Format(
            "Rodzaj świadczenia „%s” ma przyznane świadczenia - usuń je albo oznacz rodzaj jako nieaktywny.",
            type.Name));
    InTransaction([&] {
        StoreQuery::Exec(Connection(), "DELETE FROM zfss_prog WHERE id_zfss_rodzaj = :id", {Int("id", AId)});
        StoreQuery::Exec(Connection(), "DELETE FROM zfss_rodzaj WHERE id = :id", {Int("id", AId)});
    });
}
