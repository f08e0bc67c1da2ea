// The frame of TCivilContractRepository: construction, schema, the ledger month lock, the registries of
// outside checks and the conveniences shared by its store operations.
#include "payroll/contracts/uCivilContractRepository.h"

#include "core/Format.h"
#include "core/Text.h"
#include "foundation/uDbMigrations.h"
#include "foundation/uTransactionGuard.h"
#include "users/uCompanyRepository.h"

namespace {

// Process-wide, filled only by explicit calls; see the header.
std::vector<TContractPersonUsageCheckItem>& PersonUsageRegistry() {
    static std::vector<TContractPersonUsageCheckItem> registry;
    return registry;
}
std::vector<TContractBillLedgerLockCheckItem>& BillLedgerLockRegistry() {
    static std::vector<TContractBillLedgerLockCheckItem> registry;
    return registry;
}

template <class Item, class Check>
void RegisterIn(std::vector<Item>& ARegistry, std::string_view AName, Check ACheck) {
    for (Item& item : ARegistry)
        if (SameText(item.Name, AName)) {
            item.Check = std::move(ACheck);
            return;
        }
    ARegistry.push_back(Item{std::string(AName), std::move(ACheck)});
}

template <class Item>
void UnregisterIn(std::vector<Item>& ARegistry, std::string_view AName) {
    for (size_t i = ARegistry.size(); i-- > 0;)
        if (SameText(ARegistry[i].Name, AName)) ARegistry.erase(ARegistry.begin() + static_cast<ptrdiff_t>(i));
}

}  // namespace

TLedgerMonthLock TLedgerMonthLock::Make(int32_t AYear, int32_t AMonth, std::string_view ALedger) {
    return TLedgerMonthLock{AYear, AMonth, std::string(ALedger)};
}

std::string TLedgerMonthLock::UnapproveMessage(std::string_view ADocument) const {
    return Format("Miesiąc %.2d/%d %s jest zamknięty - otwórz miesiąc w %s, aby cofnąć zatwierdzenie %s.",
                  Month, Year, Ledger, Ledger, ADocument);
}

std::string TLedgerMonthLock::ApproveWarning(std::string_view ADocument) const {
    return Format("Miesiąc %.2d/%d %s jest zamknięty - %s nie trafi do %s, dopóki nie otworzysz miesiąca.",
                  Month, Year, Ledger, ADocument, Ledger);
}

TContractBillFilter TContractBillFilter::ForMonth(int32_t AYear, int32_t AMonth) {
    return TContractBillFilter{AYear, AMonth, 0, 0};
}

TCivilContractRepository::TCivilContractRepository(TUniConnection* AConnection,
                                                   IContractRatesProviderPtr ARates)
    : FConnection(AConnection), FIsSqlServer(false), FRates(std::move(ARates)), FClock(SystemClock()) {
    if (!AConnection)
        throw EArgumentNilException("Repozytorium umów wymaga połączenia z bazą danych.");
    if (!IsSupportedProvider(AConnection->ProviderName()))
        throw ECivilContractError(
            Format("Moduł umów jest obsługiwany w bazach SQL Server i SQLite (wybrano: %s).",
                   AConnection->ProviderName()));
    FIsSqlServer = IsSqlServerConnection(AConnection);
    FCompanies = std::make_unique<TCompanyRepository>(AConnection);
}

TCivilContractRepository::~TCivilContractRepository() = default;

bool TCivilContractRepository::IsSupportedProvider(std::string_view AProvider) {
    return SameText(AProvider, "SQL Server") || SameText(AProvider, "SQLite");
}

void TCivilContractRepository::CreateSchema() {
    FCompanies->CreateSchema();
    std::string error;
    if (!TDbMigrator::Global().MigrateModule(FConnection, "Umowy", error)) throw ECivilContractError(error);
}

void TCivilContractRepository::RegisterPersonUsageCheck(std::string_view AName,
                                                        TContractPersonUsageCheck ACheck) {
    RegisterIn(PersonUsageRegistry(), AName, std::move(ACheck));
}

void TCivilContractRepository::UnregisterPersonUsageCheck(std::string_view AName) {
    UnregisterIn(PersonUsageRegistry(), AName);
}

void TCivilContractRepository::RegisterBillLedgerLockCheck(std::string_view AName,
                                                           TContractBillLedgerLockCheck ACheck) {
    RegisterIn(BillLedgerLockRegistry(), AName, std::move(ACheck));
}

void TCivilContractRepository::UnregisterBillLedgerLockCheck(std::string_view AName) {
    UnregisterIn(BillLedgerLockRegistry(), AName);
}

std::vector<TContractPersonUsageCheckItem> TCivilContractRepository::PersonUsageChecks() {
    return PersonUsageRegistry();
}

std::vector<TContractBillLedgerLockCheckItem> TCivilContractRepository::BillLedgerLockChecks() {
    return BillLedgerLockRegistry();
}

TLedgerMonthLock TCivilContractRepository::BillLedgerLock(const TContractBill& ABill,
                                                          TContractBillLedgerAction AAction) {
    // A copy: a check may register or unregister while it runs.
    const std::vector<TContractBillLedgerLockCheckItem> checks = BillLedgerLockRegistry();
    for (const TContractBillLedgerLockCheckItem& item : checks) {
        if (!item.Check) continue;
        TLedgerMonthLock lock = item.Check(FConnection, ABill, AAction);
        if (lock.IsLocked()) return lock;
    }
    return TLedgerMonthLock();
}

std::string TCivilContractRepository::BillApproveWarning(const TContractBill& ABill) {
    try {
        const TLedgerMonthLock lock = BillLedgerLock(ABill, cbaApprove);
        return lock.IsLocked() ? lock.ApproveWarning("rachunek") : std::string();
    } catch (const std::exception& e) {
        return std::string("Nie sprawdzono, czy miesiąc księgi rachunku jest otwarty: ") + e.what();
    }
}

std::string TCivilContractRepository::PersonUsageText(int32_t APersonId) {
    std::vector<std::string> texts;
    if (FPersonUsage) {
        std::string text = FPersonUsage(APersonId);
        if (!text.empty()) texts.push_back(std::move(text));
    }
    const std::vector<TContractPersonUsageCheckItem> checks = PersonUsageRegistry();
    for (const TContractPersonUsageCheckItem& item : checks) {
        if (!item.Check) continue;
        std::string text = item.Check(FConnection, APersonId);
        if (!text.empty()) texts.push_back(std::move(text));
    }
    std::string result;
    for (const std::string& text : texts) result += (result.empty() ? "" : ", ") + text;
    return result;
}

TDate TCivilContractRepository::Today() const {
    return DateOf(FClock());
}

TDate CivilContract::DayField(const TUniQuery& AQuery, std::string_view AName) {
    return DateOf(StoreQuery::DateField(AQuery, AName));
}

int32_t TCivilContractRepository::LastInsertId(std::string_view ASql,
                                               const std::vector<StoreQuery::TParam>& AParams) {
    return StoreQuery::InsertReturningId(FConnection, FIsSqlServer, ASql, AParams);
}

void TCivilContractRepository::RunInTransaction(const std::function<void()>& AProc) {
    ::RunInTransaction(FConnection, AProc);
}

TCompany TCivilContractRepository::CompanyOf(int32_t ACompanyId) {
    TCompany company;
    if (!FCompanies->FindById(ACompanyId, company))
        throw ECivilContractError(Format("Nie znaleziono firmy (id %d).", ACompanyId));
    return company;
}
