/*
 * Builds the decider list for leave requests of one company on one day from data read once in the
 * constructor, and wraps the approver repository behind the resolver interface. Deciders works in
 * a fixed order: the supervisor with his substitutes, then the default approver with his, then the
 * HR users; it then drops the employee, sorts the list and fills in names. IsAbsent and HrUsers
 * cache what they read, so repeated questions about the same day cost no further repository reads.
 * TLeaveApproverResolver keeps only the repository pointer and passes each call to it unchanged.
 */
#include "leave/uLeaveApprovalDay.h"

#include <unordered_set>

#include "leave/uLeaveApproverRepository.h"

TLeaveApprovalDay::TLeaveApprovalDay(TLeaveApproverRepository& ARepository, int32_t ACompanyId,
                                     TDateTime ADate)
    : FRepository(ARepository), FCompanyId(ACompanyId), FDate(DateOf(ADate)) {
    FSettings = FRepository.Settings(FCompanyId);
    FLinks = FRepository.LoadLinkKeys(FCompanyId);
    FStanding = FRepository.LoadStanding(FCompanyId, 0);
    FManual = ActiveSubstitutionsOn(FRepository.LoadSubstitutionsAround(FCompanyId, FDate), FDate, 0);
    FUsers = FRepository.LoadUsers();
}

int32_t TLeaveApprovalDay::AuthorOf(int32_t APersonId) const {
    return LinkedUserOf(FLinks, APersonId);
}

// Both true and false results are cached for the object's life. A user with no linked person
// (person 0) is stored as not absent without a payroll query.
bool TLeaveApprovalDay::IsAbsent(int32_t AUserId) {
    const auto known = FAbsent.find(AUserId);
    if (known != FAbsent.end()) return known->second;
    const int32_t person = LinkedPersonOf(FLinks, AUserId);
    const bool absent =
        person != 0 && !FRepository.Payroll().GetAbsences(FCompanyId, person, FDate, FDate).empty();
    FAbsent.emplace(AUserId, absent);
    return absent;
}

bool TLeaveApprovalDay::IsUsable(int32_t AUserId, int32_t AExceptUserId) const {
    // Administrators have no special standing here.
    return AUserId > 0 && AUserId != AExceptUserId && IsActiveUserOf(FUsers, AUserId);
}

bool TLeaveApprovalDay::AddSubstitutes(TLeaveDeciders& AList, int32_t AUserId, int32_t AExceptUserId) {
    bool covered = false;
    // A dated substitution applies whether or not the substituted user is absent.
    for (const TLeaveSubstitution& s : FManual) {
        // A substitute who fails IsUsable (0, inactive, or the request's own employee) is neither
        // added nor counted as cover.
        if (s.UserId != AUserId || !IsUsable(s.SubstituteUserId, AExceptUserId)) continue;
        AddLeaveDecider(AList, TLeaveDecider::Make(s.SubstituteUserId, ldrSubstitution, AUserId));
        // One present substitute is enough for cover. After that, later substitutes are still
        // added, but their absence is no longer queried.
        if (!covered) covered = !IsAbsent(s.SubstituteUserId);
    }
    // A standing substitute never applies while the user himself is present.
    const int32_t standing = StandingSubstituteOf(FStanding, AUserId);
    // IsUsable runs first, so a standing value of 0 fails before any absence lookup for the user.
    if (IsUsable(standing, AExceptUserId) && IsAbsent(AUserId)) {
        AddLeaveDecider(AList, TLeaveDecider::Make(standing, ldrStandingSubstitute, AUserId));
        if (!covered) covered = !IsAbsent(standing);
    }
    return covered;
}

TLeaveDeciders TLeaveApprovalDay::Deciders(const TLeaveRequest& ARequest) {
    TLeaveDeciders list;
    const int32_t employee = AuthorOf(ARequest.PersonId);
    const int32_t supervisor = FRepository.ApproverOf(FCompanyId, ARequest.PersonId, FDate);
    bool needDefault = false;
    bool needHr = false;
    // Trace: a present supervisor with no substitutes gives AddSubstitutes false and IsAbsent
    // false, so nothing else is added. An absent supervisor whose dated substitute is present is
    // covered. An absent supervisor with no present substitute sets both flags.
    if (IsUsable(supervisor, employee)) {
        AddLeaveDecider(list, TLeaveDecider::Make(supervisor, ldrSupervisor, 0));
        // A supervisor who is present, or absent but covered, needs no one else.
        if (!AddSubstitutes(list, supervisor, employee) && IsAbsent(supervisor)) needDefault = needHr = true;
    } else {
        needDefault = true;
    }
    // Urgency forces the default approver and HR whatever the supervisor branch decided.
    if (ARequest.IsUrgent(FDate, FSettings.EscalationDays)) needDefault = needHr = true;
    if (needDefault) {
        const int32_t approver = FSettings.DefaultApproverUserId;
        if (IsUsable(approver, employee)) {
            AddLeaveDecider(list, TLeaveDecider::Make(approver, ldrDefaultApprover, 0));
            // An absent, uncovered default approver brings in HR even when the supervisor branch
            // did not. An unusable default approver adds nothing here and leaves HR to the
            // empty-list test below.
            if (!AddSubstitutes(list, approver, employee) && IsAbsent(approver)) needHr = true;
        }
    }
    // An empty list means no usable decider was found, so HR becomes the fallback.
    if (needHr || list.empty())
        for (int32_t hr : HrUsers(employee))
            AddLeaveDecider(list, TLeaveDecider::Make(hr, ldrHr, 0));
    // Removal comes after every addition, so no route can leave the employee deciding his own
    // request.
    RemoveLeaveDecider(list, employee);
    list = SortLeaveDeciders(list);
    FillNames(list);
    return list;
}

const std::vector<int32_t>& TLeaveApprovalDay::HrUsers(int32_t AExceptUserId) {
    auto found = FHrUsers.find(AExceptUserId);
    // The cache is keyed by the excepted user because the repository's answer depends on it.
    if (found == FHrUsers.end())
        found = FHrUsers.emplace(AExceptUserId, FRepository.HrUsers(FCompanyId, AExceptUserId)).first;
    return found->second;
}

TLeaveDeciders TLeaveApprovalDay::Substituted(int32_t AUserId) {
    TLeaveDeciders list;
    // A non-positive user stands in for no one; this returns early, before any lookup.
    if (AUserId <= 0) return list;
    std::unordered_set<int32_t> listed;
    for (const TLeaveSubstitution& s : FManual)
        if (s.SubstituteUserId == AUserId && listed.insert(s.UserId).second)
            list.push_back(TLeaveDecider::Make(AUserId, ldrSubstitution, s.UserId));
    // As in AddSubstitutes, a standing substitution counts only while the substituted user is
    // absent. A user already listed through a dated substitution is skipped.
    for (const TLeaveStandingSubstitute& e : FStanding)
        if (e.SubstituteUserId == AUserId && !listed.count(e.UserId) && IsAbsent(e.UserId)) {
            listed.insert(e.UserId);
            list.push_back(TLeaveDecider::Make(AUserId, ldrStandingSubstitute, e.UserId));
        }
    FillNames(list);
    return list;
}

void TLeaveApprovalDay::FillNames(TLeaveDeciders& AList) const {
    for (TLeaveDecider& decider : AList) {
        decider.UserName = DeciderNameOf(FUsers, decider.UserId);
        decider.OnBehalfOfName = DeciderNameOf(FUsers, decider.OnBehalfOfUserId);
    }
}

TLeaveApproverResolver::TLeaveApproverResolver(TLeaveApproverRepository* ARepository)
    : FRepository(ARepository) {
    // The nil check happens at construction, so every forwarding method may dereference the
    // repository without testing it.
    if (!FRepository)
        throw EArgumentNilException("Ustalanie akceptujących wymaga repozytorium akceptujących.");
}

TLeaveDeciders TLeaveApproverResolver::Deciders(const TLeaveRequest& request, TDateTime date) {
    return FRepository->Deciders(request, date);
}

bool TLeaveApproverResolver::CanDecide(const TLeaveRequest& request, int32_t userId, TDateTime date,
                                       TLeaveDecider& decider) {
    return FRepository->CanDecide(request, userId, date, decider);
}

TLeaveDeciders TLeaveApproverResolver::SubstitutedUsers(int32_t companyId, int32_t userId, TDateTime date) {
    return FRepository->SubstitutedUsers(companyId, userId, date);
}

int32_t TLeaveApproverResolver::ApproverOf(int32_t companyId, int32_t personId, TDateTime date) {
    return FRepository->ApproverOf(companyId, personId, date);
}

int32_t TLeaveApproverResolver::UserOfPerson(int32_t companyId, int32_t personId) {
    return FRepository->UserOfPerson(companyId, personId);
}

int32_t TLeaveApproverResolver::PersonOfUser(int32_t companyId, int32_t userId) {
    return FRepository->PersonOfUser(companyId, userId);
}

TLeaveRequestSettings TLeaveApproverResolver::Settings(int32_t companyId) {
    return FRepository->Settings(companyId);
}

std::shared_ptr<void> TLeaveApproverResolver::BeginCall() {
    return FRepository->BeginCall();
}
