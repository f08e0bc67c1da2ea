// Reads of the contracts' fixed pay components joined with the company's dictionary.
#include "payroll/repository/uPayComponentCatalog.h"

#include <algorithm>

#include "core/Text.h"
#include "foundation/uDbMigrations.h"
#include "foundation/uStoreQuery.h"
#include "payroll/contracts/uCivilContractRepository.h"

using StoreQuery::DateField;
using StoreQuery::Int;
using StoreQuery::IntField;
using StoreQuery::MoneyField;
using StoreQuery::TextField;

namespace {

// The table's existence is checked before every read or delete, so a database without it reads as
// one whose contracts have no components.
const char* const ComponentsTable = "umowa_o_prace_skladnik";

// Callers append their condition after the trailing WHERE. The inner join returns only components
// whose dictionary row exists, and the selected column names are the ones ReadComponent reads.
const char* const ComponentSelect =
    "SELECT s.id, s.id_umowa_o_prace, s.id_mervish_skladnik, s.kwota, s.data_od, s.data_do, s.uwagi, "
    "s.utworzyl, s.data_utworzenia, s.zmienil, s.data_modyfikacji, k.id_firma, k.nazwa, k.rodzaj, k.staly, "
    "k.zus, k.pit, k.chorobowe FROM umowa_o_prace_skladnik s JOIN mervish_skladnik k ON "
    "k.id = s.id_mervish_skladnik WHERE ";

// Only the value 1 counts as set; 0, 2 or -1 all read as false.
bool IsOne(const TUniQuery& Q, std::string_view AName) {
    return IntField(Q, AName) == 1;
}

// Assembles one component from the current row, with the dictionary columns (company, name, kind,
// flags) following the contract's own columns.
TContractPayComponent ReadComponent(const TUniQuery& Q) {
    TContractPayComponent c;
    c.Id = IntField(Q, "id");
    c.ContractId = IntField(Q, "id_umowa_o_prace");
    c.TemplateId = IntField(Q, "id_mervish_skladnik");
    c.Amount = MoneyField(Q, "kwota");
    c.ValidFrom = CivilContract::DayField(Q, "data_od");
    c.ValidTo = CivilContract::DayField(Q, "data_do");
    c.Notes = TextField(Q, "uwagi");
    c.CreatedBy = TextField(Q, "utworzyl");
    c.CreatedAt = DateField(Q, "data_utworzenia");
    c.ModifiedBy = TextField(Q, "zmienil");
    c.ModifiedAt = DateField(Q, "data_modyfikacji");
    c.CompanyId = IntField(Q, "id_firma");
    c.Name = TextField(Q, "nazwa");
    c.Kind = PayComponentKindFromCode(IntField(Q, "rodzaj"));
    c.Fixed = IsOne(Q, "staly");
    c.Zus = IsOne(Q, "zus");
    c.Pit = IsOne(Q, "pit");
    c.SicknessBase = IsOne(Q, "chorobowe");
    return c;
}

// Contract 0 and a missing connection are refused before any table check, so neither touches the
// database.
bool CanRead(TUniConnection* AConnection, int32_t AContractId) {
    return AContractId != 0 && AConnection && TableExists(AConnection, ComponentsTable);
}

std::vector<TContractPayComponent> ContractComponents(TUniConnection* AConnection, int32_t AContractId) {
    return TPayComponentCatalog::QueryContractComponents(AConnection, "s.id_umowa_o_prace = :id", AContractId);
}

}  // namespace

// Both ends are compared as whole days, and a bound of 0 leaves that side open. For example,
// ValidFrom 10 March overlaps 1..31 March, but ValidTo 28 February does not, because 28 February <
// 1 March.
bool TContractPayComponent::Overlaps(TDate AFrom, TDate ATo) const {
    if (ValidFrom != 0 && DateOf(ValidFrom) > DateOf(ATo)) return false;
    if (ValidTo != 0 && DateOf(ValidTo) < DateOf(AFrom)) return false;
    return true;
}

bool TContractPayComponent::ValidOn(TDate ADate) const {
    return Overlaps(ADate, ADate);
}

// Make sets the kind and amount, then the dictionary's name and flags overwrite the component's.
// SourceId ties the calculated component back to the stored row.
TPayrollContractComponent TContractPayComponent::ToPayrollComponent() const {
    TPayrollContractComponent result;
    result.Component = TPayComponent::Make(Kind, Amount);
    result.Component.Name = Name;
    result.Component.Fixed = Fixed;
    result.Component.Zus = Zus;
    result.Component.Pit = Pit;
    result.Component.SicknessBase = SicknessBase;
    result.Component.Auto = true;
    result.Component.SourceId = Id;
    result.ValidFrom = ValidFrom;
    result.ValidTo = ValidTo;
    return result;
}

namespace TPayComponentCatalog {

std::vector<TContractPayComponent> QueryContractComponents(TUniConnection* AConnection, std::string_view ACondition,
                                                           int32_t AId) {
    std::vector<TContractPayComponent> result;
    // The condition is concatenated as text, and :id is the only bound parameter.
    auto q = StoreQuery::Open(AConnection, std::string(ComponentSelect) + std::string(ACondition), {Int("id", AId)});
    for (; !q->Eof(); q->Next()) result.push_back(ReadComponent(*q));
    // The sort key is the Polish name comparison, then ValidFrom, then Id. For example, two
    // "Premia" rows from 1 January with Ids 7 and 3 come out as 3 then 7.
    std::stable_sort(result.begin(), result.end(), [](const TContractPayComponent& a, const TContractPayComponent& b) {
        const int byName = PolishCompareText(a.Name, b.Name);
        if (byName != 0) return byName < 0;
        if (a.ValidFrom != b.ValidFrom) return a.ValidFrom < b.ValidFrom;
        return a.Id < b.Id;
    });
    return result;
}

std::vector<TPayrollContractComponent> ComponentsForMonth(TUniConnection* AConnection,
                                                          const TEmploymentContract& AContract, int32_t AYear,
                                                          int32_t AMonth) {
    std::vector<TPayrollContractComponent> result;
    TDate first = 0;
    TDate last = 0;
    // The cheap refusals first, so an impossible month asks the database nothing.
    if (AContract.Id == 0 || AYear == 0 || AMonth < 1 || AMonth > 12) return result;
    // PeriodInMonth narrows first and last to the contract's part of the month, and a contract
    // outside the month returns before the table check.
    if (!AContract.PeriodInMonth(AYear, AMonth, first, last)) return result;
    if (!CanRead(AConnection, AContract.Id)) return result;
    for (const TContractPayComponent& c : ContractComponents(AConnection, AContract.Id))
        if (c.Overlaps(first, last)) result.push_back(c.ToPayrollComponent());
    return result;
}

std::vector<TContractPayComponent> ComponentsOn(TUniConnection* AConnection, int32_t AContractId, TDate ADate) {
    std::vector<TContractPayComponent> result;
    if (!CanRead(AConnection, AContractId)) return result;
    for (TContractPayComponent& c : ContractComponents(AConnection, AContractId))
        if (c.ValidOn(ADate)) result.push_back(std::move(c));
    return result;
}

void DeleteContractComponents(TUniConnection* AConnection, int32_t AContractId) {
    // Only a missing connection or table is refused here; the contract id is used as given.
    if (!AConnection || !TableExists(AConnection, ComponentsTable)) return;
    StoreQuery::Exec(AConnection, "DELETE FROM umowa_o_prace_skladnik WHERE id_umowa_o_prace = :id",
                     {Int("id", AContractId)});
}

}  // namespace TPayComponentCatalog
