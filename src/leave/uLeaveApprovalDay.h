#pragma once
// The routing of a request to its deciders: one company's approval data loaded for one day, asked once
// and freed, or kept for the whole of a call that asks many questions of that day (a snapshot: later
// changes are not seen, each user's absence and the HR users are read at most once); and the resolver
// through which the request repository reaches the routing.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/DateTime.h"
#include "leave/uLeaveApprovers.h"
#include "leave/uLeaveDecider.h"
#include "leave/uLeaveRequest.h"
#include "leave/uLeaveServices.h"
#include "users/uUser.h"

class TLeaveApproverRepository;

class TLeaveApprovalDay {
public:
    // Loads the company's settings, links, standing substitutes, the dated substitutions in force on the
    // day, and every user. The repository is not owned. Database errors propagate.
    TLeaveApprovalDay(TLeaveApproverRepository& ARepository, int32_t ACompanyId, TDateTime ADate);

    // The user account linked to the person (the employee's own, excluded from every list); 0 when none.
    int32_t AuthorOf(int32_t APersonId) const;
    // The user's linked person has an absence of any kind in the company on the day; a user without a
    // linked person is never absent.
    bool IsAbsent(int32_t AUserId);
    // The request's deciders: the supervisor with his substitutes, and the default approver and the HR
    // users when the supervisor is missing or absent and uncovered, or the request is urgent.
    TLeaveDeciders Deciders(const TLeaveRequest& ARequest);
    // Whom the user stands in for on the day, each substituted user once, a dated substitution first.
    TLeaveDeciders Substituted(int32_t AUserId);
    void FillNames(TLeaveDeciders& AList) const;

private:
    bool IsUsable(int32_t AUserId, int32_t AExceptUserId) const;
    // Adds the user's substitutes of the day; true when one of them is present.
    bool AddSubstitutes(TLeaveDeciders& AList, int32_t AUserId, int32_t AExceptUserId);
    // The repository's HR users of the company without the excepted user, read once per excepted user.
    const std::vector<int32_t>& HrUsers(int32_t AExceptUserId);

    TLeaveApproverRepository& FRepository;
    int32_t FCompanyId;
    TDate FDate;
    TLeaveRequestSettings FSettings;
    TLeaveEmployeeUsers FLinks;
    TLeaveStandingSubstitutes FStanding;
    TLeaveSubstitutions FManual;
    TUsers FUsers;
    std::unordered_map<int32_t, bool> FAbsent;
    std::unordered_map<int32_t, std::vector<int32_t>> FHrUsers;
};

class TLeaveApproverResolver : public ILeaveApproverResolver {
public:
    // Raises EArgumentNilException "Ustalanie akceptujących wymaga repozytorium akceptujących." for a nil
    // repository. The repository is not owned and must outlive the resolver.
    explicit TLeaveApproverResolver(TLeaveApproverRepository* ARepository);

    TLeaveDeciders Deciders(const TLeaveRequest& request, TDateTime date) override;
    bool CanDecide(const TLeaveRequest& request, int32_t userId, TDateTime date,
                   TLeaveDecider& decider) override;
    TLeaveDeciders SubstitutedUsers(int32_t companyId, int32_t userId, TDateTime date) override;
    int32_t ApproverOf(int32_t companyId, int32_t personId, TDateTime date) override;
    int32_t UserOfPerson(int32_t companyId, int32_t personId) override;
    int32_t PersonOfUser(int32_t companyId, int32_t userId) override;
    TLeaveRequestSettings Settings(int32_t companyId) override;
    std::shared_ptr<void> BeginCall() override;

private:
    TLeaveApproverRepository* FRepository;
};
