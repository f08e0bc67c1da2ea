#pragma once
// The approval data of the leave module (employee account links, supervisor entries, standing and dated
// substitutes, the per-company settings) in the leave tables, who decides a request on a day, and the
// access checks that every administrative write passes first. No cache: every call reads anew. Runs on
// the one receive thread over the payroll seam's connection, joining any open transaction.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/DateTime.h"
#include "foundation/uStoreQuery.h"
#include "leave/uLeaveApprovers.h"
#include "leave/uLeaveDecider.h"
#include "leave/uLeavePayroll.h"
#include "leave/uLeaveRequest.h"
#include "leave/uLeaveServices.h"
#include "payroll/contracts/uCivilContract.h"
#include "users/uUser.h"
#include "users/uUserRepository.h"

class TLeaveApprovalDay;

// What one user may do in the leave administration of one company.
struct TLeaveApproverAccess {
    int32_t CompanyId = 0;
    int32_t UserId = 0;
    std::string UserName;          // the user's display name, also when not Known
    bool Known = false;            // the user exists, is active and has access to the company
    TUserPermissions Settings;     // on MERVISH_WNIOSKI_USTAWIENIA
    TUserPermissions Approval;     // on MERVISH_WNIOSKI_AKCEPTACJA
    TUserPermissions AllRequests;  // on MERVISH_WNIOSKI_WSZYSTKIE

    bool IsHr() const { return Known && AllRequests.Contains(upEdit); }
    bool IsApprover() const { return Known && Approval.Contains(upEdit); }
    // Only manual rows; with the settings permission given, as HR, or as an approver for a substitution
    // in which he himself is the substituted user.
    bool CanChangeSubstitution(const TLeaveSubstitution& substitution, TUserPermission permission) const;
};

// The data of a new employee account. Password is the initial password in clear: it only feeds
// TUser::SetPassword and is never stored or logged.
struct TLeaveEmployeeAccount {
    int32_t CompanyId = 0;
    int32_t PersonId = 0;
    std::string Login;
    std::string FullName;
    std::string Email;
    std::string Password;
};

// One employee row of the administration overview.
struct TLeaveEmployee {
    int32_t CompanyId = 0;
    int32_t PersonId = 0;
    std::string PersonName;  // surname first
    std::string FirstName;
    std::string LastName;
    std::string Email;
    TDate EmployedFrom = 0;   // the earliest contract start in the company
    TDate EmployedTo = 0;     // the latest contract end; 0 when some contract has no end
    bool IsEmployed = false;  // some contract has no end or ends on or after the overview's day
    int32_t LinkId = 0;
    int32_t UserId = 0;
    std::string UserName;
    bool UserActive = false;
    int32_t ApproverEntryId = 0;  // the supervisor entry in force on the day
    TDate ApproverFrom = 0;
    int32_t ApproverUserId = 0;
    std::string ApproverName;
    int32_t ApproverSubstituteUserId = 0;  // the supervisor's standing substitute
    std::string ApproverSubstituteName;
    int32_t StandingSubstituteUserId = 0;  // the standing substitute of the employee's own account
    std::string StandingSubstituteName;
};
using TLeaveEmployees = std::vector<TLeaveEmployee>;

// One approver row of the administration overview.
struct TLeaveApproverUser {
    int32_t UserId = 0;
    std::string UserName;
    bool UserActive = false;
    bool IsDefaultApprover = false;
    int32_t EmployeeCount = 0;  // persons whose supervisor he is on the day
    int32_t PersonId = 0;       // the person linked to his account
    bool IsAbsent = false;      // an absence of that person on the day
    int32_t StandingSubstituteId = 0;
    int32_t StandingSubstituteUserId = 0;
    std::string StandingSubstituteName;
};
using TLeaveApproverUsers = std::vector<TLeaveApproverUser>;

// A name folded into login letters: lower case, Polish and other accented letters to their base letter,
// only a-z and 0-9 kept.
std::string FoldLoginText(std::string_view AText);

// Look-ups over a list from the user loader: the first user with the id; no database.
std::string UserDisplayNameOf(const TUsers& users, int32_t userId);  // DisplayName; empty when not found
std::string DeciderNameOf(const TUsers& users, int32_t userId);      // trimmed full name, else trimmed login
bool IsActiveUserOf(const TUsers& users, int32_t userId);            // false when not found

class TLeaveApproverRepository {
public:
    // Raises EArgumentNilException "Repozytorium akceptujących wniosków urlopowych wymaga repozytorium
    // Mervish." for a null seam, then "... wymaga repozytorium użytkowników." for a null user repository.
    // The user repository is not owned and must outlive this object; the clock defaults to the system's.
    TLeaveApproverRepository(std::shared_ptr<ILeavePayroll> APayroll, TUserRepository* AUsers,
                             TClock AClock = {});
    virtual ~TLeaveApproverRepository();
    TLeaveApproverRepository(const TLeaveApproverRepository&) = delete;
    TLeaveApproverRepository& operator=(const TLeaveApproverRepository&) = delete;

    // MigrateLeaveRequestSchema on the connection with the process-wide registry.
    void CreateSchema();
    // A new resolver over this repository, which must outlive it.
    std::shared_ptr<ILeaveApproverResolver> Resolver();
    TDate Today() const { return DateOf(FClock()); }

    // Routing. The request's deciders on the day by rank, each user once, never the employee's own
    // account; empty without a company or person.
    TLeaveDeciders Deciders(const TLeaveRequest& ARequest, TDateTime ADate);
    // Whether the user may decide the request on the day, and as whom: a decider of the day, or else a
    // holder of the HR right (an active administrator with access qualifies) as ldrHr. Never the employee.
    bool CanDecide(const TLeaveRequest& ARequest, int32_t AUserId, TDateTime ADate, TLeaveDecider& ADecider);
    // Whom the user stands in for on the day; empty unless both ids are positive.
    TLeaveDeciders SubstitutedUsers(int32_t ACompanyId, int32_t AUserId, TDateTime ADate);
    int32_t ApproverOf(int32_t ACompanyId, int32_t APersonId, TDateTime ADate);  // 0: none
    int32_t UserOfPerson(int32_t ACompanyId, int32_t APersonId);                 // 0: none
    int32_t PersonOfUser(int32_t ACompanyId, int32_t AUserId);                   // 0: none
    // Active users holding edit on MERVISH_WNIOSKI_WSZYSTKIE for the company (directly or by a role;
    // administrators only through an explicit right), by ascending id; when there is none, every active
    // administrator by ascending id. Never the excepted user.
    std::vector<int32_t> HrUsers(int32_t ACompanyId, int32_t AExceptUserId);
    // The stored settings, the defaults when the company has no row.
    TLeaveRequestSettings Settings(int32_t ACompanyId);
    // While the handle lives, the routing, the supervisors and the settings are answered from one
    // snapshot per company and day, loaded at the first question; handles nest. The snapshot goes with
    // the outermost handle, so two calls never share loaded data. See ILeaveApproverResolver::BeginCall.
    std::shared_ptr<void> BeginCall();

    // Never raises for a missing user: an access that is not Known, carrying the name when found.
    TLeaveApproverAccess AccessOf(int32_t ACompanyId, int32_t AUserId);

    // Employee accounts and their links. Every write checks the actor's access and settings rights first
    // and raises ELeaveRequestError (ELeaveRequestAccessError for rights) with a Polish sentence.
    // The company's links by id, with person and user names.
    TLeaveEmployeeUsers GetEmployeeUsers(int32_t ACompanyId);
    // False and an empty link for an id that is not positive or not stored.
    bool FindEmployeeUser(int32_t AId, TLeaveEmployeeUser& ALink);
    // Inserts (Id 0) or updates; a person and a user have at most one link in a company.
    void SaveEmployeeUser(TLeaveEmployeeUser& ALink, int32_t AActorUserId);
    // Silent for a link that is gone; the account itself stays.
    void DeleteEmployeeUser(int32_t AId, int32_t AActorUserId);
    // A free login made of the names ("jkowalski", then "jkowalski2"...), "pracownik" without letters.
    std::string ProposeLogin(std::string_view AFirstName, std::string_view ALastName);
    // A proposal for the form of a new account. Checks no rights and returns the person's name and
    // e-mail: the caller checks the actor's rights.
    TLeaveEmployeeAccount NewEmployeeAccount(int32_t ACompanyId, int32_t APersonId);
    // The stored role "Pracownik" whatever its state, saved anew only when there is none.
    TUserRole EnsureEmployeeRole();
    // An active account in the one company with the employee role only, a password to change at first
    // sign-in, linked to the person; role, user and link in one transaction (joined when one is open).
    TUser CreateEmployeeAccount(const TLeaveEmployeeAccount& AAccount, int32_t AActorUserId);

    // Supervisors and standing substitutes.
    // The users with access to the company, in the user repository's order.
    TUsers CompanyUsers(int32_t ACompanyId, bool AActiveOnly);
    // The company's employees on the day (today when 0), former ones only when asked, by name then id.
    TLeaveEmployees Employees(int32_t ACompanyId, TDate ADate, bool AIncludeFormer);
    // The supervisor entries of a person (every person when APersonId is not positive), with names.
    TLeaveApprovers GetApprovers(int32_t ACompanyId, int32_t APersonId);
    // Inserts (Id 0) or updates a supervisor entry; last write wins.
    void SaveApprover(TLeaveApprover& AApprover, int32_t AActorUserId);
    // The person's supervisor from the day: changes the entry of that day, or adds one.
    TLeaveApprover SetApprover(int32_t ACompanyId, int32_t APersonId, int32_t AApproverUserId,
                               TDate AValidFrom, int32_t AActorUserId);
    void DeleteApprover(int32_t AId, int32_t AActorUserId);  // silent when gone
    // The company's approvers on the day (today when 0) with their load, absence and standing substitute,
    // by name then id. Checks no rights and tells who is absent: the caller checks the actor's rights.
    TLeaveApproverUsers ApproverUsers(int32_t ACompanyId, TDate ADate);
    TLeaveStandingSubstitutes GetStandingSubstitutes(int32_t ACompanyId);
    // Stores the user's one standing substitute; a substitute of 0 or less removes it. Returns the entry
    // (empty after a removal).
    TLeaveStandingSubstitute SetStandingSubstitute(int32_t ACompanyId, int32_t AUserId,
                                                   int32_t ASubstituteUserId, int32_t AActorUserId);
    void DeleteStandingSubstitute(int32_t AId, int32_t AActorUserId);  // silent when gone
    // Whether the person linked to the user has an absence of any kind on the day.
    bool IsUserAbsent(int32_t ACompanyId, int32_t AUserId, TDate ADate);

    // Dated substitutions and the company's settings.
    // The stored substitutions sharing a day with AFrom..ATo (0: unbounded), of one user as substituted or
    // substitute when AUserId is positive, by start day then id, with names.
    TLeaveSubstitutions GetSubstitutions(int32_t ACompanyId, TDate AFrom, TDate ATo, int32_t AUserId);
    bool FindSubstitution(int32_t AId, TLeaveSubstitution& ASubstitution);
    // Inserts (Id 0) or updates on the version read; ELeaveRequestConflictError when it changed meanwhile.
    void SaveSubstitution(TLeaveSubstitution& ASubstitution, int32_t AActorUserId);
    // Silent when gone; ELeaveRequestConflictError when the version changed meanwhile.
    void DeleteSubstitution(int32_t AId, int32_t AVersion, int32_t AActorUserId);
    // The stored substitutions plus a row for each absence of an approver who has a standing substitute.
    // Checks no rights and tells approvers' absence kinds: the caller checks the actor's rights.
    TLeaveSubstitutions Substitutions(int32_t ACompanyId, TDate AFrom, TDate ATo, int32_t AUserId);
    // Writes the company's settings on the version read (0: the defaults were read, the row is new).
    void SaveSettings(TLeaveRequestSettings& ASettings, int32_t AActorUserId);

protected:
    // Statements on the seam's connection.
    std::unique_ptr<TUniQuery> Open(std::string_view ASql,
                                    const std::vector<StoreQuery::TParam>& AParams = {});
    int64_t Exec(std::string_view ASql, const std::vector<StoreQuery::TParam>& AParams = {});
    // Runs an insert and answers the new row's id; on SQL Server the statement carries
    // " OUTPUT INSERTED.id" before " VALUES".
    int32_t InsertedId(std::string_view ASql, const std::vector<StoreQuery::TParam>& AParams = {});
    // "INSERT INTO <AInto>[ OUTPUT INSERTED.id] VALUES (<AValues>)", the output clause on SQL Server only.
    static std::string InsertSql(bool ASqlServer, std::string_view AInto, std::string_view AValues);
    // Joins the open transaction, or runs AWork in its own that commits or, when AWork raises, rolls back.
    void InTransaction(const std::function<void()>& AWork);

    // Loaders: the row with that id when AId is not 0 (the company is then ignored), else the company's.
    TLeaveEmployeeUsers LoadLinks(int32_t ACompanyId, int32_t AId);  // by id
    // By person, start day and id; of one person when APersonId is positive.
    TLeaveApprovers LoadApprovers(int32_t ACompanyId, int32_t APersonId, int32_t AId);
    TLeaveStandingSubstitutes LoadStanding(int32_t ACompanyId, int32_t AId);  // by id
    TLeaveSubstitutions LoadSubstitutions(int32_t ACompanyId, int32_t AId);   // by start day, then id
    // The company's links with only PersonId and UserId, by id: what the routing needs of them.
    TLeaveEmployeeUsers LoadLinkKeys(int32_t ACompanyId);
    // The company's supervisor entries with only PersonId, ApproverUserId and ValidFrom, in the order of
    // LoadApprovers.
    TLeaveApprovers LoadApproverKeys(int32_t ACompanyId);
    // The company's substitutions that may be in force on the day (a superset the caller narrows with
    // ActiveSubstitutionsOn), in the same order.
    TLeaveSubstitutions LoadSubstitutionsAround(int32_t ACompanyId, TDate ADay);
    // Every program user (only the one with that id when AId is not 0) with only Id, Login, FullName,
    // IsActive and IsAdmin filled.
    TUsers LoadUsers(int32_t AId = 0);
    static void FillSubstitutionNames(TLeaveSubstitutions& ASubstitutions, const TUsers& AUsers);

    // Guards of the administrative writes, in the order they are to be called.
    // ELeaveRequestError "Wskaż firmę." for no company; ELeaveRequestAccessError when the actor is not
    // Known.
    TLeaveApproverAccess RequireAccess(int32_t ACompanyId, int32_t AActorUserId);
    // ELeaveRequestAccessError when the settings function lacks the permission.
    static void RequireSettingsPermission(const TLeaveApproverAccess& AAccess, TUserPermission APermission);
    static void RequireSubstitutionPermission(const TLeaveApproverAccess& AAccess,
                                              const TLeaveSubstitution& ASubstitution,
                                              TUserPermission APermission);
    // The user must exist, be active when asked and have access to the company; ELeaveRequestError
    // naming the label otherwise.
    TUser RequireUser(int32_t ACompanyId, int32_t AUserId, std::string_view ALabel, bool AMustBeActive);
    // A person of the company with at least one employment contract there; ELeaveRequestError otherwise.
    TContractPerson RequireEmployee(int32_t ACompanyId, int32_t APersonId);
    // The author text of the audit columns: the actor's name cut to 100 characters.
    static std::string ActorName(const TLeaveApproverAccess& AAccess);

    // Stamps a row about to be inserted (Id 0) as created by the actor now, any other as changed.
    template <class T>
    void StampAudit(T& ARecord, const TLeaveApproverAccess& AAccess) const {
        const bool isNew = ARecord.Id == 0;
        (isNew ? ARecord.CreatedBy : ARecord.ModifiedBy) = ActorName(AAccess);
        (isNew ? ARecord.CreatedAt : ARecord.ModifiedAt) = Now();
    }
    // The row's own parameters, then its id and audit columns; each statement takes those it names.
    template <class T>
    static std::vector<StoreQuery::TParam> RowParams(const T& ARecord,
                                                     std::vector<StoreQuery::TParam> AParams) {
        AParams.push_back(StoreQuery::Int("id", ARecord.Id));
        AParams.push_back(StoreQuery::TextOrNull("utworzyl", ARecord.CreatedBy));
        AParams.push_back(StoreQuery::Date("data_utworzenia", ARecord.CreatedAt));
        AParams.push_back(StoreQuery::TextOrNull("zmienil", ARecord.ModifiedBy));
        AParams.push_back(StoreQuery::Date("data_modyfikacji", ARecord.ModifiedAt));
        return AParams;
    }
    // Writes one link row (insert for Id 0, else update) with the actor's name in the audit columns.
    void WriteLink(TLeaveEmployeeUser& ALink, const TLeaveApproverAccess& AAccess);

    TDateTime Now() const { return FClock(); }
    ILeavePayroll& Payroll() const { return *FPayroll; }
    TUserRepository& Users() const { return *FUsers; }
    TUniConnection* Connection() const { return FConnection; }
    bool IsSqlServer() const { return FIsSqlServer; }

private:
    friend class TLeaveApprovalDay;
    struct TCallSnapshot;

    // The open call's day of the company, loaded at its first question; without an open call a new day
    // held by AOwn.
    // The other side of the company's link found by one of its keys; 0 when none or the key is not positive.
    int32_t LinkedId(int32_t ACompanyId, std::string_view AKeyColumn, int32_t AKey, std::string_view AResultColumn);
    TLeaveApprovalDay& DayOf(int32_t ACompanyId, TDateTime ADate, std::unique_ptr<TLeaveApprovalDay>& AOwn);
    TLeaveSubstitutions ReadSubstitutions(std::string_view AWhere, const std::vector<StoreQuery::TParam>& AParams);

    std::unique_ptr<TCallSnapshot> FCall;  // while a call is open
    int FCallDepth = 0;

    std::shared_ptr<ILeavePayroll> FPayroll;
    TUserRepository* FUsers;
    TUniConnection* FConnection;
    bool FIsSqlServer;
    TClock FClock;
};

// What one call has loaded: the days asked, each company's settings and supervisor entries.
struct TLeaveApproverRepository::TCallSnapshot {
    std::map<std::pair<int32_t, int64_t>, std::unique_ptr<TLeaveApprovalDay>> Days;
    std::map<int32_t, TLeaveRequestSettings> Settings;
    std::map<int32_t, TLeaveApprovers> Supervisors;  // by company
};
