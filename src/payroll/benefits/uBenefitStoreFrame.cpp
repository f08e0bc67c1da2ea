/*
 * Shared plumbing for the benefit stores on top of the payroll repository. It covers the
 * connection and its dialect, inserts that return an id, transactions, the repository's clock, and
 * the check that a person belongs to a company. The free functions build SQL WHERE fragments
 * together with their parameters. A condition and its parameters must come from calls with
 * matching arguments, since the fragment names the placeholders that the parameter list fills.
 */
#include "payroll/benefits/uBenefitStoreFrame.h"

#include "core/Exception.h"
#include "foundation/uDbMigrations.h"
#include "foundation/uTransactionGuard.h"
#include "payroll/repository/uPayrollRepository.h"

// A null repository is refused at construction, so the other members can use FPayroll without
// checking it.
TBenefitStoreFrame::TBenefitStoreFrame(TPayrollRepository* APayroll, const char* ANilMessage) : FPayroll(APayroll) {
    if (APayroll == nullptr) throw EArgumentNilException(ANilMessage);
}

TUniConnection* TBenefitStoreFrame::Connection() const {
    return FPayroll->Connection();
}

bool TBenefitStoreFrame::IsSqlServer() const {
    return IsSqlServerConnection(Connection());
}

// SQL Server returns the new id through an OUTPUT clause; other dialects get an empty string here
// and leave the id to InsertReturningId.
std::string_view TBenefitStoreFrame::IdentityOutputClause() const {
    return IsSqlServer() ? " OUTPUT INSERTED.id" : "";
}

int32_t TBenefitStoreFrame::InsertedId(std::string_view ASql, const std::vector<StoreQuery::TParam>& AParams) {
    return StoreQuery::InsertReturningId(Connection(), IsSqlServer(), ASql, AParams);
}

void TBenefitStoreFrame::InTransaction(const std::function<void()>& AProc) {
    RunInTransaction(Connection(), AProc);
}

// Clock() returns a callable, which is invoked to get the current stamp.
TDateTime TBenefitStoreFrame::Stamp() const {
    return FPayroll->Clock()();
}

TDate TBenefitStoreFrame::DateField(const TUniQuery& AQuery, std::string_view AName) {
    return DateOf(StoreQuery::DateField(AQuery, AName));
}

// Throws both when the person is unknown and when the person belongs to another company.
void TBenefitStoreFrame::RequirePersonInCompany(int32_t ACompanyId, int32_t APersonId) {
    TContractPerson person;
    if (!FPayroll->Persons().FindPerson(APersonId, person) || person.CompanyId != ACompanyId)
        throw EPayrollError("Pracownik nie należy do firmy.");
}

// The year and month parameters are added only for the main payroll, matching the extra
// placeholders of GrantRowCondition with the same AMain.
std::vector<StoreQuery::TParam> GrantRowParams(int32_t APersonId, const TPayrollItem& AItem, bool AMain) {
    std::vector<StoreQuery::TParam> params = {StoreQuery::Int("id_osoby", APersonId),
                                              StoreQuery::Int("id_lista_plac", AItem.PayrollId)};
    if (AMain) {
        params.push_back(StoreQuery::Int("rok", AItem.Year));
        params.push_back(StoreQuery::Int("miesiac", AItem.Month));
    }
    return params;
}

std::string GrantRowCondition(std::string_view AAlias, bool AMain) {
    const std::string a(AAlias);
    // Links to this payroll match only when the payroll id is non-zero, so a zero id never matches
    // unlinked rows through this branch.
    std::string condition = "(" + a + ".id_lista_plac = :id_lista_plac AND " + a + ".id_lista_plac <> 0)";
    // For the main payroll, rows with no payroll, or linked to a payroll that no longer exists,
    // also match when they are paid in the same year and month.
    if (AMain)
        condition += " OR ((" + a + ".id_lista_plac = 0 OR " + a + ".id_lista_plac IS NULL OR NOT EXISTS (SELECT 1 "
                     "FROM lista_plac l WHERE l.id = " + a + ".id_lista_plac)) AND " + a + ".rok_wyplaty = :rok AND " +
                     a + ".miesiac_wyplaty = :miesiac)";
    return condition;
}

// A zero year or person id leaves that filter out. For alias "b", column "rok", company 3, year 0
// and person 7, this gives "b.id_firma = :id_firma AND b.id_umowa_wykonawca = :id_osoby" and
// appends two parameters to AParams.
std::string CompanyRowsCondition(std::string_view AAlias, std::string_view AYearColumn, int32_t ACompanyId,
                                 int32_t AYear, int32_t APersonId,
                                 std::vector<std::pair<std::string_view, int32_t>>& AParams) {
    const std::string a(AAlias);
    std::string condition = a + ".id_firma = :id_firma";
    AParams.emplace_back("id_firma", ACompanyId);
    if (AYear != 0) {
        condition += " AND " + a + "." + std::string(AYearColumn) + " = :rok";
        AParams.emplace_back("rok", AYear);
    }
    if (APersonId != 0) {
        condition += " AND " + a + ".id_umowa_wykonawca = :id_osoby";
        AParams.emplace_back("id_osoby", APersonId);
    }
    return condition;
}
