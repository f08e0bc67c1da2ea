// Leave balances of a person-year, the working days of a request, and the team's overlapping absences.
#include "leave/uLeaveRequestRepository.h"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "core/Format.h"
#include "leave/uLeaveRights.h"

namespace {

// The yearly on-demand limit in days; FinishBalance subtracts used and waiting days from it.
constexpr int32_t OnDemandDaysPerYear = 4;

constexpr const char* NoBalanceAccess = "Nie masz dostępu do salda urlopu tego pracownika.";

}  // namespace

namespace {

// The year as the payroll side holds it, before any waiting request.
TLeaveBalance YearBalance(int32_t ACompanyId, int32_t APersonId, int32_t AYear, const TLeaveYear& ALeave) {
    // Copies the payroll figures as they stand; only AvailableHours is derived, from TotalHours of
    // the leave year.
    TLeaveBalance b;
    b.CompanyId = ACompanyId;
    b.PersonId = APersonId;
    b.Year = AYear;
    b.Leave = ALeave;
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
    return b;
}

// Adds (ASign 1) or takes back (ASign -1) the share of one request in the waiting figures: a waiting leave
// of the balance's person that touches its year, with its own days of that year. The figures are whole
// units, so taking a share back leaves exactly what a sum without it gives.
void AddPendingShare(TLeaveBalance& b, const TLeaveRequest& ARequest, TLeaveWorkCalc& ACalc, int32_t ASign) {
    // Only a waiting leave of this person that touches the balance's calendar year counts; others,
    // including cancellations, leave the balance unchanged.
    if (!ARequest.IsPendingLeave() || ARequest.PersonId != b.PersonId ||
        !ARequest.Overlaps(EncodeDate(b.Year, 1, 1), EncodeDate(b.Year, 12, 31)))
        return;
    // PendingCount moves for every such request, including kinds with no hour or day figure, such
    // as occasional or unpaid leave, which return just below.
    b.PendingCount += ASign;
    const TAbsenceKind kind = ARequest.AbsenceKind;
    if (kind != akLeave && kind != akLeaveOnDemand && kind != akChildCare && kind != akForceMajeure &&
        kind != akCarerLeave)
        return;
    // A request across New Year counts in each year with its own days.
    const TLeaveWorkDays days = ACalc.OfRequest(ARequest);
    // Only the request's days inside b.Year are summed, so a leave of 29 December to 2 January
    // adds its December days to one year and its January days to the next.
    const Money hours = SumLeaveWorkHours(days, b.Year) * ASign;
    const int32_t count = CountLeaveWorkDays(days, b.Year) * ASign;
    switch (kind) {
        case akLeave:
            b.PendingHours += hours;
            break;
        // On-demand leave is taken from the annual leave hours and also counts against the yearly
        // on-demand days.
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
        // Carer leave is tracked only in days, not hours.
        case akCarerLeave:
            b.CarerPendingDays += count;
            break;
        default:
            break;
    }
}

void FinishBalance(TLeaveBalance& b) {
    // Not clamped: with 208 available, 160 used and 56 waiting the remainder is -8, showing an
    // overdraft.
    b.RemainingHours = b.AvailableHours - b.UsedHours - b.PendingHours;
    // Clamped at 0: 3 used and 2 waiting days give 4 - 5 = -1, shown as 0.
    b.OnDemandRemainingDays = std::max(0, OnDemandDaysPerYear - b.OnDemandUsedDays - b.OnDemandPendingDays);
}

}  // namespace

TLeaveBalance TLeaveRequestRepository::ComputeBalance(int32_t ACompanyId, int32_t APersonId, int32_t AYear,
                                                      const TLeaveRequests& APending, TLeaveWorkCalc& ACalc) {
    // APending may hold other persons' requests; AddPendingShare skips them, so the caller need
    // not filter.
    TLeaveBalance b = YearBalance(ACompanyId, APersonId, AYear, FPayroll->LeaveYear(APersonId, AYear));
    for (const TLeaveRequest& request : APending) AddPendingShare(b, request, ACalc, 1);
    FinishBalance(b);
    return b;
}

TLeaveBalance TLeaveRequestRepository::Balance(int32_t APersonId, int32_t AYear, const TUser& AUser) {
    // The handle is kept in a local so whatever BeginCall holds lasts until this method returns.
    const std::shared_ptr<void> call = FResolver->BeginCall();
    TContractPerson person;
    // The person is looked up first because the access test needs the company, which comes from
    // the payroll record.
    if (!FPayroll->FindPerson(APersonId, person))
        throw ELeaveRequestError(Format("Nie znaleziono pracownika (id %d).", APersonId));
    if (!CanViewPerson(person.CompanyId, APersonId, AUser, Today()))
        throw ELeaveRequestAccessError(NoBalanceAccess);
    TLeaveWorkCalc calc(*FPayroll);
    return ComputeBalance(person.CompanyId, APersonId, AYear, PendingLeaves(APersonId), calc);
}

TLeaveBalance TLeaveRequestRepository::PreviewBalance(const TLeaveRequest& ARequest, const TUser& AUser) {
    // Called with ARaise true, so an access error propagates instead of becoming an empty entry;
    // front exists because exactly one request is passed.
    std::optional<TLeaveBalance> balance = PreviewBalances({ARequest}, AUser, true).front();
    return *balance;
}

std::vector<std::optional<TLeaveBalance>> TLeaveRequestRepository::PreviewBalances(const TLeaveRequests& ARequests,
                                                                                   const TUser& AUser) {
    // Without raising, each request that fails with ELeaveRequestError yields an empty entry at
    // its position, so results stay aligned with ARequests.
    return PreviewBalances(ARequests, AUser, false);
}

std::vector<std::optional<TLeaveBalance>> TLeaveRequestRepository::PreviewBalances(const TLeaveRequests& ARequests,
                                                                                   const TUser& AUser,
                                                                                   bool ARaise) {
    const std::shared_ptr<void> call = FResolver->BeginCall();
    const TDate today = Today();
    TLeaveWorkCalc calc(*FPayroll);
    // Working days of the previewed requests are loaded ahead; each person's stored waiting leaves
    // are added below when first met.
    calc.Preload(ARequests);
    // Read once per call: whether the user sees the person, the person's waiting leaves, and the year
    // with every one of them counted, from which each request's preview takes its stored form back.
    std::map<std::pair<int32_t, int32_t>, bool> seen;
    std::map<int32_t, TLeaveRequests> pendingOf;
    std::map<std::tuple<int32_t, int32_t, int32_t>, TLeaveBalance> years;
    const auto preview = [&](const TLeaveRequest& AStored) {
        TLeaveRequest request = AStored.Normalized();
        const auto person = std::make_pair(request.CompanyId, request.PersonId);
        auto view = seen.find(person);
        if (view == seen.end())
            view = seen.emplace(person, CanViewPerson(request.CompanyId, request.PersonId, AUser, today)).first;
        if (!view->second) throw ELeaveRequestAccessError(NoBalanceAccess);
        auto pending = pendingOf.find(request.PersonId);
        if (pending == pendingOf.end()) {
            pending = pendingOf.emplace(request.PersonId, PendingLeaves(request.PersonId)).first;
            calc.Preload(pending->second);
        }
        // The year comes from the start date, or today when there is none; a request crossing New
        // Year is previewed only in the year it starts.
        const int32_t year = YearOf(request.DateFrom != 0 ? request.DateFrom : today);
        const auto key = std::make_tuple(request.CompanyId, request.PersonId, year);
        auto base = years.find(key);
        if (base == years.end()) {
            TLeaveBalance all = YearBalance(request.CompanyId, request.PersonId, year,
                                            FPayroll->LeaveYear(request.PersonId, year));
            // The cached year includes every stored waiting leave of the person, so each preview
            // starts from the same figures.
            for (const TLeaveRequest& stored : pending->second) AddPendingShare(all, stored, calc, 1);
            base = years.emplace(key, all).first;
        }
        // An edited request counts once, in its new form.
        TLeaveBalance b = base->second;
        // The stored form of the same request is taken back first, so an edited request is not
        // counted twice.
        for (const TLeaveRequest& stored : pending->second)
            if (stored.Id == request.Id) AddPendingShare(b, stored, calc, -1);
        // Only a leave adds its share; State is forced to waiting so AddPendingShare admits it
        // whatever state the edited copy carries, while a cancellation adds nothing.
        if (request.Kind == lrkLeave) {
            request.State = lrsSubmitted;
            AddPendingShare(b, request, calc, 1);
        }
        FinishBalance(b);
        return b;
    };
    std::vector<std::optional<TLeaveBalance>> result;
    result.reserve(ARequests.size());
    for (const TLeaveRequest& request : ARequests) {
        if (ARaise) {
            result.emplace_back(preview(request));
            continue;
        }
        try {
            result.emplace_back(preview(request));
        } catch (const ELeaveRequestError&) {
            result.emplace_back(std::nullopt);
        }
    }
    return result;
}

TLeaveWorkDays TLeaveRequestRepository::WorkDaysOf(const TLeaveRequest& ARequest) {
    // No access test: the caller checks that the request is the user's to see.
    TLeaveWorkCalc calc(*FPayroll);
    // Normalized first, so the days come from whole-day dates.
    return calc.OfRequest(ARequest.Normalized());
}

TLeaveTeamOverlaps TLeaveRequestRepository::TeamOverlaps(const TLeaveRequest& ARequest, const TUser& AUser) {
    const std::shared_ptr<void> call = FResolver->BeginCall();
    const TLeaveRequest request = ARequest.Normalized();
    const TDate today = Today();
    // A request without an id is tested on the approval right alone: the caller checks its company and
    // person.
    if (!SeesAllRequests(AUser, request.CompanyId, upView) &&
        !(AUser.HasPermission(LeaveApprovalFunction, upView) &&
          (request.Id == 0 || CanView(request, AUser, today))))
        throw ELeaveRequestAccessError("Nieobecności zespołu widzi akceptujący i mervish.");
    const int32_t supervisor = FResolver->ApproverOf(request.CompanyId, request.PersonId, today);
    // Without an approver there is no team, and without a start date there is no period, so the
    // list is empty.
    if (supervisor == 0 || request.DateFrom == 0) return {};

    std::map<int32_t, bool> group;
    // The team is everyone with the same approver today, minus the request's own person; each
    // person's approver is read once and cached.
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
    // Payroll absences of the period are read for the company and then kept only for team members.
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
        // When the absence came from an accepted request, its id and number are attached.
        if (FindByAbsence(absence.Id, origin)) {
            o.RequestId = origin.Id;
            o.RequestNumber = origin.Number;
        }
        overlaps.push_back(std::move(o));
    }
    // Without the request tables only payroll absences are reported.
    if (!SchemaReady()) return overlaps;
    for (const TLeaveRequest& other :
         QueryRequests("w.id_firma = :id_firma AND w.stan = :stan AND w.rodzaj_wniosku = :rodzaj" +
                           PeriodSql(request.DateFrom, request.DateTo),
                       PeriodParams({StoreQuery::Int("id_firma", request.CompanyId),
                                     StoreQuery::Int("stan", LeaveRequestStateCode(lrsSubmitted)),
                                     StoreQuery::Int("rodzaj", LeaveRequestKindCode(lrkLeave))},
                                    request.DateFrom, request.DateTo),
                       {})) {
        // The request itself is skipped and the overlap is checked again in memory before the team
        // test.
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
