// Reading requests for the screens: one request, its history, the employee's own list, the list to
// decide, the company list, and the look-ups the other operations need.
#include "leave/uLeaveRequestRepository.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "core/Format.h"
#include "core/Text.h"
#include "leave/uLeaveRights.h"

namespace {

using StoreQuery::DateField;
using StoreQuery::IntField;
using StoreQuery::TextField;

// This only builds the error; callers throw it. It names the request number, so it is used only
// after the request has loaded.
ELeaveRequestAccessError NoAccess(const TLeaveRequest& ARequest) {
    return ELeaveRequestAccessError(Format("Nie masz dostępu do wniosku %s.", ARequest.NumberText()));
}

}  // namespace

// Returns one request to a user who may view it, with work days filled. The call handle from
// BeginCall lasts until call is destroyed at return, so the view test runs inside it.
TLeaveRequest TLeaveRequestRepository::Get(int32_t AId, const TUser& AUser) {
    const std::shared_ptr<void> call = FResolver->BeginCall();
    TLeaveRequest request = LoadRequest(AId);
    if (!CanView(request, AUser, Today())) throw NoAccess(request);
    FillWorkDays(request);
    return request;
}

// Applies the same view test as Get, then returns the request's history with user names joined.
// The LEFT JOINs keep entries whose user ids have no user row.
TLeaveHistoryEntries TLeaveRequestRepository::History(int32_t ARequestId, const TUser& AUser) {
    const std::shared_ptr<void> call = FResolver->BeginCall();
    const TLeaveRequest request = LoadRequest(ARequestId);
    if (!CanView(request, AUser, Today())) throw NoAccess(request);
    auto query = Open(
        "SELECT h.id, h.id_mervish_wniosek, h.zdarzenie, h.id_uzytkownik, h.id_uzytkownik_zastepowany, "
        "h.data, h.autor, h.opis, u.login AS u_login, u.imie_nazwisko AS u_nazwa, z.login AS z_login, "
        "z.imie_nazwisko AS z_nazwa FROM mervish_wniosek_historia h LEFT JOIN uzytkownik u ON u.id = "
        "h.id_uzytkownik LEFT JOIN uzytkownik z ON z.id = h.id_uzytkownik_zastepowany WHERE "
        "h.id_mervish_wniosek = :id ORDER BY h.data, h.id",
        {StoreQuery::Int("id", request.Id)});
    TLeaveHistoryEntries entries;
    // Each row becomes one entry. The event code is mapped back through LeaveHistoryEventFromCode.
    for (; !query->Eof(); query->Next()) {
        TLeaveHistoryEntry e;
        e.Id = IntField(*query, "id");
        e.RequestId = IntField(*query, "id_mervish_wniosek");
        e.Event = LeaveHistoryEventFromCode(IntField(*query, "zdarzenie"));
        e.UserId = IntField(*query, "id_uzytkownik");
        e.OnBehalfOfUserId = IntField(*query, "id_uzytkownik_zastepowany");
        e.Date = DateField(*query, "data");
        e.Author = TextField(*query, "autor");
        e.Description = TextField(*query, "opis");
        e.UserName = NameOrLogin(*query, "u_nazwa", "u_login");
        e.OnBehalfOfName = NameOrLogin(*query, "z_nazwa", "z_login");
        entries.push_back(std::move(e));
    }
    // The instants as read (to the millisecond): a number sorts below every text in SQL.
    StoreQuery::OrderAsRead(
        entries, [](const TLeaveHistoryEntry& e) { return std::tuple(DateTimeToMSecs(e.Date), e.Id); });
    return entries;
}

// Returns the user's own requests in the company, newest first. A missing right, company or schema
// gives an empty list, never an error.
TLeaveRequests TLeaveRequestRepository::Mine(int32_t ACompanyId, const TUser& AUser) {
    // IsOwnPerson of the user's linked person, with the rights tested before the one look-up.
    if (AUser.Id <= 0 || !AUser.HasCompany(ACompanyId) ||
        !AUser.HasPermission(LeaveOwnRequestsFunction, upView) || !SchemaReady())
        return {};
    const int32_t person = FResolver->PersonOfUser(ACompanyId, AUser.Id);
    // A user with no linked person in this company gets an empty list.
    if (person <= 0) return {};
    TLeaveRequests requests = QueryRequests("w.id_firma = :id_firma AND w.id_umowa_wykonawca = :osoba",
                                            {{"id_firma", ACompanyId}, {"osoba", person}}, NewestFirst);
    FillWorkDays(requests);
    return requests;
}

// Returns the waiting requests the user is routed to on ADate, where zero means today. Urgent
// requests come first, then earlier start dates, then lower ids.
TLeaveRequestsToDecide TLeaveRequestRepository::ToDecide(int32_t ACompanyId, const TUser& AUser,
                                                         TDate ADate) {
    if (AUser.Id <= 0 || !AUser.HasCompany(ACompanyId) || !SchemaReady()) return {};
    if (!AUser.HasPermission(LeaveApprovalFunction, upView) &&
        !AUser.HasPermission(LeaveAllRequestsFunction, upView))
        return {};
    // Every waiting request is routed on the same day: one snapshot of the company's approval data.
    const std::shared_ptr<void> call = FResolver->BeginCall();
    const TDate day = ADate != 0 ? DateOf(ADate) : Today();
    const int32_t escalationDays = FResolver->Settings(ACompanyId).EscalationDays;
    // Each user name is looked up once per call, however many requests that user decides. The
    // lambda returns a reference into the std::map, which stays valid as more names are inserted.
    std::map<int32_t, std::string> names;
    const auto nameOf = [&](int32_t AUserId) -> const std::string& {
        auto found = names.find(AUserId);
        if (found == names.end()) found = names.emplace(AUserId, UserNameOf(AUserId)).first;
        return found->second;
    };

    TLeaveRequestsToDecide list;
    for (TLeaveRequest& request :
         QueryRequests("w.id_firma = :id_firma AND w.stan = :stan",
                       {{"id_firma", ACompanyId}, {"stan", LeaveRequestStateCode(lrsSubmitted)}})) {
        // The right to all requests adds none here: only requests the user is routed.
        const TLeaveDeciders deciders = FResolver->Deciders(request, day);
        // A negative index means the user is not among this request's deciders on that day.
        const int index = IndexOfLeaveDecider(deciders, AUser.Id);
        if (index < 0) continue;
        TLeaveRequestToDecide entry;
        entry.Decider = deciders[static_cast<size_t>(index)];
        // Names are filled only where the resolver left them empty.
        if (entry.Decider.UserName.empty()) entry.Decider.UserName = nameOf(entry.Decider.UserId);
        if (entry.Decider.OnBehalfOfName.empty() && entry.Decider.OnBehalfOfUserId != 0)
            entry.Decider.OnBehalfOfName = nameOf(entry.Decider.OnBehalfOfUserId);
        // Urgency uses the same day and the company's escalation days, so the flag and the sort
        // agree.
        entry.Urgent = request.IsUrgent(day, escalationDays);
        entry.Request = std::move(request);
        list.push_back(std::move(entry));
    }

    // Work days are filled on a flat list and moved back by position. This relies on
    // LeaveRequestsOfToDecide keeping the list order and FillWorkDays keeping size and order.
    TLeaveRequests requests = LeaveRequestsOfToDecide(list);
    FillWorkDays(requests);
    for (size_t i = 0; i < list.size(); ++i) list[i].Request = std::move(requests[i]);
    // Example: an urgent request starting on the 10th sorts before a non-urgent one starting on
    // the 5th, and two non-urgent requests starting on the same day fall back to id order.
    std::stable_sort(
        list.begin(), list.end(), [](const TLeaveRequestToDecide& a, const TLeaveRequestToDecide& b) {
            if (a.Urgent != b.Urgent) return a.Urgent;
            const int64_t dayA = DayNumber(a.Request.DateFrom), dayB = DayNumber(b.Request.DateFrom);
            if (dayA != dayB) return dayA < dayB;
            return a.Request.Id < b.Request.Id;
        });
    return list;
}

// Returns the company's requests that match the filter and that the user may view, newest first. A
// CompanyId of zero or below gives an empty list.
TLeaveRequests TLeaveRequestRepository::List(const TLeaveRequestFilter& AFilter, const TUser& AUser) {
    if (AFilter.CompanyId <= 0 || !SchemaReady()) return {};
    // The filter's period narrows the statement so that a month does not read the company's whole
    // history; Matches still decides every row.
    std::string where = "w.id_firma = :id_firma";
    std::vector<StoreQuery::TParam> params{StoreQuery::Int("id_firma", AFilter.CompanyId)};
    if (AFilter.PersonId > 0) {
        where += " AND w.id_umowa_wykonawca = :osoba";
        params.push_back(StoreQuery::Int("osoba", AFilter.PersonId));
    }
    TLeaveRequests candidates =
        QueryRequests(where + PeriodSql(AFilter.DateFrom, AFilter.DateTo),
                      PeriodParams(std::move(params), AFilter.DateFrom, AFilter.DateTo), NewestFirst);
    const std::shared_ptr<void> call = FResolver->BeginCall();
    // seesAll is computed once, so users with that right skip the per-row CanView test.
    const bool seesAll = SeesAllRequests(AUser, AFilter.CompanyId, upView);
    const TDate today = Today();
    TLeaveRequests result;
    for (TLeaveRequest& request : candidates)
        if (AFilter.Matches(request) && (seesAll || CanView(request, AUser, today)))
            result.push_back(std::move(request));
    FillWorkDays(result);
    return result;
}

TLeaveRequests TLeaveRequestRepository::UrgentPending(int32_t ACompanyId, TDate ADate,
                                                      bool AOnlyNotEscalated) {
    // No user and no access test: the caller decides who sees the list.
    if (!SchemaReady()) return {};
    const int32_t escalationDays = FResolver->Settings(ACompanyId).EscalationDays;
    std::set<int32_t> escalated;
    if (AOnlyNotEscalated) {
        const std::vector<int32_t> ids = EscalatedIds(ACompanyId);
        escalated.insert(ids.begin(), ids.end());
    }
    // The time part of ADate is cut off before the urgency test.
    const TDate day = DateOf(ADate);
    TLeaveRequests result;
    for (TLeaveRequest& request :
         QueryRequests("w.id_firma = :id_firma AND w.stan = :stan",
                       {{"id_firma", ACompanyId}, {"stan", LeaveRequestStateCode(lrsSubmitted)}}))
        if (request.IsUrgent(day, escalationDays) && !escalated.count(request.Id))
            result.push_back(std::move(request));
    FillWorkDays(result);
    return result;
}

// Returns the ids of the company's still-waiting requests that have at least one escalation event,
// each id once thanks to DISTINCT. MarkEscalated uses this list to keep escalation to a single
// event per request.
std::vector<int32_t> TLeaveRequestRepository::EscalatedIds(int32_t ACompanyId) {
    auto query = Open(
        "SELECT DISTINCT h.id_mervish_wniosek FROM mervish_wniosek_historia h JOIN mervish_wniosek w ON "
        "w.id = h.id_mervish_wniosek WHERE w.id_firma = :id_firma AND w.stan = :stan AND h.zdarzenie = "
        ":zdarzenie",
        {StoreQuery::Int("id_firma", ACompanyId),
         StoreQuery::Int("stan", LeaveRequestStateCode(lrsSubmitted)),
         StoreQuery::Int("zdarzenie", LeaveHistoryEventCode(lheEscalated))});
    std::vector<int32_t> ids;
    for (; !query->Eof(); query->Next()) ids.push_back(query->Fields(0).AsInteger());
    return ids;
}

// ARequest is reset first, so a false return leaves it as an empty request. The newest leave
// request linked to the absence is returned, whatever its state.
bool TLeaveRequestRepository::FindByAbsence(int32_t AAbsenceId, TLeaveRequest& ARequest) {
    ARequest = TLeaveRequest();
    if (AAbsenceId <= 0 || !SchemaReady()) return false;
    TLeaveRequests found =
        QueryRequests("w.id_nieobecnosc = :id AND w.rodzaj_wniosku = :rodzaj",
                      {{"id", AAbsenceId}, {"rodzaj", LeaveRequestKindCode(lrkLeave)}}, NewestFirst);
    if (found.empty()) return false;
    ARequest = std::move(found.front());
    return true;
}

// The period narrows the SQL, and Overlaps then decides each row.
TLeaveRequests TLeaveRequestRepository::PendingOverlapping(int32_t APersonId, TDate AFrom, TDate ATo) {
    if (!SchemaReady()) return {};
    TLeaveRequests result;
    for (TLeaveRequest& request : QueryRequests(
             "w.id_umowa_wykonawca = :osoba AND w.stan = :stan AND w.rodzaj_wniosku = :rodzaj" +
                 PeriodSql(AFrom, ATo),
             PeriodParams({StoreQuery::Int("osoba", APersonId),
                           StoreQuery::Int("stan", LeaveRequestStateCode(lrsSubmitted)),
                           StoreQuery::Int("rodzaj", LeaveRequestKindCode(lrkLeave))},
                          AFrom, ATo),
             {}))
        if (request.Overlaps(AFrom, ATo)) result.push_back(std::move(request));
    return result;
}
