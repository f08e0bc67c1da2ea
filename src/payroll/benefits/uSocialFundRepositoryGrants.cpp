// The fund store's grant rows: the one query every grant read goes through and its row reader, the reads
// with the paid state, the suggested amount, the grants one payroll item settles and the exemption this
// program applied in a year.
#include "payroll/benefits/uSocialFundRepository.h"

#include "core/Text.h"
#include "payroll/repository/uPayrollRepository.h"

using StoreQuery::IntField;
using StoreQuery::MoneyField;
using StoreQuery::TextField;

// Maps one row of the QueryGrants select and needs its joined nazwa_rodzaju, nazwisko and imie
// columns. PersonName is last name then first name, trimmed so a missing part leaves no stray
// space.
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

// ACondition is appended to the SQL text after WHERE as is and may use aliases g, r and w; values
// must be bound through AParams. The inner joins drop any grant whose type or person row is
// missing. Rows come in id order.
std::vector<TSocialBenefitGrant> TSocialFundRepository::QueryGrants(std::string_view ACondition,
                                                                    const TIntParams& AParams) {
    std::vector<StoreQuery::TParam> params = StoreQuery::IntParams(AParams);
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

std::vector<TSocialBenefitGrant> TSocialFundRepository::GetGrants(int32_t ACompanyId, int32_t AYear, int32_t APersonId) {
    TIntParams params;
    // Builds the filter on alias g with rok_wyplaty as the year column, filling params with the
    // values it binds.
    const std::string condition = CompanyRowsCondition("g", "rok_wyplaty", ACompanyId, AYear, APersonId, params);
    std::vector<TSocialBenefitGrant> grants = QueryGrants(condition, params);
    FillPaidAmounts(ACompanyId, grants);
    // The sort key folds year and month into one number: month 3 of year Y gives Y*100+3, which
    // sorts before month 4 of Y and before every month of Y+1, since months stay under 100.
    SortByPeriodNameAndId(grants, [](const TSocialBenefitGrant& g) { return g.PayYear * 100 + g.PayMonth; });
    return grants;
}

// Looks the grant up by id alone, with no company filter; on a miss AGrant is reset to a default
// grant. Paid amounts are filled using the found grant's own company.
bool TSocialFundRepository::FindGrant(int32_t AId, TSocialBenefitGrant& AGrant) {
    std::vector<TSocialBenefitGrant> grants = QueryGrants("g.id = :id", {{"id", AId}});
    if (grants.empty()) {
        AGrant = TSocialBenefitGrant();
        return false;
    }
    FillPaidAmounts(grants.front().CompanyId, grants);
    AGrant = std::move(grants.front());
    return true;
}

void TSocialFundRepository::FillPaidAmounts(int32_t ACompanyId, std::vector<TSocialBenefitGrant>& AGrants) {
    FillPaidRows(Connection(), ACompanyId, pckSocialBenefit, AGrants, IndexOfSocialBenefitGrant);
}

// AReason is cleared first, so it carries text only when this call set it. An unknown type gives
// zero with a reason. Person id 0 skips the statement lookup, leaving a default statement and
// hasStatement false for SuggestBenefitAmount.
Money TSocialFundRepository::SuggestedAmount(int32_t ABenefitTypeId, int32_t APersonId, int32_t AYear,
                                             std::string& AReason) {
    AReason.clear();
    TSocialBenefitType type;
    if (!FindBenefitType(ABenefitTypeId, type)) {
        AReason = "wybierz rodzaj świadczenia";
        return Money();
    }
    TSocialIncomeStatement statement;
    const bool hasStatement = APersonId != 0 && FindStatement(APersonId, AYear, statement);
    return SuggestBenefitAmount(type, hasStatement, statement.IncomePerPerson, AReason);
}

std::vector<TSocialBenefitGrant> TSocialFundRepository::GrantsForItem(int32_t APersonId, const TPayrollItem& AItem,
                                                                      bool AMain) {
    // Returns nothing when the person or item year is 0, or when the grant table does not exist.
    if (APersonId == 0 || AItem.Year == 0 || !GrantTableExists()) return {};
    TIntParams params = {{"id_osoby", APersonId}, {"id_lista_plac", AItem.PayrollId}};
    // Year and month are bound only when AMain is set, the same flag passed to GrantRowCondition
    // below.
    if (AMain) {
        params.emplace_back("rok", AItem.Year);
        params.emplace_back("miesiac", AItem.Month);
    }
    return QueryGrants("g.id_umowa_wykonawca = :id_osoby AND (" + GrantRowCondition("g", AMain) + ")", params);
}

// Sums SocialExempt over the person's items paid in AYear, with no company filter; items without a
// payment date (0) are left out, and person id 0 gives zero.
Money TSocialFundRepository::ProgramExempt(int32_t APersonId, int32_t AYear) {
    Money total;
    if (APersonId == 0) return total;
    for (const TPayrollItem& item : Payroll().GetPersonItems(APersonId))
        if (item.PaymentDate != 0 && YearOf(item.PaymentDate) == AYear) total += item.SocialExempt;
    return total;
}
