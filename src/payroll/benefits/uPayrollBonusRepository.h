#pragma once
// TPayrollBonusRepository: the store of bonus types, grants, jubilee awards and the sales register, over the
// payroll repository's connection, person register and clock (the frame). One class in several files: the
// frame's shared checks here and in uPayrollBonusRepository.cpp, bonus types in ...Types.cpp, grants in
// ...Grants.cpp, the sales register and its import in ...Sales.cpp, thresholds, seniority and jubilee
// awards in ...Jubilee.cpp, seniority, the award base and the forecast in ...Forecast.cpp, the pay
// components of grants and awards in ...Components.cpp.
//
// Every refusal is raised before a write starts and leaves nothing changed; the writes of a save and the
// recalculation it triggers run in one transaction (joining the caller's open one).
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Money.h"
#include "payroll/benefits/uBenefitStoreFrame.h"
#include "payroll/benefits/uPayrollBonus.h"
#include "payroll/benefits/uPayrollBonusCalc.h"
#include "payroll/benefits/uPayrollBonusSales.h"
#include "payroll/benefits/uPayrollJubilee.h"
#include "payroll/model/uEmploymentContract.h"
#include "payroll/model/uPayroll.h"
#include "payroll/model/uPayrollItem.h"
#include "platform/db/UniConnection.h"

class TPayrollBonusRepository : public TBenefitStoreFrame {
public:
    // Raises EArgumentNilException "Premie i nagrody jubileuszowe wymagają repozytorium Mervish." without a
    // payroll repository.
    explicit TPayrollBonusRepository(TPayrollRepository* APayroll);

    // --- Bonus types ---
    // The company's types (only those with `aktywny` 1 when AActiveOnly) with their thresholds ascending,
    // by name under the Polish collator ignoring case, then by id.
    std::vector<TBonusType> GetBonusTypes(int32_t ACompanyId, bool AActiveOnly);
    // False and a cleared record when the row does not exist.
    bool FindBonusType(int32_t AId, TBonusType& AType);
    // Inserts (Id 0) or updates the normalised type with its thresholds (kept only for sales types) and
    // recalculates every person holding a grant of it; AType becomes the stored row. Refuses with
    // EPayrollError (validation, a name taken in the company ignoring the case of A-Z, a type not found or of
    // another company) or EPayrollConflictError (a stale version); AType is then unchanged.
    void SaveBonusType(TBonusType& AType, const std::string& AUser);
    // Nothing for an unknown id; EPayrollError naming the type when it has grants.
    void DeleteBonusType(int32_t AId);

    // --- Grants ---
    // The company's grants (of the pay year and the person when not 0) with their paid state, latest pay
    // month first, then by person name under the Polish collator ignoring case, then by id.
    std::vector<TBonusGrant> GetBonusGrants(int32_t ACompanyId, int32_t AYear, int32_t APersonId);
    // False and a cleared record when the row does not exist; else with its paid state.
    bool FindBonusGrant(int32_t AId, TBonusGrant& AGrant);
    // Inserts (Id 0) or updates the normalised grant, paid on the chosen open list (whose month becomes the
    // pay month) or on the person's item of the pay month, and recalculates its person (and the former one
    // when it moves) in the same transaction; AGrant becomes the stored row. Refuses with EPayrollError
    // (validation, a type or grant not of the company, a person of another company, an approved list) or
    // EPayrollConflictError (a stale version); AGrant is then unchanged.
    void SaveBonusGrant(TBonusGrant& AGrant, const std::string& AUser);
    // A copy of the grant for each person in order, all or none; the number saved.
    int32_t GrantToGroup(const TBonusGrant& AGrant, const std::vector<int32_t>& APersonIds, const std::string& AUser);
    // Nothing for an unknown id; refused while paid on an approved list; recalculates the person.
    void DeleteBonusGrant(int32_t AId);
    // What the grant, as passed (also unsaved), is worth on the person's contract of its period's last day;
    // cleared with Threshold -1 without its type or a contract.
    TBonusComputation GrantComputation(const TBonusGrant& AGrant);
    Money GrantAmount(const TBonusGrant& AGrant);

    // --- Sales register ---
    // The company's entries whose period touches AFrom..ATo (a bound of 0 is open; of one person when
    // APersonId is not 0), latest DateFrom first, then by person name under the Polish collator ignoring
    // case, then by id.
    std::vector<TBonusSales> GetSales(int32_t ACompanyId, TDate AFrom, TDate ATo, int32_t APersonId);
    // False and a cleared record when the row does not exist.
    bool FindSales(int32_t AId, TBonusSales& ASales);
    // Inserts (Id 0) or updates the normalised entry and recalculates its person (and the former one when
    // it moves) in the same transaction; ASales becomes the stored row. Refuses with EPayrollError
    // (validation, a person of another company, an entry not found or of another company, sales that a
    // bonus on an approved list was computed from, before or after the change) or EPayrollConflictError
    // (a stale version); ASales is then unchanged.
    void SaveSales(TBonusSales& ASales, const std::string& AUser);
    // Nothing for an unknown id; refused like a save while a bonus on an approved list rests on it.
    void DeleteSales(int32_t AId);
    // Reads the file's lines against the company's persons (inactive ones too) and writes them all in one
    // transaction, recalculating each person once, or writes nothing when any line, an entry already in
    // the register or a bonus on an approved list refuses: the result then holds the parsed rows unsaved
    // and every problem. Raises only for a database error or a refused recalculation (all rolled back).
    TBonusSalesImport ImportSales(int32_t ACompanyId, const std::string& AText, const std::string& AUser);
    // The person's sales in AFrom..ATo, shares of entries reaching outside it included.
    Money SalesTotal(int32_t APersonId, TDate AFrom, TDate ATo);

    // --- Seniority and jubilee awards ---
    // The company's thresholds by years.
    std::vector<TJubileeThreshold> GetJubileeThresholds(int32_t ACompanyId);
    // Replaces the company's thresholds (none with an empty array); EPayrollError when they are not valid.
    void SaveJubileeThresholds(int32_t ACompanyId, const std::vector<TJubileeThreshold>& AThresholds,
                               const std::string& AUser);
    // The person's manually set start of seniority; 0 when none.
    TDate GetSeniorityStart(int32_t APersonId);
    // Sets the start (its day) or, with 0, removes it; EPayrollError for a person of another company.
    void SaveSeniorityStart(int32_t ACompanyId, int32_t APersonId, TDate ADate, const std::string& AUser);
    // The company's periods of earlier employment (of one person when APersonId is not 0) by DateFrom, then id.
    std::vector<TSeniorityPeriod> GetSeniorityPeriods(int32_t ACompanyId, int32_t APersonId);
    // Inserts (Id 0, which becomes the new id) or updates the normalised period; APeriod comes back
    // normalised. EPayrollError for an invalid period, a person of another company, or an update that finds
    // no row of the period's company ("Nie znaleziono okresu zatrudnienia - mógł zostać usunięty."). Joins
    // an open transaction.
    void SaveSeniorityPeriod(TSeniorityPeriod& APeriod, const std::string& AUser);
    // Nothing for an unknown id.
    void DeleteSeniorityPeriod(int32_t AId);
    // Whether the company's fixed allowances enter the award base; false without a setting.
    bool GetJubileeWithAllowances(int32_t ACompanyId);
    void SaveJubileeWithAllowances(int32_t ACompanyId, bool AValue, const std::string& AUser);
    // The company's awards (of one person when APersonId is not 0) by right date, then id, with their paid
    // state.
    std::vector<TJubileeAward> GetJubileeAwards(int32_t ACompanyId, int32_t APersonId);
    // Inserts (Id 0) or updates the normalised award, paid on the chosen open list (whose month becomes the
    // pay month) or on the person's item of the pay month, and recalculates the person in the same
    // transaction; AAward becomes the stored row. Refuses with EPayrollError (validation, a person of another
    // company, an award not found or of another company, on an approved list, a second award of the person
    // for those years, an approved list or month) or EPayrollConflictError (a stale version); AAward is then
    // unchanged.
    void SaveJubileeAward(TJubileeAward& AAward, const std::string& AUser);
    // Nothing for an unknown id; refused while paid on an approved list; recalculates the person.
    void DeleteJubileeAward(int32_t AId);

    // --- Seniority, award base and jubilee forecast (read only) ---
    // The person's seniority on the day: the employment contracts of the person's company (or the manual
    // start up to the latest contract end), and earlier employment, overlaps counted once.
    TSeniority Seniority(int32_t APersonId, TDate ADate);
    // The day AYears of service are complete, counted from the start of the employment running on AToday
    // (the clock's day when 0) with the service before it; 0 without employment.
    TDate JubileeRightDate(int32_t APersonId, int32_t AYears, TDate AToday);
    // The monthly salary of the terms in force on the day on the person's contract of the day (hourly pay
    // over the month's norm and the work time); 0 without a contract.
    Money MonthlySalaryOn(int32_t APersonId, TDate ADate);
    // The fixed allowances of the person's latest item on an approved list not after the day's month
    // (of one month the lowest id); 0 without one.
    Money FixedAllowancesOn(int32_t APersonId, TDate ADate);
    // The salary, with the fixed allowances when the company of the person's contract says so.
    Money JubileeBaseOn(int32_t APersonId, TDate ADate);
    // The jubilees of the persons employed on AToday whose right date lies within twelve months back and
    // AMonths ahead, unless an award for those years is stored, by right date and name; with the expected
    // amount and, with a rates provider, the employer's contributions on it.
    std::vector<TJubileeForecast> JubileeForecast(int32_t ACompanyId, TDate AToday, int32_t AMonths);
    // "Nagrody jubileuszowe w ciągu 2 miesięcy (<n>): <rows>." over the two months' forecast; empty without
    // rows.
    std::string JubileeReminder(int32_t ACompanyId, TDate AToday);

    // --- Frame checks shared by the grant, award and sales stores ---
    // The pay component of that kind made from the row: its amount, list number and whether the list is
    // approved, an approved list first. False, empty and 0 when there is none.
    bool FindPaidComponent(TPayComponentKind AKind, int32_t ASourceId, std::string& AListNumber, bool& AApproved,
                           Money& AAmount);
    // Fills PaidAmount (the sum over the company's lists), PayrollNumber and Approved (an approved list wins
    // over open ones) of every element with a component.
    void FillPaidGrants(int32_t ACompanyId, std::vector<TBonusGrant>& AGrants);
    void FillPaidJubileeAwards(int32_t ACompanyId, std::vector<TJubileeAward>& AAwards);
    // EPayrollError "<AWhat> jest na zatwierdzonej liście płac <nr> - najpierw cofnij zatwierdzenie listy."
    // when a component made from the row lies on an approved list.
    void RequireNotOnApprovedList(TPayComponentKind AKind, int32_t ASourceId, std::string_view AWhat);
    // Where a grant or award (AWhat: "Premię", "Nagrodę") is paid. With a list id: the company's list, which
    // must be open, and its year and month become the pay month; else EPayrollError "Nie znaleziono listy płac
    // do wypłaty - wybierz listę jeszcze raz." or "Lista płac <nr> jest zatwierdzona - <what in lower case>
    // można wypłacić na liście roboczej.". Without one: EPayrollError when the person has an item of the pay
    // month on an approved list.
    void ResolvePayrollTarget(int32_t ACompanyId, int32_t APersonId, int32_t& APayrollId, int32_t& APayYear,
                              int32_t& APayMonth, std::string_view AWhat);
    // The person's contract of the company in force on the day, else the newest; false without the person or
    // a contract (AContract cleared).
    bool GrantContract(int32_t APersonId, TDate ADate, TEmploymentContract& AContract);

    // Carries the older single reduction flag of bonus types (`zmniejszana` 1) over to the absence rule:
    // such a type with no absence kinds yet is reduced proportionally for every benefit absence kind.
    // Runs inside the schema step's transaction; a database error propagates.
    static void ConvertSicknessFlags(TUniConnection* AConnection);

private:
    // The grants matching ACondition (on the aliases g, r and w) with its integer parameters, unsorted and
    // without their paid state.
    std::vector<TBonusGrant> QueryGrants(std::string_view ACondition,
                                         const std::vector<std::pair<std::string_view, int32_t>>& AParams);
    std::vector<TBonusType> QueryBonusTypes(std::string_view ACondition, const std::vector<StoreQuery::TParam>& AParams);
    void WriteBonusGrant(TBonusGrant& AGrant, const std::string& AUser, TDateTime AStamp);
    void LoadThresholds(std::vector<TBonusType>& ATypes);
    void WriteBonusType(TBonusType& AType, const std::string& AUser, TDateTime AStamp);
    // The awards matching ACondition (on the aliases a and w) with its integer parameters, by right date,
    // then id, without their paid state.
    std::vector<TJubileeAward> QueryJubileeAwards(std::string_view ACondition,
                                                  const std::vector<std::pair<std::string_view, int32_t>>& AParams);
    void WriteJubileeAward(TJubileeAward& AAward, const std::string& AUser, TDateTime AStamp);
    // The periods that count into the person's seniority on ADay (contract periods, or the manual start,
    // then earlier employment; an end of 0 runs on) and the start of the employment running then, which
    // adjacent or overlapping contract periods carry back; 0 without periods.
    struct TSeniorityPeriods {
        std::vector<TDate> Starts;
        std::vector<TDate> Ends;
        TDate CurrentStart = 0;
        // The service before the current employment: the periods counted up to the day before it.
        TSeniority Prior() const;
    };
    TSeniorityPeriods SeniorityPeriodsOf(int32_t APersonId, TDate ADay);
    // The employer's pension, disability and accident contributions on a forecast award paid in ADay's
    // month, with the Labour Fund and FGŚP unless the person is exempt; 0 without a rates provider or when
    // the payroll side refuses (rates missing for the month).
    Money JubileeEmployerCost(const TContractPerson& APerson, Money AAmount, TDate ADay, Money AListAccidentRate);
    std::vector<TBonusSales> QuerySales(std::string_view ACondition, const std::vector<StoreQuery::TParam>& AParams);
    // Inserts (Id 0, which becomes the new id) or updates the entry under its version.
    void WriteSales(TBonusSales& ASales, const std::string& AUser, TDateTime AStamp);
    // EPayrollError naming the first (by id) of the person's sales-based grants taking their sales from the
    // register whose period touches AFrom..ATo and that is paid on an approved list.
    void RequireSalesNotBilled(int32_t APersonId, TDate AFrom, TDate ATo);
    // Recalculates the open payroll items of each person (civil-law bills checked against approval), inside
    // the open transaction; a refusal rolls the caller's writes back with it.
    void RecalculatePersons(const std::vector<int32_t>& APersonIds);
};

// The pay components of the person's bonus grants (computed afresh, positive amounts only) and jubilee awards
// paid with the item, grants first, each in row order: nothing unless the item's contract is the person's
// grant contract for the month; AMain also takes the rows of the item's pay month that name no list (or a
// list gone). Fills the bonus place of the payroll repository's grant builders; reads only, and a database
// error propagates.
std::vector<TPayComponent> BonusComponentsForItem(TPayrollRepository& ARepository, const TPayrollItem& AItem,
                                                  const TEmploymentContract& AContract, bool AMain,
                                                  const std::vector<TAbsenceDay>& AAbsenceDays);
