#pragma once
// TSocialFundRepository: the store of the company social benefits fund (ZFŚS) over the payroll repository's
// connection, rates, clock, person register, contracts and items (the frame shared with the bonus store).
// One class in several files: the frame, its guards and the fund years in uSocialFundRepository.cpp.
//
// Every refusal is raised before a write starts and leaves nothing changed; the writes of a save and the
// recalculation it triggers run in one transaction (joining the caller's open one).
#include <cstdint>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/Money.h"
#include "payroll/benefits/uBenefitStoreFrame.h"
#include "payroll/benefits/uSocialFund.h"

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
    // The fund's entries of the year by date, then id.
    std::vector<TSocialFundEntry> GetEntries(int32_t ACompanyId, int32_t AYear);

};
