/*
 * Registers the leave-request routes and turns each call into work for the leave repository, which
 * is given the caller's user for its own permission checks. Handlers that act on one request fetch
 * it through GetCompanyRequest first, so a request of another company answers 404. Answers that
 * return a request after a change build a fresh view with ViewFor, so the caller's flags reflect
 * the new state. Every route goes through one wrapper that refuses with 500 when the leave
 * repositories are absent, which lets the handlers dereference them without checks.
 */
#include "portal/uMervishPortalLeave.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "core/Text.h"
#include "leave/uLeaveApproverRepository.h"
#include "leave/uLeaveRequestRepository.h"
#include "portal/uMervishPortalApi.h"
#include "portal/uMervishPortalJson.h"
#include "portal/uMervishPortalServices.h"

namespace {

using TServices = TMervishPortalServices;
using TContext = TMervishPortalContext;

// The one limit for every free-text field here: the request's notes, the withdrawal note, the
// cancellation notes and the decision's justification.
constexpr int MaxNoteLength = 500;

TLeaveRequestRepository& Requests(TServices& S) {
    // Dereferenced without a test; the route wrapper has already refused the call when Requests()
    // is null.
    return *S.Requests();
}

void RequirePerson(const TContext& C) {
    // Only the routes that act for the caller's own person call this: balance, check and submit.
    if (C.PersonId() <= 0)
        throw EMervishPortalApiError(403, "osoba",
                                     "Twoje konto nie jest powiązane z pracownikiem tej firmy - powiązanie "
                                     "ustawiają mervish (okno „Pracownicy i akceptujący”).");
}

// The path's request, which must belong to the session's company: another company's request is as good
// as missing here, even to a caller who may see it.
TLeaveRequest GetCompanyRequest(TServices& S, const TContext& C) {
    // The id comes from the path's {id}. The company test runs after the fetch, so the
    // repository's own refusals come first.
    TLeaveRequest request = Requests(S).Get(C.Id(), C.User());
    if (request.CompanyId != C.CompanyId())
        throw EMervishPortalApiError(404, "brak", "Nie znaleziono wniosku.");
    return request;
}

// The request of the body as the caller's own; false with the message when the kind is none of the leave
// kinds. Notes that are too long are refused before anything else.
bool ReadRequest(const TContext& C, TLeaveRequest& ARequest, std::string& AMessage) {
    const std::string notes = C.Text("uwagi", MaxNoteLength, "Uwaga");
    // A missing or non-integer "rodzaj" yields 0, which matches no leave kind and ends in "Wybierz
    // rodzaj wniosku."
    const int code = JsonInteger(C.Body(), "rodzaj", 0);
    const std::vector<TAbsenceKind> kinds = LeaveAbsenceKindList();
    const auto kind = std::find_if(kinds.begin(), kinds.end(),
                                   [code](TAbsenceKind k) { return AbsenceKindCode(k) == code; });
    if (kind == kinds.end()) {
        AMessage = "Wybierz rodzaj wniosku.";
        return false;
    }
    // Dates are read here but not judged; the repository's Check and Submit decide whether the
    // range is acceptable.
    ARequest = TLeaveRequest::Make(C.CompanyId(), C.PersonId(), *kind, JsonDate(C.Body(), "od"),
                                   JsonDate(C.Body(), "do"));
    ARequest.Notes = notes;
    ARequest.SubmittedByUserId = C.User().Id;
    AMessage.clear();
    return true;
}

TJson RequestsJson(const TLeaveRequests& ARequests, const TMervishPortalView& AView) {
    // Always an array, empty when the caller has no requests.
    TJson list = TJson::array();
    for (const TLeaveRequest& request : ARequests) list.push_back(RequestJson(request, AView));
    return list;
}

TJson HandleKinds(TServices& S, TContext& C) {
    const TLeaveRequestSettings settings = S.Approvers()->Settings(C.CompanyId());
    TJson list = TJson::array();
    // Kinds keep the order of LeaveAbsenceKindList; those disabled in the company's settings are
    // left out.
    for (TAbsenceKind kind : LeaveAbsenceKindList())
        if (settings.IsKindEnabled(kind)) list.push_back(LeaveKindJson(kind));
    return list;
}

TJson HandleBalance(TServices& S, TContext& C) {
    RequirePerson(C);
    // With no "rok" in the query the current year is used. A value that is not an integer or lies
    // outside 2000-2099 answers 400: "1999" is refused and "2025" is accepted.
    int year = YearOf(S.Today());
    const std::string text = Trim(C.Request().QueryValue("rok"));
    if (!text.empty() && (!TryStrToInt(text, year) || year < 2000 || year > 2099))
        throw EMervishPortalApiError(400, "dane", "Rok salda: liczba 2000-2099.");
    return BalanceJson(Requests(S).Balance(C.PersonId(), year, C.User()));
}

TJson HandleMyRequests(TServices& S, TContext& C) {
    const TLeaveRequests requests = Requests(S).Mine(C.CompanyId(), C.User());
    // The listed requests also feed the view, so the open cancellations are taken from exactly
    // what is shown, without a second call to Mine.
    return RequestsJson(requests, BuildView(S, C, requests));
}

TJson HandleCheck(TServices& S, TContext& C) {
    RequirePerson(C);
    TLeaveRequestRepository& repository = Requests(S);
    TLeaveRequest request;
    std::string message;
    int32_t workDays = 0;
    TLeaveBalance balance;
    // With an unknown kind the answer carries ReadRequest's message, 0 work days and this year's
    // balance. Otherwise it carries the repository's check message and the counted work days.
    if (ReadRequest(C, request, message)) {
        message = repository.Check(request, C.User());
        workDays = CountLeaveWorkDays(repository.WorkDaysOf(request), 0);
        // The preview runs only for a start date in 2000-2099. A missing start date gives year 0
        // and falls back to the current year's balance.
        const int32_t year = request.DateFrom > 0 ? YearOf(request.DateFrom) : 0;
        if (year >= 2000 && year <= 2099)
            balance = repository.PreviewBalance(request, C.User());
        else
            balance = repository.Balance(C.PersonId(), YearOf(S.Today()), C.User());
    } else {
        balance = repository.Balance(C.PersonId(), YearOf(S.Today()), C.User());
    }
    return {{"komunikat", message}, {"dniRobocze", workDays}, {"saldoPo", BalanceJson(balance)}};
}

TJson HandleSubmit(TServices& S, TContext& C) {
    RequirePerson(C);
    TLeaveRequest request;
    std::string message;
    if (!ReadRequest(C, request, message)) throw EMervishPortalApiError(400, "dane", message);
    Requests(S).Submit(request, C.User());
    // The view is built after Submit, so the returned flags already count the new request.
    return RequestJson(request, ViewFor(S, C));
}

TJson HandleToDecide(TServices& S, TContext& C) {
    TLeaveRequestRepository& repository = Requests(S);
    // The list and its balances route on the same day: one snapshot of the company's approval data.
    const std::shared_ptr<void> call = repository.Resolver().BeginCall();
    // The balances vector is indexed with the items' indexes, pairing item i with balance i.
    const TLeaveRequestsToDecide items = repository.ToDecide(C.CompanyId(), C.User(), 0);
    // A balance the caller may not see, or of a person gone, leaves the request listed without it.
    const std::vector<std::optional<TLeaveBalance>> balances =
        repository.PreviewBalances(LeaveRequestsOfToDecide(items), C.User());
    const TMervishPortalView view = ViewFor(S, C);
    TJson list = TJson::array();
    for (size_t i = 0; i < items.size(); ++i)
        list.push_back(RequestToDecideJson(items[i], view, balances[i] ? BalanceJson(*balances[i]) : TJson(nullptr)));
    return list;
}

TJson HandleRequest(TServices& S, TContext& C) {
    const TLeaveRequest request = GetCompanyRequest(S, C);
    const TLeaveHistoryEntries history = Requests(S).History(request.Id, C.User());
    TJson entries = TJson::array();
    for (const TLeaveHistoryEntry& entry : history) entries.push_back(HistoryEntryJson(entry));
    // The view is built after the history read; the request's flags come from the same RequestJson
    // as the lists.
    return {{"wniosek", RequestJson(request, ViewFor(S, C))}, {"historia", std::move(entries)}};
}

TJson HandleWithdraw(TServices& S, TContext& C) {
    const TLeaveRequest request = GetCompanyRequest(S, C);
    // This route reads the note from "uwaga", while cancellation and filing read "uwagi".
    const std::string note = C.Text("uwaga", MaxNoteLength, "Uwaga do wycofania");
    const TLeaveRequest result = Requests(S).Withdraw(request.Id, C.User(), note);
    return RequestJson(result, ViewFor(S, C));
}

TJson HandleCancel(TServices& S, TContext& C) {
    // The repository's RequestCancellation returns the new request it creates, so the answer
    // describes that result, not the leave named in the path.
    const TLeaveRequest request = GetCompanyRequest(S, C);
    const std::string notes = C.Text("uwagi", MaxNoteLength, "Uwaga");
    const TLeaveRequest result = Requests(S).RequestCancellation(request.Id, C.User(), notes);
    return RequestJson(result, ViewFor(S, C));
}

TJson HandleCollisions(TServices& S, TContext& C) {
    const TLeaveRequest request = GetCompanyRequest(S, C);
    TJson list = TJson::array();
    for (const TLeaveTeamOverlap& overlap : Requests(S).TeamOverlaps(request, C.User()))
        list.push_back(CollisionJson(overlap));
    return list;
}

TJson HandleDecision(TServices& S, TContext& C) {
    const TLeaveRequest request = GetCompanyRequest(S, C);
    bool accept = false;
    // A missing or non-boolean "akceptuj" is refused rather than read as a rejection.
    if (!TryJsonBoolean(C.Body(), "akceptuj", accept))
        throw EMervishPortalApiError(400, "dane", "Podaj decyzję (akceptuj: true albo false).");
    // A negative version would make the module skip its test of what the decider saw.
    const int version = JsonInteger(C.Body(), "wersja", -1);
    if (version < 0)
        throw EMervishPortalApiError(400, "dane", "Podaj wersję wniosku (pole wersja z listy wniosków).");
    const std::string note = C.Text("uzasadnienie", MaxNoteLength, "Uzasadnienie");
    const TLeaveRequest result = Requests(S).Decide(request.Id, accept, note, C.User(), version);
    return RequestJson(result, ViewFor(S, C));
}

}  // namespace

void AddLeaveRoutes(TMervishPortalApi& AApi, TMervishPortalServices& AServices) {
    using THandler = TJson (*)(TServices&, TContext&);
    struct TEntry {
        const char *Method, *Path;
        THandler Handler;
    };
    // A static table, so the route list is built once however many APIs are set up; each entry's
    // handler is a plain function pointer.
    static const TEntry routes[] = {
        {"GET", "/api/v1/rodzaje", HandleKinds},
        {"GET", "/api/v1/saldo", HandleBalance},
        {"GET", "/api/v1/wnioski/moje", HandleMyRequests},
        {"POST", "/api/v1/wnioski/sprawdz", HandleCheck},
        {"POST", "/api/v1/wnioski", HandleSubmit},
        {"GET", "/api/v1/wnioski/do-akceptacji", HandleToDecide},
        {"GET", "/api/v1/wnioski/{id}", HandleRequest},
        {"POST", "/api/v1/wnioski/{id}/wycofaj", HandleWithdraw},
        {"POST", "/api/v1/wnioski/{id}/anuluj", HandleCancel},
        {"GET", "/api/v1/wnioski/{id}/kolizje", HandleCollisions},
        {"POST", "/api/v1/wnioski/{id}/decyzja", HandleDecision},
    };
    // The lambdas keep this raw pointer, which is why the header requires the services to outlive
    // the API.
    TServices* services = &AServices;
    for (const TEntry& r : routes)
        AApi.AddRoute(
            r.Method, r.Path, mpaCompany,
            [services, h = r.Handler](TContext& C) {
                // Until the server wires the leave module, its routes say so rather than fail on it.
                if (!services->Approvers() || !services->Requests())
                    throw EMervishPortalApiError(
                        500, "serwer", "Moduł wniosków urlopowych nie jest dostępny na tym serwerze.");
                return h(*services, C);
            },
            false);
}
