/*
 * Keeps two-factor sign-in per user in three tables from schema step 7: one uzytkownik_totp row
 * with secret, flags, last used step, failure count and lock, recovery code hashes in
 * uzytkownik_totp_kod, and hashed trusted-computer keys in uzytkownik_totp_zaufane. Setup runs
 * BeginSetup, which stores a pending secret, then ConfirmSetup, which checks a code against it,
 * makes it active and issues recovery codes. At sign-in LoginNeed says whether a code or setup is
 * needed, Verify checks a TOTP or recovery code while counting failures toward a lock, and Trust
 * issues a selector and key that let IsTrusted skip the code. TUserTwoFactor holds only the
 * connection; all state lives in the store.
 */
#include "users/uUserTwoFactor.h"

#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"
#include "foundation/uDbMigrations.h"
#include "foundation/uTransactionGuard.h"
#include "foundation/uStoreQuery.h"
#include "users/uTotp.h"

using namespace StoreQuery;

namespace {

// Random byte counts for a trusted computer's selector and key, and the cut for the station text,
// which fits the 100-character stanowisko column of step 7.
constexpr int SelectorBytes = 16;
constexpr int KeyBytes = 32;
constexpr int StationLength = 100;

// Binds the user id under the name every query here uses.
TParam UserParam(int32_t AUserId) {
    return Int("id_uzytkownik", AUserId);
}

}  // namespace

// A zero EnabledAt leaves out the date; the counts come from State.
std::string TTwoFactorState::Text() const {
    if (Enabled) {
        std::string text = "Włączone";
        if (EnabledAt != 0) text += " od " + DateText(EnabledAt);
        return text + Format(" - kody zapasowe: %d, zaufane komputery: %d", RecoveryCodesLeft, TrustedCount);
    }
    if (Required) return "Wymagane przez administratora - do włączenia przy następnym logowaniu";
    return "Wyłączone";
}

// tfcOk has no message, as does any value outside the switch.
std::string TwoFactorCheckText(TTwoFactorCheck ACheck) {
    switch (ACheck) {
        case tfcOk:
            return "";
        case tfcWrongCode:
            return "Niepoprawny kod. Wpisz aktualny kod z aplikacji (zmienia się co 30 sekund) albo kod "
                   "zapasowy.";
        case tfcLocked:
            return Format("Zbyt wiele błędnych kodów - logowanie dwuetapowe zablokowane na %d minut.",
                          TwoFactorLockMinutes);
        case tfcNotEnabled:
            return "Logowanie dwuetapowe nie jest włączone dla tego konta.";
    }
    return "";
}

// Draws until RecoveryCodeSetSize distinct codes are held; a repeat is dropped and redrawn, so the
// loop can run more times than the set size.
std::vector<std::string> NewRecoveryCodeSet() {
    std::vector<std::string> codes;
    while (int(codes.size()) < RecoveryCodeSetSize) {
        std::string code = NewRecoveryCode();
        if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(std::move(code));
    }
    return codes;
}

// A null connection is refused here so the methods below use FConnection without checks.
TUserTwoFactor::TUserTwoFactor(TUniConnection* AConnection) : FConnection(AConnection) {
    if (!AConnection) throw EArgumentNilException("Logowanie dwuetapowe wymaga połączenia z bazą danych.");
}

// All three tables come from schema step 7, so this is false on a store that has not run it.
bool TUserTwoFactor::SchemaExists() {
    return TableExists(FConnection, "uzytkownik_totp") && TableExists(FConnection, "uzytkownik_totp_kod") &&
           TableExists(FConnection, "uzytkownik_totp_zaufane");
}

// Ids of zero or below are rejected; an existing row is left alone, since the unique key on
// id_uzytkownik allows only one.
void TUserTwoFactor::EnsureRow(int32_t AUserId) {
    if (AUserId <= 0) throw ETwoFactorError("Brak użytkownika dla logowania dwuetapowego.");
    if (Scalar(FConnection, "SELECT COUNT(*) FROM uzytkownik_totp WHERE id_uzytkownik = :id_uzytkownik",
               {UserParam(AUserId)}) != 0)
        return;
    Exec(FConnection,
         "INSERT INTO uzytkownik_totp (id_uzytkownik, wlaczone, wymagane, ostatni_krok, bledy, "
         "data_modyfikacji) "
         "VALUES (:id_uzytkownik, 0, 0, 0, 0, :data_modyfikacji)",
         {UserParam(AUserId), Date("data_modyfikacji", Now())});
}

// Without a row only UserId is set here; a lock is reported only while it lies in the future, and
// the counts take only unused codes and unexpired trusted computers.
TTwoFactorState TUserTwoFactor::State(int32_t AUserId) {
    TTwoFactorState state;
    state.UserId = AUserId;
    const TDateTime now = Now();
    {
        auto q = Open(FConnection,
                      "SELECT wlaczone, wymagane, data_wlaczenia, blokada_do FROM uzytkownik_totp WHERE "
                      "id_uzytkownik = :id_uzytkownik",
                      {UserParam(AUserId)});
        if (!q->Eof()) {
            state.Enabled = FlagField(*q, "wlaczone");
            state.Required = FlagField(*q, "wymagane");
            state.EnabledAt = DateField(*q, "data_wlaczenia");
            const TDateTime lock = DateField(*q, "blokada_do");
            if (lock != 0 && lock > now) state.LockedUntil = lock;
        }
    }
    state.RecoveryCodesLeft = static_cast<int32_t>(Scalar(
        FConnection,
        "SELECT COUNT(*) FROM uzytkownik_totp_kod WHERE id_uzytkownik = :id_uzytkownik AND uzyty IS NULL",
        {UserParam(AUserId)}));
    state.TrustedCount = static_cast<int32_t>(Scalar(FConnection,
                                                     "SELECT COUNT(*) FROM uzytkownik_totp_zaufane WHERE "
                                                     "id_uzytkownik = :id_uzytkownik AND wazny_do > :teraz",
                                                     {UserParam(AUserId), Date("teraz", now)}));
    return state;
}

// A row found by selector must belong to this user, carry the key's SHA-256 hash and be unexpired;
// unlike remember-me tokens, no station is compared and a failed check deletes nothing.
bool TUserTwoFactor::IsTrusted(int32_t AUserId, std::string_view ASelector, std::string_view ASecret) {
    const std::string selector = Trim(ASelector), key = Trim(ASecret);
    if (AUserId <= 0 || selector.empty() || key.empty()) return false;
    auto q =
        Open(FConnection,
             "SELECT id_uzytkownik, skrot_klucza, wazny_do FROM uzytkownik_totp_zaufane WHERE selektor = "
             ":selektor",
             {Text("selektor", selector)});
    if (q->Eof()) return false;
    return IntField(*q, "id_uzytkownik") == AUserId &&
           TextEqualConstantTime(AsciiLowerCase(TextField(*q, "skrot_klucza")), Sha256Hex(key)) &&
           DateField(*q, "wazny_do") > Now();
}

// An enabled account skips the code only on a trusted computer; a disabled one goes to setup if
// required, otherwise needs nothing. Locks are left to Verify.
TTwoFactorNeed TUserTwoFactor::LoginNeed(int32_t AUserId, std::string_view ASelector,
                                         std::string_view ASecret) {
    const TTwoFactorState state = State(AUserId);
    if (state.Enabled) return IsTrusted(AUserId, ASelector, ASecret) ? tfnNone : tfnCode;
    return state.Required ? tfnSetup : tfnNone;
}

// The new secret goes to sekret_nowy, so an active secret keeps working until ConfirmSetup; each
// call replaces the pending one.
std::string TUserTwoFactor::BeginSetup(int32_t AUserId) {
    EnsureRow(AUserId);
    const std::string secret = NewTotpSecret();
    Exec(FConnection,
         "UPDATE uzytkownik_totp SET sekret_nowy = :sekret_nowy, data_modyfikacji = :data_modyfikacji WHERE "
         "id_uzytkownik = :id_uzytkownik",
         {Text("sekret_nowy", secret), Date("data_modyfikacji", Now()), UserParam(AUserId)});
    return secret;
}

std::string TUserTwoFactor::PendingSecret(int32_t AUserId) {
    auto q = Open(FConnection, "SELECT sekret_nowy FROM uzytkownik_totp WHERE id_uzytkownik = :id_uzytkownik",
                  {UserParam(AUserId)});
    // No row and an empty column both give an empty string.
    return q->Eof() ? std::string() : Trim(TextField(*q, "sekret_nowy"));
}

// Deletes all codes and stores only hashes of the new ones; it opens no transaction, so its
// callers wrap it in one.
void TUserTwoFactor::ReplaceRecoveryCodes(int32_t AUserId, const std::vector<std::string>& ACodes) {
    Exec(FConnection, "DELETE FROM uzytkownik_totp_kod WHERE id_uzytkownik = :id_uzytkownik",
         {UserParam(AUserId)});
    for (const std::string& code : ACodes)
        Exec(FConnection,
             "INSERT INTO uzytkownik_totp_kod (id_uzytkownik, skrot_kodu) VALUES (:id_uzytkownik, "
             ":skrot_kodu)",
             {UserParam(AUserId), Text("skrot_kodu", RecoveryCodeHash(code))});
}

TTwoFactorCheck TUserTwoFactor::ConfirmSetup(int32_t AUserId, std::string_view ACode,
                                             std::vector<std::string>& ARecoveryCodes) {
    // Cleared so a failed confirmation returns no codes.
    ARecoveryCodes.clear();
    const std::string pending = PendingSecret(AUserId);
    if (pending.empty()) return tfcNotEnabled;
    const TDateTime now = Now();
    int64_t step = 0;
    // ConfirmSetup passes 0 as the last step where Verify passes the stored ostatni_krok; a wrong
    // code here counts no failure and sets no lock.
    if (!VerifyTotp(pending, ACode, LocalToUtc(now), 0, step)) return tfcWrongCode;
    std::vector<std::string> codes = NewRecoveryCodeSet();
    // The step found is saved as ostatni_krok for Verify to hand back to VerifyTotp; the secret
    // swap and the new codes commit together.
    RunInTransaction(FConnection, [&] {
        Exec(FConnection,
             "UPDATE uzytkownik_totp SET sekret = sekret_nowy, sekret_nowy = NULL, wlaczone = 1, "
             "ostatni_krok = "
             ":ostatni_krok, bledy = 0, blokada_do = NULL, data_wlaczenia = :teraz, data_modyfikacji = "
             ":teraz WHERE "
             "id_uzytkownik = :id_uzytkownik",
             {Int("ostatni_krok", step), Date("teraz", now), UserParam(AUserId)});
        ReplaceRecoveryCodes(AUserId, codes);
    });
    ARecoveryCodes = std::move(codes);
    return tfcOk;
}

// No row means nothing to clear; wymagane is kept, so a required user is sent to setup again by
// LoginNeed.
void TUserTwoFactor::Disable(int32_t AUserId) {
    if (Scalar(FConnection, "SELECT COUNT(*) FROM uzytkownik_totp WHERE id_uzytkownik = :id_uzytkownik",
               {UserParam(AUserId)}) == 0)
        return;
    RunInTransaction(FConnection, [&] {
        Exec(FConnection,
             "UPDATE uzytkownik_totp SET sekret = NULL, sekret_nowy = NULL, wlaczone = 0, ostatni_krok = 0, "
             "bledy = "
             "0, blokada_do = NULL, data_wlaczenia = NULL, data_modyfikacji = :teraz WHERE id_uzytkownik = "
             ":id_uzytkownik",
             {Date("teraz", Now()), UserParam(AUserId)});
        ReplaceRecoveryCodes(AUserId, {});
        ForgetTrusted(AUserId);
    });
}

void TUserTwoFactor::SetRequired(int32_t AUserId, bool ARequired) {
    // Creates the row when missing, so setup can be required before the user ever starts it.
    EnsureRow(AUserId);
    Exec(FConnection,
         "UPDATE uzytkownik_totp SET wymagane = :wymagane, data_modyfikacji = :teraz WHERE id_uzytkownik = "
         ":id_uzytkownik",
         {Flag("wymagane", ARequired), Date("teraz", Now()), UserParam(AUserId)});
}

bool TUserTwoFactor::UseRecoveryCode(int32_t AUserId, const std::string& ADigits) {
    const std::string hash = RecoveryCodeHash(ADigits);
    // An empty hash rejects the input without a query.
    if (hash.empty()) return false;
    // Marking the code used is the check itself: the uzyty IS NULL condition lets each code
    // succeed once, and a changed row means success.
    return Exec(FConnection,
                "UPDATE uzytkownik_totp_kod SET uzyty = :teraz WHERE id_uzytkownik = :id_uzytkownik AND "
                "skrot_kodu = "
                ":skrot_kodu AND uzyty IS NULL",
                {Date("teraz", Now()), UserParam(AUserId), Text("skrot_kodu", hash)}) > 0;
}

TTwoFactorCheck TUserTwoFactor::CountFailure(int32_t AUserId) {
    // Reads the stored count and adds this failure.
    const int64_t failures =
        Scalar(FConnection, "SELECT bledy FROM uzytkownik_totp WHERE id_uzytkownik = :id_uzytkownik",
               {UserParam(AUserId)}) +
        1;
    // Reaching TwoFactorMaxFailures sets a lock TwoFactorLockSeconds ahead and restarts the count;
    // if the limit were 5, failures store 1 to 4 and the fifth locks.
    if (failures >= TwoFactorMaxFailures) {
        Exec(FConnection,
             "UPDATE uzytkownik_totp SET bledy = 0, blokada_do = :blokada_do WHERE id_uzytkownik = "
             ":id_uzytkownik",
             {Date("blokada_do", IncSecond(Now(), TwoFactorLockSeconds)), UserParam(AUserId)});
        return tfcLocked;
    }
    Exec(FConnection, "UPDATE uzytkownik_totp SET bledy = :bledy WHERE id_uzytkownik = :id_uzytkownik",
         {Int("bledy", failures), UserParam(AUserId)});
    return tfcWrongCode;
}

TTwoFactorCheck TUserTwoFactor::Verify(int32_t AUserId, std::string_view ACode) {
    std::string secret;
    bool enabled = false;
    int64_t lastStep = 0;
    TDateTime lock = 0;
    {
        auto q = Open(
            FConnection,
            "SELECT sekret, wlaczone, ostatni_krok, blokada_do FROM uzytkownik_totp WHERE id_uzytkownik = "
            ":id_uzytkownik",
            {UserParam(AUserId)});
        // With no row every value keeps its default, so the account counts as not enabled; a NULL
        // ostatni_krok reads as 0.
        if (!q->Eof()) {
            secret = Trim(TextField(*q, "sekret"));
            enabled = FlagField(*q, "wlaczone");
            lastStep =
                q->FieldByName("ostatni_krok").IsNull() ? 0 : q->FieldByName("ostatni_krok").AsLargeInt();
            lock = DateField(*q, "blokada_do");
        }
    }
    if (!enabled || secret.empty()) return tfcNotEnabled;
    const TDateTime now = Now();
    // The lock is checked before any code, so attempts during a lock are neither tried nor
    // counted.
    if (lock != 0 && now < lock) return tfcLocked;
    const std::string digits = CodeDigits(ACode);
    int64_t step = 0;
    bool ok = false;
    // The digit count picks the path: TotpDigits digits go to VerifyTotp with the last used step,
    // RecoveryCodeDigits digits spend a recovery code, and any other length counts as a failure.
    if (digits.size() == size_t(TotpDigits))
        ok = VerifyTotp(secret, digits, LocalToUtc(now), lastStep, step);
    else if (digits.size() == size_t(RecoveryCodeDigits))
        ok = UseRecoveryCode(AUserId, digits);
    if (!ok) return CountFailure(AUserId);
    // Success clears failures and lock; only a TOTP match gives a step above 0, so a recovery code
    // leaves ostatni_krok as it was.
    const std::string sql = std::string("UPDATE uzytkownik_totp SET bledy = 0, blokada_do = NULL") +
                            (step > 0 ? ", ostatni_krok = :ostatni_krok" : "") +
                            " WHERE id_uzytkownik = :id_uzytkownik";
    Exec(FConnection, sql, {Int("ostatni_krok", step), UserParam(AUserId)});
    return tfcOk;
}

std::vector<std::string> TUserTwoFactor::NewRecoveryCodes(int32_t AUserId) {
    // Only for an enabled account; the old codes all stop working once the new set commits.
    if (!State(AUserId).Enabled)
        throw ETwoFactorError("Kody zapasowe są dostępne po włączeniu logowania dwuetapowego.");
    std::vector<std::string> codes = NewRecoveryCodeSet();
    // One transaction: a failure part-way must leave the old codes usable.
    RunInTransaction(FConnection, [&] { ReplaceRecoveryCodes(AUserId, codes); });
    return codes;
}

void TUserTwoFactor::Trust(int32_t AUserId, std::string_view AStation, std::string& ASelector,
                           std::string& ASecret, TDateTime& AValidTo) {
    // The key leaves in plain text and only its SHA-256 hash is stored; the entry stays valid for
    // TrustedBrowserDays days, and IsTrusted never extends it.
    const std::string selector = RandomHex(SelectorBytes), key = RandomHex(KeyBytes);
    const TDateTime now = Now();
    const TDateTime validTo = IncDay(now, TrustedBrowserDays);
    RunInTransaction(FConnection, [&] {
        // Expired entries of this user are pruned before the new one is added.
        Exec(
            FConnection,
            "DELETE FROM uzytkownik_totp_zaufane WHERE id_uzytkownik = :id_uzytkownik AND wazny_do <= :teraz",
            {UserParam(AUserId), Date("teraz", now)});
        Exec(
            FConnection,
            "INSERT INTO uzytkownik_totp_zaufane (id_uzytkownik, selektor, skrot_klucza, stanowisko, "
            "utworzono, "
            "wazny_do) VALUES (:id_uzytkownik, :selektor, :skrot_klucza, :stanowisko, :utworzono, :wazny_do)",
            {UserParam(AUserId), Text("selektor", selector), Text("skrot_klucza", Sha256Hex(key)),
             Text("stanowisko", Utf16Left(Trim(AStation), StationLength)), Date("utworzono", now),
             Date("wazny_do", validTo)});
    });
    // Outputs are set only after the transaction commits.
    ASelector = selector;
    ASecret = key;
    AValidTo = validTo;
}

void TUserTwoFactor::DeleteTrusted(std::string_view ASelector) {
    // Trims the selector as IsTrusted does, so the same text finds the row.
    Exec(FConnection, "DELETE FROM uzytkownik_totp_zaufane WHERE selektor = :selektor",
         {Text("selektor", Trim(ASelector))});
}

void TUserTwoFactor::ForgetTrusted(int32_t AUserId) {
    // Removes every trusted computer of the user; DeleteRememberTokens does the same on password
    // change.
    Exec(FConnection, "DELETE FROM uzytkownik_totp_zaufane WHERE id_uzytkownik = :id_uzytkownik",
         {UserParam(AUserId)});
}
