// The bonus store's grants query: granted bonuses with their type's and person's names.
#include "core/Text.h"
#include "payroll/benefits/uPayrollBonusRepository.h"

using StoreQuery::IntField;
using StoreQuery::MoneyField;
using StoreQuery::TextField;

namespace {

TBonusGrant ReadBonusGrant(const TUniQuery& q) {
    TBonusGrant g;
    g.Id = IntField(q, "id");
    g.CompanyId = IntField(q, "id_firma");
    g.TypeId = IntField(q, "id_premia_rodzaj");
    g.PersonId = IntField(q, "id_umowa_wykonawca");
    g.ForFrom = DateOf(StoreQuery::DateField(q, "za_okres_od"));
    g.ForTo = DateOf(StoreQuery::DateField(q, "za_okres_do"));
    g.PayYear = IntField(q, "rok_wyplaty");
    g.PayMonth = IntField(q, "miesiac_wyplaty");
    g.PayrollId = IntField(q, "id_lista_plac");
    g.Amount = MoneyField(q, "kwota");
    g.Sales = MoneyField(q, "sprzedaz");
    g.Notes = TextField(q, "uwagi");
    ReadAuditAndVersion(q, g);
    g.TypeName = TextField(q, "nazwa_rodzaju");
    g.PersonName = Trim(TextField(q, "nazwisko") + " " + TextField(q, "imie"));
    return g;
}

}  // namespace

std::vector<TBonusGrant> TPayrollBonusRepository::QueryGrants(
    std::string_view ACondition, const std::vector<std::pair<std::string_view, int32_t>>& AParams) {
    std::vector<StoreQuery::TParam> params;
    for (const auto& [name, value] : AParams) params.push_back(StoreQuery::Int(name, value));
    const auto q = StoreQuery::Open(
        Connection(),
        "SELECT g.id, g.id_firma, g.id_premia_rodzaj, g.id_umowa_wykonawca, g.za_okres_od, g.za_okres_do, "
        "g.rok_wyplaty, g.miesiac_wyplaty, g.id_lista_plac, g.kwota, g.sprzedaz, g.uwagi, g.utworzyl, "
        "g.data_utworzenia, g.zmienil, g.data_modyfikacji, g.wersja, r.nazwa AS nazwa_rodzaju, w.nazwisko, w.imie "
        "FROM premia g JOIN premia_rodzaj r ON r.id = g.id_premia_rodzaj JOIN umowa_wykonawca w ON w.id = "
        "g.id_umowa_wykonawca WHERE " +
            std::string(ACondition),
        params);
    std::vector<TBonusGrant> result;
    for (; !q->Eof(); q->Next()) result.push_back(ReadBonusGrant(*q));
    return result;
}
