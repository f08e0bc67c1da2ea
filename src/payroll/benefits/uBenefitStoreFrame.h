#pragma once
// TBenefitStoreFrame: what the bonus and social fund stores share. They own no connection, clock or person
// register: each works through the payroll repository it is created with (never freed here), binds its
// parameters through foundation/uStoreQuery and runs its writes in the connection's transaction, joining an
// open one. Re-entrant: the payroll item calculation creates stores while its own statements are running.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/DateTime.h"
#include "core/Text.h"
#include "foundation/uStoreQuery.h"
#include "payroll/model/uPayroll.h"
#include "platform/db/UniConnection.h"
#include "platform/db/UniQuery.h"

class TPayrollRepository;
struct TPayrollItem;

// The audit columns (utworzyl, data_utworzenia, zmienil, data_modyfikacji) and the version of a row.
template <class TRecord>
void ReadAuditAndVersion(const TUniQuery& AQuery, TRecord& ARecord) {
    ARecord.CreatedBy = StoreQuery::TextField(AQuery, "utworzyl");
    ARecord.CreatedAt = StoreQuery::DateField(AQuery, "data_utworzenia");
    ARecord.ModifiedBy = StoreQuery::TextField(AQuery, "zmienil");
    ARecord.ModifiedAt = StoreQuery::DateField(AQuery, "data_modyfikacji");
    ARecord.Version = StoreQuery::IntField(AQuery, "wersja");
}

// The parameters of GrantRowCondition for the person's rows paid with the item: :id_osoby, :id_lista_plac and,
// for the main item, :rok and :miesiac.
std::vector<StoreQuery::TParam> GrantRowParams(int32_t APersonId, const TPayrollItem& AItem, bool AMain);

// Which rows of a grant table (on alias AAlias) are paid with one payroll item: those naming its list
// (:id_lista_plac, never 0), and for the contract's main item of the month also those naming no list or a
// list that no longer exists whose pay month is :rok, :miesiac.
std::string GrantRowCondition(std::string_view AAlias, bool AMain);

// Adds the company's components of the kind to the row each was made from (AIndexOf: the row's index by
// id, -1 when none): PaidAmount sums them, PayrollNumber and Approved name a list. The rows come in no
// defined order: an approved list's number and flag, once taken, are not replaced by an open list's.
template <class TRow, class FIndex>
void FillPaidRows(TUniConnection* AConnection, int32_t ACompanyId, TPayComponentKind AKind, std::vector<TRow>& ARows,
                  FIndex AIndexOf) {
    if (ARows.empty()) return;
    const auto q = StoreQuery::Open(AConnection,
                                    "SELECT s.id_zrodla, s.kwota, l.numer, l.stan FROM lista_plac_skladnik s JOIN "
                                    "lista_plac_pozycja p ON p.id = s.id_lista_plac_pozycja JOIN lista_plac l ON l.id "
                                    "= p.id_lista_plac WHERE s.rodzaj = :rodzaj AND l.id_firma = :id_firma",
                                    {StoreQuery::Int("rodzaj", PayComponentKindCode(AKind)),
                                     StoreQuery::Int("id_firma", ACompanyId)});
    for (; !q->Eof(); q->Next()) {
        const int32_t index = AIndexOf(ARows, StoreQuery::IntField(*q, "id_zrodla"));
        if (index < 0) continue;
        TRow& row = ARows[static_cast<size_t>(index)];
        row.PaidAmount += StoreQuery::MoneyField(*q, "kwota");
        if (row.Approved) continue;
        row.PayrollNumber = StoreQuery::TextField(*q, "numer");
        row.Approved = StoreQuery::IntField(*q, "stan") == 2;
    }
}

// The condition of a company's rows on alias AAlias ("<alias>.id_firma = :id_firma"), narrowed to the year
// in AYearColumn and to the person (id_umowa_wykonawca) when those are not 0; their parameters are appended
// to AParams.
std::string CompanyRowsCondition(std::string_view AAlias, std::string_view AYearColumn, int32_t ACompanyId,
                                 int32_t AYear, int32_t APersonId,
                                 std::vector<std::pair<std::string_view, int32_t>>& AParams);

// The order of the stores' lists: the higher APeriod of a row first, then PersonName under the Polish
// collator ignoring case, then the lower Id.
template <class TRow, class FPeriod>
void SortByPeriodNameAndId(std::vector<TRow>& ARows, FPeriod APeriod) {
    std::sort(ARows.begin(), ARows.end(), [&](const TRow& a, const TRow& b) {
        const int32_t periodA = APeriod(a), periodB = APeriod(b);
        if (periodA != periodB) return periodA > periodB;
        const int byName = PolishCompareText(a.PersonName, b.PersonName);
        return byName != 0 ? byName < 0 : a.Id < b.Id;
    });
}

class TBenefitStoreFrame {
public:
    TPayrollRepository& Payroll() const { return *FPayroll; }

protected:
    // Raises EArgumentNilException with ANilMessage without a payroll repository.
    TBenefitStoreFrame(TPayrollRepository* APayroll, const char* ANilMessage);

    TUniConnection* Connection() const;
    bool IsSqlServer() const;
    // " OUTPUT INSERTED.id" on SQL Server, else empty: it stands between an INSERT's column list and VALUES.
    std::string_view IdentityOutputClause() const;
    // Runs the INSERT and answers the new row's id (the OUTPUT row on SQL Server, "SELECT last_insert_rowid()"
    // on the same query elsewhere).
    int32_t InsertedId(std::string_view ASql, const std::vector<StoreQuery::TParam>& AParams);
    // Runs AProc inside the connection's open transaction (its owner commits or rolls back), else in one of
    // its own that is committed, or rolled back when AProc raises; the error passes unchanged.
    void InTransaction(const std::function<void()>& AProc);
    // The payroll repository's clock; a save reads it once, before its transaction.
    TDateTime Stamp() const;
    // The column's day without the time; 0 for NULL.
    static TDate DateField(const TUniQuery& AQuery, std::string_view AName);
    // Raises EPayrollError "Pracownik nie należy do firmy." unless the person register holds the person
    // under that company.
    void RequirePersonInCompany(int32_t ACompanyId, int32_t APersonId);

    static bool IntegerArrayContains(const std::vector<int32_t>& AValues, int32_t AValue) {
        return std::find(AValues.begin(), AValues.end(), AValue) != AValues.end();
    }

private:
    TPayrollRepository* FPayroll;
};
