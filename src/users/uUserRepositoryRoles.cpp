// The role operations of the user store.
#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"
#include "foundation/uTransactionGuard.h"
#include "foundation/uStoreQuery.h"
#include "users/uUserRepository.h"

using namespace StoreQuery;

namespace {

// Shared by GetRoles and FindRole so RoleFromRow always finds the columns it reads.
constexpr const char* RoleColumns =
    "SELECT id, nazwa, opis, aktywny, data_utworzenia, data_modyfikacji FROM rola";

// Maps one row; Permissions stay empty here because they come from rola_uprawnienie in a separate
// query.
TUserRole RoleFromRow(const TUniQuery& q) {
    TUserRole role;
    role.Clear();
    role.Id = IntField(q, "id");
    role.Name = TextField(q, "nazwa");
    role.Description = TextField(q, "opis");
    role.IsActive = FlagField(q, "aktywny");
    role.CreatedAt = DateField(q, "data_utworzenia");
    role.ModifiedAt = DateField(q, "data_modyfikacji");
    return role;
}

}  // namespace

TUserRoles TUserRepository::GetRoles(bool AActiveOnly) {
    TUserRoles roles;
    {
        // The block closes the role query before ReadPermissions opens its own, one per role.
        auto q = Open(FConnection, std::string(RoleColumns) + (AActiveOnly ? " WHERE aktywny = 1" : ""));
        for (; !q->Eof(); q->Next()) roles.push_back(RoleFromRow(*q));
    }
    for (TUserRole& role : roles) role.Permissions = ReadPermissions("rola_uprawnienie", "id_rola", role.Id);
    // Sorted in Polish collation after loading; stable_sort keeps query order for names that
    // compare equal.
    std::stable_sort(roles.begin(), roles.end(), [](const TUserRole& a, const TUserRole& b) {
        return PolishCompareText(a.Name, b.Name) < 0;
    });
    return roles;
}

bool TUserRepository::FindRole(int32_t AId, TUserRole& ARole) {
    // Cleared first so a false return leaves an empty role.
    ARole.Clear();
    {
        auto q = Open(FConnection, std::string(RoleColumns) + " WHERE id = :id", {Int("id", AId)});
        if (q->Eof()) return false;
        ARole = RoleFromRow(*q);
    }
    ARole.Permissions = ReadPermissions("rola_uprawnienie", "id_rola", ARole.Id);
    return true;
}

void TUserRepository::SaveRole(TUserRole& ARole) {
    // Works on a normalized copy; ARole is replaced only after the whole save succeeds.
    TUserRole role = ARole.Normalized();
    const std::string invalid = ValidateRole(role);
    if (!invalid.empty()) throw EUserError(invalid);
    // All roles are loaded both to check name uniqueness and to find the stored record on update.
    const TUserRoles roles = GetRoles(false);
    const int sameName = IndexOfRoleName(roles, role.Name);
    // A name held by another id is rejected; keeping its own name on the same role passes.
    if (sameName >= 0 && roles[sameName].Id != role.Id)
        throw EUserError(Format("Rola \"%s\" już istnieje.", role.Name));
    if (role.Id != 0) {
        const int stored = IndexOfRole(roles, role.Id);
        if (stored < 0)
            throw EUserError(
                Format("Rola o identyfikatorze %d nie istnieje - mogła zostać usunięta.", role.Id));
        // On update CreatedAt always comes from the store, whatever the caller sent.
        role.CreatedAt = roles[stored].CreatedAt;
    }
    const TDateTime now = Now();
    if (role.CreatedAt == 0) role.CreatedAt = now;
    role.ModifiedAt = now;
    RunInTransaction(FConnection, [&] {
        if (role.Id != 0) {
            Exec(FConnection,
                 "UPDATE rola SET nazwa = :nazwa, opis = :opis, aktywny = :aktywny, data_modyfikacji = "
                 ":data_modyfikacji WHERE id = :id",
                 {Text("nazwa", role.Name), Text("opis", role.Description), Flag("aktywny", role.IsActive),
                  Date("data_modyfikacji", role.ModifiedAt), Int("id", role.Id)});
        } else {
            // A new id is the largest existing one plus one, read inside the same transaction as
            // the insert.
            role.Id = static_cast<int32_t>(Scalar(FConnection, "SELECT MAX(id) FROM rola")) + 1;
            Exec(
                FConnection,
                "INSERT INTO rola (id, nazwa, opis, aktywny, data_utworzenia, data_modyfikacji) VALUES (:id, "
                ":nazwa, :opis, :aktywny, :data_utworzenia, :data_modyfikacji)",
                {Int("id", role.Id), Text("nazwa", role.Name), Text("opis", role.Description),
                 Flag("aktywny", role.IsActive), Date("data_utworzenia", role.CreatedAt),
                 Date("data_modyfikacji", role.ModifiedAt)});
        }
        // Both paths rewrite the permission set under the role's id, so a new role's permissions
        // use the id just assigned.
        WritePermissions("rola_uprawnienie", "id_rola", role.Id, role.Permissions);
    });
    ARole = std::move(role);
}

void TUserRepository::DeleteRole(int32_t AId) {
    TUserRole role;
    // Deleting a missing role is a silent no-op.
    if (!FindRole(AId, role)) return;
    const std::string holders = RoleUserNames(AId);
    // The foreign keys from uzytkownik_rola and uzytkownik_rola_firma to rola do not cascade, so a
    // held role is refused here, with its holders named, rather than by a database error.
    if (!holders.empty())
        throw EUserError(Format(
            "Rolę \"%s\" mają użytkownicy: %s. Odbierz ją użytkownikom albo oznacz rolę jako nieaktywną.",
            role.Name, holders));
    RunInTransaction(FConnection, [&] {
        // Permissions go before the role row, both inside one transaction.
        Exec(FConnection, "DELETE FROM rola_uprawnienie WHERE id_rola = :id_rola", {Int("id_rola", AId)});
        Exec(FConnection, "DELETE FROM rola WHERE id = :id", {Int("id", AId)});
    });
}

std::string TUserRepository::RoleUserNames(int32_t ARoleId) {
    TUsers users;
    {
        // Two parameter names bind the same id, once for global assignments and once for
        // per-company ones; the OR of the two IN lists returns a user holding both kinds only
        // once.
        auto q = Open(
            FConnection,
            "SELECT u.login, u.imie_nazwisko FROM uzytkownik u WHERE u.id IN (SELECT r.id_uzytkownik FROM "
            "uzytkownik_rola r WHERE r.id_rola = :id_rola) OR u.id IN (SELECT f.id_uzytkownik FROM "
            "uzytkownik_rola_firma f WHERE f.id_rola = :id_rola_firma)",
            {Int("id_rola", ARoleId), Int("id_rola_firma", ARoleId)});
        for (; !q->Eof(); q->Next()) {
            TUser user;
            user.Login = TextField(*q, "login");
            user.FullName = TextField(*q, "imie_nazwisko");
            users.push_back(std::move(user));
        }
    }
    SortByLogin(users);
    std::vector<std::string> names;
    for (const TUser& user : users) names.push_back(user.DisplayName());
    // An empty string means no holders, which DeleteRole reads as free to delete.
    return JoinStrings(names, ", ");
}

void TUserRepository::ApplyCompany(TUser& AUser, int32_t ACompanyId) {
    // All roles, inactive ones too, are passed for ApplyRoles to pick from.
    AUser.ApplyRoles(ACompanyId, GetRoles(false));
}
