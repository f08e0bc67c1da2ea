// The two-factor state of a user on SQLite with an injected clock.
#include <set>

#include "UserStoreDb.h"
#include "core/Format.h"
#include "core/Text.h"
#include "platform/crypto/Crypto.h"
#include "users/uTotp.h"
#include "users/uUserTwoFactor.h"

namespace {

// The fixture creates users ala (id 1) and ola (id 2). Both repositories share Db, and TwoFactor
// reads the fixture clock.
class TwoFactorState : public UserStoreDb {
protected:
    void SetUp() override {
        UserStoreDb::SetUp();
        TwoFactor.SetClock(Clock());
        for (const char* login : {"ala", "ola"}) {
            TUser user = MakeUser(login);
            Users.Save(user);
        }
    }
    std::string CodeAt(const std::string& secret, int stepOffset = 0) {
        // Treats Time as local, converts it to UTC, then shifts by whole 30-second steps.
        return TotpCode(secret, uint64_t(TotpTimeStep(LocalToUtc(Time)) + stepOffset), TotpDigits);
    }
    // A six-digit code that none of the accepted steps around now gives.
    std::string WrongCode(const std::string& secret) {
        // Counts up from 000000, zero-padded to six digits by "%.6d", and returns the first code
        // matching none of the previous, current or next steps, so it is refused whatever the
        // window.
        for (int n = 0;; ++n) {
            std::string code = Format("%.6d", n);
            if (code != CodeAt(secret, -1) && code != CodeAt(secret) && code != CodeAt(secret, 1))
                return code;
        }
    }
    // Two-factor switched on for the user; the recovery codes come back.
    std::vector<std::string> Enable(int32_t userId) {
        // The current code confirms the pending secret. The secret is kept in Secret for later
        // CodeAt calls.
        const std::string secret = TwoFactor.BeginSetup(userId);
        std::vector<std::string> codes;
        EXPECT_EQ(TwoFactor.ConfirmSetup(userId, CodeAt(secret), codes), tfcOk);
        Secret = secret;
        return codes;
    }
    std::string Row(const std::string& columns, int32_t userId = 1) {
        return Text("SELECT " + columns +
                    " FROM uzytkownik_totp WHERE id_uzytkownik = " + std::to_string(userId));
    }
    // Inserts directly with the key hash 'x', so the row can never match a real key. Used for
    // expired or foreign rows.
    void AddTrustedRow(int32_t userId, const std::string& selector, const std::string& validTo) {
        Exec(
            "INSERT INTO uzytkownik_totp_zaufane (id_uzytkownik, selektor, skrot_klucza, wazny_do) VALUES (" +
            std::to_string(userId) + ", '" + selector + "', 'x', '" + validTo + "')");
    }

    TUserRepository Users{&Db};
    TUserTwoFactor TwoFactor{&Db};
    std::string Secret;
};

}  // namespace

TEST(TwoFactorTexts, StateAndCheckTexts) {
    TTwoFactorState state;
    // A default state is off and not required.
    EXPECT_EQ(state.Text(), "Wyłączone");
    state.Required = true;
    EXPECT_TRUE(state.NeedsSetup());
    EXPECT_EQ(state.Text(), "Wymagane przez administratora - do włączenia przy następnym logowaniu");
    state.Enabled = true;
    state.RecoveryCodesLeft = 7;
    state.TrustedCount = 2;
    EXPECT_FALSE(state.NeedsSetup());
    EXPECT_EQ(state.Text(), "Włączone - kody zapasowe: 7, zaufane komputery: 2");
    state.EnabledAt = EncodeDateTime(2024, 3, 5, 10, 0, 0, 0);
    EXPECT_EQ(state.Text(), "Włączone od 05.03.2024 - kody zapasowe: 7, zaufane komputery: 2");

    EXPECT_EQ(TwoFactorCheckText(tfcOk), "");
    EXPECT_EQ(
        TwoFactorCheckText(tfcWrongCode),
        "Niepoprawny kod. Wpisz aktualny kod z aplikacji (zmienia się co 30 sekund) albo kod zapasowy.");
    EXPECT_EQ(TwoFactorCheckText(tfcLocked),
              "Zbyt wiele błędnych kodów - logowanie dwuetapowe zablokowane na 15 minut.");
    EXPECT_EQ(TwoFactorCheckText(tfcNotEnabled), "Logowanie dwuetapowe nie jest włączone dla tego konta.");
    // A null database is refused at construction.
    EXPECT_THROW(TUserTwoFactor(nullptr), EArgumentNilException);
}

TEST_F(TwoFactorState, SetUpIsConfirmedByAFirstCodeThatCannotBeUsedAgain) {
    EXPECT_TRUE(TwoFactor.SchemaExists());
    TTwoFactorState state = TwoFactor.State(1);
    EXPECT_FALSE(state.Enabled || state.Required);
    EXPECT_EQ(state.RecoveryCodesLeft + state.TrustedCount, 0);
    EXPECT_EQ(state.LockedUntil, 0);

    std::vector<std::string> codes{"stare"};
    // Without a pending secret, confirming fails and empties the output codes.
    EXPECT_EQ(TwoFactor.ConfirmSetup(1, "123456", codes), tfcNotEnabled);
    EXPECT_TRUE(codes.empty());
    const std::string secret = TwoFactor.BeginSetup(1);
    EXPECT_EQ(TwoFactor.PendingSecret(1), secret);
    EXPECT_TRUE(IsValidTotpSecret(secret));
    // A wrong setup code leaves the row at 0 errors and disabled ("00" is bledy followed by
    // wlaczone).
    EXPECT_EQ(TwoFactor.ConfirmSetup(1, WrongCode(secret), codes), tfcWrongCode);
    EXPECT_EQ(Row("bledy || wlaczone"), "00");

    // The previous step's code is inside the window.
    const std::string confirming = CodeAt(secret, -1);
    ASSERT_EQ(TwoFactor.ConfirmSetup(1, confirming, codes), tfcOk);
    ASSERT_EQ(codes.size(), 10u);
    // Ten distinct recovery codes, each with eight digits.
    EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()).size(), 10u);
    for (const std::string& code : codes) EXPECT_EQ(CodeDigits(code).size(), 8u) << code;
    EXPECT_EQ(TwoFactor.PendingSecret(1), "");
    EXPECT_EQ(Row("sekret"), secret);
    state = TwoFactor.State(1);
    EXPECT_TRUE(state.Enabled);
    EXPECT_EQ(Stamp(state.EnabledAt), Stamp(Time));
    EXPECT_EQ(state.RecoveryCodesLeft, 10);
    // The confirming code's step becomes the last used step, so the same code cannot log in
    // afterwards.
    EXPECT_EQ(TwoFactor.Verify(1, confirming), tfcWrongCode);
    // Once on, a confirmation still needs a pending secret.
    EXPECT_EQ(TwoFactor.ConfirmSetup(1, CodeAt(secret), codes), tfcNotEnabled);
}

TEST_F(TwoFactorState, CodesAreAcceptedOnceAndRecoveryCodesCountDown) {
    const std::vector<std::string> codes = Enable(1);
    EXPECT_EQ(TwoFactor.Verify(2, "123456"), tfcNotEnabled);

    Time = IncSecond(Time, 60);
    const std::string now = CodeAt(Secret);
    // The spaced form is accepted. Repeating the code is refused and counts one error.
    EXPECT_EQ(TwoFactor.Verify(1, now.substr(0, 3) + " " + now.substr(3)), tfcOk);
    EXPECT_EQ(TwoFactor.Verify(1, now), tfcWrongCode);
    EXPECT_EQ(Row("bledy"), "1");
    // A recovery code resets the error count, is marked used, and works only once.
    EXPECT_EQ(TwoFactor.Verify(1, codes[3]), tfcOk);
    EXPECT_EQ(Row("bledy"), "0");
    EXPECT_EQ(TwoFactor.Verify(1, codes[3]), tfcWrongCode);
    EXPECT_EQ(TwoFactor.State(1).RecoveryCodesLeft, 9);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM uzytkownik_totp_kod WHERE uzyty IS NOT NULL"), 1);

    // New codes replace all old ones, so codes[0] is refused. The count drops from 10 to 9 after
    // one fresh code is used.
    const std::vector<std::string> fresh = TwoFactor.NewRecoveryCodes(1);
    EXPECT_EQ(fresh.size(), 10u);
    EXPECT_EQ(TwoFactor.Verify(1, codes[0]), tfcWrongCode);
    EXPECT_EQ(TwoFactor.Verify(1, fresh[0]), tfcOk);
    EXPECT_EQ(TwoFactor.State(1).RecoveryCodesLeft, 9);
    EXPECT_EQ(ErrorOf<ETwoFactorError>([&] { TwoFactor.NewRecoveryCodes(2); }),
              "Kody zapasowe są dostępne po włączeniu logowania dwuetapowego.");
}

TEST_F(TwoFactorState, FiveWrongCodesInARowLockForFifteenMinutes) {
    Enable(1);
    // Empty, wrong-length, lettered and wrong six-digit codes all count as errors. The fifth error
    // locks until 12:00:00 + 15 min = 12:15:00 and resets the count to 0.
    const std::string wrong[] = {"", "1234567", "abc", WrongCode(Secret), "12345678"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(TwoFactor.Verify(1, wrong[i]), tfcWrongCode) << i;
    EXPECT_EQ(Row("bledy"), "4");
    EXPECT_EQ(TwoFactor.Verify(1, wrong[4]), tfcLocked);
    EXPECT_EQ(Row("bledy || ' ' || blokada_do"), "0 2024-03-10 12:15:00");
    EXPECT_EQ(Stamp(TwoFactor.State(1).LockedUntil), "2024-03-10 12:15:00");

    // At 899 s the account is still locked: even a correct code is refused, and the row is
    // unchanged.
    Time = IncSecond(Time, 899);
    EXPECT_EQ(TwoFactor.Verify(1, CodeAt(Secret)), tfcLocked);
    EXPECT_EQ(Row("bledy || ' ' || blokada_do"), "0 2024-03-10 12:15:00");

    // At exactly 900 s the lock has ended. State reports 0 while the column is still set, and the
    // next successful code clears it.
    Time = IncSecond(Time, 1);
    EXPECT_EQ(TwoFactor.State(1).LockedUntil, 0);
    EXPECT_EQ(Row("blokada_do"), "2024-03-10 12:15:00");
    EXPECT_EQ(TwoFactor.Verify(1, CodeAt(Secret)), tfcOk);
    EXPECT_EQ(Row("coalesce(blokada_do, '-') || bledy"), "-0");
}

TEST_F(TwoFactorState, RequirementSurvivesDisableWhichDropsCodesAndTrust) {
    // Disabling a user with no row leaves the table empty. User id 0 is refused.
    TwoFactor.Disable(1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM uzytkownik_totp"), 0);
    EXPECT_EQ(ErrorOf<ETwoFactorError>([&] { TwoFactor.SetRequired(0, true); }),
              "Brak użytkownika dla logowania dwuetapowego.");
    TwoFactor.SetRequired(1, true);
    // Required but not enabled asks for setup, while the other user needs nothing.
    EXPECT_EQ(TwoFactor.LoginNeed(1, "", ""), tfnSetup);
    EXPECT_EQ(TwoFactor.LoginNeed(2, "", ""), tfnNone);

    Enable(1);
    std::string selector, key;
    TDateTime validTo;
    TwoFactor.Trust(1, "PC", selector, key, validTo);
    // Enabled without a trusted selector/key asks for a code, and a valid pair skips it.
    EXPECT_EQ(TwoFactor.LoginNeed(1, "", ""), tfnCode);
    EXPECT_EQ(TwoFactor.LoginNeed(1, selector, key), tfnNone);

    TwoFactor.Disable(1);
    // "01--" shows that the requirement stays while enabled, secret and enable date are cleared.
    // Codes and trusted rows are deleted, so the old key leads back to setup.
    EXPECT_EQ(Row("wlaczone || wymagane || coalesce(sekret, '-') || coalesce(data_wlaczenia, '-')"), "01--");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM uzytkownik_totp_kod") +
                  Scalar("SELECT COUNT(*) FROM uzytkownik_totp_zaufane"),
              0);
    EXPECT_EQ(TwoFactor.LoginNeed(1, selector, key), tfnSetup);
}

TEST_F(TwoFactorState, TrustedBrowsersMatchOnlyTheirUserKeyAndTime) {
    std::string selector, key;
    TDateTime validTo;
    AddTrustedRow(1, "stary", "2024-03-01 00:00:00");
    AddTrustedRow(2, "cudzy", "2024-03-01 00:00:00");
    // The station name is trimmed and cut to 100 characters. Trust lasts 30 days: 2024-03-10 12:00
    // + 30 days = 2024-04-09 12:00.
    TwoFactor.Trust(1, "  " + std::string(120, 'p') + " ", selector, key, validTo);
    EXPECT_EQ(Stamp(validTo), "2024-04-09 12:00:00");
    EXPECT_EQ(selector.size(), 32u);
    EXPECT_EQ(key.size(), 64u);
    // Trusting removes this user's expired row "stary" but keeps the other user's expired "cudzy".
    EXPECT_EQ(
        Text("SELECT group_concat(selektor) FROM (SELECT selektor FROM uzytkownik_totp_zaufane ORDER BY id)"),
        "cudzy," + selector);
    // Only the SHA-256 hex of the key is stored.
    EXPECT_EQ(Text("SELECT length(stanowisko) || ' ' || skrot_klucza FROM uzytkownik_totp_zaufane WHERE "
                   "id_uzytkownik "
                   "= 1"),
              "100 " + BytesToHex(Crypto::Sha256(key)));
    EXPECT_EQ(TwoFactor.State(1).TrustedCount, 1);

    // The key must match exactly, so its upper-case form fails. The stored hex, however, matches
    // in either case, and the selector and key are trimmed.
    EXPECT_FALSE(TwoFactor.IsTrusted(1, selector, AsciiUpperCase(key)));
    EXPECT_TRUE(TwoFactor.IsTrusted(1, selector, key));
    Exec("UPDATE uzytkownik_totp_zaufane SET skrot_klucza = upper(skrot_klucza)");
    EXPECT_TRUE(TwoFactor.IsTrusted(1, " " + selector + " ", " " + key));
    EXPECT_FALSE(TwoFactor.IsTrusted(2, selector, key));
    EXPECT_FALSE(TwoFactor.IsTrusted(1, selector, key + "0"));
    EXPECT_FALSE(TwoFactor.IsTrusted(1, "", key));
    EXPECT_FALSE(TwoFactor.IsTrusted(1, selector, " "));
    EXPECT_FALSE(TwoFactor.IsTrusted(0, selector, key));
    // Trust ends at validTo itself, which is then no longer counted.
    Time = validTo;
    EXPECT_FALSE(TwoFactor.IsTrusted(1, selector, key));
    EXPECT_EQ(TwoFactor.State(1).TrustedCount, 0);

    // DeleteTrusted finds the row by its trimmed selector, and ForgetTrusted removes all of one
    // user's rows.
    TwoFactor.DeleteTrusted(" cudzy ");
    TwoFactor.ForgetTrusted(1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM uzytkownik_totp_zaufane"), 0);
}

TEST_F(TwoFactorState, ReplacingCodesAndTrustingAreAllOrNothing) {
    const std::vector<std::string> codes = Enable(1);
    // The failed insert rolls back the replacement, so the ten old codes remain and still work.
    FailOn("INSERT", "uzytkownik_totp_kod");
    EXPECT_THROW(TwoFactor.NewRecoveryCodes(1), EDatabaseError);
    EXPECT_EQ(TwoFactor.State(1).RecoveryCodesLeft, 10);
    EXPECT_EQ(TwoFactor.Verify(1, codes[0]), tfcOk);

    AddTrustedRow(1, "wygasly", "2024-03-01 00:00:00");
    FailOn("INSERT", "uzytkownik_totp_zaufane");
    // The failing Trust keeps the expired row, leaves the output strings as they were and leaves
    // no transaction open.
    std::string selector = "przed", key = "przed";
    TDateTime validTo = 0;
    EXPECT_THROW(TwoFactor.Trust(1, "PC", selector, key, validTo), EDatabaseError);
    EXPECT_EQ(Text("SELECT group_concat(selektor) FROM uzytkownik_totp_zaufane"), "wygasly");
    EXPECT_EQ(selector, "przed");
    EXPECT_FALSE(Db.InTransaction());
}

TEST_F(TwoFactorState, DeletingAUserRemovesItsTwoFactorRowsSoAReusedIdStartsClean) {
    Enable(2);
    TwoFactor.SetRequired(2, true);
    std::string selector, key;
    TDateTime validTo;
    TwoFactor.Trust(2, "PC", selector, key, validTo);
    // Deleting the user removes its rows from all three two-factor tables.
    Users.Delete(2);
    for (const char* table : {"uzytkownik_totp", "uzytkownik_totp_kod", "uzytkownik_totp_zaufane"})
        EXPECT_EQ(Scalar(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;

    TUser reuse = MakeUser("nowa");
    Users.Save(reuse);
    // The new user gets id 2 again and starts with a clean state, which the earlier trusted key
    // cannot bypass.
    ASSERT_EQ(reuse.Id, 2);
    const TTwoFactorState state = TwoFactor.State(2);
    EXPECT_FALSE(state.Enabled || state.Required);
    EXPECT_EQ(state.RecoveryCodesLeft + state.TrustedCount, 0);
    EXPECT_EQ(TwoFactor.LoginNeed(2, selector, key), tfnNone);
}
