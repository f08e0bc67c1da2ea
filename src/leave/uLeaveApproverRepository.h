#pragma once
// The approval data of the leave module (employee account links, supervisor entries, standing and dated
// substitutes, the per-company settings) in the leave tables, who decides a request on a day, and the
// access checks that every administrative write passes first. No cache: every call reads anew. Runs on
// the one receive thread over the payroll seam's connection, joining any open transaction.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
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
    virtual ~TLeaveApproverRepository() = default;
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

    // Never raises for a missing user: an access that is not Known, carrying the name when found.
    TLeaveApproverAccess AccessOf(int32_t ACompanyId, int32_t AUserId);

protected:
    // Statements on the seam's connection.
    std::unique_ptr<TUniQuery> Open(std::string_view ASql,
                                    const std::vector<StoreQuery::TParam>& AParams = {});
    int64_t Exec(std::string_view ASql, const std::vector<StoreQuery::TParam>& AParams = {});
    // Runs an insert and answers the new row's id; on SQL Server the statement carries
    // " OUTPUT INSERTED.id" before " VALUES".
    int32_t InsertedId(std::string_view ASql, const std::vector<StoreQuery::TParam>& AParams = {});
    // Joins the open transaction, or runs AWork in its own that commits or, when AWork raises, rolls back.
    void InTransaction(const std::function<void()>& AWork);

    // Loaders: the row with that id when AId is not 0 (the company is then ignored), else the company's.
    TLeaveEmployeeUsers LoadLinks(int32_t ACompanyId, int32_t AId);  // by id
    // By person, start day and id; of one person when APersonId is positive.
    TLeaveApprovers LoadApprovers(int32_t ACompanyId, int32_t APersonId, int32_t AId);
    TLeaveStandingSubstitutes LoadStanding(int32_t ACompanyId, int32_t AId);  // by id
    TLeaveSubstitutions LoadSubstitutions(int32_t ACompanyId, int32_t AId);   // by start day, then id
    // Every program user with only Id, Login, FullName, IsActive and IsAdmin filled.
    TUsers LoadUsers();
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

    ILeavePayroll& Payroll() const { return *FPayroll; }
    TUserRepository& Users() const { return *FUsers; }
    TUniConnection* Connection() const { return FConnection; }
    bool IsSqlServer() const { return FIsSqlServer; }

private:
    friend class TLeaveApprovalDay;

    std::shared_ptr<ILeavePayroll> FPayroll;
    TUserRepository* FUsers;
    TUniConnection* FConnection;
    bool FIsSqlServer;
    TClock FClock;
};
