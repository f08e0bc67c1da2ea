// The fund store's grant rows: the one query every grant read goes through and its row reader.
#include "payroll/benefits/uSocialFundRepository.h"

#include "core/Text.h"

using StoreQuery::IntField;
using StoreQuery::MoneyField;
using StoreQuery::TextField;

TSocialBenefitGrant TSocialFundRepository::ReadGrant(const TUniQuery& AQuery) {
    TSocialBenefitGrant g;
    g.Id = IntField(AQuery, "id");
    g.CompanyId = IntField(AQuery, "id_firma");
    g.BenefitTypeId = IntField(AQuery, "id_zfss_rodzaj");
    g.PersonId = IntField(AQuery, "id_umowa_wykonawca");
    g.Form = SocialBenefitFormFromCode(IntField(AQuery, "forma"));
    g.Amount = MoneyField(AQuery, "kwota");
    g.GrantDate = DateField(AQuery, "data_przyznania");
    g.PayYear = IntField(AQuery, "rok_wyplaty");
    g.PayMonth = IntField(AQuery, "miesiac_wyplaty");
    g.PayrollId = IntField(AQuery, "id_lista_plac");
    g.Notes = TextField(AQuery, "uwagi");
    ReadAuditAndVersion(AQuery, g);
    g.TypeName = TextField(AQuery, "nazwa_rodzaju");
    g.PersonName = Trim(TextField(AQuery, "nazwisko") + " " + TextField(AQuery, "imie"));
    return g;
}

std::vector<TSocialBenefitGrant> TSocialFundRepository::QueryGrants(std::string_view ACondition,
                                                                    const TIntParams& AParams) {
    std::vector<StoreQuery::TParam> params;
    for (const auto& [name, value] : AParams) params.push_back(StoreQuery::Int(name, value));
    const auto q = StoreQuery::Open(
        Connection(),
        std::string("SELECT g.id, g.id_firma, g.id_zfss_rodzaj, g.id_umowa_wykonawca, g.forma, g.kwota, "
                    "g.data_przyznania, g.rok_wyplaty, g.miesiac_wyplaty, g.id_lista_plac, g.uwagi, g.utworzyl, "
                    "g.data_utworzenia, g.zmienil, g.data_modyfikacji, g.wersja, r.nazwa AS nazwa_rodzaju, w.nazwisko, "
                    "w.imie FROM zfss_swiadczenie g JOIN zfss_rodzaj r ON r.id = g.id_zfss_rodzaj JOIN umowa_wykonawca "
                    "w ON w.id = g.id_umowa_wykonawca WHERE ") +
            std::string(ACondition) + " ORDER BY g.id",
        params);
    std::vector<TSocialBenefitGrant> grants;
    for (; !q->Eof(); q->Next()) grants.push_back(ReadGrant(*q));
    return grants;
}
