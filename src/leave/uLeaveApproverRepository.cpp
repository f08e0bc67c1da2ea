// The approver repository's frame: construction, statements, the five loaders, names, access and guards.
#include "leave/uLeaveApproverRepository.h"

#include <tuple>

#include "core/Format.h"
#include "core/Text.h"
#include "foundation/uDbMigrations.h"
#include "foundation/uTransactionGuard.h"
#include "leave/uLeaveApprovalDay.h"
#include "leave/uLeaveRequestSchema.h"
#include "leave/uLeaveRights.h"

namespace {

using StoreQuery::DateField;
using StoreQuery::IntField;
using StoreQuery::TextField;

// Cap applied by ActorName to the audit author text through Utf16Left.
constexpr int AuthorLength = 100;

// "Surname First", without a trailing blank when a part is missing.
std::string PersonNameOf(const TUniQuery& AQuery) {
    // Each part is trimmed on its own, and the outer Trim drops the joining blank when one side is
    // empty: surname "Nowak" with an empty first name gives "Nowak " and then "Nowak". When both
    // parts are empty the result is empty.
    return Trim(Trim(TextField(AQuery, "nazwisko")) + " " + Trim(TextField(AQuery, "imie")));
}

// The row's whole id condition, or the company's.
std::string WhereIdOrCompany(const char* AAlias, int32_t AId) {
    // Only AId chooses the branch: 0 filters by company and any other value, negative ones
    // included, filters by id. The alias is prefixed to the column, so "a." gives " WHERE a.id =
    // :id" and "" serves the single-table queries. Callers pass both the id and id_firma
    // parameters whichever branch is taken.
    return AId != 0 ? std::string(" WHERE ") + AAlias + "id = :id"
                    : std::string(" WHERE ") + AAlias + "id_firma = :id_firma";
}

// Shared by every record type carrying the four audit fields, so each loader using it must select
// utworzyl, data_utworzenia, zmienil and data_modyfikacji.
template <class T>
void ReadAudit(const TUniQuery& AQuery, T& ARecord) {
    ARecord.CreatedBy = TextField(AQuery, "utworzyl");
    ARecord.CreatedAt = DateField(AQuery, "data_utworzenia");
    ARecord.ModifiedBy = TextField(AQuery, "zmienil");
    ARecord.ModifiedAt = DateField(AQuery, "data_modyfikacji");
}

// Strips the time part so ValidFrom, DateFrom and DateTo compare as whole days.
TDate DayField(const TUniQuery& AQuery, std::string_view AName) {
    return DateOf(DateField(AQuery, AName));
}

// Linear scan returning the first match. Ids of 0 or less return nullptr at once, so placeholder
// ids never match a user.
const TUser* FindUser(const TUsers& AUsers, int32_t AUserId) {
    if (AUserId <= 0) return nullptr;
    for (const TUser& user : AUsers)
        if (user.Id == AUserId) return &user;
    return nullptr;
}

}  // namespace

// Rejects before any right is looked at when the access is not Known or the row is not manual.
// Rows built from absences therefore stay read-only even for holders of the settings right. The
// approver branch compares UserId, the substituted user, with the actor.
bool TLeaveApproverAccess::CanChangeSubstitution(const TLeaveSubstitution& substitution,
                                                 TUserPermission permission) const {
    if (!Known || substitution.Source != lssManual) return false;
    return Settings.Contains(permission) || IsHr() || (IsApprover() && substitution.UserId == UserId);
}

// Empty for an id of 0 or less and for an id absent from the list.
std::string UserDisplayNameOf(const TUsers& users, int32_t userId) {
    const TUser* user = FindUser(users, userId);
    return user ? user->DisplayName() : "";
}

// Falls back to the login only when the trimmed full name is empty: a full name of "  " with login
// "jan " gives "jan".
std::string DeciderNameOf(const TUsers& users, int32_t userId) {
    const TUser* user = FindUser(users, userId);
    if (!user) return "";
    const std::string name = Trim(user->FullName);
    return name.empty() ? Trim(user->Login) : name;
}

// False both for an unknown user and for an inactive one.
bool IsActiveUserOf(const TUsers& users, int32_t userId) {
    const TUser* user = FindUser(users, userId);
    return user && user->IsActive;
}

// The clock is settled in the initializer list, where an empty TClock is replaced by
// SystemClock(). Both null checks raise before any other member is set. The connection and the SQL
// Server flag are read once here, so the dialect stays fixed for the object's lifetime.
TLeaveApproverRepository::TLeaveApproverRepository(std::shared_ptr<ILeavePayroll> APayroll,
                                                   TUserRepository* AUsers, TClock AClock)
    : FClock(AClock ? std::move(AClock) : SystemClock()) {
    if (!APayroll)
        throw EArgumentNilException(
            "Repozytorium akceptujących wniosków urlopowych wymaga repozytorium Mervish.");
    if (!AUsers)
        throw EArgumentNilException(
            "Repozytorium akceptujących wniosków urlopowych wymaga repozytorium użytkowników.");
    FPayroll = std::move(APayroll);
    FUsers = AUsers;
    FConnection = FPayroll->Connection();
    FIsSqlServer = IsSqlServerConnection(FConnection);
}

TLeaveApproverRepository::~TLeaveApproverRepository() = default;

// Only the outermost call creates the snapshot, and inner calls reuse it. The handle owns a null
// pointer with a deleter, which std::shared_ptr still runs once the last copy goes. With two
// nested handles the depth goes 1 and then 2, and releasing the inner one leaves 1 with the
// snapshot kept. Releasing the outer one reaches 0 and drops the snapshot. The deleter captures
// this, so a handle must not outlive the repository.
std::shared_ptr<void> TLeaveApproverRepository::BeginCall() {
    if (FCallDepth++ == 0) FCall = std::make_unique<TCallSnapshot>();
    return std::shared_ptr<void>(nullptr, [this](void*) {
        if (--FCallDepth == 0) FCall.reset();
    });
}

// Outside a call, every question gets a fresh day owned by the caller's AOwn. Inside a call, the
// key is the company plus DayNumber(ADate), so two times on the same day share one loaded day. The
// returned reference stays valid until the snapshot is reset, because the map node owns the
// object.
TLeaveApprovalDay& TLeaveApproverRepository::DayOf(int32_t ACompanyId, TDateTime ADate,
                                                   std::unique_ptr<TLeaveApprovalDay>& AOwn) {
    if (!FCall) {
        AOwn = std::make_unique<TLeaveApprovalDay>(*this, ACompanyId, ADate);
        return *AOwn;
    }
    // operator[] inserts an empty pointer for a new key, which the next line fills.
    std::unique_ptr<TLeaveApprovalDay>& day = FCall->Days[{ACompanyId, DayNumber(ADate)}];
    if (!day) day = std::make_unique<TLeaveApprovalDay>(*this, ACompanyId, ADate);
    return *day;
}

void TLeaveApproverRepository::CreateSchema() {
    MigrateLeaveRequestSchema(FConnection);
}

// The resolver holds the raw this pointer and owns nothing.
std::shared_ptr<ILeaveApproverResolver> TLeaveApproverRepository::Resolver() {
    return std::make_shared<TLeaveApproverResolver>(this);
}

std::unique_ptr<TUniQuery> TLeaveApproverRepository::Open(std::string_view ASql,
                                                          const std::vector<StoreQuery::TParam>& AParams) {
    return StoreQuery::Open(FConnection, ASql, AParams);
}

int64_t TLeaveApproverRepository::Exec(std::string_view ASql,
                                       const std::vector<StoreQuery::TParam>& AParams) {
    return StoreQuery::Exec(FConnection, ASql, AParams);
}

// Passes the connection's dialect flag, so the statement should come from InsertSql with the same
// flag.
int32_t TLeaveApproverRepository::InsertedId(std::string_view ASql,
                                             const std::vector<StoreQuery::TParam>& AParams) {
    return StoreQuery::InsertReturningId(FConnection, FIsSqlServer, ASql, AParams);
}

std::string TLeaveApproverRepository::InsertSql(bool ASqlServer, std::string_view AInto,
                                                std::string_view AValues) {
    // InsertSql(true, "t (a)", ":a") gives "INSERT INTO t (a) OUTPUT INSERTED.id VALUES (:a)";
    // with false the output clause is left out.
    return "INSERT INTO " + std::string(AInto) + (ASqlServer ? " OUTPUT INSERTED.id" : "") + " VALUES (" +
           std::string(AValues) + ")";
}

void TLeaveApproverRepository::InTransaction(const std::function<void()>& AWork) {
    RunInTransaction(FConnection, AWork);
}

TLeaveEmployeeUsers TLeaveApproverRepository::LoadLinks(int32_t ACompanyId, int32_t AId) {
    // The LEFT JOIN keeps links whose person row is missing, and PersonNameOf then yields whatever
    // the empty name columns give.
    auto query = Open(
        "SELECT x.id, x.id_firma, x.id_umowa_wykonawca, x.id_uzytkownik, x.utworzyl, "
        "x.data_utworzenia, x.zmienil, x.data_modyfikacji, w.nazwisko, w.imie FROM "
        "mervish_pracownik_uzytkownik x LEFT JOIN umowa_wykonawca w ON w.id = x.id_umowa_wykonawca" +
            WhereIdOrCompany("x.", AId) + " ORDER BY x.id",
        {StoreQuery::Int("id", AId), StoreQuery::Int("id_firma", ACompanyId)});
    TLeaveEmployeeUsers links;
    for (; !query->Eof(); query->Next()) {
        TLeaveEmployeeUser link;
        link.Id = IntField(*query, "id");
        link.CompanyId = IntField(*query, "id_firma");
        link.PersonId = IntField(*query, "id_umowa_wykonawca");
        link.UserId = IntField(*query, "id_uzytkownik");
        ReadAudit(*query, link);
        link.PersonName = PersonNameOf(*query);
        links.push_back(std::move(link));
    }
    return links;
}

TLeaveEmployeeUsers TLeaveApproverRepository::LoadLinkKeys(int32_t ACompanyId) {
    auto query = Open(
        "SELECT id_umowa_wykonawca, id_uzytkownik FROM mervish_pracownik_uzytkownik WHERE id_firma = :id_firma "
        "ORDER BY id",
        {StoreQuery::Int("id_firma", ACompanyId)});
    TLeaveEmployeeUsers links;
    // Make fills only the company, person and user, so Id and the audit fields stay at their
    // defaults.
    for (; !query->Eof(); query->Next())
        links.push_back(TLeaveEmployeeUser::Make(ACompanyId, IntField(*query, "id_umowa_wykonawca"),
                                                 IntField(*query, "id_uzytkownik")));
    return links;
}

TLeaveApprovers TLeaveApproverRepository::LoadApproverKeys(int32_t ACompanyId) {
    auto query = Open(
        "SELECT id_umowa_wykonawca, id_uzytkownik_akceptujacy, obowiazuje_od FROM mervish_akceptujacy WHERE "
        "id_firma = :id_firma ORDER BY id_umowa_wykonawca, obowiazuje_od, id",
        {StoreQuery::Int("id_firma", ACompanyId)});
    TLeaveApprovers entries;
    for (; !query->Eof(); query->Next()) {
        TLeaveApprover entry;
        entry.CompanyId = ACompanyId;
        entry.PersonId = IntField(*query, "id_umowa_wykonawca");
        entry.ApproverUserId = IntField(*query, "id_uzytkownik_akceptujacy");
        entry.ValidFrom = DayField(*query, "obowiazuje_od");
        entries.push_back(std::move(entry));
    }
    // The key given (PersonId, ValidFrom) matches the SQL ORDER BY apart from its id tiebreak.
    StoreQuery::OrderAsRead(entries,
                            [](const TLeaveApprover& e) { return std::tuple(e.PersonId, e.ValidFrom); });
    return entries;
}

TLeaveApprovers TLeaveApproverRepository::LoadApprovers(int32_t ACompanyId, int32_t APersonId, int32_t AId) {
    std::string where = WhereIdOrCompany("a.", AId);
    // The person filter applies only to company queries with a positive person: (5, 12, 0) gives "
    // WHERE a.id_firma = :id_firma AND a.id_umowa_wykonawca = :id_osoby". The id_osoby parameter
    // is passed even when no filter is added.
    if (AId == 0 && APersonId > 0) where += " AND a.id_umowa_wykonawca = :id_osoby";
    auto query = Open(
        "SELECT a.id, a.id_firma, a.id_umowa_wykonawca, a.id_uzytkownik_akceptujacy, "
        "a.obowiazuje_od, a.utworzyl, a.data_utworzenia, a.zmienil, a.data_modyfikacji, "
        "w.nazwisko, w.imie FROM mervish_akceptujacy a LEFT JOIN umowa_wykonawca w ON w.id = "
        "a.id_umowa_wykonawca" +
            where + " ORDER BY a.id_umowa_wykonawca, a.obowiazuje_od, a.id",
        {StoreQuery::Int("id", AId), StoreQuery::Int("id_firma", ACompanyId),
         StoreQuery::Int("id_osoby", APersonId)});
    TLeaveApprovers entries;
    for (; !query->Eof(); query->Next()) {
        TLeaveApprover entry;
        entry.Id = IntField(*query, "id");
        entry.CompanyId = IntField(*query, "id_firma");
        entry.PersonId = IntField(*query, "id_umowa_wykonawca");
        entry.ApproverUserId = IntField(*query, "id_uzytkownik_akceptujacy");
        entry.ValidFrom = DayField(*query, "obowiazuje_od");
        ReadAudit(*query, entry);
        entry.PersonName = PersonNameOf(*query);
        entries.push_back(std::move(entry));
    }
    StoreQuery::OrderAsRead(
        entries, [](const TLeaveApprover& e) { return std::tuple(e.PersonId, e.ValidFrom, e.Id); });
    return entries;
}

TLeaveStandingSubstitutes TLeaveApproverRepository::LoadStanding(int32_t ACompanyId, int32_t AId) {
    // An empty alias, since this query reads a single table with no join.
    auto query = Open(
        "SELECT id, id_firma, id_uzytkownik, id_uzytkownik_zastepca, utworzyl, data_utworzenia, "
        "zmienil, data_modyfikacji FROM mervish_zastepca_staly" +
            WhereIdOrCompany("", AId) + " ORDER BY id",
        {StoreQuery::Int("id", AId), StoreQuery::Int("id_firma", ACompanyId)});
    TLeaveStandingSubstitutes entries;
    for (; !query->Eof(); query->Next()) {
        TLeaveStandingSubstitute entry;
        entry.Id = IntField(*query, "id");
        entry.CompanyId = IntField(*query, "id_firma");
        entry.UserId = IntField(*query, "id_uzytkownik");
        entry.SubstituteUserId = IntField(*query, "id_uzytkownik_zastepca");
        ReadAudit(*query, entry);
        entries.push_back(std::move(entry));
    }
    return entries;
}

TLeaveSubstitutions TLeaveApproverRepository::LoadSubstitutions(int32_t ACompanyId, int32_t AId) {
    return ReadSubstitutions(WhereIdOrCompany("", AId),
                             {StoreQuery::Int("id", AId), StoreQuery::Int("id_firma", ACompanyId)});
}

TLeaveSubstitutions TLeaveApproverRepository::LoadSubstitutionsAround(int32_t ACompanyId, TDate ADay) {
    // A day wider at the start than the test of ActiveSubstitutionsOn, so that an end stored as a bare
    // date still passes the text comparison; a missing end is open.
    const TDate day = DateOf(ADay);
    // For the 10th, od is the 9th and do is the 11th. A row starting on the 11th is excluded,
    // while one ending on the 9th is kept and left for ActiveSubstitutionsOn to drop.
    return ReadSubstitutions(" WHERE id_firma = :id_firma AND data_od < :do AND (data_do IS NULL OR " +
                                 StoreQuery::DateOnOrAfterSql(FIsSqlServer, "data_do", "od") + ")",
                             {StoreQuery::Int("id_firma", ACompanyId), StoreQuery::Date("od", day - 1),
                              StoreQuery::Date("do", day + 1)});
}

// AWhere must begin with " WHERE", because it is appended straight after the table name.
TLeaveSubstitutions TLeaveApproverRepository::ReadSubstitutions(std::string_view AWhere,
                                                                const std::vector<StoreQuery::TParam>& AParams) {
    auto query = Open(
        "SELECT id, id_firma, id_uzytkownik_zastepowany, id_uzytkownik_zastepca, data_od, data_do, "
        "powod, id_uzytkownik_wpisal, utworzyl, data_utworzenia, zmienil, data_modyfikacji, wersja "
        "FROM mervish_zastepstwo" +
            std::string(AWhere) + " ORDER BY data_od, id",
        AParams);
    TLeaveSubstitutions substitutions;
    for (; !query->Eof(); query->Next()) {
        TLeaveSubstitution s;
        s.Id = IntField(*query, "id");
        s.CompanyId = IntField(*query, "id_firma");
        s.UserId = IntField(*query, "id_uzytkownik_zastepowany");
        s.SubstituteUserId = IntField(*query, "id_uzytkownik_zastepca");
        s.DateFrom = DayField(*query, "data_od");
        s.DateTo = DayField(*query, "data_do");
        s.Reason = TextField(*query, "powod");
        s.EnteredByUserId = IntField(*query, "id_uzytkownik_wpisal");
        // Every row read here is stored, hence manual with no absence. CanChangeSubstitution
        // relies on that Source value.
        s.Source = lssManual;
        s.AbsenceId = 0;
        ReadAudit(*query, s);
        // Kept so saves and deletes can compare it with the stored version.
        s.Version = IntField(*query, "wersja");
        substitutions.push_back(std::move(s));
    }
    StoreQuery::OrderAsRead(substitutions,
                            [](const TLeaveSubstitution& s) { return std::tuple(s.DateFrom, s.Id); });
    return substitutions;
}

TUsers TLeaveApproverRepository::LoadUsers(int32_t AId) {
    // An AId of 0 reads every user without any company filter.
    auto query = AId != 0 ? Open("SELECT id, login, imie_nazwisko, aktywny, administrator FROM uzytkownik WHERE id = :id",
                                 {StoreQuery::Int("id", AId)})
                          : Open("SELECT id, login, imie_nazwisko, aktywny, administrator FROM uzytkownik");
    TUsers users;
    for (; !query->Eof(); query->Next()) {
        TUser user;
        user.Id = IntField(*query, "id");
        user.Login = TextField(*query, "login");
        user.FullName = TextField(*query, "imie_nazwisko");
        user.IsActive = StoreQuery::FlagField(*query, "aktywny");
        user.IsAdmin = StoreQuery::FlagField(*query, "administrator");
        users.push_back(std::move(user));
    }
    return users;
}

// Names come only from AUsers: an id that is missing there, or is 0, leaves an empty name.
void TLeaveApproverRepository::FillSubstitutionNames(TLeaveSubstitutions& ASubstitutions,
                                                     const TUsers& AUsers) {
    for (TLeaveSubstitution& s : ASubstitutions) {
        s.UserName = UserDisplayNameOf(AUsers, s.UserId);
        s.SubstituteName = UserDisplayNameOf(AUsers, s.SubstituteUserId);
        s.EnteredByName = UserDisplayNameOf(AUsers, s.EnteredByUserId);
    }
}

// Each early return leaves Known false. The name is set once the user is found, so an inactive
// user or one without the company still carries his name.
TLeaveApproverAccess TLeaveApproverRepository::AccessOf(int32_t ACompanyId, int32_t AUserId) {
    TLeaveApproverAccess access;
    access.CompanyId = ACompanyId;
    access.UserId = AUserId;
    TUser user;
    if (AUserId <= 0 || !FUsers->FindById(AUserId, user)) return access;
    access.UserName = user.DisplayName();
    if (!user.IsActive || !user.HasCompany(ACompanyId)) return access;
    // Applied before the permissions are read, so they reflect this company.
    FUsers->ApplyCompany(user, ACompanyId);
    access.Known = true;
    access.Settings = user.PermissionsFor(LeaveSettingsFunction);
    access.Approval = user.PermissionsFor(LeaveApprovalFunction);
    access.AllRequests = user.PermissionsFor(LeaveAllRequestsFunction);
    return access;
}

// The company is checked before the user lookup, so a missing company reports first.
TLeaveApproverAccess TLeaveApproverRepository::RequireAccess(int32_t ACompanyId, int32_t AActorUserId) {
    if (ACompanyId <= 0) throw ELeaveRequestError("Wskaż firmę.");
    TLeaveApproverAccess access = AccessOf(ACompanyId, AActorUserId);
    if (!access.Known)
        throw ELeaveRequestAccessError(
            "Zmianę może wprowadzić tylko aktywny użytkownik z dostępem do firmy.");
    return access;
}

void TLeaveApproverRepository::RequireSettingsPermission(const TLeaveApproverAccess& AAccess,
                                                         TUserPermission APermission) {
    // Only the settings function is consulted here; HR or approval rights do not satisfy it.
    if (!AAccess.Settings.Contains(APermission))
        throw ELeaveRequestAccessError("Wnioski urlopowe - akceptujący, zastępstwa, ustawienia: " +
                                       UserPermissionDeniedText(APermission));
}

void TLeaveApproverRepository::RequireSubstitutionPermission(const TLeaveApproverAccess& AAccess,
                                                             const TLeaveSubstitution& ASubstitution,
                                                             TUserPermission APermission) {
    if (AAccess.CanChangeSubstitution(ASubstitution, APermission)) return;
    // An approver who was refused gets the message about his own substitutions. Anyone else gets
    // the general message followed by the denied-permission text.
    if (AAccess.IsApprover())
        throw ELeaveRequestAccessError(
            "Akceptujący wpisuje i zmienia tylko własne zastępstwa (gdy sam jest zastępowany) - pozostałe "
            "wpisują mervish.");
    throw ELeaveRequestAccessError(
        "Zastępstwa wpisują mervish albo użytkownik z prawem do ustawień wniosków urlopowych; akceptujący - "
        "tylko własne. " +
        UserPermissionDeniedText(APermission));
}

// The checks run in order (existence, then the optional active test, then company access) and
// raise on the first that fails, with ALabel leading the message.
TUser TLeaveApproverRepository::RequireUser(int32_t ACompanyId, int32_t AUserId, std::string_view ALabel,
                                            bool AMustBeActive) {
    TUser user;
    if (AUserId <= 0 || !FUsers->FindById(AUserId, user))
        throw ELeaveRequestError(Format("%s - wskaż istniejącego użytkownika programu.", ALabel));
    if (AMustBeActive && !user.IsActive)
        throw ELeaveRequestError(
            Format("%s - konto użytkownika %s jest nieaktywne.", ALabel, user.DisplayName()));
    if (!user.HasCompany(ACompanyId))
        throw ELeaveRequestError(Format(
            "%s - użytkownik %s nie ma dostępu do firmy (nadaje go administrator w oknie użytkownika).",
            ALabel, user.DisplayName()));
    return user;
}

TContractPerson TLeaveApproverRepository::RequireEmployee(int32_t ACompanyId, int32_t APersonId) {
    TContractPerson person;
    // The person must exist and belong to ACompanyId. A person of another company gets the same
    // message as an unknown one.
    if (APersonId <= 0 || !FPayroll->FindPerson(APersonId, person) || person.CompanyId != ACompanyId)
        throw ELeaveRequestError("Wskaż pracownika firmy.");
    // Any contract returned by GetContracts for the company is enough.
    if (FPayroll->GetContracts(ACompanyId, APersonId).empty())
        throw ELeaveRequestError(
            Format("%s nie ma umowy o pracę w firmie - wnioski urlopowe dotyczą pracowników.",
                   person.NameLastFirst()));
    return person;
}

std::string TLeaveApproverRepository::ActorName(const TLeaveApproverAccess& AAccess) {
    // An access that is not Known still yields its name, if one was found.
    return Utf16Left(AAccess.UserName, AuthorLength);
}
