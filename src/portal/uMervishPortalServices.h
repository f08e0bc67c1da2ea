#pragma once
// TMervishPortalServices: everything the API's handlers work with (the user store, the company store,
// the leave module's answers, the portal's session store and the two-factor service it owns), the
// API's one clock and the dummy password hash. Used on the HTTP receive thread only, except the dummy
// hash and its check, which the password workers use as well.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "leave/uLeaveRequestToDecide.h"
#include "payroll/contracts/uCivilContract.h"
#include "users/uCompany.h"
#include "users/uUser.h"

class ILeavePayroll;
class TLeaveApproverRepository;
class TLeaveRequestRepository;
class TUserRepository;
class TCompanyRepository;
class TMervishPortalRepository;
class TUserTwoFactor;

// What the sign-in and profile answers need of the leave module (the approver repository, the
// leave-request repository and the person register behind the payroll repository). The leave wiring
// fills it at start; until then the services answer as for a user linked to no person and with nothing
// to decide (TMervishPortalNoLeave).
class IMervishPortalLeave {
public:
    virtual ~IMervishPortalLeave() = default;
    // The person linked to the user's account in the company; 0 when none.
    virtual int32_t PersonOfUser(int32_t ACompanyId, int32_t AUserId) = 0;
    // The person of the register; false when there is none with that id.
    virtual bool FindPerson(int32_t APersonId, TContractPerson& APerson) = 0;
    // The requests waiting for the user's decision in the company, as the leave-request list gives them.
    virtual TLeaveRequestsToDecide ToDecide(int32_t ACompanyId, const TUser& AUser) = 0;
};

// The answers while no leave module is wired: no linked person, no person found, nothing to decide.
class TMervishPortalNoLeave : public IMervishPortalLeave {
public:
    int32_t PersonOfUser(int32_t, int32_t) override { return 0; }
    bool FindPerson(int32_t, TContractPerson&) override { return false; }
    TLeaveRequestsToDecide ToDecide(int32_t, const TUser&) override { return {}; }
};

// The answers of the leave module itself: the approver repository's links, the leave-request repository's
// list to decide and the person register behind the payroll seam. The three must outlive it.
class TMervishPortalLeaveRepositories : public IMervishPortalLeave {
public:
    TMervishPortalLeaveRepositories(TLeaveApproverRepository& AApprovers, TLeaveRequestRepository& ARequests,
                                    std::shared_ptr<ILeavePayroll> APersons);
    int32_t PersonOfUser(int32_t ACompanyId, int32_t AUserId) override;
    bool FindPerson(int32_t APersonId, TContractPerson& APerson) override;
    TLeaveRequestsToDecide ToDecide(int32_t ACompanyId, const TUser& AUser) override;

private:
    TLeaveApproverRepository& FApprovers;
    TLeaveRequestRepository& FRequests;
    std::shared_ptr<ILeavePayroll> FPersons;
};

class TMervishPortalServices {
public:
    // The stores are the caller's and must outlive the services; a missing one raises
    // EArgumentNilException "Velmora wymaga repozytoriów użytkowników, Mervish, wniosków i sesji.". A null
    // leave module gives TMervishPortalNoLeave. Creates the two-factor service over the user store's
    // connection with the session store's clock; the database label comes from the same connection.
    TMervishPortalServices(TUserRepository* AUsers, TCompanyRepository* ACompanies,
                           std::shared_ptr<IMervishPortalLeave> ALeave, TMervishPortalRepository* APortal);
    virtual ~TMervishPortalServices();
    TMervishPortalServices(const TMervishPortalServices&) = delete;
    TMervishPortalServices& operator=(const TMervishPortalServices&) = delete;

    TUserRepository& Users() const { return *FUsers; }
    TCompanyRepository& Companies() const { return *FCompanies; }
    IMervishPortalLeave& Leave() const { return *FLeave; }
    // The leave repositories (not owned; they must outlive the services); the sign-in and profile answers
    // then come from them as well (TMervishPortalLeaveRepositories over APersons).
    void UseLeaveRepositories(TLeaveApproverRepository* AApprovers, TLeaveRequestRepository* ARequests,
                              std::shared_ptr<ILeavePayroll> APersons);
    // Null until the leave repositories are given: the leave routes answer that the module is missing.
    TLeaveApproverRepository* Approvers() const { return FApprovers; }
    TLeaveRequestRepository* Requests() const { return FRequests; }
    TMervishPortalRepository& Portal() const { return *FPortal; }
    TUserTwoFactor& TwoFactor() const { return *FTwoFactor; }

    // The label authenticator apps show beside the login.
    const std::string& DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(std::string AValue) { FDatabaseName = std::move(AValue); }
    // The desktop programs' default password, which never signs in to the portal (a setting).
    const std::string& DefaultPassword() const { return FDefaultPassword; }
    void SetDefaultPassword(std::string AValue) { FDefaultPassword = std::move(AValue); }
    // The exact text, letter case included.
    bool IsDefaultPassword(std::string_view APassword) const { return APassword == FDefaultPassword; }

    // The session store's clock.
    TDateTime Now() const;
    TDate Today() const { return DateOf(Now()); }
    // A hash of a random text, made on first use and kept: checked against for logins that match no
    // user, so that they cost what a real check costs. Any thread.
    const std::string& DummyHash();
    // A password verification against the dummy hash with AIterations (a full one by default, the rest of
    // one for a cheaper stored hash's evening-out), its answer ignored. Any thread.
    void VerifyDummy(std::string_view APassword, int32_t AIterations = DefaultPasswordIterations);
    int DummyVerifications() const { return FDummyVerifications; }
    // The companies of the store, in its order, that the user may use; none for an unsaved user.
    TCompanyList CompaniesOf(const TUser& AUser);

private:
    TUserRepository* FUsers;
    TCompanyRepository* FCompanies;
    std::shared_ptr<IMervishPortalLeave> FLeave;
    TLeaveApproverRepository* FApprovers = nullptr;
    TLeaveRequestRepository* FRequests = nullptr;
    TMervishPortalRepository* FPortal;
    std::unique_ptr<TUserTwoFactor> FTwoFactor;
    std::string FDatabaseName;
    std::mutex FDummyMutex;  // guards the making of FDummyHash
    std::string FDummyHash;
    std::string FDefaultPassword = "KLPOwner";
    std::atomic<int> FDummyVerifications = 0;
};
