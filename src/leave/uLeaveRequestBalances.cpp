// Leave balances of a person-year, the working days of a request, and the team's overlapping absences.
#include "leave/uLeaveRequestRepository.h"

#include <algorithm>
#include <map>

#include "core/Format.h"
#include "leave/uLeaveRights.h"

namespace {

constexpr int32_t OnDemandDaysPerYear = 4;

constexpr const char* NoBalanceAccess = "Nie masz dostępu do salda urlopu tego pracownika.";

}  // namespace

TLeaveBalance TLeaveRequestRepository::ComputeBalance(int32_t ACompanyId, int32_t APersonId, int32_t AYear,
                                                      const TLeaveRequests& APending, TLeaveWorkCalc& ACalc) {
    TLeaveBalance b;
    b.CompanyId = ACompanyId;
    b.PersonId = APersonId;
    b.Year = AYear;
    b.Leave = FPayroll->LeaveYear(APersonId, AYear);
    b.DayHours = b.Leave.DayHours();
    b.EntitlementHours = b.Leave.EntitlementHours;
    b.CarryHours = b.Leave.CarryHours;
    b.AdjustHours = b.Leave.AdjustHours;
    b.AvailableHours = b.Leave.TotalHours();
    b.UsedHours = b.Leave.UsedHours;
    b.OnDemandUsedDays = b.Leave.OnDemandDays;
    b.ChildCareUsedHours = b.Leave.ChildCareHours;
    b.ForceMajeureUsedHours = b.Leave.ForceMajeureHours;
    b.CarerUsedDays = b.Leave.CarerDays;

    const TDate yearFirst = EncodeDate(AYear, 1, 1), yearLast = EncodeDate(AYear, 12, 31);
    for (const TLeaveRequest& request : APending) {
        if (!request.IsPendingLeave() || request.PersonId != APersonId ||
            !request.Overlaps(yearFirst, yearLast))
            continue;
        ++b.PendingCount;
        const TAbsenceKind kind = request.AbsenceKind;
        if (kind != akLeave && kind != akLeaveOnDemand && kind != akChildCare && kind != akForceMajeure &&
            kind != akCarerLeave)
            continue;
        // A request across New Year counts in each year with its own days.
        const TLeaveWorkDays days = ACalc.OfRequest(request);
        const Money hours = SumLeaveWorkHours(days, AYear);
        const int32_t count = CountLeaveWorkDays(days, AYear);
        switch (kind) {
            case akLeave:
                b.PendingHours += hours;
                break;
            case akLeaveOnDemand:
                b.PendingHours += hours;
                b.OnDemandPendingDays += count;
                break;
            case akChildCare:
                b.ChildCarePendingHours += hours;
                break;
            case akForceMajeure:
                b.ForceMajeurePendingHours += hours;
                break;
            case akCarerLeave:
                b.CarerPendingDays += count;
                break;
            default:
                break;
        }
    }
    b.RemainingHours = b.AvailableHours - b.UsedHours - b.PendingHours;
    b.OnDemandRemainingDays = std::max(0, OnDemandDaysPerYear - b.OnDemandUsedDays - b.OnDemandPendingDays);
    return b;
}

TLeaveBalance TLeaveRequestRepository::Balance(int32_t APersonId, int32_t AYear, const TUser& AUser) {
    TContractPerson person;
    if (!FPayroll->FindPerson(APersonId, person))
        throw ELeaveRequestError(Format("Nie znaleziono pracownika (id %d).", APersonId));
    if (!CanViewPerson(person.CompanyId, APersonId, AUser, Today()))
        throw ELeaveRequestAccessError(NoBalanceAccess);
    TLeaveWorkCalc calc(*FPayroll);
    return ComputeBalance(person.CompanyId, APersonId, AYear, PendingLeaves(APersonId), calc);
}

TLeaveBalance TLeaveRequestRepository::PreviewBalance(const TLeaveRequest& ARequest, const TUser& AUser) {
    TLeaveRequest request = ARequest.Normalized();
    if (!CanViewPerson(request.CompanyId, request.PersonId, AUser, Today()))
        throw ELeaveRequestAccessError(NoBalanceAccess);
    // An edited request counts once, in its new form.
    TLeaveRequests pending;
    for (TLeaveRequest& stored : PendingLeaves(request.PersonId))
        if (stored.Id != request.Id) pending.push_back(std::move(stored));
    if (request.Kind == lrkLeave) {
        request.State = lrsSubmitted;
        pending.push_back(request);
    }
    const int32_t year = YearOf(request.DateFrom != 0 ? request.DateFrom : Today());
    TLeaveWorkCalc calc(*FPayroll);
    return ComputeBalance(request.CompanyId, request.PersonId, year, pending, calc);
}

TLeaveWorkDays TLeaveRequestRepository::WorkDaysOf(const TLeaveRequest& ARequest) {
    // No access test: the caller checks that the request is the user's to see.
    TLeaveWorkCalc calc(*FPayroll);
    return calc.OfRequest(ARequest.Normalized());
}

TLeaveTeamOverlaps TLeaveRequestRepository::TeamOverlaps(const TLeaveRequest& ARequest, const TUser& AUser) {
    const TLeaveRequest request = ARequest.Normalized();
    const TDate today = Today();
    // A request without an id is tested on the approval right alone: the caller checks its company and
    // person.
    if (!SeesAllRequests(AUser, request.CompanyId, upView) &&
        !(AUser.HasPermission(LeaveApprovalFunction, upView) &&
          (request.Id == 0 || CanView(request, AUser, today))))
        throw ELeaveRequestAccessError("Nieobecności zespołu widzi akceptujący i mervish.");
    const int32_t supervisor = FResolver->ApproverOf(request.CompanyId, request.PersonId, today);
    if (supervisor == 0 || request.DateFrom == 0) return {};

    std::map<int32_t, bool> group;
    const auto inGroup = [&](int32_t APersonId) {
        if (APersonId == request.PersonId) return false;
        auto found = group.find(APersonId);
        if (found == group.end())
            found = group
                        .emplace(APersonId,
                                 FResolver->ApproverOf(request.CompanyId, APersonId, today) == supervisor)
                        .first;
        return found->second;
    };

    TLeaveTeamOverlaps overlaps;
    for (const TAbsence& absence :
         FPayroll->GetAbsences(request.CompanyId, 0, request.DateFrom, request.DateTo)) {
        if (!inGroup(absence.PersonId)) continue;
        TLeaveTeamOverlap o;
        o.PersonId = absence.PersonId;
        o.PersonName = absence.PersonName;
        o.Source = ltsAbsence;
        o.AbsenceKind = absence.Kind;
        o.DateFrom = DateOf(absence.DateFrom);
        o.DateTo = DateOf(absence.DateTo);
        o.AbsenceId = absence.Id;
        TLeaveRequest origin;
        if (FindByAbsence(absence.Id, origin)) {
            o.RequestId = origin.Id;
            o.RequestNumber = origin.Number;
        }
        overlaps.push_back(std::move(o));
    }
    if (!SchemaReady()) return overlaps;
    for (const TLeaveRequest& other :
         QueryRequests("w.id_firma = :id_firma AND w.stan = :stan AND w.rodzaj_wniosku = :rodzaj",
                       {{"id_firma", request.CompanyId},
                        {"stan", LeaveRequestStateCode(lrsSubmitted)},
                        {"rodzaj", LeaveRequestKindCode(lrkLeave)}})) {
        if (other.Id == request.Id || !other.Overlaps(request.DateFrom, request.DateTo) ||
            !inGroup(other.PersonId))
            continue;
        TLeaveTeamOverlap o;
        o.PersonId = other.PersonId;
        o.PersonName = other.PersonName;
        o.Source = ltsRequest;
        o.AbsenceKind = other.AbsenceKind;
        o.DateFrom = other.DateFrom;
        o.DateTo = other.DateTo;
        o.RequestId = other.Id;
        o.RequestNumber = other.Number;
        overlaps.push_back(std::move(o));
    }
    return overlaps;
}
