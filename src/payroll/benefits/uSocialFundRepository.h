#pragma once
// TSocialFundRepository: the store of the company social benefits fund (ZFŚS) over the payroll repository's
// connection, rates, clock, person register, contracts and items (the frame shared with the bonus store).
// One class in several files: the frame, its guards and the fund years in uSocialFundRepository.cpp, income
// statements in ...Statements.cpp, entries and benefit types in ...Types.cpp, the grant rows and reads in
// ...Grants.cpp, their writes in ...GrantWrites.cpp, the exemptions used at a previous program in
// ...Previous.cpp.
//
// Every refusal is raised before a write starts and leaves nothing changed; the writes of a save and the
// recalculation it triggers run in one transaction (joining the caller's open one).
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/DateTime.h"
#include "core/Money.h"
#include "payroll/benefits/uBenefitStoreFrame.h"
#include "payroll/benefits/uSocialFund.h"
#include "payroll/contracts/uCivilContract.h"
#include "payroll/model/uPayrollItem.h"

class TSocialFundRepository : public TBenefitStoreFrame {
public:
    // Raises EArgumentNilException "Repozytorium ZFŚS wymaga repozytorium list płac." without a payroll
    // repository.
    explicit TSocialFundRepository(TPayrollRepository* APayroll);

    // --- Fund years ---
    // True and the stored row; else false and the proposal for the year (fund created, the known base wage,
    // 37.5 % of it per full-time equivalent, Id 0).
    bool FindYear(int32_t ACompanyId, int32_t AYear, TSocialFundYear& AFund);
    // The base wage of the rates provider when it knows the fund's, else the built-in one.
    Money KnownBaseWage(int32_t AYear);
    // Inserts (Id 0) or updates the normalised year; a changed write-off per full-time equivalent (or a new
    // year) recalculates every person with an item of the year on an open list, once, in the same
    // transaction. AFund becomes the stored row. Refuses with EPayrollError (validation, the year already
    // stored, a year not found) or EPayrollConflictError (a stale version).
    void SaveYear(TSocialFundYear& AFund, const std::string& AUser);
    // The stretches of constant work time of every employment contract of the company.
    std::vector<TSocialFundFtePeriod> FtePeriods(int32_t ACompanyId);
    TSocialFundSummary Summary(int32_t ACompanyId, int32_t AYear);
    // The balance of the previous year when it is stored and creates the fund, else 0.
    Money PreviousBalance(int32_t ACompanyId, int32_t AYear);
    // The year's balance less AAmount.
    Money BalanceAfter(int32_t ACompanyId, int32_t AYear, Money AAmount);
    std::string TransferReminder(int32_t ACompanyId, TDate AToday);
    // The write-off per full-time equivalent: the stored one when above 0, else 37.5 % of the known base wage.
    Money BasicWriteOff(int32_t ACompanyId, int32_t AYear);

    // --- Guards shared by the fund stores ---
    // EPayrollError "Firma nie tworzy ZFŚS w <rok> r. - <AWhat> wymaga funduszu (...)." unless the year is
    // stored and creates the fund.
    void RequireFundYear(int32_t ACompanyId, int32_t AYear, const std::string& AWhat);
    // EPayrollError naming the month unless the company's person has an employment contract in it.
    void RequireEmploymentInMonth(int32_t ACompanyId, int32_t APersonId, int32_t AYear, int32_t AMonth);
    // The list that settles the grant (an approved one first): false, empty and not approved when none.
    bool GrantPayrollList(int32_t AGrantId, std::string& ANumber, bool& AApproved);
    // EPayrollError naming the list when the grant is settled on an approved one.
    void RequireNotOnApprovedList(int32_t AGrantId);
    // Where a grant is settled. With a list id: the company's open list, whose year and month become the pay
    // month; without one: refused when the person has an item of the pay month on an approved list.
    void ResolvePayrollTarget(int32_t ACompanyId, int32_t APersonId, int32_t& APayrollId, int32_t& APayYear,
                              int32_t& APayMonth);
    // Whether the grant and previous-program tables exist, asked once per object.
    bool GrantTableExists();
    bool PreviousTableExists();
    // The fund's entries of the year by date, then id.
    std::vector<TSocialFundEntry> GetEntries(int32_t ACompanyId, int32_t AYear);

    // Inserts (Id 0) or updates the normalised entry of the company. An update keeps the stored year and
    // checks the date and the fund year against it. Refuses with EPayrollError (validation, no fund year,
    // an entry not found or of another company); AEntry then is unchanged.
    void SaveEntry(TSocialFundEntry& AEntry, const std::string& AUser);
    // Nothing for an unknown id.
    void DeleteEntry(int32_t AId);

    // --- Benefit types ---
    // The company's types (only active ones when AActiveOnly) with their thresholds, by name ignoring case,
    // then id.
    std::vector<TSocialBenefitType> GetBenefitTypes(int32_t ACompanyId, bool AActiveOnly);
    // False and an empty record when the row does not exist.
    bool FindBenefitType(int32_t AId, TSocialBenefitType& AType);
    // Inserts (Id 0) or updates the normalised type and rewrites its thresholds; AType becomes the stored row.
    // Refuses with EPayrollError (validation, a name taken in the company ignoring the case of A-Z, a type not
    // found or of another company) or EPayrollConflictError (a stale version).
    void SaveBenefitType(TSocialBenefitType& AType, const std::string& AUser);
    // Nothing for an unknown id; EPayrollError naming the type when it has grants.
    void DeleteBenefitType(int32_t AId);

    // --- Income statements ---
    // The company's statements (of the year and person when not 0), newest year first, then by person name
    // ignoring case, then id; with AToday the review reason of each (the company's grants read once).
    std::vector<TSocialIncomeStatement> GetStatements(int32_t ACompanyId, int32_t AYear, int32_t APersonId,
                                                      TDate AToday);
    // The person's statement of the year, whatever the company; false and an empty record when none.
    bool FindStatement(int32_t APersonId, int32_t AYear, TSocialIncomeStatement& AStatement);
    // Inserts (Id 0) or updates the normalised statement; AStatement becomes the stored row. Refuses with
    // EPayrollError (validation, a person of another company, a second statement of the person and year, a
    // statement not found or of another company) or EPayrollConflictError (a stale version).
    void SaveStatement(TSocialIncomeStatement& AStatement, const std::string& AUser);
    // Nothing for an unknown id.
    void DeleteStatement(int32_t AId);
    // The statements of GetStatements with a review reason on AToday, in that order.
    std::vector<TSocialIncomeStatement> StatementsForReview(int32_t ACompanyId, TDate AToday);
    // Deletes the company's statements among AIds in one transaction; answers how many were deleted.
    int32_t DeleteStatements(int32_t ACompanyId, const std::vector<int32_t>& AIds);
    // The company's persons (inactive ones too, in the register's order) with an employment contract in the
    // month.
    TContractPersons Employees(int32_t ACompanyId, int32_t AYear, int32_t AMonth);

    // --- Grant rows ---
    using TIntParams = std::vector<std::pair<std::string_view, int32_t>>;
    // The grants matching ACondition (on the aliases g, r and w) by id, without their paid state; a grant
    // whose type or person row is missing does not come back.
    std::vector<TSocialBenefitGrant> QueryGrants(std::string_view ACondition, const TIntParams& AParams);
    static TSocialBenefitGrant ReadGrant(const TUniQuery& AQuery);

    // --- Grants ---
    // The company's grants (of the pay year and person when not 0) with their paid state, latest pay month
    // first, then by person name ignoring case, then id.
    std::vector<TSocialBenefitGrant> GetGrants(int32_t ACompanyId, int32_t AYear, int32_t APersonId);
    // False and an empty record when the row does not exist; else with its paid state.
    bool FindGrant(int32_t AId, TSocialBenefitGrant& AGrant);
    // Adds every fund component of the company's lists to the grant it was made from: PaidAmount sums them,
    // PayrollNumber and Approved name the list (an approved one wins over open ones).
    void FillPaidAmounts(int32_t ACompanyId, std::vector<TSocialBenefitGrant>& AGrants);
    // What the type's thresholds give the person in the year, with the reason.
    Money SuggestedAmount(int32_t ABenefitTypeId, int32_t APersonId, int32_t AYear, std::string& AReason);
    // Inserts (Id 0) or updates the normalised grant, settled on the chosen open list (whose month becomes
    // the pay month) or on the main item of the pay month, and recalculates its person (and the former one
    // when it moves) in the same transaction; AGrant becomes the stored row. Refuses with EPayrollError
    // (validation, a type, grant or list not of the company, no fund year, no employment in the month, an
    // approved list) or EPayrollConflictError (a stale version); nothing is written then.
    void SaveGrant(TSocialBenefitGrant& AGrant, const std::string& AUser);
    // A copy of the pattern for each person in order (an amount of 0 takes the suggested one; a person it
    // gives nothing is skipped as "<name> - <reason>"), all or none; the number saved.
    int32_t GrantToGroup(const TSocialBenefitGrant& APattern, const std::vector<int32_t>& APersonIds,
                         const std::string& AUser, std::vector<std::string>& ASkipped);
    // Nothing for an unknown id; refused while settled on an approved list; recalculates the person.
    void DeleteGrant(int32_t AId);
    // The person's grants the item settles (those of its list; with AMain also the unbound ones of its pay
    // month), by id, without their paid state; none without the table, a person or the item's year.
    std::vector<TSocialBenefitGrant> GrantsForItem(int32_t APersonId, const TPayrollItem& AItem, bool AMain);
    // The exempt fund benefits of the person's items (open and approved lists) paid in the calendar year.
    Money ProgramExempt(int32_t APersonId, int32_t AYear);

    // --- Exemptions used at a previous program ---
    // The company's entries (of the year and person when not 0), each with ProgramExempt, newest year first,
    // then by person name ignoring case, then id.
    std::vector<TSocialPreviousExemption> GetPreviousExemptions(int32_t ACompanyId, int32_t AYear,
                                                                int32_t APersonId);
    // The person's entry of the year with ProgramExempt; false and an empty record when none.
    bool FindPreviousExemption(int32_t APersonId, int32_t AYear, TSocialPreviousExemption& AEntry);
    // The entry's amount; 0 without an entry or the table.
    Money PreviousExempt(int32_t APersonId, int32_t AYear);
    // Inserts (Id 0) or updates the normalised entry and recalculates its person (and the former one) in the
    // same transaction; AEntry becomes the stored row. Refuses with EPayrollError (validation, a person or
    // entry not of the company, a second entry of the person and year) or EPayrollConflictError (a stale
    // version); nothing is written then.
    void SavePreviousExemption(TSocialPreviousExemption& AEntry, const std::string& AUser);
    // Nothing for an unknown id; recalculates the person.
    void DeletePreviousExemption(int32_t AId);
    // The entries matching ACondition (on the aliases e and w) by id; none without the table.
    std::vector<TSocialPreviousExemption> QueryPreviousExemptions(std::string_view ACondition,
                                                                  const TIntParams& AParams);
    static TSocialPreviousExemption ReadPreviousExemption(const TUniQuery& AQuery);

private:
    bool FGrantTableChecked = false;
    bool FGrantTableExists = false;
    bool FPreviousTableChecked = false;
    bool FPreviousTableExists = false;

    std::vector<TSocialBenefitType> QueryBenefitTypes(std::string_view ACondition, const TIntParams& AParams);
    std::vector<TSocialIncomeStatement> QueryStatements(std::string_view ACondition, const TIntParams& AParams);
};
