#pragma once
// TPayrollRepository: the one entry point to the stored payroll data (schema module "Place") on SQL Server
// and SQLite. The runtime creates one instance over the shared connection (not owned) after the two rate
// providers; the instance creates and owns the person register, which owns the company register. Every
// call runs on the caller's thread; nothing locks. A write of several statements joins the connection's
// open transaction or owns one.
//
// The class-level registries and slots below are process-wide and start empty; other units fill them at
// program start and empty them at its end, when no request runs. Every consumer works with none filled.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/DateTime.h"
#include "core/Money.h"
#include "foundation/uStoreQuery.h"
#include "payroll/contracts/uCivilContractRepository.h"
#include "payroll/model/uAbsenceCalc.h"
#include "payroll/model/uEmploymentContract.h"
#include "payroll/model/uLeaveEntitlement.h"
#include "payroll/model/uPayroll.h"
#include "payroll/model/uPayrollAbsence.h"
#include "payroll/model/uPayrollCalc.h"
#include "payroll/model/uPayrollItem.h"
#include "payroll/model/uPayrollOpening.h"
#include "payroll/model/uPayrollPpk.h"
#include "payroll/model/uPayrollPpkFileBuilder.h"
#include "payroll/model/uPayrollPrepare.h"
#include "payroll/model/uPayrollRates.h"
#include "payroll/model/uSicknessBase.h"
#include "payroll/model/uWageDeductions.h"
#include "payroll/model/uWorkSchedule.h"
#include "payroll/model/uWorkTimeCard.h"
#include "payroll/repository/uPayrollZusFiling.h"
#include "platform/db/UniConnection.h"
#include "platform/db/UniQuery.h"

class TPayrollRepository;
class TCompanyRepository;

// Stored nowhere: what a ledger check is asked about.
enum TPayrollLedgerAction : uint8_t { plaUnapprove, plaApprove };

// Hooks of other units; the repository passed is the calling instance.
// Components added to the granted components of an item (AMain: the main item of its contract in the month).
using TPayrollComponentProvider = std::function<std::vector<TPayComponent>(
    TPayrollRepository& ARepository, const TPayrollItem& AItem, const TEmploymentContract& AContract, bool AMain)>;
// Texts appended to an item's warnings.
using TPayrollItemWarningProvider = std::function<std::vector<std::string>(
    TPayrollRepository& ARepository, const TPayrollItem& AItem, const TEmploymentContract& AContract)>;
// A closed ledger month of the list, or the empty lock.
using TPayrollLedgerLockCheck =
    std::function<TLedgerMonthLock(TUniConnection* AConnection, const TPayroll& APayroll, TPayrollLedgerAction AAction)>;
// Minutes of the contract's daily norm on the day.
using TPayrollDailyNormProvider =
    std::function<int32_t(TPayrollRepository& ARepository, int32_t AContractId, TDate ADate)>;
// Night hours of medical duty for the main item of a contract.
using TPayrollNightHoursProvider = std::function<Money(
    TPayrollRepository& ARepository, const TPayrollItem& AItem, const TEmploymentContract& AContract, bool AMain)>;
// Per-day functions over the range of a work-time card.
using TPayrollDutyMinutesProvider =
    std::function<TDutyMinutesFunc(TPayrollRepository& ARepository, int32_t APersonId, TDate AFirst, TDate ALast)>;
using TPayrollBreastfeedingProvider =
    std::function<TBreastfeedingFunc(TPayrollRepository& ARepository, int32_t APersonId, TDate AFirst, TDate ALast)>;
// Leave rules: may change the record or days in place; the equivalent answers true with AAmount replacing
// the computed equivalent for unused leave.
using TPayrollLeaveContractProc =
    std::function<void(TPayrollRepository& ARepository, const TEmploymentContract& AContract, TLeaveContract& ALeave)>;
using TPayrollLeavePayProc =
    std::function<void(TPayrollRepository& ARepository, int32_t APersonId, std::vector<TAbsenceDay>& ADays)>;
using TPayrollLeaveEquivalentFunc =
    std::function<bool(TPayrollRepository& ARepository, const TEmploymentContract& AContract, int32_t AYear,
                       Money AMonthlySalary, Money AUnusedHours, Money& AAmount)>;

// The grants of subsystem 8 for one item (AMain: the main item of its contract in the month): bonuses and
// jubilee awards (which also see the person's absence days), social-fund benefits and the holiday benefit.
using TPayrollBonusGrantBuilder = std::function<std::vector<TPayComponent>(
    TPayrollRepository& ARepository, const TPayrollItem& AItem, const TEmploymentContract& AContract, bool AMain,
    const std::vector<TAbsenceDay>& AAbsenceDays)>;
using TPayrollGrantBuilder = std::function<std::vector<TPayComponent>(
    TPayrollRepository& ARepository, const TPayrollItem& AItem, const TEmploymentContract& AContract, bool AMain)>;
// One slot, filled by the bonus and fund unit; an empty builder gives no components.
struct TPayrollGrantBuilders {
    TPayrollBonusGrantBuilder Bonus;
    TPayrollGrantBuilder SocialBenefit;
    TPayrollGrantBuilder HolidayBenefit;
};

// Who pays the sickness benefits of a company in a year.
struct TPayrollBenefitsPayer {
    int32_t Year = 0;
    TBenefitsPayer Setting = bpAuto;  // of the company's payer settings
    bool PayerPays = false;
    int32_t Insured = 0;  // persons insured for sickness on CountDate (counted only for bpAuto)
    TDate CountDate = 0;
};

template <class TEntry>
struct TPayrollRegistryItem {
    std::string Name;  // as first registered
    TEntry Entry;
};
using TPayrollComponentProviderItem = TPayrollRegistryItem<TPayrollComponentProvider>;
using TPayrollItemWarningProviderItem = TPayrollRegistryItem<TPayrollItemWarningProvider>;
using TPayrollLedgerLockCheckItem = TPayrollRegistryItem<TPayrollLedgerLockCheck>;

// Told of approvals of payroll lists; nothing in this system sets it.
class IPayrollPosting {
public:
    virtual ~IPayrollPosting() = default;
    virtual void PayrollApproved(const TPayroll& APayroll, const std::vector<TPayrollItem>& AItems) = 0;
    virtual void PayrollUnapproved(const TPayroll& APayroll) = 0;
};
using IPayrollPostingPtr = std::shared_ptr<IPayrollPosting>;

// Told of stored absences (ABefore empty for a new one); AUser trimmed. Nothing in this system sets it.
class IPayrollAbsenceNotify {
public:
    virtual ~IPayrollAbsenceNotify() = default;
    virtual void AbsenceChanged(const TAbsence& ABefore, const TAbsence& AAfter, const std::string& AUser) = 0;
    virtual void AbsenceDeleted(const TAbsence& AAbsence, const std::string& AUser) = 0;
};
using IPayrollAbsenceNotifyPtr = std::shared_ptr<IPayrollAbsenceNotify>;

class TPayrollRepository {
public:
    // Raises EArgumentNilException "Repozytorium Mervish wymaga połączenia z bazą danych." without a
    // connection and EPayrollError for a provider other than SQL Server or SQLite. Either provider may be
    // null; AContractRates goes to the person register.
    TPayrollRepository(TUniConnection* AConnection, IPayrollRatesProviderPtr ARates,
                       IContractRatesProviderPtr AContractRates);
    ~TPayrollRepository();
    TPayrollRepository(const TPayrollRepository&) = delete;
    TPayrollRepository& operator=(const TPayrollRepository&) = delete;

    // "Firmy" and "Umowy" through the person register (its error as raised), then "Place"; a failed step
    // of "Place" raises EPayrollError with the registry's text.
    void CreateSchema();

    // --- Class level ---
    // "SQL Server" or "SQLite", ignoring the case of ASCII letters.
    static bool IsSupportedProvider(std::string_view AProvider);
    // Keyed registries: a key equal to a registered one ignoring ASCII case (not trimmed) replaces its entry
    // in place, else the entry is appended. A blank key or an empty entry raises EPayrollError and changes
    // nothing. Unregistering removes every entry of the key; an unknown key does nothing.
    static void RegisterComponentProvider(std::string_view AKey, TPayrollComponentProvider AProvider);
    static void UnregisterComponentProvider(std::string_view AKey);
    static void RegisterItemWarningProvider(std::string_view AKey, TPayrollItemWarningProvider AProvider);
    static void UnregisterItemWarningProvider(std::string_view AKey);
    static void RegisterPayrollLedgerLockCheck(std::string_view AKey, TPayrollLedgerLockCheck ACheck);
    static void UnregisterPayrollLedgerLockCheck(std::string_view AKey);
    // Copies of the registries, in registration order.
    static std::vector<TPayrollComponentProviderItem> ComponentProviders();
    static std::vector<TPayrollItemWarningProviderItem> ItemWarningProviders();
    static std::vector<TPayrollLedgerLockCheckItem> PayrollLedgerLockChecks();
    // Single slots: each call replaces the slot; an empty function empties it.
    static void RegisterBreastfeedingProvider(TPayrollBreastfeedingProvider AProvider);
    static void RegisterDailyNormProvider(TPayrollDailyNormProvider AProvider);
    static void RegisterDutyMinutesProvider(TPayrollDutyMinutesProvider AProvider);
    static void RegisterNightHoursProvider(TPayrollNightHoursProvider AProvider);
    static void RegisterLeaveRules(TPayrollLeaveContractProc AContract, TPayrollLeavePayProc APay,
                                   TPayrollLeaveEquivalentFunc AEquivalent);
    static TPayrollBreastfeedingProvider BreastfeedingProvider();
    static TPayrollDailyNormProvider DailyNormProvider();
    static TPayrollDutyMinutesProvider DutyMinutesProvider();
    static TPayrollNightHoursProvider NightHoursProvider();
    static TPayrollLeaveContractProc LeaveContractRule();
    static TPayrollLeavePayProc LeavePayRule();
    static TPayrollLeaveEquivalentFunc LeaveEquivalentRule();
    // The grant builders of the bonus and fund unit: replaces the slot; empty builders empty it.
    static void RegisterGrantBuilders(TPayrollGrantBuilders ABuilders);
    static TPayrollGrantBuilders GrantBuilders();

    // --- Frame ---
    // The provider's minutes for the contract on the day (time cut off) when 0..479, else 0; 0 (the
    // standard eight-hour norm) without a provider or for contract 0, which is not asked.
    int32_t DailyNormMinutes(int32_t AContractId, TDate ADate);
    // The first locked answer of the registered checks, in order; the empty lock when none. A check's
    // error propagates.
    TLedgerMonthLock PayrollLedgerLock(const TPayroll& APayroll, TPayrollLedgerAction AAction);
    // The approval warning of a closed month, else empty. Never raises: a failed check gives
    // "Nie sprawdzono, czy miesiąc księgi listy płac jest otwarty: <message>".
    std::string PayrollApproveWarning(const TPayroll& APayroll);
    // Every registered provider's components, in registration order.
    std::vector<TPayComponent> ProviderComponents(const TPayrollItem& AItem, const TEmploymentContract& AContract,
                                                  bool AMain);

    // --- Payroll lists and items ---
    // The company's lists with their totals, newest first (year, month, payment day, id); a bound that is not
    // 0 drops the lists paid before ADateFrom or after ADateTo (whole days).
    std::vector<TPayroll> GetPayrolls(int32_t ACompanyId, TDate ADateFrom, TDate ADateTo);
    // False with an empty record when there is none.
    bool FindPayroll(int32_t AId, TPayroll& APayroll);
    // "LP/" + (largest counter of the company's "LP/n/<year>" numbers + 1) + "/" + year; gaps stay unfilled.
    std::string NextPayrollNumber(int32_t ACompanyId, int32_t AYear);
    // An unsaved open list of the month: the next number, the payer settings' payment day and the accident
    // rate of the company's newest list (0 without one). EConvertError for an impossible month.
    TPayroll NewPayroll(int32_t ACompanyId, int32_t AYear, int32_t AMonth);
    // The list's items with components (by kolejnosc, id) and deductions, by person name, then id.
    std::vector<TPayrollItem> GetItems(int32_t APayrollId);
    // False with an empty item when there is none.
    bool FindItem(int32_t AId, TPayrollItem& AItem);
    // The person's items on every list, by id.
    std::vector<TPayrollItem> GetPersonItems(int32_t APersonId);
    // The company's items by id; with a year other than 0 only those of a list of that year or paid in it.
    std::vector<TPayrollItem> GetCompanyItems(int32_t ACompanyId, int32_t AYear);
    // Inserts (Id 0) or updates an open list after checking it, its version and its number in the company
    // (an update keeps the stored company); a new year, month, payment day or accident rate recalculates the
    // list's people under the guard. APayroll comes back as stored.
    void SavePayroll(TPayroll& APayroll, const std::string& AUser);
    // Deletes an open list with its items and recalculates its people under the guard; an unknown id does
    // nothing.
    void DeletePayroll(int32_t AId);
    // Recalculates the people of an open list with items under the guard, approves it and tells the posting
    // sink; an approved list is left alone.
    void ApprovePayroll(int32_t AId, const std::string& AUser);
    // Reopens an approved list unless its ledger month is closed and tells the posting sink; an open list is
    // left alone. Nothing is recalculated.
    void UnapprovePayroll(int32_t AId, const std::string& AUser);

    // --- Payroll item operations and item warnings ---
    // Every write below refuses a missing or approved list before it starts and runs in one transaction
    // (joined when the caller has one open) with the people it touches recalculated under the guard. AUser
    // has no effect: items keep no audit columns.
    // Adds an item for each contract of the list's company covering part of its month and not yet on it;
    // the number added (0: nothing written).
    int32_t AddEmployees(int32_t APayrollId, const std::string& AUser);
    // Adds the contract of the list's company, whatever its period, and answers the stored item.
    TPayrollItem AddItem(int32_t APayrollId, int32_t AContractId, const std::string& AUser);
    // Inserts (Id 0) or updates the item's hours, notes and components on its contract; an hourly item's
    // hours count as manual only when they differ from the calculated ones. AItem comes back recalculated.
    void SaveItem(TPayrollItem& AItem, const std::string& AUser);
    // Deletes the item with its components and deductions; a missing item or list does nothing.
    void DeleteItem(int32_t AId);
    // Prepares and calculates the item against its list and the person's stored data; writes nothing.
    void Calculate(TPayrollItem& AItem);
    // Preparation warnings (or the one error that stopped them), the yearly overtime limit, the maternity
    // benefit base and a reduced PPK rate not due, then the registered providers' texts; none without the
    // contract, payroll rates or a year.
    std::vector<std::string> ItemWarnings(const TPayrollItem& AItem);

    // --- Absences ---
    // The company's absences (of one person when APersonId is not 0) by first day and id; a non-zero AFrom
    // drops those ending before its day, a non-zero ATo those starting after its day.
    std::vector<TAbsence> GetAbsences(int32_t ACompanyId, int32_t APersonId, TDate AFrom, TDate ATo);
    // False and a zeroed record when no absence has the id.
    bool FindAbsence(int32_t AId, TAbsence& AAbsence);

    // --- Absences (writing side) ---
    // Inserts (Id 0) or updates the absence after checking its fields, the person's company, the contracts
    // of that company on every day, overlaps, the absence days counted on approved lists and the yearly leave
    // limits; recalculates the person's items and bills from the first day the change affects and refuses a
    // change of an approved list's results. Joins the caller's transaction. AAbsence comes back as stored.
    void SaveAbsence(TAbsence& AAbsence, const std::string& AUser);
    // Deletes the absence under the approved-list checks and recalculates; an unknown id does nothing.
    void DeleteAbsence(int32_t AId);
    void DeleteAbsence(int32_t AId, const std::string& AUser);

    // --- Schedules, work records and night time ---
    // The person's days from AFrom to ATo (whole days, both in), by date; a bound of 0 gives nothing.
    std::vector<TScheduleDay> GetSchedule(int32_t APersonId, TDate AFrom, TDate ATo);
    std::vector<TWorkRecordDay> GetWorkRecords(int32_t APersonId, TDate AFrom, TDate ATo);
    // The company's start of the eight night hours; 1320 (22:00) when none is stored.
    int32_t NightStartMinute(int32_t ACompanyId);
    // Any schedule day, of any kind, in the month.
    bool HasSchedule(int32_t APersonId, int32_t AYear, int32_t AMonth);
    // The working-time settings of the person's contract in force on the day (of several, the earliest
    // start, then the lowest id) and true; the defaults and false when none is.
    bool ScheduleSettingsOn(int32_t APersonId, TDate ADate, TScheduleSettings& ASettings);
    // The month's card under the settings of the month's last day with a contract, over the settlement
    // period containing the month, with the given absence days (those in the period count).
    TWorkTimeCard WorkTimeCardWith(int32_t APersonId, int32_t AYear, int32_t AMonth,
                                   const std::vector<TAbsenceDay>& AAbsenceDays);
    // The same card with the person's stored absences classified (AbsenceDays).
    TWorkTimeCard WorkTimeCard(int32_t APersonId, int32_t AYear, int32_t AMonth);

    // --- Schedules, work records and night time (writing side) ---
    // Every refusal comes before anything is written; the write and the recalculation of the person's
    // items from the year of the change share one transaction under the approved-results guard.
    // Replaces the person's schedule of the range (whole days, at most 366 days apart) by ADays: a day off
    // keeps no times, the element's creation data are kept (AUser and the clock when empty). A day whose
    // kind or times change in the month of an approved list is refused.
    void SaveSchedule(int32_t ACompanyId, int32_t APersonId, TDate AFrom, TDate ATo,
                      const std::vector<TScheduleDay>& ADays, const std::string& AUser);
    // Replaces the record of the person's day (0 minutes: no work that day) unless an approved list has
    // the day's month; ARecord comes back as stored.
    void SaveWorkRecord(TWorkRecordDay& ARecord, const std::string& AUser);
    // Deletes the record of the person's day under the same check; a day without one does nothing.
    void DeleteWorkRecord(int32_t APersonId, TDate ADate);
    // Runs AProc for a person of the company in one transaction with the person's items recalculated from
    // 1 January of AFrom's year under the guard. EPayrollError "Pracownik nie należy do firmy." otherwise.
    void ChangeWorkTime(int32_t ACompanyId, int32_t APersonId, TDate AFrom, const std::function<void()>& AProc);
    // Stores the company's night start (1260..1380) and recalculates everyone with a schedule day in the
    // company under the guard; the current value changes nothing.
    void SaveNightStartMinute(int32_t ACompanyId, int32_t AMinute);

    // --- PPK settings and members ---
    // The company's settings by ValidFrom, then id.
    std::vector<TPpkSettings> GetPpkSettings(int32_t ACompanyId);
    // The company's member entries (of one person when APersonId is not 0) by person name (Polish, case
    // ignored), person id, DateFrom and id.
    std::vector<TPpkMember> GetPpkMembers(int32_t ACompanyId, int32_t APersonId);
    // The rates of the person's entries in the person's company on the day; inactive (all zero) for a person
    // missing from the register.
    TPpkRates PpkRatesOn(int32_t APersonId, TDate ADate);
    // The month's PPK payments of the company (items of the year and bills paid in the month, not-kept
    // refunds marked): lines by person name (Polish, case ignored), then item id; groups in the order of
    // their first line as built, which is the order PpkFile's group index counts in.
    TPpkMonth PpkMonth(int32_t ACompanyId, int32_t AYear, int32_t AMonth);
    // The three monthly files; EPayrollError "Nie znaleziono firmy." for a company missing from the
    // register; the builders' EPpkFileError passes unchanged.
    TPpkFile PpkFile(int32_t ACompanyId, int32_t AYear, int32_t AMonth, int32_t AGroupIndex);
    std::vector<TPpkRegistrationFile> PpkRegistrationFiles(int32_t ACompanyId, int32_t AYear, int32_t AMonth);
    std::vector<TPpkDeclarationFile> PpkDeclarationFiles(int32_t ACompanyId, int32_t AYear, int32_t AMonth);
    // What the employer has to do on the day: the enrolment and settings notices (insured mandates that
    // are not cancelled count as employment), then one notice per person and month in which employer
    // contributions taxed next month met no payout, for the twelve months before the day's month.
    std::vector<TPpkNotice> PpkNotices(int32_t ACompanyId, TDate AToday);
    // Inserts (Id 0) or updates the normalised, valid settings of the company, one entry a day, under the
    // version read (another company's entry is not found); every person with items on the company's lists
    // is recalculated under the approved-results guard in the same transaction. ASettings comes back as
    // stored; a refusal writes nothing and leaves it as passed.
    void SavePpkSettings(TPpkSettings& ASettings, const std::string& AUser);
    // Deletes the entry and recalculates as SavePpkSettings does; an unknown id does nothing.
    void DeletePpkSettings(int32_t AId);
    // Inserts (Id 0) or updates the normalised, valid entry of a person of its company, one a day per
    // person, under the version read (another company's entry is not found); its person, and a former one
    // after a move, recalculated under the guard. AMember comes back as stored.
    void SavePpkMember(TPpkMember& AMember, const std::string& AUser);
    // Deletes the entry and recalculates its person under the guard; an unknown id does nothing.
    void DeletePpkMember(int32_t AId);

    // --- Wage deductions ---
    // The company's titles (of one person when APersonId is not 0) with what was deducted under them, by
    // person name (Polish, case ignored), person id, kind, order, DateFrom and id. A stored kind outside
    // the list raises EPayrollError "Nieznany rodzaj potrącenia: %d.".
    std::vector<TDeductionTitle> GetDeductions(int32_t ACompanyId, int32_t APersonId);
    // With the deducted sums; false and an emptied record when no title has the id.
    bool FindDeduction(int32_t AId, TDeductionTitle& ATitle);
    // The amounts taken from payroll items and bills under the company's titles (one title when ATitleId is
    // not 0), newest payment day first; on an equal day the payroll line first.
    std::vector<TDeductionHistoryLine> GetDeductionHistory(int32_t ACompanyId, int32_t ATitleId);
    // What deductions must leave of a civil-law bill paid on the day: the net pay of a full-time minimum wage
    // of the person that month, to the grosz; 0 without a payroll rates provider or for an unknown person.
    // The provider's error for a day without rates propagates.
    Money ContractFreeAmount(int32_t APersonId, TDate ADate);
    // Inserts (Id 0) or updates the normalised, valid title of a person of its company under the version
    // read (another company's title is not found); a title from which anything was taken keeps its person.
    // The person, and a former one after a move, are recalculated under the approved-results guard in the
    // same transaction. ATitle comes back as stored, with its sums; a refusal writes nothing.
    void SaveDeduction(TDeductionTitle& ATitle, const std::string& AUser);
    // Deletes the title with the amounts taken under it on open documents and recalculates its person;
    // refused when anything was taken on approved lists or bills. An unknown id does nothing.
    void DeleteDeduction(int32_t AId);

    // --- Year openings ---
    // The company's openings, or one person's when APersonId is not 0, by year, person name and id.
    std::vector<TPayrollOpening> GetOpenings(int32_t ACompanyId, int32_t APersonId);
    // The person's opening of the year; false and a zeroed record when there is none.
    bool FindOpening(int32_t APersonId, int32_t AYear, TPayrollOpening& AOpening);
    // Inserts (Id 0) or updates the valid opening of a person of its company, one per person and year, and
    // recalculates the person from 1 January of its year under the guard; an opening moved to another
    // person or year recalculates the former person too, both from the earlier year. A stored opening that
    // is gone is refused. AOpening comes back as stored.
    void SaveOpening(TPayrollOpening& AOpening, const std::string& AUser);
    // Deletes the opening the same way; an unknown id does nothing.
    void DeleteOpening(int32_t AId);

    // --- Payroll item calculation ---
    // The three strict orders of payroll items on which year-to-date sums and the first item of a month
    // rest. List order: smaller list id, then smaller item id, an id of 0 counting as the largest.
    static bool ItemListBefore(const TPayrollItem& A, const TPayrollItem& B);
    // Payroll month, then payment day (whole days), then the list order.
    static bool ItemMonthBefore(const TPayrollItem& A, const TPayrollItem& B);
    // Payment day (whole days), then payroll month, then the list order.
    static bool ItemPaymentBefore(const TPayrollItem& A, const TPayrollItem& B);
    // Both dates fall in one calendar month of one year.
    static bool SameMonth(TDateTime A, TDateTime B);
    // No other item (another id) of the contract in the item's payroll month comes before it by month order.
    static bool IsMainItemOfContract(const TPayrollItem& AItem, const std::vector<TPayrollItem>& AItems);
    // The main item of its contract, and no other item of the person's month comes before it.
    static bool IsMainItemOfPerson(const TPayrollItem& AItem, const std::vector<TPayrollItem>& AItems);
    // Whether the employer pays no Labour Fund and FGŚP contributions for the contract in the month, given
    // the person's absences: up to the contract's exemption day, or within the 36 months that follow the
    // month of the return from maternity or parental leave (leave continued the next day by another such
    // leave starts nothing of its own).
    static bool FundsExemptBy(const TEmploymentContract& AContract, const std::vector<TAbsence>& AAbsences,
                              int32_t AYear, int32_t AMonth);
    // FundsExemptBy over the stored absences of the contract's person.
    bool FundsExemptIn(const TEmploymentContract& AContract, int32_t AYear, int32_t AMonth);

    // --- Recalculation and the approved-results guard ---
    // The results of one item of an approved list that a change must leave as they are.
    struct TApprovedResult {
        int32_t Id = 0;
        std::string PayrollNumber;
        Money Zus;
        Money Tax;
        Money Net;
        Money Ppk;
    };
    // Raises EPayrollError naming the list twice at the first item of AAfter whose results differ from its
    // element of ABefore (same id); items found in only one snapshot are not compared.
    static void CompareApprovedResults(const std::vector<TApprovedResult>& AAfter,
                                       const std::vector<TApprovedResult>& ABefore);
    // The person's items on open lists from the year of AFromDate (every year when 0) recalculated and
    // stored, then, when the person has civil-law bills, the working bills (with ACheckApprovedBills an
    // approved bill that would change refuses) and the items once more. Runs in the caller's transaction;
    // a refusal of the bills comes as EPayrollError.
    void RecalculatePerson(int32_t APersonId, TDate AFromDate, bool ACheckApprovedBills);
    // Runs AProc in one transaction with every person of APersons recalculated after it from the year of
    // AFromDate (every year when 0) under the guard; the snapshots are taken before the transaction.
    void ChangeAndRecalculate(const std::vector<int32_t>& APersons, const std::function<void()>& AProc,
                              TDate AFromDate = 0);
    // Everybody on an open list recalculated under the guard; a missing or approved list is refused.
    void RecalculatePayroll(int32_t APayrollId);

    // --- Properties ---
    TUniConnection* Connection() const { return FConnection; }
    TCivilContractRepository& Persons() const { return *FPersons; }
    TCompanyRepository& Companies() const { return FPersons->Companies(); }
    const IPayrollRatesProviderPtr& Rates() const { return FRates; }
    void SetRates(IPayrollRatesProviderPtr ARates) { FRates = std::move(ARates); }
    const IPayrollPostingPtr& Posting() const { return FPosting; }
    void SetPosting(IPayrollPostingPtr APosting) { FPosting = std::move(APosting); }
    const IPayrollAbsenceNotifyPtr& AbsenceNotify() const { return FAbsenceNotify; }
    void SetAbsenceNotify(IPayrollAbsenceNotifyPtr ANotify) { FAbsenceNotify = std::move(ANotify); }
    // The clock of every stamp and of "today"; the person register asks it at every call too.
    const TClock& Clock() const { return FClock; }
    void SetClock(TClock AClock) { FClock = std::move(AClock); }

    // --- Employment contracts and changes ---
    // The company's persons of the person register, only the active ones unless AIncludeInactive.
    TContractPersons GetEmployees(int32_t ACompanyId, bool AIncludeInactive);
    // The company's contracts, or one person's of the company when APersonId is not 0; newest start
    // first, then the higher id. Nothing is filtered by activity.
    std::vector<TEmploymentContract> GetContracts(int32_t ACompanyId, int32_t APersonId);
    // False and an empty record when the contract is not stored.
    bool FindContract(int32_t AId, TEmploymentContract& AContract);
    // Whether the grants of the item's month land on this contract's item: on the person's contract of
    // the company with the lowest id in force on the payment date, or without one overlapping the month.
    // True when the person has no such contract; false without a person, year or month.
    bool IsGrantContract(const TPayrollItem& AItem, const TEmploymentContract& AContract);
    // "UP/<largest counter of the company's UP/n/<year> numbers + 1>/<year>"; only proposed, never reserved.
    std::string NextContractNumber(int32_t ACompanyId, int32_t AYear);
    // The contract's changes, oldest first, then the lower id; none for contract 0.
    std::vector<TEmploymentChange> GetChanges(int32_t AContractId);
    // The contract's terms overlaid by its latest change valid on the day.
    TEmploymentTerms TermsOn(const TEmploymentContract& AContract, TDate ADate);
    // Texts to show before saving, possibly none: an equivalent work-time system with a long settlement
    // period, and a monthly salary below the minimum wage for the work time on ADate (the start when 0).
    // A missing rate (EPayrollError of the provider) becomes the last text; other errors propagate.
    std::vector<std::string> ContractWarnings(const TEmploymentContract& AContract, TDate ADate);
    // Inserts (Id 0) or updates the normalised, valid contract of a person of its company under the version
    // read, refusing a contract of another company, a number used in the company, a change of terms dated
    // on or before the start, and a new person or pay kind of a contract on payroll lists; recalculates the
    // person (and a former one) in the same transaction. Approved lists keep their results. AContract comes
    // back as stored.
    void SaveContract(TEmploymentContract& AContract, const std::string& AUser);
    // Deletes the contract with its changes and fixed components and recalculates its person; a contract on
    // payroll lists is refused, an unknown id does nothing.
    void DeleteContract(int32_t AId);
    // Inserts (Id 0) or replaces a change of the contract's terms (one a day, after the start) and
    // recalculates the person; AChange comes back as stored.
    void SaveChange(TEmploymentChange& AChange, const std::string& AUser);
    // Deletes the change, even of a contract on lists, and recalculates the person; an unknown id does nothing.
    void DeleteChange(int32_t AId);

    // --- ZUS filings ---
    // The company's marks, by person, event day and form.
    std::vector<TPayrollZusFiling> GetZusFilings(int32_t ACompanyId);
    // Sets or replaces the mark of the filing's event (person, form, event day, trimmed insurance code)
    // with its filing day and AUser as given, or removes it when FiledOn is 0. Raises EPayrollError for
    // another form than ZUA, ZZA or ZWUA, or without a person, event day or insurance code.
    void SaveZusFiling(int32_t ACompanyId, const TPayrollZusFiling& AFiling, const std::string& AUser);

    // --- Classified absence days ---
    // Every classified day of all the person's absences.
    std::vector<TAbsenceDay> AbsenceDays(int32_t APersonId);
    // The days of a candidate absence as they would be classified if it were saved, without checks or
    // writes; none without a person or with an empty or reversed range.
    std::vector<TAbsenceDay> PreviewAbsence(const TAbsence& AAbsence);

    // --- Absence pay and sickness benefits ---
    // The person's sickness inputs: birth date, insurance periods and earlier sick-pay days of every
    // employment contract, and the sick-pay days and running incapacity of the year openings.
    TSicknessSettings SicknessSettings(int32_t APersonId);

    // --- Leave year and leave adjustments ---
    // The person's leave of the year from the stored contracts, absences, items and adjustments.
    TLeaveYear LeaveYear(int32_t APersonId, int32_t AYear);
    // The leave of the year as if the absence were saved (an overlapping stored one left out); a zeroed
    // record without a person.
    TLeaveYear PreviewLeaveYear(const TAbsence& AAbsence, int32_t AYear);
    // The company's adjustments (of one person when APersonId is not 0, of one year when AYear is not 0),
    // by year, person name and id.
    std::vector<TLeaveAdjustment> GetLeaveAdjustments(int32_t ACompanyId, int32_t APersonId, int32_t AYear);
    // Stores a new adjustment of a person of its company (year 2000..2100, hours not 0 and within ±1000 at
    // the grosz, a description of at most 200 characters) and recalculates the person from 1 January of its
    // year under the guard; AAdjustment comes back as stored.
    void AddLeaveAdjustment(TLeaveAdjustment& AAdjustment, const std::string& AUser);
    // Deletes the adjustment the same way; an unknown id does nothing.
    void DeleteLeaveAdjustment(int32_t AId);

    // --- Sickness insurance count, benefit payer and parental-leave base ---
    // Distinct persons of the company insured for sickness on the day: employees with a contract in force
    // and mandate contractors insured voluntarily for sickness; without contract rates on the day
    // (ECivilContractError of the provider) employees only.
    int32_t SicknessInsuredOn(int32_t ACompanyId, TDate ADate);
    // The payer settings decide, or for bpAuto the count on 30 November of the year before (or on the
    // first contract start in the year when nobody was insured then): more than 20 insured, the payer pays.
    TPayrollBenefitsPayer BenefitsPayer(int32_t ACompanyId, int32_t AYear);
    // The contribution base on parental leave starting ALeaveStart for the month of AMonth: the sickness
    // base without contributions within 75 % of the minimum wage and 60 % of the projected average wage;
    // 0 and an empty rule without payroll rates or contracts.
    Money ParentalLeaveBase(int32_t APersonId, TDate ALeaveStart, TDate AMonth, std::string& ARule);

protected:
    // The statement helpers every operation builds on (foundation/uStoreQuery.h binds the parameters:
    // TextOrNull and Date send the empty text and 0 as NULL, Int always binds, Currency rounds to the
    // column's scale).
    bool IsSqlServer() const { return FIsSqlServer; }
    // The whole day of the clock.
    TDate Today() const;
    // The column as a whole day; 0 for NULL.
    static TDate ReadDate(const TUniQuery& AQuery, std::string_view AName);
    // The ids of the person's rows of a day table (harmonogram_dzien, ewidencja_dzien) whose day, in
    // whatever form it is stored, is within AFrom..ATo, as the reads find them; and deleting them.
    std::vector<int32_t> StoredDayIds(const char* ATable, int32_t APersonId, TDate AFrom, TDate ATo);
    void DeleteStoredDays(const char* ATable, int32_t APersonId, TDate AFrom, TDate ATo);
    // Runs an INSERT whose text is assembled from its head, InsertIdClause() and its VALUES part, and answers
    // the new row's id.
    int32_t InsertAndGetId(std::string_view ASql, const std::vector<StoreQuery::TParam>& AParams);
    // " OUTPUT INSERTED.id" on SQL Server, else empty.
    std::string_view InsertIdClause() const;
    // Joins the connection's open transaction (no commit, no rollback: an error goes to its owner), or
    // opens one, commits, and rolls back on any error (the commit's included), raising it again.
    void RunInTransaction(const std::function<void()>& AProc);

    // Payroll lists and items
    // One stored column of lista_plac_pozycja and the item field it holds. ItemColumns() are the 69 columns
    // from okres_od to bez_wyplaty in the order every statement reading or writing an item lists them
    // (without id, the three owner ids and uwagi).
    using TItemFieldRef = std::variant<TDate TPayrollItem::*, Money TPayrollItem::*, int32_t TPayrollItem::*,
                                       std::string TPayrollItem::*, bool TPayrollItem::*, TBillRelief TPayrollItem::*>;
    struct TItemColumn {
        const char* Name;
        TItemFieldRef Field;
    };
    static const std::vector<TItemColumn>& ItemColumns();
    // Lists with their totals under the condition (on alias l), in the list order.
    std::vector<TPayroll> QueryPayrolls(std::string_view ACondition, const std::vector<StoreQuery::TParam>& AParams);
    // Items under the condition (on aliases p, l, u, w) by id, with their components and deductions.
    std::vector<TPayrollItem> QueryItems(std::string_view ACondition, const std::vector<StoreQuery::TParam>& AParams);
    // The distinct persons with items on the list.
    std::vector<int32_t> PayrollPersons(int32_t APayrollId);
    // Moves the list from AFrom to ATo, stamped with the trimmed user and the clock; false when no row
    // changed but the list is still there, EPayrollError "Nie znaleziono listy płac." when it is gone.
    bool ChangePayrollStatus(int32_t AId, TPayrollStatus AFrom, TPayrollStatus ATo, const std::string& AUser);
    // Payroll item operations: inserts the item's row and components, answering the new id; replaces every
    // component row of the stored item, kolejnosc numbered from 1 in the array's order.
    int32_t InsertItem(const TPayrollItem& AItem);
    void WriteItemComponents(const TPayrollItem& AItem);

    // Year openings
    // One row of the opening statements: dates as whole days (NULL 0), ulga decoded, zasilek_zus 1 as true.
    static TPayrollOpening ReadPayrollOpening(const TUniQuery& AQuery);
    // The stored opening of the id; false and a zeroed record when there is none.
    bool FindOpeningById(int32_t AId, TPayrollOpening& AOpening);
    // The openings of the person's company and the person; none when the person is not in the register.
    std::vector<TPayrollOpening> PersonOpenings(int32_t APersonId);

    // Shared readers and orders of the payroll stores
    // APrefix ("LP/", "UP/") + (largest n + 1) + "/" + AYear over the "numer" column that ASql reads: prefix
    // and "/yyyy" compared case-sensitively, a middle that is not a decimal integer counts 0, gaps unfilled.
    std::string NextNumber(std::string_view ASql, const std::vector<StoreQuery::TParam>& AParams,
                           std::string_view APrefix, int32_t AYear);
    // The parameters' names as a column list ("a, b"), a VALUES list (":a, :b") or SET assignments
    // ("a = :a, b = :b"), in their order.
    enum TColumnList : uint8_t { clNames, clValues, clAssignments };
    static std::string ParamColumns(const std::vector<StoreQuery::TParam>& AParams, TColumnList AList);
    // A sum column however the provider returns it, rounded to the grosz: NULL gives 0, a text column is
    // read with a decimal point whatever the locale (EConvertError when it is no number), any other kind as
    // a fixed-point amount.
    static Money ReadTolerantMoney(const TUniQuery& AQuery, std::string_view AName);
    // The order of person-related lists: names under the Polish collator ignoring case, equal names by id.
    static bool NameOrderLess(std::string_view ANameA, int64_t AIdA, std::string_view ANameB, int64_t AIdB);
    // The refusal of a change to an approved list, naming its number.
    static std::string ApprovedListText(const TPayroll& APayroll);

    // --- Employment contracts and changes ---
    // The contracts matching ACondition (on the aliases u and w) with its integer parameters bound by name,
    // newest start first, then the higher id.
    std::vector<TEmploymentContract> QueryContracts(std::string_view ACondition,
                                                    const std::vector<std::pair<std::string_view, int32_t>>& AParams);
    // Any payroll item of the contract, on any list.
    bool ContractHasItems(int32_t AContractId);

    // The creation and change columns (utworzyl, data_utworzenia, zmienil, data_modyfikacji) of the row.
    template <class TRecord>
    static void ReadAuditColumns(const TUniQuery& AQuery, TRecord& ARecord) {
        ARecord.CreatedBy = StoreQuery::TextField(AQuery, "utworzyl");
        ARecord.CreatedAt = StoreQuery::DateField(AQuery, "data_utworzenia");
        ARecord.ModifiedBy = StoreQuery::TextField(AQuery, "zmienil");
        ARecord.ModifiedAt = StoreQuery::DateField(AQuery, "data_modyfikacji");
    }
    // The person's display name of a row joined with umowa_wykonawca: nazwisko, a blank and imie, trimmed.
    static std::string ReadPersonName(const TUniQuery& AQuery);

    // Absences: the rows of the condition on alias n of nieobecnosc (integer parameters bound by name), by first
    // day and id; a stored code outside its list raises the decoder's EPayrollError.
    std::vector<TAbsence> QueryAbsences(std::string_view AWhere,
                                        const std::vector<std::pair<std::string_view, int32_t>>& AParams);
    static TAbsence ReadAbsence(const TUniQuery& AQuery);
    // The person's employment contracts of every company, newest start first, then the higher id.
    std::vector<TEmploymentContract> PersonContracts(int32_t APersonId);

    // Schedules: ScheduleSettingsOn over contracts already read (newest first).
    bool SettingsOn(const std::vector<TEmploymentContract>& AContracts, TDate ADate, TScheduleSettings& ASettings);
    // Raises EPayrollError when an item of AItems on an approved list has the payroll month of ADate.
    static void CheckWorkTimeChangeAllowed(const std::vector<TPayrollItem>& AItems, TDate ADate);

    // PPK: the row readers (a format or income moment outside the list reads as XML and next month, an own
    // employer rate flag other than 1 as false) and the member entries of a condition on alias c of
    // ppk_uczestnik, by DateFrom and id.
    static TPpkSettings ReadPpkSettings(const TUniQuery& AQuery);
    static TPpkMember ReadPpkMember(const TUniQuery& AQuery);
    std::vector<TPpkMember> QueryPpkMembers(std::string_view AWhere,
                                            const std::vector<std::pair<std::string_view, int32_t>>& AParams);

    // Deductions: the titles of a condition on alias t of potracenie, by kind, order, DateFrom and id;
    // Deducted and DeductedApproved are filled only with AWithSums (0 otherwise and for a title with none).
    std::vector<TDeductionTitle> QueryDeductionTitles(std::string_view AWhere,
                                                      const std::vector<std::pair<std::string_view, int32_t>>& AParams,
                                                      bool AWithSums);
    static TDeductionTitle ReadDeductionTitle(const TUniQuery& AQuery);

    // --- Payroll item calculation ---
    // The year-to-date and same-month sums of the context from the person's other items (the item's own
    // non-zero id left out), bills and year openings.
    static void AddYearToDateSums(TPayrollCalcContext& AContext, const TPayrollItem& AItem,
                                  const std::vector<TPayrollItem>& AItems, const TContractBills& ABills,
                                  const std::vector<TPayrollOpening>& AOpenings);
    // Only when two of the person's contracts of the item's company overlap within the payment year: the
    // year's costs limit (increased when any of them has increased costs) and the standard costs deducted
    // before the item.
    static void AddConcurrentContractCosts(TPayrollCalcContext& AContext, const TPayrollItem& AItem,
                                           const TEmploymentContract& AContract,
                                           const std::vector<TEmploymentContract>& APersonContracts,
                                           const std::vector<TPayrollItem>& AItems,
                                           const std::vector<TPayrollOpening>& AOpenings,
                                           const TPayrollRates& APaymentRates);

    // Calculates the item in place against the person's items (the item itself may be among them under its
    // id) and bills: with APrepare its components and hours are rebuilt first from the contract, the
    // absence days and the granted components; the gross-to-net step always runs. Writes nothing. Raises
    // EPayrollError without rates, contract, person, payroll month or payment day.
    void CalculateWith(TPayrollItem& AItem, const std::vector<TPayrollItem>& AItems, const TContractBills& ABills,
                       bool APrepare, const std::vector<TAbsenceDay>& AAbsenceDays);
    // The PPK rates and incomes of the context and the wage-deduction requests with what was deducted before.
    void FillPpkAndDeductionContext(TPayrollCalcContext& AContext, const TPayrollItem& AItem,
                                    const TEmploymentContract& AContract, const TContractPerson& APerson,
                                    const std::vector<TPayrollItem>& AItems);
    // Within one recalculation or snapshot the reads it never writes (rates, contracts and changes, the
    // person and statement, openings, PPK settings, members and refunds, deduction titles, the benefit
    // payer, the bills) are remembered while a scope lives; results are the same with the memo off.
    struct TCalcMemo;
    class TCalcMemoScope {
    public:
        explicit TCalcMemoScope(TPayrollRepository& ARepository);
        ~TCalcMemoScope();
        TCalcMemoScope(const TCalcMemoScope&) = delete;
        TCalcMemoScope& operator=(const TCalcMemoScope&) = delete;

    private:
        TPayrollRepository& FRepository;
        std::unique_ptr<TCalcMemo> FMemo;  // null when a scope is already open or the memo is off
    };
    void SetCalcMemoEnabled(bool AEnabled) { FCalcMemoEnabled = AEnabled; }
    // A change's hold of the statutory values (IPayrollRatesProvider::HoldRates) and, while the provider
    // holds them, the rates of each day worked out once, until the provider's values are written. Scopes
    // nest: an inner one shares the outer one's, a fresh one (a transaction's) has its own until it ends.
    // Nothing is kept after the outermost ends.
    struct THeldRates {
        uint64_t Written = 0;  // the provider's ValuesWritten when ByDay was started
        std::map<int64_t, TPayrollRates> ByDay;
    };
    class TRatesScope {
    public:
        explicit TRatesScope(TPayrollRepository& ARepository, bool AFresh = false);
        ~TRatesScope();
        TRatesScope(const TRatesScope&) = delete;
        TRatesScope& operator=(const TRatesScope&) = delete;

    private:
        TPayrollRepository& FRepository;
        bool FOpened = false;  // false when it joined an outer scope
        TRatesHold FHold;
        THeldRates FRates;
        THeldRates* FOuter = nullptr;
        bool FOuterOpen = false;
    };
    // The rates of the day, remembered within the open rates scope when the provider holds its values.
    TPayrollRates RatesOn(TDate ADay);

    // --- Recalculation and the approved-results guard ---
    // Writes the results of a recalculated item: its 69 result columns, the amounts of its automatic basic
    // pay, the contract's fixed components anew (orders from 500) and every calculated component anew
    // (orders from 1000), and its deduction lines; rows the user entered stay as they are.
    void StoreCalculatedItem(const TPayrollItem& AItem);
    // Two passes over the person's open items from the year of AFromDate in payment order, each seeing the
    // results before it; stored only after both.
    void RecalculateItems(int32_t APersonId, TDate AFromDate);
    // The recomputed results of the person's items on approved lists, from their stored components.
    std::vector<TApprovedResult> ApprovedResults(int32_t APersonId);
    // Raises EPayrollError when an approved item's results now differ from ABefore.
    void CheckApprovedResults(int32_t APersonId, const std::vector<TApprovedResult>& ABefore);
    // Every civil-law bill of the person in the person's company; none for a person not in the register.
    TContractBills PersonBills(int32_t APersonId);
    // The persons with items on any list of the company, in the database's order.
    std::vector<int32_t> CompanyPayrollPersons(int32_t ACompanyId);

    // --- Absences (writing side) ---
    // Raises EPayrollError at the first approved item with a period whose classified days differ between
    // AOld and ANew (count, then day, kind, pay, rate and daily pay index by index).
    static void CheckApprovedAbsenceDays(const std::vector<TPayrollItem>& AItems, const std::vector<TAbsenceDay>& AOld,
                                         const std::vector<TAbsenceDay>& ANew);
    // The first day a change of the absence affects: the earlier of the new and the stored first day,
    // twelve months earlier when either is a parental maternity absence.
    static TDate AbsenceChangeFrom(const TAbsence& AAbsence, const TAbsence* AStored);
    // --- The person register's hooks ---
    // The bill calculation's income and deduction sources read the person's payroll data through these.
    friend class TPayrollContractIncome;
    friend class TPayrollBillDeductions;
    // GetPersonItems, remembered while a memo scope lives (the bills' recalculation reads them for every bill
    // and writes no item).
    std::vector<TPayrollItem> RememberedPersonItems(int32_t APersonId);
    // "umowy o pracę", "wpisy PPK", "tytuły potrąceń" at the first table that names the person, else "".
    std::string PayrollPersonUsage(int32_t APersonId);
    // Fills the person-usage, statement-changed, other-income, bill-deduction and bills-changing hooks of the
    // person register.
    void WirePersonRegisterHooks();
    // The change procedure of SaveAbsence (ARemoveId 0) and DeleteAbsence (AAbsence as read).
    void ChangeAbsence(TAbsence& AAbsence, int32_t ARemoveId, const std::string& AUser);
    // Tells the absence hook, when set, of the change (AStored empty for an insert).
    void NotifyAbsenceChange(const TAbsence& AStored, const TAbsence& ASaved, bool ARemoval, const std::string& AUser);

    // --- Classified absence days ---
    // Every absence of the person, by first day and id.
    std::vector<TAbsence> PersonAbsences(int32_t APersonId);
    // The person's stored absences other than AAbsence (by id) that do not overlap its days.
    std::vector<TAbsence> OtherAbsences(const TAbsence& AAbsence);

    // --- Hours of a payroll item ---
    // The working-time inputs of the item from the person's schedule of its month and the monthly card
    // built with AAbsenceDays; nothing is filled when the contract misses the month or the month has no
    // schedule day.
    void FillScheduleHours(TPayrollPrepareInput& AInput, const TPayrollItem& AItem,
                           const TEmploymentContract& AContract, const std::vector<TAbsenceDay>& AAbsenceDays);
    // Minutes as hours: to four decimals, then to the grosz (50 minutes give 0.83).
    static Money MinutesToHours(int64_t AMinutes);

    // --- Absence pay and sickness benefits ---
    // The classified days of the absences with their hours, the leave pay of paid-leave days and the
    // sickness base of sick-pay and benefit days (only with a payroll rate provider). AItems are the
    // person's items as GetPersonItems reads them.
    std::vector<TAbsenceDay> ComputeAbsenceDays(int32_t APersonId, const std::vector<TPayrollItem>& AItems,
                                                const std::vector<TAbsence>& AAbsences);
    // One row per payroll month of the approved items, in the order of their first item.
    static std::vector<TSicknessBaseMonth> SicknessBaseMonths(const std::vector<TPayrollItem>& AItems,
                                                              const std::vector<TEmploymentContract>& AContracts);
    // What the sickness base of ADate rests on: the last contract in force on the day (the first when none
    // is), its terms and the salary of a full month; AContracts must not be empty.
    struct TSicknessSalary {
        TEmploymentContract Contract;
        TEmploymentTerms Terms;
        Money Salary;
        TDate EmployedFrom = 0;  // start of the continuous employment on the day
    };
    TSicknessSalary SicknessSalaryOn(const std::vector<TEmploymentContract>& AContracts, TDate ADate);
    // The sickness base of an incapacity from ADate and its rule text; 0 without contracts.
    Money SicknessBaseOn(TDate ADate, const std::vector<TSicknessBaseMonth>& AMonths,
                         const std::vector<TEmploymentContract>& AContracts, std::string& ARule);
    // Variable leave-pay components and hours of the approved items of the three months before AMonth's
    // month, and how many of those months had items.
    static void LeavePayBase(const std::vector<TPayrollItem>& AItems, const std::vector<TEmploymentContract>& AContracts,
                             TDate AMonth, Money& APay, Money& AHours, int32_t& AMonths);
    // Quarterly and annual bonuses of the approved items of the twelve months before AMonth's month per
    // month with items, to the grosz.
    static Money PeriodicBonusAverage(const std::vector<TPayrollItem>& AItems, TDate AMonth);
    // The equivalent for unused leave when the contract ends in the item's month and no other contract
    // continues the employment; the input is left alone otherwise.
    void LeaveEquivalent(TPayrollPrepareInput& AInput, const TPayrollItem& AItem, const TEmploymentContract& AContract,
                         const std::vector<TPayrollItem>& AItems);

    // --- Leave year and leave adjustments ---
    TLeaveYear LeaveYearOf(int32_t APersonId, int32_t AYear, const std::vector<TPayrollItem>& AItems,
                           const std::vector<TAbsenceDay>& ADays);
    std::vector<TLeaveContract> LeaveContracts(const std::vector<TEmploymentContract>& AContracts);
    // The earliest year of an item, absence day or adjustment; 9999 when none.
    static int32_t FirstDataYear(const std::vector<TPayrollItem>& AItems, const std::vector<TAbsenceDay>& ADays,
                                 const std::vector<TLeaveAdjustment>& AAdjustments);
    // Raises EPayrollError when a leave kind with yearly limits would exceed one in a year it touches.
    void CheckLeaveLimits(const TAbsence& AAbsence, const std::vector<TPayrollItem>& AItems,
                          const std::vector<TAbsenceDay>& ADays);
    // Every year's adjustments of the person; none when the person is not in the register.
    std::vector<TLeaveAdjustment> PersonLeaveAdjustments(int32_t APersonId);
    static TLeaveAdjustment ReadLeaveAdjustment(const TUniQuery& AQuery);
    // The stored adjustment of the id; false and a zeroed record when there is none.
    bool FindLeaveAdjustment(int32_t AId, TLeaveAdjustment& AAdjustment);

private:
    TUniConnection* FConnection;
    bool FIsSqlServer;
    std::unique_ptr<TCivilContractRepository> FPersons;
    IPayrollRatesProviderPtr FRates;
    IPayrollPostingPtr FPosting;
    IPayrollAbsenceNotifyPtr FAbsenceNotify;
    TClock FClock;
    TCalcMemo* FCalcMemo = nullptr;  // owned by the open TCalcMemoScope
    bool FRatesScopeOpen = false;
    THeldRates* FHeldRates = nullptr;  // owned by the open TRatesScope, when it holds
    bool FCalcMemoEnabled = true;
};
