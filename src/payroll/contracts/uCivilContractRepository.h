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

// The payroll side's part of a bill calculation: the person's data from outside the bills. Called after
// the repository put the person's other bills into the context and before the calculation; it may add to
// those sums and set every other field of the context, and leaves the bill alone. The bill already
// carries PersonId, ContractNumber, ContractKind and PersonName of its contract.
class IContractOtherIncome {
public:
    virtual ~IContractOtherIncome() = default;
    virtual void AddTo(const TContractBill& ABill, TContractCalcContext& AContext) = 0;
};
using IContractOtherIncomePtr = std::shared_ptr<IContractOtherIncome>;

// The payroll side's enforcement deductions of a bill. Asked after the calculation and only for a Net
// above 0; AOthers are the person's bills of the payment year as the calculation used them (in a
// recalculation pass the earlier ones already carry their new lines). The lines total at most the Net.
class IContractBillDeductions {
public:
    virtual ~IContractBillDeductions() = default;
    virtual TBillDeductions Allocate(const TContractBill& ABill, const TCivilContract& AContract,
                                     const TContractBills& AOthers) = 0;
};
using IContractBillDeductionsPtr = std::shared_ptr<IContractBillDeductions>;

// Posting of approved bills to a ledger; nothing in this server sets one.
class ICivilContractPosting {
public:
    virtual ~ICivilContractPosting() = default;
    // After the approval, with the bill already marked approved.
    virtual void PostApproved(const TContractBill& ABill, const TCivilContract& AContract,
                              const TContractPerson& APerson) = 0;
    // After the approval was withdrawn, with the bill as it was read before.
    virtual void WithdrawPosting(const TContractBill& ABill) = 0;
};
using ICivilContractPostingPtr = std::shared_ptr<ICivilContractPosting>;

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
    // Validates and inserts or updates (the id must be one of the person's statements, else
    // ECivilContractError), then, in the same transaction, recalculates the person's working bills from
    // the earlier of the old and the new first day up to the end of next year and tells the payroll hook
    // that day. AStatement comes back with its id.
    void SaveStatement(TPersonStatement& AStatement, std::string_view AUser);
    // Deletes the statement and recalculates as SaveStatement does from its first day; an unknown id does
    // nothing.
    void DeleteStatement(int32_t AId);

    // Civil-law contracts of the company, newest conclusion first; only the person's when APersonId is not
    // 0, only those concluded in AYear when it is not 0.
    TCivilContracts GetContracts(int32_t ACompanyId, int32_t APersonId, int32_t AYear);
    // False with an empty record when there is none.
    bool FindContract(int32_t AId, TCivilContract& AContract);
    // "UZ/n/yyyy" or "UD/n/yyyy", n one above the largest of the company's numbers of that kind and year.
    std::string NextContractNumber(int32_t ACompanyId, TContractKind AKind, int32_t AYear);
    // Normalises, validates and checks company, person, version and number (ECivilContractError,
    // ECivilContractConflictError), writes, recalculates the working bills of a contract that has bills;
    // AContract comes back as stored.
    void SaveContract(TCivilContract& AContract, std::string_view AUser);
    // Refuses a contract with bills; an unknown id does nothing.
    void DeleteContract(int32_t AId);
    // The ZUS registration, deregistration and RUD dates, without a version check.
    void SetRegistrationDates(int32_t AContractId, TDate AZusRegistered, TDate AZusDeregistered, TDate ARudSent,
                              std::string_view AUser);

    // The company's bills narrowed by the filter, newest payment first, with their deduction lines.
    TContractBills GetBills(int32_t ACompanyId, const TContractBillFilter& AFilter);
    // False with an empty record when there is none.
    bool FindBill(int32_t AId, TContractBill& ABill);
    // "R/n/yyyy" over every bill of the company.
    std::string NextBillNumber(int32_t ACompanyId, int32_t AYear);
    // The person's bills paid in AYear, in payment order (payment day, then id).
    TContractBills PersonYearBills(int32_t APersonId, int32_t AYear);
    // Validates, refuses an approved or changed stored bill, a used number or a change of an approved bill
    // of the month, writes, recalculates the person's working bills of the affected months and runs the
    // payroll hook; ABill comes back as stored, with its computed values.
    void SaveBill(TContractBill& ABill, std::string_view AUser);
    // Refuses an approved bill; an unknown id does nothing.
    void DeleteBill(int32_t AId);
    // ECivilContractError "Nie znaleziono rachunku." for an unknown id; an approved bill stays as it is.
    void ApproveBill(int32_t AId, std::string_view AUser);
    // As ApproveBill; refused in a locked ledger month.
    void UnapproveBill(int32_t AId, std::string_view AUser);
    // The minimum-rate warnings of the bill; a rate error becomes the only element.
    std::vector<std::string> BillWarnings(const TContractBill& ABill);

    // Computes ABill against the person's bills of its payment year (ABill's own entry, by id, ignored).
    // Raises ECivilContractError without a rate provider, contract or person; the providers' errors pass.
    void CalculateWith(TContractBill& ABill, const TContractBills& AYearBills);
    // CalculateWith against the stored bills of the payment year.
    void Calculate(TContractBill& ABill);
    // Recalculates and stores the person's working bills of AYear paid in AFromMonth or later, in payment
    // order, each against the new values of the earlier ones; AExceptId is left out.
    void RecalculateDraftBillsFrom(int32_t APersonId, int32_t AYear, int32_t AFromMonth, int32_t AExceptId);
    // The person-wide pass of the payroll side: working bills from AFromDate on (all when 0); with
    // ACheckApproved an approved bill that a fresh calculation would change refuses the whole change.
    void RecalculateBills(int32_t APersonId, TDate AFromDate, bool ACheckApproved);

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
    void SetOtherIncome(IContractOtherIncomePtr AProvider) { FOtherIncome = std::move(AProvider); }
    void SetBillDeductions(IContractBillDeductionsPtr AProvider) { FBillDeductions = std::move(AProvider); }
    void SetPosting(ICivilContractPostingPtr APosting) { FPosting = std::move(APosting); }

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
    // The shared contract and bill queries with a condition and its integer parameters.
    TCivilContracts QueryCivilContracts(std::string_view AWhere, const std::vector<StoreQuery::TParam>& AParams);
    TContractBills QueryBills(std::string_view AWhere, const std::vector<StoreQuery::TParam>& AParams);
    // Replaces the bill's deduction lines.
    void WriteBillDeductions(int32_t ABillId, const TBillDeductions& ADeductions);
    // The 31 computed columns of umowa_rachunek, "tytul_ubezpieczenia" to "potracenia", in stored order.
    static const std::vector<std::string>& BillCalculationColumns();
    // Appends a parameter per computed column with the bill's values (enumerations as their codes).
    static void BindBillCalculation(std::vector<StoreQuery::TParam>& AParams, const TContractBill& ABill);
    // The person's statement data changed from AFrom: the working bills from that month to the end of
    // next year are recalculated and the payroll hook is told.
    void StatementChangedFrom(int32_t APersonId, TDate AFrom);
    // Whether a fresh calculation of the approved bill against the year's bills gives other contributions,
    // tax or net than it holds.
    bool FreshCalculationDiffers(const TContractBill& AApproved, const TContractBills& AYearBills);
    // Writes the computed columns of a working bill (and its lines when a row changed); the audit
    // columns and the version stay.
    void UpdateBillCalculation(const TContractBill& ABill);
    // APrefix + (largest n + 1) + "/" + AYear over the numbers ASql reads, the n between APrefix and the
    // "/yyyy" suffix (case-sensitive, 0 when not an integer).
    std::string NextNumber(std::string_view ASql, const std::vector<StoreQuery::TParam>& AParams,
                           std::string_view APrefix, int32_t AYear);

    const TContractPersonUsageFunc& PersonUsageHook() const { return FPersonUsage; }
    const TContractStatementChangedProc& StatementChangedHook() const { return FStatementChanged; }
    const TContractBillsChangingFunc& BillsChangingHook() const { return FBillsChanging; }

private:
    // Moves the bill from AFrom to ATo; false, with nothing changed, when another writer already moved it;
    // ECivilContractError when it is gone.
    bool ChangeBillStatus(int32_t AId, TContractBillStatus AFrom, TContractBillStatus ATo, std::string_view AUser);

    TUniConnection* FConnection;
    bool FIsSqlServer;
    std::unique_ptr<TCompanyRepository> FCompanies;
    IContractRatesProviderPtr FRates;
    ICivilContractPostingPtr FPosting;
    TContractPersonUsageFunc FPersonUsage;
    TContractStatementChangedProc FStatementChanged;
    TContractBillsChangingFunc FBillsChanging;
    IContractOtherIncomePtr FOtherIncome;
    IContractBillDeductionsPtr FBillDeductions;
    TClock FClock;
};

namespace CivilContract {
// The column's date cut to a whole day; 0 for NULL.
TDate DayField(const TUniQuery& AQuery, std::string_view AName);
// The proposal of a document number (contracts, bills, payroll lists): APrefix + (largest n + 1) + "/" +
// AYear over the "numer" column that ASql reads, n being the text between APrefix and the "/yyyy" suffix
// (both compared case-sensitively; a middle that is not a decimal integer counts 0). Gaps stay unfilled.
std::string NextDocumentNumber(TUniConnection* AConnection, std::string_view ASql,
                               const std::vector<StoreQuery::TParam>& AParams, std::string_view APrefix,
                               int32_t AYear);
}  // namespace CivilContract

// Registers the module "Umowy" (eight steps). Called once by the process-wide registration of modules.
void RegisterCivilContractMigrations(TDbMigrator& AMigrator);
// The statements of a step (1 to 8) for the connection's kind, in run order; none for another version.
std::vector<std::string> CivilContractSchemaStepSql(const TUniConnection* AConnection, int AVersion);
