/*
 * Connects the portal's handlers to their stores. TMervishPortalLeaveRepositories forwards its
 * three questions to the approver repository, the request repository and the person register.
 * TMervishPortalServices holds the stores, puts a no-op leave module in place when none is given,
 * and owns the two-factor service, which reads time from the session store. UseLeaveRepositories
 * can later replace the leave module and expose the two repositories. The dummy hash is made once
 * under a mutex, and VerifyDummy spends real verification time against it.
 */
#include "portal/uMervishPortalServices.h"

#include "leave/uLeaveApproverRepository.h"
#include "leave/uLeavePayroll.h"
#include "leave/uLeaveRequestRepository.h"
#include "portal/uMervishPortal.h"
#include "portal/uMervishPortalRepository.h"
#include "portal/uMervishPortalTrustedBrowser.h"
#include "users/uCompanyRepository.h"
#include "users/uUserRepository.h"
#include "users/uUserTwoFactor.h"

TMervishPortalLeaveRepositories::TMervishPortalLeaveRepositories(TLeaveApproverRepository& AApprovers,
                                                                 TLeaveRequestRepository& ARequests,
                                                                 std::shared_ptr<ILeavePayroll> APersons)
    : FApprovers(AApprovers), FRequests(ARequests), FPersons(std::move(APersons)) {
    // Rejecting a null register here lets FindPerson dereference FPersons without a check.
    if (!FPersons) throw EArgumentNilException("Velmora wymaga rejestru osób.");
}

int32_t TMervishPortalLeaveRepositories::PersonOfUser(int32_t ACompanyId, int32_t AUserId) {
    return FApprovers.PersonOfUser(ACompanyId, AUserId);
}

bool TMervishPortalLeaveRepositories::FindPerson(int32_t APersonId, TContractPerson& APerson) {
    return FPersons->FindPerson(APersonId, APerson);
}

TLeaveRequestsToDecide TMervishPortalLeaveRepositories::ToDecide(int32_t ACompanyId, const TUser& AUser) {
    return FRequests.ToDecide(ACompanyId, AUser, 0);
}

TMervishPortalServices::TMervishPortalServices(TUserRepository* AUsers, TCompanyRepository* ACompanies,
                                               std::shared_ptr<IMervishPortalLeave> ALeave,
                                               TMervishPortalRepository* APortal)
    : FUsers(AUsers), FCompanies(ACompanies), FLeave(std::move(ALeave)), FPortal(APortal) {
    // FLeave is not checked here, because the next line replaces a null one.
    if (!FUsers || !FCompanies || !FPortal)
        throw EArgumentNilException("Velmora wymaga repozytoriów użytkowników, Mervish, wniosków i sesji.");
    if (!FLeave) FLeave = std::make_shared<TMervishPortalNoLeave>();
    FTwoFactor = std::make_unique<TUserTwoFactor>(FUsers->Connection());
    // The lambda captures the session store pointer rather than this, so two-factor checks see the
    // same time as Now(); the session store must outlive FTwoFactor.
    FTwoFactor->SetClock([portal = FPortal] { return portal->Now(); });
    // This is only the initial label; SetDatabaseName may replace it.
    FDatabaseName = DatabaseLabel(FUsers->Connection());
}

TMervishPortalServices::~TMervishPortalServices() = default;

void TMervishPortalServices::UseLeaveRepositories(TLeaveApproverRepository* AApprovers,
                                                  TLeaveRequestRepository* ARequests,
                                                  std::shared_ptr<ILeavePayroll> APersons) {
    if (!AApprovers || !ARequests)
        throw EArgumentNilException("Velmora wymaga repozytoriów użytkowników, Mervish, wniosków i sesji.");
    // The module is built before the pointers are stored, so if it throws on a null APersons,
    // FApprovers and FRequests keep their earlier values.
    FLeave = std::make_shared<TMervishPortalLeaveRepositories>(*AApprovers, *ARequests, std::move(APersons));
    FApprovers = AApprovers;
    FRequests = ARequests;
}

TDateTime TMervishPortalServices::Now() const {
    return FPortal->Now();
}

const std::string& TMervishPortalServices::DummyHash() {
    std::lock_guard lock(FDummyMutex);
    // Concurrent first calls make the hash once because of the lock. The returned reference stays
    // valid, since the string is never changed once it is non-empty.
    if (FDummyHash.empty()) FDummyHash = HashPassword(NewPortalToken());
    return FDummyHash;
}

void TMervishPortalServices::VerifyDummy(std::string_view APassword, int32_t AIterations) {
    TPasswordHashParts dummy;
    // The comparison's answer is discarded; only the derivation's cost matters. Zero or negative
    // iterations, or an unparsable hash, skip the work entirely.
    if (AIterations > 0 && TryParsePasswordHash(DummyHash(), dummy))
        BytesEqualConstantTime(DerivePasswordKey(APassword, dummy.Salt, AIterations), dummy.Key);
    // Every call is counted, including calls that skipped the derivation.
    ++FDummyVerifications;
}

TCompanyList TMervishPortalServices::CompaniesOf(const TUser& AUser) {
    TCompanyList result;
    // An id of zero or below marks an unsaved user, which gets an empty list.
    if (AUser.Id <= 0) return result;
    for (const TCompany& company : FCompanies->GetCompanies())
        if (AUser.HasCompany(company.Id)) result.push_back(company);
    return result;
}
