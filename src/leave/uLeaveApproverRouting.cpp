// The approver repository's routing: deciders of a request, the decision right, substitutions of a user,
// supervisor and account look-ups, the HR users and the company's settings.
#include "core/Text.h"
#include "leave/uLeaveApprovalDay.h"
#include "leave/uLeaveApproverRepository.h"
#include "leave/uLeaveRights.h"

namespace {

// Whether the user holds edit on every request of the company; with AKeepAdmin an active administrator
// with access passes too.
bool HoldsHrRight(TUserRepository& AUsers, int32_t ACompanyId, int32_t AUserId, bool AKeepAdmin) {
    // A user who cannot be found, is inactive or does not belong to ACompanyId fails here, before
    // any permission is read. Only users of the company reach ApplyCompany.
    TUser user;
    if (!AUsers.FindById(AUserId, user) || !user.IsActive || !user.HasCompany(ACompanyId)) return false;
    // The company is applied to this local copy before the check, so HasPermission is asked in the
    // context of ACompanyId.
    AUsers.ApplyCompany(user, ACompanyId);
    // Clearing IsAdmin makes the answer depend on the permission alone. HrUsers passes false, so
    // an administrator reaches its list only through its fallback, while CanDecide passes true.
    if (!AKeepAdmin) user.IsAdmin = false;
    return user.HasPermission(LeaveAllRequestsFunction, upEdit);
}

}  // namespace

// A request without a company or person gives an empty list without touching the store. own keeps
// alive any day that DayOf has to create, so the returned reference is used in the same statement,
// while own still lives.
TLeaveDeciders TLeaveApproverRepository::Deciders(const TLeaveRequest& ARequest, TDateTime ADate) {
    if (ARequest.CompanyId <= 0 || ARequest.PersonId <= 0) return {};
    std::unique_ptr<TLeaveApprovalDay> own;
    return DayOf(ARequest.CompanyId, ADate, own).Deciders(ARequest);
}

bool TLeaveApproverRepository::CanDecide(const TLeaveRequest& ARequest, int32_t AUserId, TDateTime ADate,
                                         TLeaveDecider& ADecider) {
    // ADecider is reset first, so a false result never leaves an earlier value in it.
    ADecider = TLeaveDecider();
    if (AUserId <= 0 || ARequest.CompanyId <= 0 || ARequest.PersonId <= 0) return false;
    std::unique_ptr<TLeaveApprovalDay> own;
    // The same day object serves the author check, the decider list and the name lookup below.
    TLeaveApprovalDay& day = DayOf(ARequest.CompanyId, ADate, own);
    // Nobody decides his own request, whatever his rights.
    if (AUserId == day.AuthorOf(ARequest.PersonId)) return false;
    const TLeaveDeciders deciders = day.Deciders(ARequest);
    const int32_t index = IndexOfLeaveDecider(deciders, AUserId);
    // A user who is a listed decider gets that decider's entry and role, even when he also holds
    // the HR right.
    if (index >= 0) {
        ADecider = deciders[index];
        return true;
    }
    // This is the fallback. A user outside the list still decides as HR when he holds edit on
    // every request of the company, and here an active administrator of the company passes too.
    if (!HoldsHrRight(*FUsers, ARequest.CompanyId, AUserId, true)) return false;
    // The HR decider is named through the same day as the listed deciders, so its display name is
    // built the same way.
    TLeaveDeciders hr{TLeaveDecider::Make(AUserId, ldrHr, 0)};
    day.FillNames(hr);
    ADecider = hr.front();
    return true;
}

TLeaveDeciders TLeaveApproverRepository::SubstitutedUsers(int32_t ACompanyId, int32_t AUserId,
                                                          TDateTime ADate) {
    if (ACompanyId <= 0 || AUserId <= 0) return {};
    std::unique_ptr<TLeaveApprovalDay> own;
    return DayOf(ACompanyId, ADate, own).Substituted(AUserId);
}

int32_t TLeaveApproverRepository::ApproverOf(int32_t ACompanyId, int32_t APersonId, TDateTime ADate) {
    // Invalid ids give 0, the same value as a person without an approver.
    if (ACompanyId <= 0 || APersonId <= 0) return 0;
    // Without a call context, the person's own entries are loaded for each lookup.
    if (!FCall) return ApproverOfPersonOn(LoadApprovers(ACompanyId, APersonId, 0), APersonId, DateOf(ADate));
    // A call asks for many persons: the company's entries once.
    auto found = FCall->Supervisors.find(ACompanyId);
    // The company's keys are loaded only on the first miss. Every later person of that company in
    // the same call reuses them.
    if (found == FCall->Supervisors.end())
        found = FCall->Supervisors.emplace(ACompanyId, LoadApproverKeys(ACompanyId)).first;
    return ApproverOfPersonOn(found->second, APersonId, DateOf(ADate));
}

// A company has at most one link per person and one per user, so the first row by id is the link the
// company's whole list would give first. The column names are the two literals below, never input.
int32_t TLeaveApproverRepository::LinkedId(int32_t ACompanyId, std::string_view AKeyColumn, int32_t AKey,
                                           std::string_view AResultColumn) {
    // A key of zero or below returns 0 without a query, so 0 means both invalid input and no link.
    if (AKey <= 0) return 0;
    auto query = Open("SELECT " + std::string(AResultColumn) +
                          " FROM mervish_pracownik_uzytkownik WHERE id_firma = :id_firma AND " +
                          std::string(AKeyColumn) + " = :klucz ORDER BY id",
                      {StoreQuery::Int("id_firma", ACompanyId), StoreQuery::Int("klucz", AKey)});
    // Only the first row is read, and with no row the result is 0.
    return query->Eof() ? 0 : StoreQuery::IntField(*query, AResultColumn);
}

int32_t TLeaveApproverRepository::UserOfPerson(int32_t ACompanyId, int32_t APersonId) {
    // Example: when person 12 is linked to user 5 in the company, this gives 5, and
    // PersonOfUser(company, 5) gives 12 through the same query with the columns swapped.
    return LinkedId(ACompanyId, "id_umowa_wykonawca", APersonId, "id_uzytkownik");
}

int32_t TLeaveApproverRepository::PersonOfUser(int32_t ACompanyId, int32_t AUserId) {
    return LinkedId(ACompanyId, "id_uzytkownik", AUserId, "id_umowa_wykonawca");
}

// There are two passes. The SQL narrows candidates to active users whose edit column is set for
// the function code, either directly, through a role, or through a role for this company.
// HoldsHrRight then checks each candidate without the administrator pass-through.
std::vector<int32_t> TLeaveApproverRepository::HrUsers(int32_t ACompanyId, int32_t AExceptUserId) {
    const std::string code = NormalizeFunctionCode(LeaveAllRequestsFunction);
    const std::string column = UserPermissionColumn(upEdit);
    auto candidates = Open(
        "SELECT u.id FROM uzytkownik u WHERE u.aktywny = 1 AND (EXISTS (SELECT 1 FROM uzytkownik_uprawnienie "
        "p "
        "WHERE p.id_uzytkownik = u.id AND p.kod_funkcji = :kod1 AND p." +
            column +
            " <> 0) OR EXISTS (SELECT 1 FROM uzytkownik_rola r JOIN rola_uprawnienie p ON p.id_rola = "
            "r.id_rola "
            "WHERE r.id_uzytkownik = u.id AND p.kod_funkcji = :kod2 AND p." +
            column +
            " <> 0) OR EXISTS (SELECT 1 FROM uzytkownik_rola_firma r JOIN rola_uprawnienie p ON p.id_rola = "
            "r.id_rola WHERE r.id_uzytkownik = u.id AND r.id_firma = :id_firma AND p.kod_funkcji = :kod3 AND "
            "p." +
            column + " <> 0)) ORDER BY u.id",
        {StoreQuery::Text("kod1", code), StoreQuery::Text("kod2", code), StoreQuery::Text("kod3", code),
         StoreQuery::Int("id_firma", ACompanyId)});
    std::vector<int32_t> ids;
    for (; !candidates->Eof(); candidates->Next()) ids.push_back(StoreQuery::IntField(*candidates, "id"));
    // The candidate query is closed before the per-user checks, so no cursor stays open while they
    // run.
    candidates.reset();

    std::vector<int32_t> result;
    for (int32_t id : ids)
        if (id != AExceptUserId && HoldsHrRight(*FUsers, ACompanyId, id, false)) result.push_back(id);
    if (!result.empty()) return result;
    // Nobody holds the right: every active administrator, whatever his companies.
    auto admins = Open("SELECT id FROM uzytkownik WHERE administrator <> 0 AND aktywny <> 0 ORDER BY id");
    for (; !admins->Eof(); admins->Next()) {
        const int32_t id = StoreQuery::IntField(*admins, "id");
        if (id != AExceptUserId) result.push_back(id);
    }
    return result;
}

TLeaveRequestSettings TLeaveApproverRepository::Settings(int32_t ACompanyId) {
    // Inside a call, each company's settings are read at most once. Copies are returned by value,
    // so a caller cannot change the cached entry.
    if (FCall) {
        auto found = FCall->Settings.find(ACompanyId);
        if (found != FCall->Settings.end()) return found->second;
    }
    // A company without a settings row keeps these defaults, and its default approver's name is
    // still looked up below.
    TLeaveRequestSettings settings = TLeaveRequestSettings::Defaults(ACompanyId);
    auto query = Open(
        "SELECT id_uzytkownik_domyslny, dni_eskalacji, email, rodzaje_nieobecnosci, zmienil, "
        "data_modyfikacji, "
        "wersja FROM mervish_wnioski_ustawienia WHERE id_firma = :id_firma",
        {StoreQuery::Int("id_firma", ACompanyId)});
    if (!query->Eof()) {
        settings.DefaultApproverUserId = StoreQuery::IntField(*query, "id_uzytkownik_domyslny");
        settings.EscalationDays = StoreQuery::IntField(*query, "dni_eskalacji");
        settings.SendEmail = StoreQuery::FlagField(*query, "email");
        settings.AbsenceKinds =
            LeaveAbsenceKindsFromText(StoreQuery::TextField(*query, "rodzaje_nieobecnosci"));
        settings.ModifiedBy = StoreQuery::TextField(*query, "zmienil");
        settings.ModifiedAt = StoreQuery::DateField(*query, "data_modyfikacji");
        settings.Version = StoreQuery::IntField(*query, "wersja");
    }
    // The settings query is closed before LoadUsers runs.
    query.reset();
    if (settings.DefaultApproverUserId > 0)
        settings.DefaultApproverName =
            UserDisplayNameOf(LoadUsers(settings.DefaultApproverUserId), settings.DefaultApproverUserId);
    // The find above missed, so emplace always adds here.
    if (FCall) FCall->Settings.emplace(ACompanyId, settings);
    return settings;
}
