// The bonus store's types: a company's catalogue of bonus types with their sales thresholds.
#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"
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

// Ends in WHERE because QueryBonusTypes appends the caller's condition. Thresholds are not part of
// this select; LoadThresholds adds them afterwards.
constexpr std::string_view kTypeSelect =
    "SELECT r.id, r.id_firma, r.nazwa, r.rodzaj, r.okres, r.sposob, r.wartosc, r.prog_wartosc, r.prog_tryb, "
    "r.limit_kwoty, r.nieobecnosci, r.nieobecnosci_sposob, r.utrata_od_dni, r.zus, r.pit, r.aktywny, r.uwagi, "
    "r.utworzyl, r.data_utworzenia, r.zmienil, r.data_modyfikacji, r.wersja FROM premia_rodzaj r WHERE ";

// Used by SaveBonusType both for a missing id and for an id of another company.
constexpr const char* kTypeNotFound = "Nie znaleziono rodzaju premii - mógł zostać usunięty.";

// Flags are true only when stored as 1.
bool StoredFlag(const TUniQuery& q, std::string_view name) {
    return IntField(q, name) == 1;
}

// Reads columns by name, so their order in kTypeSelect does not matter. zmniejszana is not read
// back because WriteBonusType derives it from the absence kinds on each write.
TBonusType ReadBonusType(const TUniQuery& q) {
    TBonusType t;
    t.Id = IntField(q, "id");
    t.CompanyId = IntField(q, "id_firma");
    t.Name = TextField(q, "nazwa");
    t.Kind = BonusKindFromCode(IntField(q, "rodzaj"));
    t.Period = BonusPeriodFromCode(IntField(q, "okres"));
    t.Method = BonusMethodFromCode(IntField(q, "sposob"));
    t.Value = MoneyField(q, "wartosc");
    t.SalesValue = BonusSalesValueFromCode(IntField(q, "prog_wartosc"));
    t.SalesMode = BonusSalesModeFromCode(IntField(q, "prog_tryb"));
    t.MaxAmount = MoneyField(q, "limit_kwoty");
    t.AbsenceKinds = BonusAbsenceKindsFromCode(IntField(q, "nieobecnosci"));
    t.AbsenceMode = BonusAbsenceModeFromCode(IntField(q, "nieobecnosci_sposob"));
    t.ForfeitDays = IntField(q, "utrata_od_dni");
    t.Zus = StoredFlag(q, "zus");
    t.Pit = StoredFlag(q, "pit");
    t.Active = StoredFlag(q, "aktywny");
    t.Notes = TextField(q, "uwagi");
    ReadAuditAndVersion(q, t);
    return t;
}

// The reduction flag the desktop programs still read: reduced for some absence paid by social insurance.
bool ReducedForBenefitAbsence(const TBonusAbsenceKinds& kinds) {
    // The kinds are compared as bit codes, so any kind present in both sets sets the flag.
    const TBonusAbsenceKinds benefit = BenefitAbsenceKinds();
    return (BonusAbsenceKindsCode(kinds) & BonusAbsenceKindsCode(benefit)) != 0;
}

}  // namespace

std::vector<TBonusType> TPayrollBonusRepository::QueryBonusTypes(std::string_view ACondition,
                                                                 const std::vector<StoreQuery::TParam>& AParams) {
    // Uses two queries for the whole batch: the types first, then the thresholds of all of them at
    // once.
    const auto q = StoreQuery::Open(Connection(), std::string(kTypeSelect) + std::string(ACondition), AParams);
    std::vector<TBonusType> types;
    for (; !q->Eof(); q->Next()) types.push_back(ReadBonusType(*q));
    LoadThresholds(types);
    return types;
}

void TPayrollBonusRepository::LoadThresholds(std::vector<TBonusType>& ATypes) {
    // Returning here also avoids building an IN list with no ids.
    if (ATypes.empty()) return;
    std::vector<std::string> ids;
    for (const TBonusType& type : ATypes) ids.push_back(IntToStr(type.Id));  // integers only: nothing to inject
    const auto q = StoreQuery::Open(Connection(),
                                    "SELECT id_premia_rodzaj, od_kwoty, wartosc FROM premia_rodzaj_prog WHERE "
                                    "id_premia_rodzaj IN (" +
                                        JoinStrings(ids, ",") + ") ORDER BY id_premia_rodzaj, od_kwoty");
    // Rows are ordered by type and then by from-amount, so each type's thresholds are added in
    // ascending od_kwoty order. A row whose type is not found in ATypes is skipped.
    for (; !q->Eof(); q->Next()) {
        const int32_t index = IndexOfBonusType(ATypes, IntField(*q, "id_premia_rodzaj"));
        if (index < 0) continue;
        AddBonusThreshold(ATypes[static_cast<size_t>(index)].Thresholds,
                          {MoneyField(*q, "od_kwoty"), MoneyField(*q, "wartosc")});
    }
}

std::vector<TBonusType> TPayrollBonusRepository::GetBonusTypes(int32_t ACompanyId, bool AActiveOnly) {
    std::vector<TBonusType> types =
        QueryBonusTypes(AActiveOnly ? "r.id_firma = :id_firma AND r.aktywny = 1" : "r.id_firma = :id_firma",
                        {Int("id_firma", ACompanyId)});
    // Sorts by name in Polish order with ties broken by id, so the order is the same on every
    // call.
    std::stable_sort(types.begin(), types.end(), [](const TBonusType& a, const TBonusType& b) {
        const int order = PolishCompareText(a.Name, b.Name);
        return order != 0 ? order < 0 : a.Id < b.Id;
    });
    return types;
}

// A missing id leaves AType as a cleared type and returns false.
bool TPayrollBonusRepository::FindBonusType(int32_t AId, TBonusType& AType) {
    std::vector<TBonusType> types = QueryBonusTypes("r.id = :id", {Int("id", AId)});
    AType = types.empty() ? TBonusType() : std::move(types.front());
    return !types.empty();
}

void TPayrollBonusRepository::SaveBonusType(TBonusType& AType, const std::string& AUser) {
    TBonusType type = NormalizeBonusType(AType);
    const TPayrollValidationResult check = ValidateBonusType(type);
    if (!check.Valid) throw EPayrollError(check.Message);
    // Names must be unique within the company among active and inactive types alike, compared with
    // SameText. The type's own row is skipped by Id, and a new type with Id 0 is compared against
    // all of them.
    for (const TBonusType& other : GetBonusTypes(type.CompanyId, false))
        if (other.Id != type.Id && SameText(other.Name, type.Name))
            throw EPayrollError(
                Format("Rodzaj premii „%s” już jest - popraw go zamiast dodawać nowy.", type.Name));
    std::vector<int32_t> persons;
    if (type.Id != 0) {
        TBonusType stored;
        // Another company's row is not this record's to change, whatever id it was given.
        if (!FindBonusType(type.Id, stored) || stored.CompanyId != type.CompanyId)
            throw EPayrollError(kTypeNotFound);
        // This early test can name the other user. The UPDATE in WriteBonusType repeats it for a
        // change made after this read.
        if (stored.Version != type.Version)
            throw EPayrollConflictError(Format("Rodzaj premii zmienił w międzyczasie inny użytkownik (%s) - zamknij "
                                               "okno i otwórz je ponownie.",
                                               stored.ModifiedBy));
        // Each person holding a grant of this type is listed once and recalculated after the
        // write; a new type has no grants, so the list stays empty.
        for (const TBonusGrant& grant : QueryGrants("g.id_premia_rodzaj = :id", {{"id", type.Id}}))
            if (!IntegerArrayContains(persons, grant.PersonId)) persons.push_back(grant.PersonId);
    }
    const TDateTime stamp = Stamp();
    InTransaction([&] {
        WriteBonusType(type, AUser, stamp);
        RecalculatePersons(persons);
    });
    // Reading back gives the caller the new version, audit fields and thresholds as stored.
    if (!FindBonusType(type.Id, AType)) throw EPayrollError("Nie odczytano zapisanego rodzaju premii.");
}

// Called inside SaveBonusType's InTransaction. Inserts when Id is 0, otherwise updates under the
// version check, then rewrites the thresholds. Company and creator are written only on insert.
void TPayrollBonusRepository::WriteBonusType(TBonusType& AType, const std::string& AUser, TDateTime AStamp) {
    const std::string user = Trim(AUser);
    // zmniejszana is not taken from AType but computed from its absence kinds, so it follows them
    // on every save.
    std::vector<StoreQuery::TParam> params = {
        StoreQuery::Text("nazwa", AType.Name),
        Int("rodzaj", BonusKindCode(AType.Kind)),
        Int("okres", BonusPeriodCode(AType.Period)),
        Int("sposob", BonusMethodCode(AType.Method)),
        Currency("wartosc", AType.Value),
        Int("prog_wartosc", BonusSalesValueCode(AType.SalesValue)),
        Int("prog_tryb", BonusSalesModeCode(AType.SalesMode)),
        Currency("limit_kwoty", AType.MaxAmount),
        Int("nieobecnosci", BonusAbsenceKindsCode(AType.AbsenceKinds)),
        Int("nieobecnosci_sposob", BonusAbsenceModeCode(AType.AbsenceMode)),
        Int("utrata_od_dni", AType.ForfeitDays),
        StoreQuery::Flag("zmniejszana", ReducedForBenefitAbsence(AType.AbsenceKinds)),
        StoreQuery::Flag("zus", AType.Zus),
        StoreQuery::Flag("pit", AType.Pit),
        StoreQuery::Flag("aktywny", AType.Active),
        TextOrNull("uwagi", AType.Notes),
        TextOrNull("zmienil", user),
        Date("data_modyfikacji", AStamp)};
    if (AType.Id != 0) {
        params.push_back(Int("id", AType.Id));
        params.push_back(Int("wersja", AType.Version));
        const int64_t changed = StoreQuery::Exec(
            Connection(),
            "UPDATE premia_rodzaj SET nazwa = :nazwa, rodzaj = :rodzaj, okres = :okres, sposob = :sposob, wartosc = "
            ":wartosc, prog_wartosc = :prog_wartosc, prog_tryb = :prog_tryb, limit_kwoty = :limit_kwoty, "
            "nieobecnosci = :nieobecnosci, nieobecnosci_sposob = :nieobecnosci_sposob, utrata_od_dni = "
            ":utrata_od_dni, zmniejszana = :zmniejszana, zus = :zus, pit = :pit, aktywny = :aktywny, uwagi = :uwagi, "
            "zmienil = :zmienil, data_modyfikacji = :data_modyfikacji, wersja = wersja + 1 WHERE id = :id AND wersja "
            "= :wersja",
            params);
        // No changed row means the version has moved on since the last read, or the row is gone.
        if (changed == 0)
            throw EPayrollConflictError(
                "Rodzaj premii zmienił w międzyczasie inny użytkownik - zamknij okno i otwórz je ponownie.");
    } else {
        params.push_back(Int("id_firma", AType.CompanyId));
        params.push_back(TextOrNull("utworzyl", user));
        params.push_back(Date("data_utworzenia", AStamp));
        AType.Id = InsertedId(
            "INSERT INTO premia_rodzaj (id_firma, nazwa, rodzaj, okres, sposob, wartosc, prog_wartosc, prog_tryb, "
            "limit_kwoty, nieobecnosci, nieobecnosci_sposob, utrata_od_dni, zmniejszana, zus, pit, aktywny, uwagi, "
            "utworzyl, data_utworzenia, zmienil, data_modyfikacji, wersja)" +
                std::string(IdentityOutputClause()) +
                " VALUES (:id_firma, :nazwa, :rodzaj, :okres, :sposob, :wartosc, :prog_wartosc, :prog_tryb, "
                ":limit_kwoty, :nieobecnosci, :nieobecnosci_sposob, :utrata_od_dni, :zmniejszana, :zus, :pit, "
                ":aktywny, :uwagi, :utworzyl, :data_utworzenia, :zmienil, :data_modyfikacji, 0)",
            params);
    }
    // Thresholds are replaced wholesale: all rows go first, and only a sales-method type gets
    // AType.Thresholds back. Switching a type away from sales therefore drops its thresholds, and
    // a sales type with three thresholds is stored as three fresh rows.
    StoreQuery::Exec(Connection(), "DELETE FROM premia_rodzaj_prog WHERE id_premia_rodzaj = :id", {Int("id", AType.Id)});
    if (AType.Method != bmSales) return;
    for (const TBonusThreshold& threshold : AType.Thresholds)
        StoreQuery::Exec(Connection(),
                         "INSERT INTO premia_rodzaj_prog (id_premia_rodzaj, od_kwoty, wartosc) VALUES "
                         "(:id_premia_rodzaj, :od_kwoty, :wartosc)",
                         {Int("id_premia_rodzaj", AType.Id), Currency("od_kwoty", threshold.SalesFrom),
                          Currency("wartosc", threshold.Value)});
}

// A missing id is ignored, and a type with any grant is refused by name. Otherwise the thresholds
// are deleted before the type, both inside one InTransaction call.
void TPayrollBonusRepository::DeleteBonusType(int32_t AId) {
    TBonusType type;
    if (!FindBonusType(AId, type)) return;
    if (!QueryGrants("g.id_premia_rodzaj = :id", {{"id", AId}}).empty())
        throw EPayrollError(Format(
            "Rodzaj premii „%s” ma przyznane premie - usuń je albo oznacz rodzaj jako nieaktywny.", type.Name));
    InTransaction([&] {
        StoreQuery::Exec(Connection(), "DELETE FROM premia_rodzaj_prog WHERE id_premia_rodzaj = :id", {Int("id", AId)});
        StoreQuery::Exec(Connection(), "DELETE FROM premia_rodzaj WHERE id = :id", {Int("id", AId)});
    });
}
