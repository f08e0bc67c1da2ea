#pragma once
// The program users in the shared database (tables of the schema module "Uzytkownicy", shared with the
// desktop programs): users with their direct rights, roles for all companies and per company, company
// links, remember-me tokens and sign-in, and the roles themselves. No cache: every call reads the
// database. Used on one thread at a time over the process's connection, which it does not own.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/DateTime.h"
#include "foundation/uDbMigrator.h"
#include "platform/db/UniConnection.h"
#include "users/uUser.h"

// Answers where the caller's data refers to a user: empty when nowhere, else a short Polish description.
using TUserUsageCheck = std::function<std::string(TUniConnection* AConnection, int32_t AUserId)>;

struct TUserUsageCheckItem {
    std::string Name;
    TUserUsageCheck Check;
};

// The outcome of a sign-in (ordinal order is fixed).
enum TLoginResult : uint8_t { lrSuccess, lrUnknownUser, lrWrongPassword, lrInactive, lrRememberExpired };
std::string LoginResultText(TLoginResult AResult);

constexpr int RememberTokenDays = 30;

class TUserRepository {
public:
    // Raises EArgumentNilException "Repozytorium użytkowników wymaga połączenia z bazą danych.".
    explicit TUserRepository(TUniConnection* AConnection);

    TUniConnection* Connection() const { return FConnection; }
    // The local time of the stamps and token lifetimes; the system clock unless set.
    void SetClock(TClock AClock) { FClock = std::move(AClock); }

    // The process-wide usage-check registry, written only while the program loads and ends. Names compare
    // ignoring ASCII case; a check of a known name is replaced in place, else appended.
    static void RegisterUsageCheck(std::string_view AName, TUserUsageCheck ACheck);
    static void UnregisterUsageCheck(std::string_view AName);
    // Every check's non-empty answer for the user, in registration order, joined by "; ".
    std::string UsageDescription(int32_t AUserId);

    bool SchemaExists();
    // Migrates "Uzytkownicy" with the process-wide registry; raises EUserError with its error text.
    void CreateSchema();

    // Users with their rights (role rights for company 0), ordered by login ignoring case.
    TUsers GetUsers(bool AActiveOnly);
    // False with every field zero or empty when there is no such user.
    bool FindById(int32_t AId, TUser& AUser);
    // Trimmed login, case ignored by the Polish rules.
    bool FindByLogin(std::string_view ALogin, TUser& AUser);
    bool LoginExists(std::string_view ALogin, int32_t AExceptId);
    int32_t UserCount();
    // Inserts (id 0) or updates the user with its rights, roles and companies in one transaction (joined
    // when one is open). A password change or a deactivation revokes the user's remember-me tokens and
    // trusted computers. Raises EUserError with the refusal's message and writes nothing; AUser is
    // changed only on success.
    void Save(TUser& AUser);
    // Nothing for an unknown id; refuses the last active administrator and a user still referenced.
    void Delete(int32_t AId);
    // Stores 100, 125 or 150, any other value as 0; raises EUserError for an unknown id.
    void SetWindowScale(int32_t AId, int32_t AScale);

    // Sign-in. Only database errors (and what AWork raises) raise; every refusal clears AUser. The
    // check and the hash upgrade run through AWork, before anything is written.
    TLoginResult Authenticate(std::string_view ALogin, std::string_view APassword, TUser& AUser,
                              IPasswordWork& AWork = DirectPasswordWork());
    // Stores a fresh hash (made through AWork before anything is written), clears the must-change flag
    // and revokes the user's tokens and trusted computers, all in one transaction. Raises EUserError for
    // an unknown id.
    void ChangePassword(int32_t AId, std::string_view ANewPassword, IPasswordWork& AWork = DirectPasswordWork());
    // A token valid for 30 days; only the secret's SHA-256 is stored. The handed-back texts are secrets.
    void CreateRememberToken(int32_t AUserId, std::string_view AStation, std::string& ASelector,
                             std::string& ASecret);
    TLoginResult AuthenticateToken(std::string_view ASelector, std::string_view ASecret,
                                   std::string_view AStation, TUser& AUser);
    void DeleteRememberToken(std::string_view ASelector);
    // The user's remember-me tokens and (when that table exists) trusted computers.
    void DeleteRememberTokens(int32_t AUserId);
    int32_t RememberTokenCount(int32_t AUserId);
    // In an empty user table, stores "Admin" with the given default password (a setting of the caller),
    // to be changed at first sign-in; true when it did.
    bool EnsureDefaultAdmin(std::string_view ADefaultPassword);

    // Roles, ordered by name ignoring case.
    TUserRoles GetRoles(bool AActiveOnly);
    bool FindRole(int32_t AId, TUserRole& ARole);
    // Inserts or updates the role and replaces its rights in one transaction; EUserError on refusal.
    void SaveRole(TUserRole& ARole);
    // Nothing for an unknown id; refuses a role that users hold.
    void DeleteRole(int32_t AId);
    // Display names of the users holding the role (either way), ordered by login, joined by ", ".
    std::string RoleUserNames(int32_t ARoleId);
    // The user's role rights for all companies and that company.
    void ApplyCompany(TUser& AUser, int32_t ACompanyId);

private:
    // Every field zero or empty, the active flag included.
    static TUser EmptyUser();
    static void SortByLogin(TUsers& AUsers);
    TDateTime Now() const { return FClock ? FClock() : ::Now(); }
    int32_t FindIdByLogin(std::string_view ALogin);
    bool ReadUser(int32_t AId, TUser& AUser, const TUserRoles& ARoles);
    void ReadLinks(TUser& AUser);
    TFunctionPermissions ReadPermissions(std::string_view ATable, std::string_view AKey, int32_t AOwnerId);
    void WritePermissions(std::string_view ATable, std::string_view AKey, int32_t AOwnerId,
                          const TFunctionPermissions& APermissions);
    void WriteUserRow(TUser& AUser);
    void WriteUserLinks(const TUser& AUser);
    void CheckRoleIds(const TUser& AUser, const TUserRoles& ARoles);
    int32_t OtherActiveAdminCount(int32_t AId);
    void RecordSignIn(TUser& AUser);

    TUniConnection* FConnection;
    TClock FClock;
};

// Registers the module "Uzytkownicy" (seven steps).
void RegisterUserMigrations(TDbMigrator& AMigrator);
// The CREATE statements of a procedure step (1, 3, 4, 5 or 7) for the connection's provider, in run
// order; step 1 runs each only when its table is missing. Empty for any other version.
std::vector<std::string> UserSchemaStepSql(const TUniConnection* AConnection, int AVersion);
