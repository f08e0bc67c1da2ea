// Storing a recalculated payroll item, and the person's bills and the company's persons that a
// recalculation works through.
#include "core/Text.h"
#include "payroll/repository/uPayrollRepository.h"

using StoreQuery::Currency;
using StoreQuery::Date;
using StoreQuery::Flag;
using StoreQuery::Int;
using StoreQuery::IntField;
using StoreQuery::Text;
using StoreQuery::TextOrNull;
using StoreQuery::TParam;

namespace {

// The stored codes that bound the component rows a recalculation owns.
constexpr int32_t BasicKindCode = 1;       // pckBasic
constexpr int32_t CalculatedKindCode = 6;  // pckSickPay: this kind and all after it are computed
// Orders count within each group of rows, so the user's rows keep theirs below both.
constexpr int32_t ContractOrderBase = 500;
// Contract rows get orders 500, 501, … and calculated rows 1000, 1001, …, each group numbered in
// the order of AItem.Components.
constexpr int32_t CalculatedOrderBase = 1000;

}  // namespace

// Writes a recalculated item back to the store. The item columns are updated first, then the
// stored component rows are brought in line with AItem.Components in three steps: basic,
// contract-derived and calculated rows. Last, the deductions are replaced. Component rows the user
// entered (z_umowy = 0, kind below the calculated range) are not touched by any step here.
void TPayrollRepository::StoreCalculatedItem(const TPayrollItem& AItem) {
    std::string sql = "UPDATE lista_plac_pozycja SET ";
    std::vector<TParam> params;
    bool first = true;
    // Each column adds "name = :name" (two columns a and b give "SET a = :a, b = :b"). A parameter
    // of the same name is then bound from the member that the column's Field points to.
    for (const TItemColumn& column : ItemColumns()) {
        if (!first) sql += ", ";
        first = false;
        sql += std::string(column.Name) + " = :" + column.Name;
        const std::string_view name = column.Name;
        // The member pointer's type picks the parameter kind at compile time. Any field type not
        // matched by an earlier branch is stored as the integer BillReliefCode gives for it.
        std::visit(
            [&](auto member) {
                using TField = std::remove_cv_t<std::remove_reference_t<decltype(AItem.*member)>>;
                const TField& value = AItem.*member;
                if constexpr (std::is_same_v<TField, Money>)
                    params.push_back(Currency(name, value));
                else if constexpr (std::is_same_v<TField, TDate>)
                    params.push_back(Date(name, value));
                else if constexpr (std::is_same_v<TField, int32_t>) {
                    // A work time that is not above 0 is stored as 1, which the desktop programs expect.
                    const bool workTime = member == &TPayrollItem::WorkTimeNumerator ||
                                          member == &TPayrollItem::WorkTimeDenominator;
                    // Other int32_t columns keep 0 and negative values unchanged; only the two
                    // work-time members are raised to 1.
                    params.push_back(Int(name, workTime && value <= 0 ? 1 : value));
                } else if constexpr (std::is_same_v<TField, std::string>)
                    params.push_back(TextOrNull(name, value));
                else if constexpr (std::is_same_v<TField, bool>)
                    params.push_back(Flag(name, value));
                else
                    params.push_back(Int(name, BillReliefCode(value)));
            },
            column.Field);
    }
    sql += " WHERE id = :id";
    params.push_back(Int("id", AItem.Id));
    StoreQuery::Exec(FConnection, sql, params);

    // Basic rows that came from the contract and already have an Id are updated in place, so their
    // id is kept. Their amount is not deleted and reinserted like the other contract rows.
    for (const TPayComponent& c : AItem.Components)
        if (c.Auto && c.Kind == pckBasic && c.Id != 0)
            StoreQuery::Exec(FConnection,
                             "UPDATE lista_plac_skladnik SET kwota = :kwota WHERE id = :id AND z_umowy = 1",
                             {Currency("kwota", c.Amount), Int("id", c.Id)});

    // With BasicKindCode 1 and CalculatedKindCode 6, this removes contract rows (z_umowy = 1,
    // positive id_zrodla) of kinds 2 to 5. Basic rows and the user's rows survive.
    StoreQuery::Exec(
        FConnection,
        "DELETE FROM lista_plac_skladnik WHERE id_lista_plac_pozycja = :id AND z_umowy = 1 AND "
        "id_zrodla > 0 AND rodzaj <> :zasadnicze AND rodzaj < :wyliczane",
        {Int("id", AItem.Id), Int("zasadnicze", BasicKindCode), Int("wyliczane", CalculatedKindCode)});
    int32_t contractOrder = ContractOrderBase;
    // Reinserts every auto component that IsContractComponent accepts, with z_umowy = 1 and
    // okres_premii 0. Names are trimmed and amounts rounded to grosz.
    for (const TPayComponent& c : AItem.Components) {
        if (!c.IsContractComponent() || !c.Auto) continue;
        StoreQuery::Exec(
            FConnection,
            "INSERT INTO lista_plac_skladnik (id_lista_plac_pozycja, rodzaj, nazwa, kwota, staly, zus, pit, "
            "chorobowe, z_umowy, kolejnosc, okres_premii, id_zrodla, bez_wyplaty, zfss_zwolnienie) VALUES "
            "(:id_lista_plac_pozycja, :rodzaj, :nazwa, :kwota, :staly, :zus, :pit, :chorobowe, 1, "
            ":kolejnosc, 0, "
            ":id_zrodla, 0, 0)",
            {Int("id_lista_plac_pozycja", AItem.Id), Int("rodzaj", PayComponentKindCode(c.Kind)),
             TextOrNull("nazwa", Trim(c.Name)), Currency("kwota", RoundMoneyToGrosz(c.Amount)),
             Flag("staly", c.Fixed), Flag("zus", c.Zus), Flag("pit", c.Pit),
             Flag("chorobowe", c.SicknessBase), Int("kolejnosc", contractOrder++),
             Int("id_zrodla", c.SourceId)});
    }

    // Every row of kind 6 or above goes, whatever its z_umowy, so the calculated rows are rebuilt
    // in full from AItem.Components on each store.
    StoreQuery::Exec(
        FConnection,
        "DELETE FROM lista_plac_skladnik WHERE id_lista_plac_pozycja = :id AND rodzaj >= :rodzaj",
        {Int("id", AItem.Id), Int("rodzaj", CalculatedKindCode)});
    int32_t calculatedOrder = CalculatedOrderBase;
    for (const TPayComponent& c : AItem.Components) {
        // Calculated rows are stored with staly = 0 and z_umowy = 0. Unlike contract rows, they
        // carry the period dates, the bonus period and the payout and social-fund flags.
        if (!c.IsCalculated()) continue;
        StoreQuery::Exec(
            FConnection,
            "INSERT INTO lista_plac_skladnik (id_lista_plac_pozycja, rodzaj, nazwa, kwota, staly, zus, pit, "
            "chorobowe, z_umowy, kolejnosc, okres_premii, za_okres_od, za_okres_do, id_zrodla, bez_wyplaty, "
            "zfss_zwolnienie) VALUES (:id_lista_plac_pozycja, :rodzaj, :nazwa, :kwota, 0, :zus, :pit, "
            ":chorobowe, 0, "
            ":kolejnosc, :okres_premii, :za_okres_od, :za_okres_do, :id_zrodla, :bez_wyplaty, "
            ":zfss_zwolnienie)",
            {Int("id_lista_plac_pozycja", AItem.Id), Int("rodzaj", PayComponentKindCode(c.Kind)),
             TextOrNull("nazwa", c.Name), Currency("kwota", RoundMoneyToGrosz(c.Amount)), Flag("zus", c.Zus),
             Flag("pit", c.Pit), Flag("chorobowe", c.SicknessBase), Int("kolejnosc", calculatedOrder++),
             Int("okres_premii", BonusPeriodCode(c.BonusPeriod)), Date("za_okres_od", c.ForFrom),
             Date("za_okres_do", c.ForTo), Int("id_zrodla", c.SourceId), Flag("bez_wyplaty", c.NoPayout),
             Flag("zfss_zwolnienie", c.SocialExempt)});
    }

    // Deductions are replaced as a whole: all rows of the item go, then one row is written per
    // AItem.Deductions entry.
    StoreQuery::Exec(FConnection, "DELETE FROM lista_plac_potracenie WHERE id_lista_plac_pozycja = :id",
                     {Int("id", AItem.Id)});
    for (const TItemDeduction& d : AItem.Deductions)
        StoreQuery::Exec(
            FConnection,
            "INSERT INTO lista_plac_potracenie (id_lista_plac_pozycja, id_potracenie, kwota) VALUES "
            "(:id_lista_plac_pozycja, :id_potracenie, :kwota)",
            {Int("id_lista_plac_pozycja", AItem.Id), Int("id_potracenie", d.TitleId),
             Currency("kwota", d.Amount)});
}

// An unknown person gives an empty TContractBills. Otherwise the bills of the person's company are
// filtered down to this person.
TContractBills TPayrollRepository::PersonBills(int32_t APersonId) {
    TContractPerson person;
    if (!FPersons->FindPerson(APersonId, person)) return {};
    TContractBillFilter filter;
    filter.PersonId = APersonId;
    return FPersons->GetBills(person.CompanyId, filter);
}

// Returns each person id (id_umowa_wykonawca) once over every item on every list of the company.
// There is no ORDER BY, so the order is whatever the database returns.
std::vector<int32_t> TPayrollRepository::CompanyPayrollPersons(int32_t ACompanyId) {
    std::vector<int32_t> result;
    const auto Q =
        StoreQuery::Open(FConnection,
                         "SELECT DISTINCT p.id_umowa_wykonawca FROM lista_plac_pozycja p JOIN lista_plac l "
                         "ON l.id = p.id_lista_plac WHERE l.id_firma = :id_firma",
                         {Int("id_firma", ACompanyId)});
    for (; !Q->Eof(); Q->Next()) result.push_back(IntField(*Q, "id_umowa_wykonawca"));
    return result;
}
