// The frame of TPayrollRepository: construction, schema, the ledger month lock, the daily norm, the
// provider components and the statement and transaction routines its operations share.
#include "payroll/repository/uPayrollRepository.h"

#include "core/Format.h"
#include "core/Text.h"
#include "foundation/uDbMigrations.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uTransactionGuard.h"

TPayrollRepository::TPayrollRepository(TUniConnection* AConnection, IPayrollRatesProviderPtr ARates,
                                       IContractRatesProviderPtr AContractRates)
    : FConnection(AConnection), FIsSqlServer(false) {
    // A null connection is refused before the provider is read, which would otherwise dereference
    // it.
    if (!AConnection) throw EArgumentNilException("Repozytorium Mervish wymaga połączenia z bazą danych.");
    const std::string provider = AConnection->ProviderName();
    // Only "SQL Server" and "SQLite" pass, compared ignoring case.
    if (!IsSupportedProvider(provider))
        throw EPayrollError(
            Format("Moduł Mervish jest obsługiwany w bazach SQL Server i SQLite (wybrano: %s).", provider));
    // This flag selects the OUTPUT clause and the insert-id routine used by later statements.
    FIsSqlServer = IsSqlServerConnection(AConnection);
    FPersons = std::make_unique<TCivilContractRepository>(AConnection, std::move(AContractRates));
    FRates = std::move(ARates);
    FClock = SystemClock();
    // Asked at every call, so replacing this clock moves the person register's time too.
    FPersons->SetClock([this] { return FClock(); });
    WirePersonRegisterHooks();
}

TPayrollRepository::~TPayrollRepository() = default;

// The person register's schema is created first, then the "Place" module migration runs, and its
// error text becomes an EPayrollError.
void TPayrollRepository::CreateSchema() {
    FPersons->CreateSchema();
    std::string error;
    if (!TDbMigrator::Global().MigrateModule(FConnection, "Place", error)) throw EPayrollError(error);
}

bool TPayrollRepository::IsSupportedProvider(std::string_view AProvider) {
    return SameText(AProvider, "SQL Server") || SameText(AProvider, "SQLite");
}

int32_t TPayrollRepository::DailyNormMinutes(int32_t AContractId, TDate ADate) {
    const TPayrollDailyNormProvider provider = DailyNormProvider();
    // Without a provider or with contract 0, the norm is 0 and the provider is not called.
    const int32_t minutes = provider && AContractId != 0 ? provider(*this, AContractId, DateOf(ADate)) : 0;
    // Only 0..479 minutes are kept. For example, 480 or -5 both give 0.
    return minutes >= 0 && minutes <= 479 ? minutes : 0;
}

TLedgerMonthLock TPayrollRepository::PayrollLedgerLock(const TPayroll& APayroll, TPayrollLedgerAction AAction) {
    // A copy: a check may register or unregister while it runs.
    for (const TPayrollLedgerLockCheckItem& item : PayrollLedgerLockChecks()) {
        // The checks run in registry order, and the first locked result wins. If none is locked,
        // an unlocked lock is returned.
        TLedgerMonthLock lock = item.Entry(FConnection, APayroll, AAction);
        if (lock.IsLocked()) return lock;
    }
    return TLedgerMonthLock();
}

// A failing check turns into warning text instead of an exception. An unlocked month gives an
// empty string.
std::string TPayrollRepository::PayrollApproveWarning(const TPayroll& APayroll) {
    try {
        const TLedgerMonthLock lock = PayrollLedgerLock(APayroll, plaApprove);
        return lock.IsLocked() ? lock.ApproveWarning("lista płac") : std::string();
    } catch (const std::exception& e) {
        return std::string("Nie sprawdzono, czy miesiąc księgi listy płac jest otwarty: ") + e.what();
    }
}

std::vector<TPayComponent> TPayrollRepository::ProviderComponents(const TPayrollItem& AItem,
                                                                  const TEmploymentContract& AContract, bool AMain) {
    std::vector<TPayComponent> result;
    // Each provider's components are appended in provider order, moved rather than copied.
    for (const TPayrollComponentProviderItem& item : ComponentProviders()) {
        std::vector<TPayComponent> components = item.Entry(*this, AItem, AContract, AMain);
        result.insert(result.end(), std::make_move_iterator(components.begin()),
                      std::make_move_iterator(components.end()));
    }
    return result;
}

TDate TPayrollRepository::Today() const {
    return DateOf(FClock());
}

TDate TPayrollRepository::ReadDate(const TUniQuery& AQuery, std::string_view AName) {
    return DateOf(StoreQuery::DateField(AQuery, AName));
}

int32_t TPayrollRepository::InsertAndGetId(std::string_view ASql, const std::vector<StoreQuery::TParam>& AParams) {
    // FIsSqlServer picks the way the new id is read back.
    return StoreQuery::InsertReturningId(FConnection, FIsSqlServer, ASql, AParams);
}

std::string_view TPayrollRepository::InsertIdClause() const {
    // On SQL Server the insert returns the new id through OUTPUT INSERTED.id. On SQLite the clause
    // is empty.
    return FIsSqlServer ? " OUTPUT INSERTED.id" : "";
}

void TPayrollRepository::RunInTransaction(const std::function<void()>& AProc) {
    // begins is true only when this call opens the outermost transaction, and it is taken before
    // the transaction starts so TRatesScope receives that fact.
    const bool begins = !FConnection->InTransaction();
    ::RunInTransaction(FConnection, [&] {
        const TRatesScope rates(*this, begins);
        AProc();
    });
}
