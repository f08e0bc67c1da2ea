#pragma once
// The store of the person register, personal statements, civil-law contracts, bills and payer settings
// (schema module "Umowy") on SQL Server and SQLite. The payroll repository creates the one instance,
// fills its hooks and owns it; every call runs on the thread that serves requests, over the shared
// connection, which is not owned. A write of several statements joins the connection's open transaction
// or owns one.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/DateTime.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uStoreQuery.h"
#include "payroll/contracts/uCivilContract.h"
#include "payroll/contracts/uContractBillCalc.h"
#include "platform/db/UniConnection.h"
#include "users/uCompany.h"

class TCompanyRepository;

enum TContractBillLedgerAction : uint8_t { cbaUnapprove, cbaApprove };

// A closed month of a ledger; Year or Month 0 means "not locked".
struct TLedgerMonthLock {
    int32_t Year = 0;
    int32_t Month = 0;
    std::string Ledger;  // its name, as the messages show it

    static TLedgerMonthLock Make(int32_t AYear, int32_t AMonth, std::string_view ALedger);
    bool IsLocked() const { return Year != 0 && Month != 0; }
    // "Miesiąc 03/2025 <ledger> jest zamknięty - otwórz miesiąc w <ledger>, aby cofnąć zatwierdzenie
    // <document>." (ADocument: "rachunku R/1/2025", "listy płac LP/1/2025").
    std::string UnapproveMessage(std::string_view ADocument) const;
    // "Miesiąc 03/2025 <ledger> jest zamknięty - <document> nie trafi do <ledger>, dopóki nie otworzysz
    // miesiąca." (ADocument: "rachunek", "lista płac").
    std::string ApproveWarning(std::string_view ADocument) const;
};

// Narrows bill lists by each member that is not 0.
struct TContractBillFilter {
    int32_t Year = 0;
    int32_t Month = 0;
    int32_t ContractId = 0;
    int32_t PersonId = 0;

    static TContractBillFilter ForMonth(int32_t AYear, int32_t AMonth);
};

// The payroll side's hooks; an unset one is skipped.
// Where the person is used in the payroll data; empty when nowhere.
using TContractPersonUsageFunc = std::function<std::string(int32_t APersonId)>;
// The person's statement data changed from AFromDate; an error raised aborts the caller's transaction.
using TContractStatementChangedProc = std::function<void(int32_t APersonId, TDate AFromDate)>;
// Called after a person's bills were written, with the first payment day affected.
using TContractBillsChangedProc = std::function<void(TDate AFromDate)>;
// Called before a person's bills are written; the procedure it returns is called after the write.
using TContractBillsChangingFunc = std::function<TContractBillsChangedProc(int32_t APersonId)>;

// Outside checks that other modules of the process may register.
using TContractPersonUsageCheck = std::function<std::string(TUniConnection* AConnection, int32_t APersonId)>;
using TContractBillLedgerLockCheck = std::function<TLedgerMonthLock(
    TUniConnection* AConnection, const TContractBill& ABill, TContractBillLedgerAction AAction)>;

struct TContractPersonUsageCheckItem {
    std::string Name;
    TContractPersonUsageCheck Check;
};
struct TContractBillLedgerLockCheckItem {
    std::string Name;
    TContractBillLedgerLockCheck Check;
};

class TCivilContractRepository {
public:
    // Raises EArgumentNilException "Repozytorium umów wymaga połączenia z bazą danych." for a nil
    // connection and ECivilContractError for a provider other than SQL Server or SQLite. ARates may be
    // null. Creates and owns the company register over the same connection.
    TCivilContractRepository(TUniConnection* AConnection, IContractRatesProviderPtr ARates);
    ~TCivilContractRepository();
    TCivilContractRepository(const TCivilContractRepository&) = delete;
    TCivilContractRepository& operator=(const TCivilContractRepository&) = delete;

    // "SQL Server" or "SQLite", ignoring case.
    static bool IsSupportedProvider(std::string_view AProvider);
    // Brings "Firmy" and then "Umowy" up to date with the process-wide migration registry; a failed step
    // of "Umowy" raises ECivilContractError with the registry's message (the steps before it stay).
    void CreateSchema();

    // The process-wide registries of outside checks: an entry of the same name (ignoring case) has its
    // check replaced in place, else one is appended; unregistering removes every entry of the name.
    // Meant for program start and end only: nothing here is synchronised.
    static void RegisterPersonUsageCheck(std::string_view AName, TContractPersonUsageCheck ACheck);
    static void UnregisterPersonUsageCheck(std::string_view AName);
    static void RegisterBillLedgerLockCheck(std::string_view AName, TContractBillLedgerLockCheck ACheck);
    static void UnregisterBillLedgerLockCheck(std::string_view AName);
    static std::vector<TContractPersonUsageCheckItem> PersonUsageChecks();
    static std::vector<TContractBillLedgerLockCheckItem> BillLedgerLockChecks();

    // The first locked answer of the registered checks, in order; the empty lock when none. A check's
    // error propagates.
    TLedgerMonthLock BillLedgerLock(const TContractBill& ABill, TContractBillLedgerAction AAction);
    // The approval warning of a closed month; empty when open. Never raises: a failed check gives
    // "Nie sprawdzono, czy miesiąc księgi rachunku jest otwarty: <message>".
    std::string BillApproveWarning(const TContractBill& ABill);
    // The payroll hook's answer and every registered check's, the non-empty ones joined by ", ".
    std::string PersonUsageText(int32_t APersonId);

    // Persons of the company (active ones only unless AIncludeInactive), by NameLastFirst under the Polish
    // collation ignoring case, equal names by id.
    TContractPersons GetPersons(int32_t ACompanyId, bool AIncludeInactive);
    // By id alone, whatever the company and the active flag; false with an empty record when none.
    bool FindPerson(int32_t AId, TContractPerson& APerson);
    // Normalises, validates and refuses a PESEL another person of the company has (ECivilContractError),
    // then inserts (version 0) or updates on condition of the version (ECivilContractConflictError);
    // APerson comes back as stored. One statement: joins an open transaction, opens none.
    void SavePerson(TContractPerson& APerson, std::string_view AUser);
    // Refuses a person with contracts or other uses (ECivilContractError); an unknown id does nothing.
    void DeletePerson(int32_t AId);
    // Newest first (ValidFrom, then id, descending).
    TPersonStatements GetStatements(int32_t APersonId);
    // The statement in force on the day, or the empty statement.
    TPersonStatement StatementOn(int32_t APersonId, TDateTime ADate);

    // The company's stored settings, or TContractPayerSettings::Make(ACompanyId) with Id 0.
    TContractPayerSettings GetPayerSettings(int32_t ACompanyId);
    // Normalises, validates (ECivilContractError), refuses a stored row of another id or version
    // (ECivilContractConflictError), inserts or updates; ASettings comes back as stored.
    void SavePayerSettings(TContractPayerSettings& ASettings, std::string_view AUser);

    TUniConnection* Connection() const { return FConnection; }
    bool IsSqlServer() const { return FIsSqlServer; }
    TCompanyRepository& Companies() { return *FCompanies; }
    const IContractRatesProviderPtr& Rates() const { return FRates; }
    const TClock& Clock() const { return FClock; }
    void SetClock(TClock AClock) { FClock = std::move(AClock); }
    void SetPersonUsage(TContractPersonUsageFunc AHook) { FPersonUsage = std::move(AHook); }
    void SetStatementChanged(TContractStatementChangedProc AHook) { FStatementChanged = std::move(AHook); }
    void SetBillsChanging(TContractBillsChangingFunc AHook) { FBillsChanging = std::move(AHook); }

protected:
    // The whole day of the clock.
    TDate Today() const;
    // Runs the INSERT (on SQL Server carrying " OUTPUT INSERTED.id") and answers the new row's id.
    int32_t LastInsertId(std::string_view ASql, const std::vector<StoreQuery::TParam>& AParams);
    // Joins the connection's open transaction (no commit, no rollback: an error goes to its owner), or
    // opens one, commits, and rolls back on any error (the commit's included), raising it again.
    void RunInTransaction(const std::function<void()>& AProc);
    // The company, or ECivilContractError "Nie znaleziono firmy (id <id>)."
    TCompany CompanyOf(int32_t ACompanyId);
    // The shared person query with the condition and its integer parameters, in the register's order.
    TContractPersons QueryPersons(std::string_view AWhere, const std::vector<StoreQuery::TParam>& AParams);

    const TContractPersonUsageFunc& PersonUsageHook() const { return FPersonUsage; }
    const TContractStatementChangedProc& StatementChangedHook() const { return FStatementChanged; }
    const TContractBillsChangingFunc& BillsChangingHook() const { return FBillsChanging; }

private:
    TUniConnection* FConnection;
    bool FIsSqlServer;
    std::unique_ptr<TCompanyRepository> FCompanies;
    IContractRatesProviderPtr FRates;
    TContractPersonUsageFunc FPersonUsage;
    TContractStatementChangedProc FStatementChanged;
    TContractBillsChangingFunc FBillsChanging;
    TClock FClock;
};

// Registers the module "Umowy" (eight steps). Called once by the process-wide registration of modules.
void RegisterCivilContractMigrations(TDbMigrator& AMigrator);
// The statements of a step (1 to 8) for the connection's kind, in run order; none for another version.
std::vector<std::string> CivilContractSchemaStepSql(const TUniConnection* AConnection, int AVersion);
