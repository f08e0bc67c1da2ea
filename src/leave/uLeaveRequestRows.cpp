// Request rows, their look-ups, names, the access rules and the history and state writes.
#include "leave/uLeaveRequestRepository.h"

#include <tuple>

#include "core/Format.h"
#include "core/Text.h"
#include "leave/uLeaveRights.h"

namespace {

using StoreQuery::DateField;
using StoreQuery::IntField;
using StoreQuery::TextField;

// Widths of the history author and description columns (autor 100 and opis 1000 in the schema).
// AuthorLength also caps the zmienil value written by UpdateState and the names returned by
// AuthorName.
constexpr int AuthorLength = 100;
constexpr int DescriptionLength = 1000;

// Shared SELECT that ends in "WHERE ", so every caller appends only a condition. The person join
// is inner, so a request whose umowa_wykonawca row is missing is not returned. The three user
// joins and the cancelled-request join are outer, so their aliased columns come back empty when
// the id is null. The aliases are the field names that ReadRequest reads.
constexpr std::string_view RequestSelect =
    "SELECT w.id, w.id_firma, w.numer, w.rok, w.numer_w_roku, w.id_umowa_wykonawca, w.rodzaj_nieobecnosci, "
    "w.data_od, w.data_do, w.godziny, w.uwagi, w.rodzaj_wniosku, w.id_mervish_wniosek_anulowany, w.stan, "
    "w.data_zlozenia, w.id_uzytkownik_zlozyl, w.id_uzytkownik_decyzja, w.id_uzytkownik_decyzja_zastepowany, "
    "w.decyzja_podstawa, w.data_decyzji, w.uzasadnienie, w.id_nieobecnosc, w.utworzyl, w.data_utworzenia, "
    "w.zmienil, w.data_modyfikacji, w.wersja, o.nazwisko, o.imie, uz.login AS zlozyl_login, uz.imie_nazwisko "
    "AS zlozyl_nazwa, ud.login AS decyzja_login, ud.imie_nazwisko AS decyzja_nazwa, uw.login AS "
    "zastepowany_login, uw.imie_nazwisko AS zastepowany_nazwa, a.numer AS anulowany_numer FROM "
    "mervish_wniosek w JOIN umowa_wykonawca o ON o.id = w.id_umowa_wykonawca LEFT JOIN uzytkownik uz ON "
    "uz.id = w.id_uzytkownik_zlozyl LEFT JOIN uzytkownik ud ON ud.id = w.id_uzytkownik_decyzja LEFT JOIN "
    "uzytkownik uw ON uw.id = w.id_uzytkownik_decyzja_zastepowany LEFT JOIN mervish_wniosek a ON a.id = "
    "w.id_mervish_wniosek_anulowany WHERE ";

// Used when QueryRequests gets an empty order text; it matches the ascending (DateFrom, Id) key
// applied after reading.
constexpr std::string_view DefaultOrder = "w.data_od, w.id";

// Cut after trimming; empty stays empty (stored as NULL).
std::string Cut(std::string_view AText, int ALength) {
    // Trim runs before the cut, so leading and trailing blanks never use up part of the ALength
    // limit.
    return Utf16Left(Trim(AText), ALength);
}

}  // namespace

// Maps one row of RequestSelect into a request. The code columns go through the FromCode
// converters. data_od and data_do are cut to their date part with DateOf, while the other
// timestamps keep their time of day. PersonName is "nazwisko imie" trimmed, so a missing first
// name leaves the surname with no trailing blank.
TLeaveRequest TLeaveRequestRepository::ReadRequest(const TUniQuery& AQuery) {
    TLeaveRequest r;
    r.Id = IntField(AQuery, "id");
    r.CompanyId = IntField(AQuery, "id_firma");
    r.Number = TextField(AQuery, "numer");
    r.Year = IntField(AQuery, "rok");
    r.Sequence = IntField(AQuery, "numer_w_roku");
    r.PersonId = IntField(AQuery, "id_umowa_wykonawca");
    r.AbsenceKind = AbsenceKindFromCode(IntField(AQuery, "rodzaj_nieobecnosci"));
    r.DateFrom = DateOf(DateField(AQuery, "data_od"));
    r.DateTo = DateOf(DateField(AQuery, "data_do"));
    r.Hours = StoreQuery::MoneyField(AQuery, "godziny");
    r.Notes = TextField(AQuery, "uwagi");
    r.Kind = LeaveRequestKindFromCode(IntField(AQuery, "rodzaj_wniosku"));
    r.CancelledRequestId = IntField(AQuery, "id_mervish_wniosek_anulowany");
    r.State = LeaveRequestStateFromCode(IntField(AQuery, "stan"));
    r.SubmittedAt = DateField(AQuery, "data_zlozenia");
    r.SubmittedByUserId = IntField(AQuery, "id_uzytkownik_zlozyl");
    r.DecidedByUserId = IntField(AQuery, "id_uzytkownik_decyzja");
    r.DecidedOnBehalfOfUserId = IntField(AQuery, "id_uzytkownik_decyzja_zastepowany");
    r.DecisionReason = LeaveDeciderReasonFromCode(IntField(AQuery, "decyzja_podstawa"));
    r.DecidedAt = DateField(AQuery, "data_decyzji");
    r.DecisionNote = TextField(AQuery, "uzasadnienie");
    r.AbsenceId = IntField(AQuery, "id_nieobecnosc");
    r.CreatedBy = TextField(AQuery, "utworzyl");
    r.CreatedAt = DateField(AQuery, "data_utworzenia");
    r.ModifiedBy = TextField(AQuery, "zmienil");
    r.ModifiedAt = DateField(AQuery, "data_modyfikacji");
    r.Version = IntField(AQuery, "wersja");
    r.PersonName = Trim(TextField(AQuery, "nazwisko") + " " + TextField(AQuery, "imie"));
    r.SubmittedByName = NameOrLogin(AQuery, "zlozyl_nazwa", "zlozyl_login");
    r.DecidedByName = NameOrLogin(AQuery, "decyzja_nazwa", "decyzja_login");
    r.DecidedOnBehalfOfName = NameOrLogin(AQuery, "zastepowany_nazwa", "zastepowany_login");
    r.CancelledNumber = TextField(AQuery, "anulowany_numer");
    return r;
}

// Returns the SELECT text that QueryRequests prefixes; rows read with it carry the field names
// ReadRequest expects.
std::string_view TLeaveRequestRepository::RequestSelectSql() {
    return RequestSelect;
}

TLeaveRequests TLeaveRequestRepository::QueryRequests(std::string_view AWhere, const TIntParams& AParams,
                                                      std::string_view AOrder) {
    // Integer-only overload: it converts the pairs with StoreQuery::IntParams and delegates.
    return QueryRequests(AWhere, StoreQuery::IntParams(AParams), AOrder);
}

TLeaveRequests TLeaveRequestRepository::QueryRequests(std::string_view AWhere,
                                                      const std::vector<StoreQuery::TParam>& AParams,
                                                      std::string_view AOrder) {
    // The condition and the order are joined in as SQL text, and only the values are bound by name
    // from AParams.
    std::string sql(RequestSelect);
    sql.append(AWhere).append(" ORDER BY ").append(AOrder.empty() ? DefaultOrder : AOrder);
    auto query = Open(sql, AParams);
    TLeaveRequests requests;
    for (; !query->Eof(); query->Next()) requests.push_back(ReadRequest(*query));
    // After the database order, OrderAsRead gets a key. Only an order text exactly equal to
    // NewestFirst gets the negated (DateFrom, Id) key; any other text, custom ones included, gets
    // the ascending key. Example: under NewestFirst, two requests starting the same day with ids 7
    // and 9 get keys (-d, -7) and (-d, -9), so id 9 ranks first.
    if (AOrder == NewestFirst)
        StoreQuery::OrderAsRead(requests,
                                [](const TLeaveRequest& r) { return std::tuple(-r.DateFrom, -r.Id); });
    else
        StoreQuery::OrderAsRead(requests,
                                [](const TLeaveRequest& r) { return std::tuple(r.DateFrom, r.Id); });
    return requests;
}

// A day earlier at the start, so that an end stored as a bare date of the first day still passes the
// text comparison; before the day after the last, so that a start with a time of day passes.
std::string TLeaveRequestRepository::PeriodSql(TDateTime AFrom, TDateTime ATo) const {
    // Each bound is independent, and one whose DayNumber is zero or less adds nothing, so two
    // empty bounds give "". Pair it with PeriodParams called with the same dates, so that every
    // parameter it names is bound.
    std::string sql;
    if (DayNumber(AFrom) > 0)
        sql += " AND " + StoreQuery::DateOnOrAfterSql(IsSqlServer(), "w.data_do", "okres_od");
    if (DayNumber(ATo) > 0) sql += " AND w.data_od < :okres_do";
    return sql;
}

std::vector<StoreQuery::TParam> TLeaveRequestRepository::PeriodParams(std::vector<StoreQuery::TParam> AParams,
                                                                      TDateTime AFrom, TDateTime ATo) {
    // Shifts the bounds as the comment above PeriodSql explains. Example: AFrom on 10 March binds
    // okres_od to 9 March, and ATo on 20 March binds okres_do to 21 March, so a request starting
    // 20 March at 08:00 still meets w.data_od < okres_do. AParams is taken by value and returned
    // with the added entries.
    if (DayNumber(AFrom) > 0) AParams.push_back(StoreQuery::Date("okres_od", DateOf(AFrom) - 1));
    if (DayNumber(ATo) > 0) AParams.push_back(StoreQuery::Date("okres_do", DateOf(ATo) + 1));
    return AParams;
}

bool TLeaveRequestRepository::FindRequest(int32_t AId, TLeaveRequest& ARequest) {
    // Reset first, so a false result always leaves a default request, never a stale one. The id
    // check and the schema check return before any query runs.
    ARequest = TLeaveRequest();
    if (AId <= 0 || !SchemaReady()) return false;
    TLeaveRequests found = QueryRequests("w.id = :id", {{"id", AId}});
    if (found.empty()) return false;
    // A lookup by id is expected to match at most one row; the first row is taken.
    ARequest = std::move(found.front());
    return true;
}

TLeaveRequest TLeaveRequestRepository::LoadRequest(int32_t AId) {
    TLeaveRequest request;
    // Turns a not-found result, including a non-positive id, into an ELeaveRequestError.
    if (!FindRequest(AId, request))
        throw ELeaveRequestError(
            Format("Nie znaleziono wniosku urlopowego (id %d) - mógł zostać usunięty.", AId));
    return request;
}

TLeaveRequests TLeaveRequestRepository::PendingLeaves(int32_t APersonId) {
    // Returns no rows instead of querying while SchemaReady reports false. Only requests in the
    // submitted state and of the leave kind are returned; other states and kinds are excluded.
    if (!SchemaReady()) return {};
    // No company condition: a person row belongs to one company.
    return QueryRequests("w.id_umowa_wykonawca = :osoba AND w.stan = :stan AND w.rodzaj_wniosku = :rodzaj",
                         {{"osoba", APersonId},
                          {"stan", LeaveRequestStateCode(lrsSubmitted)},
                          {"rodzaj", LeaveRequestKindCode(lrkLeave)}});
}

void TLeaveRequestRepository::FillWorkDays(TLeaveRequests& ARequests) {
    // Preload sees the whole batch before the first OfRequest call. The 0 passed to both counters
    // goes through unchanged.
    TLeaveWorkCalc calc(*FPayroll);
    calc.Preload(ARequests);
    for (TLeaveRequest& request : ARequests) {
        const TLeaveWorkDays days = calc.OfRequest(request);
        request.WorkDays = CountLeaveWorkDays(days, 0);
        request.WorkHours = SumLeaveWorkHours(days, 0);
    }
}

void TLeaveRequestRepository::FillWorkDays(TLeaveRequest& ARequest) {
    // Wraps the single request in a one-element batch, reuses the batch path, then moves the
    // result back into ARequest.
    TLeaveRequests one{std::move(ARequest)};
    FillWorkDays(one);
    ARequest = std::move(one.front());
}

std::string TLeaveRequestRepository::UserNameOf(int32_t AUserId) {
    // A non-positive id and an id with no user row both give an empty name.
    if (AUserId <= 0) return "";
    auto query =
        Open("SELECT login, imie_nazwisko FROM uzytkownik WHERE id = :id", {StoreQuery::Int("id", AUserId)});
    return query->Eof() ? "" : NameOrLogin(*query, "imie_nazwisko", "login");
}

std::string TLeaveRequestRepository::NameOrLogin(const TUniQuery& AQuery, std::string_view AName,
                                                 std::string_view ALogin) {
    // The trimmed full name wins. A blank name falls back to the trimmed login, and if both are
    // blank the result is "".
    const std::string name = Trim(TextField(AQuery, AName));
    return name.empty() ? Trim(TextField(AQuery, ALogin)) : name;
}

std::string TLeaveRequestRepository::AuthorName(const TUser& AUser) {
    // Falls back to "użytkownik <id>" when the display name is blank, then cuts the text to
    // AuthorLength so it fits the author columns.
    std::string name = Trim(AUser.DisplayName());
    if (name.empty()) name = Format("użytkownik %d", AUser.Id);
    return Utf16Left(name, AuthorLength);
}

bool TLeaveRequestRepository::SeesAllRequests(const TUser& AUser, int32_t ACompanyId,
                                              TUserPermission APermission) {
    // Needs a positive user id, membership in the company and the given permission on the
    // all-requests function. Callers pass upView for reading and upEdit for submitting.
    return AUser.Id > 0 && AUser.HasCompany(ACompanyId) &&
           AUser.HasPermission(LeaveAllRequestsFunction, APermission);
}

bool TLeaveRequestRepository::IsOwnPerson(const TUser& AUser, int32_t ACompanyId, int32_t APersonId,
                                          TUserPermission APermission) {
    // The resolver lookup runs last, only after the cheaper checks pass. The user must be linked
    // to exactly this person in this company.
    return AUser.Id > 0 && AUser.HasCompany(ACompanyId) && APersonId > 0 &&
           AUser.HasPermission(LeaveOwnRequestsFunction, APermission) &&
           FResolver->PersonOfUser(ACompanyId, AUser.Id) == APersonId;
}

bool TLeaveRequestRepository::CanSubmitFor(const TUser& AUser, int32_t ACompanyId, int32_t APersonId) {
    // For their own person, a user needs add permission on the own-requests function; for anyone
    // else, edit permission on the all-requests function.
    return IsOwnPerson(AUser, ACompanyId, APersonId, upAdd) || SeesAllRequests(AUser, ACompanyId, upEdit);
}

void TLeaveRequestRepository::RequireSubmitFor(const TUser& AUser, int32_t ACompanyId, int32_t APersonId) {
    if (CanSubmitFor(AUser, ACompanyId, APersonId)) return;
    // Chooses the message. A user who has own-request add permission and is linked to some person
    // in the company, but not to APersonId, is told that requests are submitted only for oneself.
    // Everyone else gets the missing-permission message.
    if (AUser.Id > 0 && AUser.HasPermission(LeaveOwnRequestsFunction, upAdd) &&
        FResolver->PersonOfUser(ACompanyId, AUser.Id) != 0)
        throw ELeaveRequestAccessError(
            "Wniosek składa się tylko za siebie - wniosek za innego pracownika składają mervish.");
    throw ELeaveRequestAccessError(
        "Nie masz uprawnienia do składania wniosków urlopowych tego pracownika („Wnioski urlopowe - moje "
        "wnioski” dla konta pracownika albo „Wnioski urlopowe - wszystkie wnioski”).");
}

bool TLeaveRequestRepository::CanView(const TLeaveRequest& ARequest, const TUser& AUser, TDateTime ADate) {
    // Checks run in this order: company membership, all requests, own person, then the approval
    // permission. Without upView on the approval function, none of the decider rules apply.
    if (AUser.Id <= 0 || !AUser.HasCompany(ARequest.CompanyId)) return false;
    if (SeesAllRequests(AUser, ARequest.CompanyId, upView)) return true;
    if (IsOwnPerson(AUser, ARequest.CompanyId, ARequest.PersonId, upView)) return true;
    if (!AUser.HasPermission(LeaveApprovalFunction, upView)) return false;
    // Who decided keeps sight of the request; the others only while they route it on that day.
    if (AUser.Id == ARequest.DecidedByUserId || AUser.Id == ARequest.DecidedOnBehalfOfUserId) return true;
    // The person's approver on ADate sees every request of that person, whether decided or not.
    if (FResolver->ApproverOf(ARequest.CompanyId, ARequest.PersonId, ADate) == AUser.Id) return true;
    // Any other decider sees the request only while it is pending.
    return ARequest.IsPending() && ContainsLeaveDecider(FResolver->Deciders(ARequest, ADate), AUser.Id);
}

bool TLeaveRequestRepository::CanViewPerson(int32_t ACompanyId, int32_t APersonId, const TUser& AUser,
                                            TDateTime ADate) {
    // Same rules as CanView, but for a person rather than one request. With no decision to keep
    // sight of, a decider qualifies only through a pending leave of that person. Deciders is
    // called once for each pending request until one matches.
    if (AUser.Id <= 0 || !AUser.HasCompany(ACompanyId)) return false;
    if (SeesAllRequests(AUser, ACompanyId, upView)) return true;
    if (IsOwnPerson(AUser, ACompanyId, APersonId, upView)) return true;
    if (!AUser.HasPermission(LeaveApprovalFunction, upView)) return false;
    if (FResolver->ApproverOf(ACompanyId, APersonId, ADate) == AUser.Id) return true;
    for (const TLeaveRequest& request : PendingLeaves(APersonId))
        if (ContainsLeaveDecider(FResolver->Deciders(request, ADate), AUser.Id)) return true;
    return false;
}

void TLeaveRequestRepository::AddHistory(const TLeaveHistoryEntry& AEntry) {
    EnsureSchema();
    // When the user acted for themselves, 0 is stored here instead of repeating the same id as the
    // substituted user.
    const int32_t onBehalf = AEntry.OnBehalfOfUserId == AEntry.UserId ? 0 : AEntry.OnBehalfOfUserId;
    Exec(
        "INSERT INTO mervish_wniosek_historia (id_mervish_wniosek, zdarzenie, id_uzytkownik, "
        "id_uzytkownik_zastepowany, data, autor, opis) VALUES (:id_mervish_wniosek, :zdarzenie, "
        ":id_uzytkownik, :id_uzytkownik_zastepowany, :data, :autor, :opis)",
        {StoreQuery::Int("id_mervish_wniosek", AEntry.RequestId),
         StoreQuery::Int("zdarzenie", LeaveHistoryEventCode(AEntry.Event)),
         StoreQuery::IntOrNull("id_uzytkownik", AEntry.UserId),
         StoreQuery::IntOrNull("id_uzytkownik_zastepowany", onBehalf),
         StoreQuery::Date("data", AEntry.Date != 0 ? AEntry.Date : FClock()),
         StoreQuery::TextOrNull("autor", Cut(AEntry.Author, AuthorLength)),
         StoreQuery::TextOrNull("opis", Cut(AEntry.Description, DescriptionLength))});
}

void TLeaveRequestRepository::AddEvent(const TLeaveRequest& ARequest, TLeaveHistoryEvent AEvent,
                                       int32_t AUserId, int32_t AOnBehalfOfUserId, TDateTime ADate,
                                       std::string_view AAuthor, std::string_view AText) {
    // LeaveHistoryText builds the description from the event, the request and AText, so callers
    // pass only the free text.
    AddHistory(TLeaveHistoryEntry::Make(ARequest.Id, AEvent, AUserId, AOnBehalfOfUserId, ADate, AAuthor,
                                        LeaveHistoryText(AEvent, ARequest, AText)));
}

bool TLeaveRequestRepository::UpdateState(const TLeaveRequest& ARequest, TLeaveRequestState ANewState,
                                          std::string_view AAuthor, TDateTime AStamp) {
    // Optimistic write: the row changes only if both wersja and stan still equal the values
    // ARequest holds, and the version is then raised by one. Example: a request loaded at wersja 4
    // in the submitted state, then accepted by someone else, now holds wersja 5. No row matches,
    // so the call returns false, and ARequest itself stays unchanged.
    return Exec(
               "UPDATE mervish_wniosek SET stan = :stan, zmienil = :zmienil, data_modyfikacji = "
               ":data_modyfikacji, wersja = wersja + 1 WHERE id = :id AND wersja = :wersja AND stan = "
               ":stan_przed",
               {StoreQuery::Int("stan", LeaveRequestStateCode(ANewState)),
                StoreQuery::TextOrNull("zmienil", Utf16Left(AAuthor, AuthorLength)),
                StoreQuery::Date("data_modyfikacji", AStamp), StoreQuery::Int("id", ARequest.Id),
                StoreQuery::Int("wersja", ARequest.Version),
                StoreQuery::Int("stan_przed", LeaveRequestStateCode(ARequest.State))}) > 0;
}

std::string TLeaveRequestRepository::ConflictMessage(const TLeaveRequest& ACurrent) {
    // Builds the text for a request whose state write found a different row. Decided requests name
    // the decider, or "inny użytkownik" when no decider id is stored, together with the state and
    // the decision time. Withdrawn ones name ModifiedBy, and both cancel states print the state
    // text.
    const std::string number = ACurrent.NumberText();
    const std::string state = PolishLowerCase(LeaveRequestStateText(ACurrent.State));
    switch (ACurrent.State) {
        case lrsAccepted:
        case lrsRejected:
            return Format(
                "Wniosek %s już rozpatrzył %s (%s %s).", number,
                ACurrent.DecidedByUserId != 0 ? ACurrent.Decider().DisplayText() : "inny użytkownik", state,
                DateTimeText(ACurrent.DecidedAt));
        case lrsWithdrawn:
            return Format("Wniosek %s został wycofany (%s).", number, ACurrent.ModifiedBy);
        case lrsCancelled:
        case lrsCancelledByHr:
            return Format("Wniosek %s został anulowany (%s).", number, state);
        // A row that is still submitted means only its version moved, so it falls through to the
        // generic refresh message.
        case lrsSubmitted:
            break;
    }
    return Format("Wniosek %s zmienił w międzyczasie inny użytkownik - odśwież listę wniosków.", number);
}
