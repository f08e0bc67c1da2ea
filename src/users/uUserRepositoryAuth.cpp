// Sign-in with a password or a remember-me token, password change and the default administrator.
#include "core/Format.h"
#include "core/Text.h"
#include "foundation/uDbMigrations.h"
#include "foundation/uTransactionGuard.h"
#include "foundation/uStoreQuery.h"
#include "users/uTotp.h"
#include "users/uUserRepository.h"

using namespace StoreQuery;

namespace {

// Byte counts passed to RandomHex for the lookup selector and the secret of a remember-me token.
constexpr int SelectorBytes = 16;
constexpr int SecretBytes = 32;
// Station text is cut to 100 UTF-16 units, the width of the stanowisko column made by schema step
// 4, so a longer name can still be stored.
constexpr int StationLength = 100;

}  // namespace

// Unknown login and wrong password share one message, so the text never tells whether a login
// exists; an enum value outside the switch yields an empty string.
std::string LoginResultText(TLoginResult AResult) {
    switch (AResult) {
        case lrSuccess:
            return "Zalogowano.";
        case lrUnknownUser:
        case lrWrongPassword:
            return "Nieprawidłowy login lub hasło.";
        case lrInactive:
            return "Konto użytkownika jest nieaktywne. Skontaktuj się z administratorem.";
        case lrRememberExpired:
            return "Zapamiętane logowanie wygasło albo zostało cofnięte - zaloguj się loginem i hasłem.";
    }
    return "";
}

// Shifts the last sign-in into PreviousLoginAt and stamps now; only the in-memory user changes,
// and both sign-in paths write LastLoginAt to the store themselves.
void TUserRepository::RecordSignIn(TUser& AUser) {
    AUser.PreviousLoginAt = AUser.LastLoginAt;
    AUser.LastLoginAt = Now();
}

TLoginResult TUserRepository::Authenticate(std::string_view ALogin, std::string_view APassword,
                                           TUser& AUser, IPasswordWork& AWork) {
    // Cleared first so every failed return hands back the empty user; the real record stays in a
    // local until all checks pass.
    AUser = EmptyUser();
    TUser user;
    if (!FindByLogin(ALogin, user)) return lrUnknownUser;
    // The password before the active flag: an inactive account never tells that its password was right.
    if (!AWork.Verify(APassword, user.PasswordHash)) return lrWrongPassword;
    if (!user.IsActive) return lrInactive;
    RecordSignIn(user);
    // The plain password is only at hand during a successful sign-in, so an outdated hash is
    // replaced here and saved by the UPDATE below.
    if (PasswordHashNeedsUpgrade(user.PasswordHash)) user.PasswordHash = AWork.Hash(APassword);
    // Writes the sign-in time and the hash, unchanged or upgraded, in one statement;
    // PreviousLoginAt is not stored.
    Exec(FConnection,
         "UPDATE uzytkownik SET data_ostatniego_logowania = :data_ostatniego_logowania, skrot_hasla = "
         ":skrot_hasla "
         "WHERE id = :id",
         {Date("data_ostatniego_logowania", user.LastLoginAt), Text("skrot_hasla", user.PasswordHash),
          Int("id", user.Id)});
    AUser = std::move(user);
    return lrSuccess;
}

void TUserRepository::ChangePassword(int32_t AId, std::string_view ANewPassword, IPasswordWork& AWork) {
    std::string message;
    // Rules are checked before hashing, so a rejected password costs no hash work and touches no
    // row.
    if (!CheckPasswordRules(ANewPassword, message)) throw EUserError(message);
    const std::string hash = AWork.Hash(ANewPassword);
    // One transaction: a failed revocation must not leave the new password beside the old tokens.
    RunInTransaction(FConnection, [&] {
        // Also clears the forced-change flag, so a user made to change the password, such as the
        // default administrator, is released by this call.
        const int64_t changed =
            Exec(FConnection,
                 "UPDATE uzytkownik SET skrot_hasla = :skrot_hasla, wymagana_zmiana_hasla = 0, "
                 "data_modyfikacji = :data_modyfikacji WHERE id = :id",
                 {Text("skrot_hasla", hash), Date("data_modyfikacji", Now()), Int("id", AId)});
        // Zero changed rows means no user has this id; throwing inside the transaction leaves the
        // store as it was.
        if (changed == 0) throw EUserError(Format("Użytkownik o identyfikatorze %d nie istnieje.", AId));
        // Removes the remember-me tokens and, where its table exists, the trusted two-factor
        // computers of this user.
        DeleteRememberTokens(AId);
    });
}

// The caller gets the selector and secret in plain text; the store keeps the selector for lookup
// and only the SHA-256 hex of the secret, 64 characters, which fits the skrot_klucza column.
void TUserRepository::CreateRememberToken(int32_t AUserId, std::string_view AStation, std::string& ASelector,
                                          std::string& ASecret) {
    ASelector = RandomHex(SelectorBytes);
    ASecret = RandomHex(SecretBytes);
    const TDateTime now = Now();
    // The token is valid for RememberTokenDays days from now; the station is trimmed here just as
    // AuthenticateToken trims the text it compares.
    Exec(
        FConnection,
        "INSERT INTO uzytkownik_zapamietanie (id_uzytkownik, selektor, skrot_klucza, stanowisko, utworzono, "
        "wazny_do, ostatnie_uzycie) VALUES (:id_uzytkownik, :selektor, :skrot_klucza, :stanowisko, "
        ":utworzono, "
        ":wazny_do, :ostatnie_uzycie)",
        {Int("id_uzytkownik", AUserId), Text("selektor", ASelector), Text("skrot_klucza", Sha256Hex(ASecret)),
         Text("stanowisko", Utf16Left(Trim(AStation), StationLength)), Date("utworzono", now),
         Date("wazny_do", IncDay(now, RememberTokenDays)), Date("ostatnie_uzycie", now)});
}

TLoginResult TUserRepository::AuthenticateToken(std::string_view ASelector, std::string_view ASecret,
                                                std::string_view AStation, TUser& AUser) {
    AUser = EmptyUser();
    // Blank input fails without a query and deletes nothing.
    if (Trim(ASelector).empty() || Trim(ASecret).empty()) return lrRememberExpired;
    int32_t userId = 0;
    bool matches = false;
    {
        // The query lives in this block so it is closed before the statements below run.
        auto q = Open(
            FConnection,
            "SELECT id_uzytkownik, skrot_klucza, stanowisko, wazny_do FROM uzytkownik_zapamietanie WHERE "
            "selektor = :selektor",
            {Text("selektor", ASelector)});
        // An unknown selector has no row to delete.
        if (q->Eof()) return lrRememberExpired;
        // A match needs an unexpired token, the same station ignoring case and outer spaces, and
        // the secret's hash; the stored hash is lower-cased before the constant-time compare.
        userId = IntField(*q, "id_uzytkownik");
        // A station text over 100 characters never matches: only its first 100 were stored.
        matches = Now() <= DateField(*q, "wazny_do") &&
                  SameText(Trim(TextField(*q, "stanowisko")), Trim(AStation)) &&
                  TextEqualConstantTime(AsciiLowerCase(TextField(*q, "skrot_klucza")), Sha256Hex(ASecret));
    }
    TUser user;
    // Any mismatch, or a token whose user is gone, deletes the token, so a wrong secret sent with
    // a known selector also ends that token.
    if (!matches || !FindById(userId, user)) {
        DeleteRememberToken(ASelector);
        return lrRememberExpired;
    }
    // An inactive account keeps its token and gets lrInactive.
    if (!user.IsActive) return lrInactive;
    RecordSignIn(user);
    Exec(FConnection,
         "UPDATE uzytkownik SET data_ostatniego_logowania = :data_ostatniego_logowania WHERE id = :id",
         {Date("data_ostatniego_logowania", user.LastLoginAt), Int("id", user.Id)});
    // Sliding expiry: each successful use moves wazny_do to RememberTokenDays days after this
    // sign-in, so a token used on its last valid day lasts another full period.
    Exec(FConnection,
         "UPDATE uzytkownik_zapamietanie SET wazny_do = :wazny_do, ostatnie_uzycie = :ostatnie_uzycie WHERE "
         "selektor "
         "= :selektor",
         {Date("wazny_do", IncDay(user.LastLoginAt, RememberTokenDays)),
          Date("ostatnie_uzycie", user.LastLoginAt), Text("selektor", ASelector)});
    AUser = std::move(user);
    return lrSuccess;
}

void TUserRepository::DeleteRememberToken(std::string_view ASelector) {
    Exec(FConnection, "DELETE FROM uzytkownik_zapamietanie WHERE selektor = :selektor",
         {Text("selektor", ASelector)});
}

void TUserRepository::DeleteRememberTokens(int32_t AUserId) {
    Exec(FConnection, "DELETE FROM uzytkownik_zapamietanie WHERE id_uzytkownik = :id_uzytkownik",
         {Int("id_uzytkownik", AUserId)});
    // The trusted-computer table comes only with schema step 7, so on an older schema only the
    // tokens are removed.
    if (TableExists(FConnection, "uzytkownik_totp_zaufane"))
        Exec(FConnection, "DELETE FROM uzytkownik_totp_zaufane WHERE id_uzytkownik = :id_uzytkownik",
             {Int("id_uzytkownik", AUserId)});
}

// Counts every row of the user, expired ones included.
int32_t TUserRepository::RememberTokenCount(int32_t AUserId) {
    return static_cast<int32_t>(Scalar(
        FConnection, "SELECT COUNT(*) FROM uzytkownik_zapamietanie WHERE id_uzytkownik = :id_uzytkownik",
        {Int("id_uzytkownik", AUserId)}));
}

// Acts only on an empty user table and reports whether it created the account; the login Admin
// gets ADefaultPassword and must change it, a flag ChangePassword later clears.
bool TUserRepository::EnsureDefaultAdmin(std::string_view ADefaultPassword) {
    if (UserCount() != 0) return false;
    TUser admin;
    admin.Clear();
    admin.Login = "Admin";
    admin.FullName = "Administrator";
    admin.IsAdmin = true;
    admin.MustChangePassword = true;
    admin.SetPassword(ADefaultPassword);
    Save(admin);
    return true;
}
