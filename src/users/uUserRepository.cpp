/*
 * Reads and writes the program's users and their links in the shared database through the
 * StoreQuery helpers over a connection the repository does not own. Reading builds a user from its
 * uzytkownik row, then adds its direct rights, its role, company and per-company role links, and
 * finally applies role rights for company 0. Saving works on a normalized copy and checks
 * validation, login uniqueness, the last-active-administrator rule and role existence before
 * anything is written. It then writes the row and every link table in one transaction. A
 * process-wide registry of usage checks decides whether a user may be deleted.
 */
#include "users/uUserRepository.h"

#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"
#include "foundation/uDbMigrations.h"
#include "foundation/uTransactionGuard.h"
#include "foundation/uStoreQuery.h"

using namespace StoreQuery;

namespace {

// The shared SELECT prefix, to which callers append their WHERE clause; its column names must
// match the ones UserFromRow reads and WriteUserRow binds.
constexpr const char* UserColumns =
    "SELECT id, login, imie_nazwisko, email, skrot_hasla, administrator, aktywny, wymagana_zmiana_hasla, "
    "uwagi, "
    "data_utworzenia, data_modyfikacji, data_ostatniego_logowania, skala_okien FROM uzytkownik";

// A function-local static, so every repository and the static Register/Unregister calls share one
// list whose order is registration order.
std::vector<TUserUsageCheckItem>& UsageChecks() {
    static std::vector<TUserUsageCheckItem> checks;
    return checks;
}

// Matches names with SameText and returns end() when no item has the name.
std::vector<TUserUsageCheckItem>::iterator FindUsageCheck(std::string_view AName) {
    auto& checks = UsageChecks();
    return std::find_if(checks.begin(), checks.end(),
                        [&](const TUserUsageCheckItem& item) { return SameText(item.Name, AName); });
}

// Expects a row selected with UserColumns; a stored window scale that IsValidWindowScale rejects
// is read back as 0.
TUser UserFromRow(const TUniQuery& q) {
    TUser user;
    user.Id = IntField(q, "id");
    user.Login = TextField(q, "login");
    user.FullName = TextField(q, "imie_nazwisko");
    user.Email = TextField(q, "email");
    user.PasswordHash = TextField(q, "skrot_hasla");
    user.IsAdmin = FlagField(q, "administrator");
    user.IsActive = FlagField(q, "aktywny");
    user.MustChangePassword = FlagField(q, "wymagana_zmiana_hasla");
    user.Notes = TextField(q, "uwagi");
    user.CreatedAt = DateField(q, "data_utworzenia");
    user.ModifiedAt = DateField(q, "data_modyfikacji");
    user.LastLoginAt = DateField(q, "data_ostatniego_logowania");
    const int32_t scale = IntField(q, "skala_okien");
    user.WindowScale = IsValidWindowScale(scale) ? scale : 0;
    return user;
}

// One entry per permission in enum order, each prefixed with APrefix: "" gives the column list for
// SELECT and INSERT, ":" gives the matching parameter list, so both lists always line up.
std::string FlagColumns(std::string_view APrefix) {
    std::vector<std::string> columns;
    for (int p = 0; p < UserPermissionCount; ++p)
        columns.push_back(std::string(APrefix) + UserPermissionColumn(TUserPermission(p)));
    return JoinStrings(columns, ", ");
}

}  // namespace

TUserRepository::TUserRepository(TUniConnection* AConnection) : FConnection(AConnection) {
    if (!AConnection)
        throw EArgumentNilException("Repozytorium użytkowników wymaga połączenia z bazą danych.");
}

TUser TUserRepository::EmptyUser() {
    TUser user;
    // Cleared explicitly so that the user a failed lookup leaves behind is never active.
    user.IsActive = false;
    return user;
}

void TUserRepository::SortByLogin(TUsers& AUsers) {
    // The stable sort keeps users whose logins compare equal under the Polish rules in the order
    // they were read.
    std::stable_sort(AUsers.begin(), AUsers.end(),
                     [](const TUser& a, const TUser& b) { return PolishCompareText(a.Login, b.Login) < 0; });
}

// ---- usage checks -------------------------------------------------------------------------------------

void TUserRepository::RegisterUsageCheck(std::string_view AName, TUserUsageCheck ACheck) {
    // A known name keeps its position in the list; only its check function is replaced.
    auto found = FindUsageCheck(AName);
    if (found != UsageChecks().end())
        found->Check = std::move(ACheck);
    else
        UsageChecks().push_back({std::string(AName), std::move(ACheck)});
}

void TUserRepository::UnregisterUsageCheck(std::string_view AName) {
    auto found = FindUsageCheck(AName);
    if (found != UsageChecks().end()) UsageChecks().erase(found);
}

// Runs every registered check against this repository's connection, skipping items with an empty
// function.
std::string TUserRepository::UsageDescription(int32_t AUserId) {
    std::vector<std::string> answers;
    for (const TUserUsageCheckItem& item : UsageChecks()) {
        if (!item.Check) continue;
        std::string answer = item.Check(FConnection, AUserId);
        if (!answer.empty()) answers.push_back(std::move(answer));
    }
    return JoinStrings(answers, "; ");
}

// ---- schema -------------------------------------------------------------------------------------------

bool TUserRepository::SchemaExists() {
    // Both the user table and its rights table must exist before the schema counts as present.
    return TableExists(FConnection, "uzytkownik") && TableExists(FConnection, "uzytkownik_uprawnienie");
}

void TUserRepository::CreateSchema() {
    std::string error;
    if (!TDbMigrator::Global().MigrateModule(FConnection, "Uzytkownicy", error)) throw EUserError(error);
}

// ---- reading ------------------------------------------------------------------------------------------

TFunctionPermissions TUserRepository::ReadPermissions(std::string_view ATable, std::string_view AKey,
                                                      int32_t AOwnerId) {
    // The table and key names are pasted into the SQL while the owner id is bound to a parameter
    // named after the key, so with key "id_uzytkownik" the clause reads "WHERE id_uzytkownik =
    // :id_uzytkownik".
    const std::string key(AKey);
    const std::string sql = "SELECT kod_funkcji, " + FlagColumns("") + " FROM " + std::string(ATable) +
                            " WHERE " + key + " = :" + key + " ORDER BY kod_funkcji";
    auto q = Open(FConnection, sql, {Int(AKey, AOwnerId)});
    TFunctionPermissions result;
    for (; !q->Eof(); q->Next()) {
        TUserPermissions levels;
        for (int p = 0; p < UserPermissionCount; ++p)
            if (FlagField(*q, UserPermissionColumn(TUserPermission(p)))) levels.Include(TUserPermission(p));
        // A function row with no flag set is dropped, so the result holds only functions carrying
        // at least one right.
        if (!levels.Empty()) result.push_back({TextField(*q, "kod_funkcji"), levels});
    }
    return result;
}

// Appends to RoleIds, CompanyIds and CompanyRoles without clearing them, so it expects a user
// freshly built by UserFromRow; it costs three queries, each sorted by id.
void TUserRepository::ReadLinks(TUser& AUser) {
    const std::vector<TParam> byUser{Int("id_uzytkownik", AUser.Id)};
    auto roles = Open(
        FConnection,
        "SELECT id_rola FROM uzytkownik_rola WHERE id_uzytkownik = :id_uzytkownik ORDER BY id_rola", byUser);
    for (; !roles->Eof(); roles->Next()) AUser.RoleIds.push_back(IntField(*roles, "id_rola"));
    auto companies =
        Open(FConnection,
             "SELECT id_firma FROM uzytkownik_firma WHERE id_uzytkownik = :id_uzytkownik ORDER BY id_firma",
             byUser);
    for (; !companies->Eof(); companies->Next()) AUser.CompanyIds.push_back(IntField(*companies, "id_firma"));
    auto companyRoles = Open(FConnection,
                             "SELECT id_firma, id_rola FROM uzytkownik_rola_firma WHERE id_uzytkownik = "
                             ":id_uzytkownik ORDER BY id_firma, id_rola",
                             byUser);
    for (; !companyRoles->Eof(); companyRoles->Next())
        AUser.CompanyRoles.push_back(
            {IntField(*companyRoles, "id_firma"), IntField(*companyRoles, "id_rola")});
}

bool TUserRepository::ReadUser(int32_t AId, TUser& AUser, const TUserRoles& ARoles) {
    // Reset first, so a false return leaves AUser empty and inactive.
    AUser = EmptyUser();
    {
        auto q = Open(FConnection, std::string(UserColumns) + " WHERE id = :id", {Int("id", AId)});
        if (q->Eof()) return false;
        AUser = UserFromRow(*q);
    }
    AUser.Permissions = ReadPermissions("uzytkownik_uprawnienie", "id_uzytkownik", AUser.Id);
    ReadLinks(AUser);
    // Role rights are applied for company 0; ApplyCompany applies another company later.
    AUser.ApplyRoles(0, ARoles);
    return true;
}

TUsers TUserRepository::GetUsers(bool AActiveOnly) {
    TUsers users;
    {
        // All rows are read and the query is closed before the per-user reads start.
        auto q = Open(FConnection, std::string(UserColumns) + (AActiveOnly ? " WHERE aktywny = 1" : ""));
        for (; !q->Eof(); q->Next()) users.push_back(UserFromRow(*q));
    }
    // Roles are read once for the whole list; each user then costs four more queries (one for
    // rights, three for links), so 10 users take 1 + 1 + 40 queries.
    const TUserRoles roles = GetRoles(false);
    for (TUser& user : users) {
        user.Permissions = ReadPermissions("uzytkownik_uprawnienie", "id_uzytkownik", user.Id);
        ReadLinks(user);
        user.ApplyRoles(0, roles);
    }
    // Sorted in memory because the order follows PolishCompareText instead of the database's
    // collation.
    SortByLogin(users);
    return users;
}

bool TUserRepository::FindById(int32_t AId, TUser& AUser) {
    // Each call reads all roles again before reading the user.
    return ReadUser(AId, AUser, GetRoles(false));
}

// Scans every user row and compares trimmed logins under the Polish case rules, so "  anna " finds
// "Anna"; the first match wins, and 0 means no user, since stored ids start at 1 when the table
// starts empty.
int32_t TUserRepository::FindIdByLogin(std::string_view ALogin) {
    const std::string wanted = Trim(ALogin);
    auto q = Open(FConnection, "SELECT id, login FROM uzytkownik");
    for (; !q->Eof(); q->Next())
        if (PolishSameText(Trim(TextField(*q, "login")), wanted)) return IntField(*q, "id");
    return 0;
}

bool TUserRepository::FindByLogin(std::string_view ALogin, TUser& AUser) {
    const int32_t id = FindIdByLogin(ALogin);
    if (id == 0) {
        AUser = EmptyUser();
        return false;
    }
    return FindById(id, AUser);
}

bool TUserRepository::LoginExists(std::string_view ALogin, int32_t AExceptId) {
    const int32_t id = FindIdByLogin(ALogin);
    // AExceptId lets an update keep its own login; a new user passes id 0, so any match counts
    // against it.
    return id != 0 && id != AExceptId;
}

int32_t TUserRepository::UserCount() {
    return static_cast<int32_t>(Scalar(FConnection, "SELECT COUNT(*) FROM uzytkownik"));
}

// ---- saving -------------------------------------------------------------------------------------------

int32_t TUserRepository::OtherActiveAdminCount(int32_t AId) {
    // Counts active administrators other than AId, for the rule that the last one can be neither
    // weakened nor deleted.
    return static_cast<int32_t>(Scalar(
        FConnection, "SELECT COUNT(*) FROM uzytkownik WHERE administrator = 1 AND aktywny = 1 AND id <> :id",
        {Int("id", AId)}));
}

// Checks the global role ids and the role ids of the per-company links against the given roles,
// raising on the first id that is missing.
void TUserRepository::CheckRoleIds(const TUser& AUser, const TUserRoles& ARoles) {
    std::vector<int32_t> ids = AUser.RoleIds;
    for (const TUserCompanyRole& cr : AUser.CompanyRoles) ids.push_back(cr.RoleId);
    for (int32_t id : ids)
        if (IndexOfRole(ARoles, id) < 0)
            throw EUserError(Format("Rola o identyfikatorze %d nie istnieje - mogła zostać usunięta.", id));
}

// Replaces the owner's rights wholesale: every existing row is deleted, then one row is inserted
// per normalized function permission.
void TUserRepository::WritePermissions(std::string_view ATable, std::string_view AKey, int32_t AOwnerId,
                                       const TFunctionPermissions& APermissions) {
    const std::string table(ATable), key(AKey);
    Exec(FConnection, "DELETE FROM " + table + " WHERE " + key + " = :" + key, {Int(key, AOwnerId)});
    const std::string insert = "INSERT INTO " + table + " (" + key + ", kod_funkcji, " + FlagColumns("") +
                               ") VALUES (:" + key + ", :kod_funkcji, " + FlagColumns(":") + ")";
    for (const TFunctionPermission& fp : NormalizeFunctionPermissions(APermissions)) {
        auto q = NewQuery(FConnection, insert, {Int(key, AOwnerId), Text("kod_funkcji", fp.FunctionCode)});
        // Each permission flag is bound by its column name as 1 or 0, matching the ":" list that
        // FlagColumns builds.
        for (int p = 0; p < UserPermissionCount; ++p)
            q->ParamByName(UserPermissionColumn(TUserPermission(p)))
                .SetInteger(fp.Permissions.Contains(TUserPermission(p)) ? 1 : 0);
        q->ExecSQL();
    }
}

void TUserRepository::WriteUserRow(TUser& AUser) {
    // Id 0 means insert. The new id is MAX(id) + 1 read inside Save's transaction, and it is
    // written back to AUser so the caller sees it.
    const bool update = AUser.Id != 0;
    if (!update) AUser.Id = static_cast<int32_t>(Scalar(FConnection, "SELECT MAX(id) FROM uzytkownik")) + 1;
    const std::vector<TParam> row{Int("id", AUser.Id),
                                  Text("login", AUser.Login),
                                  Text("imie_nazwisko", AUser.FullName),
                                  Text("email", AUser.Email),
                                  Text("skrot_hasla", AUser.PasswordHash),
                                  Flag("administrator", AUser.IsAdmin),
                                  Flag("aktywny", AUser.IsActive),
                                  Flag("wymagana_zmiana_hasla", AUser.MustChangePassword),
                                  Text("uwagi", AUser.Notes),
                                  Date("data_utworzenia", AUser.CreatedAt),
                                  Date("data_modyfikacji", AUser.ModifiedAt),
                                  Date("data_ostatniego_logowania", AUser.LastLoginAt),
                                  Int("skala_okien", AUser.WindowScale)};
    if (!update) {
        Exec(FConnection,
             "INSERT INTO uzytkownik (id, login, imie_nazwisko, email, skrot_hasla, administrator, aktywny, "
             "wymagana_zmiana_hasla, uwagi, data_utworzenia, data_modyfikacji, data_ostatniego_logowania, "
             "skala_okien) VALUES (:id, :login, :imie_nazwisko, :email, :skrot_hasla, :administrator, "
             ":aktywny, "
             ":wymagana_zmiana_hasla, :uwagi, :data_utworzenia, :data_modyfikacji, "
             ":data_ostatniego_logowania, "
             ":skala_okien)",
             row);
        return;
    }
    // Neither the creation time nor the last sign-in is written by an update.
    const int64_t changed =
        Exec(FConnection,
             "UPDATE uzytkownik SET login = :login, imie_nazwisko = :imie_nazwisko, email = "
             ":email, skrot_hasla = :skrot_hasla, administrator = :administrator, aktywny = "
             ":aktywny, wymagana_zmiana_hasla = :wymagana_zmiana_hasla, uwagi = :uwagi, "
             "data_modyfikacji = :data_modyfikacji, skala_okien = :skala_okien WHERE id = :id",
             row);
    // No row changed means the id is gone, and raising inside the transaction discards everything
    // written so far.
    if (changed == 0)
        throw EUserError(
            Format("Użytkownik o identyfikatorze %d nie istnieje - mógł zostać usunięty.", AUser.Id));
}

// Each link table is emptied for the user and refilled from the normalized lists; company ids pass
// through NormalizeRoleIds like role ids.
void TUserRepository::WriteUserLinks(const TUser& AUser) {
    WritePermissions("uzytkownik_uprawnienie", "id_uzytkownik", AUser.Id, AUser.Permissions);
    const TParam user = Int("id_uzytkownik", AUser.Id);
    Exec(FConnection, "DELETE FROM uzytkownik_rola WHERE id_uzytkownik = :id_uzytkownik", {user});
    for (int32_t roleId : NormalizeRoleIds(AUser.RoleIds))
        Exec(FConnection,
             "INSERT INTO uzytkownik_rola (id_uzytkownik, id_rola) VALUES (:id_uzytkownik, :id_rola)",
             {user, Int("id_rola", roleId)});
    Exec(FConnection, "DELETE FROM uzytkownik_firma WHERE id_uzytkownik = :id_uzytkownik", {user});
    for (int32_t companyId : NormalizeRoleIds(AUser.CompanyIds))
        Exec(FConnection,
             "INSERT INTO uzytkownik_firma (id_uzytkownik, id_firma) VALUES (:id_uzytkownik, :id_firma)",
             {user, Int("id_firma", companyId)});
    Exec(FConnection, "DELETE FROM uzytkownik_rola_firma WHERE id_uzytkownik = :id_uzytkownik", {user});
    for (const TUserCompanyRole& cr : NormalizeCompanyRoles(AUser.CompanyRoles))
        Exec(FConnection,
             "INSERT INTO uzytkownik_rola_firma (id_uzytkownik, id_rola, id_firma) VALUES (:id_uzytkownik, "
             ":id_rola, :id_firma)",
             {user, Int("id_rola", cr.RoleId), Int("id_firma", cr.CompanyId)});
}

void TUserRepository::Save(TUser& AUser) {
    // All work happens on a normalized copy, and AUser is assigned only at the end, so any refusal
    // or database error leaves the caller's user as it was.
    TUser user = AUser.Normalized();
    const TUserValidationResult validation = ValidateUser(user);
    if (validation.HasError()) throw EUserError(validation.Message);
    if (LoginExists(user.Login, user.Id))
        throw EUserError(Format("Login \"%s\" ma już inny użytkownik.", user.Login));
    if (user.Id != 0) {
        TUser stored;
        // The return value is ignored: for a missing id, stored stays empty and inactive, so the
        // admin rule passes and WriteUserRow's update raises instead.
        FindById(user.Id, stored);
        // The refusal applies only when the stored user is an active administrator, the new state
        // would no longer be one, and no other active administrator exists; for example,
        // deactivating the only admin is refused.
        if (stored.IsAdmin && stored.IsActive && !(user.IsAdmin && user.IsActive) &&
            OtherActiveAdminCount(user.Id) == 0)
            throw EUserError(
                "To jedyny aktywny administrator - nie można go wyłączyć ani odebrać mu uprawnień "
                "administratora.");
        // The creation and last sign-in times always come from the database, never from the
        // caller's copy.
        user.CreatedAt = stored.CreatedAt;
        user.LastLoginAt = stored.LastLoginAt;
    }
    const TUserRoles roles = GetRoles(false);
    CheckRoleIds(user, roles);
    const TDateTime now = Now();
    // A zero creation time occurs for a new user, and for an update whose row has vanished, which
    // the update then rejects.
    if (user.CreatedAt == 0) user.CreatedAt = now;
    user.ModifiedAt = now;
    bool revokeTokens = false;
    // The stored user is read again for the token decision: a changed hash string or an inactive
    // result revokes remember-me tokens inside the same transaction.
    if (user.Id != 0) {
        TUser stored;
        if (FindById(user.Id, stored))
            revokeTokens = stored.PasswordHash != user.PasswordHash || !user.IsActive;
    }
    RunInTransaction(FConnection, [&] {
        WriteUserRow(user);
        WriteUserLinks(user);
        if (revokeTokens) DeleteRememberTokens(user.Id);
    });
    // Role rights are reapplied for the user's PermissionsCompanyId, so the returned user carries
    // the effective rights of that company.
    user.ApplyRoles(user.PermissionsCompanyId, roles);
    AUser = std::move(user);
}

// ---- deleting and the window scale --------------------------------------------------------------------

void TUserRepository::Delete(int32_t AId) {
    TUser user;
    // An unknown id is silently ignored.
    if (!FindById(AId, user)) return;
    if (user.IsAdmin && user.IsActive && OtherActiveAdminCount(AId) == 0)
        throw EUserError("Nie można usunąć jedynego aktywnego administratora.");
    // Any non-empty answer from a registered check blocks deletion and names where the user is
    // still referenced.
    const std::string usage = UsageDescription(AId);
    if (!usage.empty())
        throw EUserError(Format("Nie można usunąć użytkownika %s: %s. Oznacz konto jako nieaktywne.",
                                user.DisplayName(), usage));
    RunInTransaction(FConnection, [&] {
        // Link and token rows are deleted before the user row, all with the same :id parameter,
        // inside one transaction.
        for (const char* sql : {"DELETE FROM uzytkownik_uprawnienie WHERE id_uzytkownik = :id",
                                "DELETE FROM uzytkownik_rola WHERE id_uzytkownik = :id",
                                "DELETE FROM uzytkownik_rola_firma WHERE id_uzytkownik = :id",
                                "DELETE FROM uzytkownik_firma WHERE id_uzytkownik = :id",
                                "DELETE FROM uzytkownik_zapamietanie WHERE id_uzytkownik = :id",
                                "DELETE FROM uzytkownik WHERE id = :id"})
            Exec(FConnection, sql, {Int("id", AId)});
    });
}

void TUserRepository::SetWindowScale(int32_t AId, int32_t AScale) {
    const int64_t changed =
        Exec(FConnection, "UPDATE uzytkownik SET skala_okien = :skala_okien WHERE id = :id",
             {Int("skala_okien", IsValidWindowScale(AScale) ? AScale : 0), Int("id", AId)});
    if (changed == 0) throw EUserError(Format("Użytkownik o identyfikatorze %d nie istnieje.", AId));
}
