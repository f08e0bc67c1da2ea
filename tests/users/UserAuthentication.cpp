// Sign-in with a password or a remember-me token, password change and the default administrator.
#include "UserStoreDb.h"
#include "core/Text.h"
#include "users/uUserTwoFactor.h"

namespace {

class UserAuthentication : public UserStoreDb {
protected:
    void SetUp() override {
        UserStoreDb::SetUp();
        Users.SetClock(Clock());
        TUser admin = MakeUser("admin", true);
        Users.Save(admin);
        TUser ala = MakeUser("Ala");
        ala.FullName = "Ala Kot";
        Users.Save(ala);
        AlaId = ala.Id;
    }
    std::string StoredHash() { return Text("SELECT skrot_hasla FROM uzytkownik WHERE id = 2"); }
    void Deactivate() { Exec("UPDATE uzytkownik SET aktywny = 0 WHERE id = 2"); }

    TUserRepository Users{&Db};
    int32_t AlaId = 0;
};

}  // namespace

TEST(LoginResultTexts, EveryResultHasItsText) {
    EXPECT_EQ(LoginResultText(lrSuccess), "Zalogowano.");
    EXPECT_EQ(LoginResultText(lrUnknownUser), "Nieprawidłowy login lub hasło.");
    EXPECT_EQ(LoginResultText(lrWrongPassword), LoginResultText(lrUnknownUser));
    EXPECT_EQ(LoginResultText(lrInactive),
              "Konto użytkownika jest nieaktywne. Skontaktuj się z administratorem.");
    EXPECT_EQ(LoginResultText(lrRememberExpired),
              "Zapamiętane logowanie wygasło albo zostało cofnięte - zaloguj się loginem i hasłem.");
}

TEST_F(UserAuthentication, RefusalsClearTheUserAndTestThePasswordBeforeTheActiveFlag) {
    struct TCase {
        const char* Login;
        const char* Password;
        bool Active;
        TLoginResult Expected;
    };
    for (const TCase& c :
         {TCase{"nikt", "haslo", true, lrUnknownUser}, TCase{"ala", "zle", true, lrWrongPassword},
          TCase{"ala", "haslo", false, lrInactive}, TCase{"ala", "zle", false, lrWrongPassword}}) {
        Exec(std::string("UPDATE uzytkownik SET aktywny = ") + (c.Active ? "1" : "0") + " WHERE id = 2");
        TUser user = MakeUser("poprzedni");
        user.Id = 9;
        EXPECT_EQ(Users.Authenticate(c.Login, c.Password, user), c.Expected) << c.Login << "/" << c.Password;
        EXPECT_EQ(user.Id, 0);
        EXPECT_EQ(user.Login, "");
        EXPECT_FALSE(user.IsActive);
    }
    EXPECT_EQ(Text("SELECT data_ostatniego_logowania FROM uzytkownik WHERE id = 2"), "<null>");
}

TEST_F(UserAuthentication, SuccessRecordsTheTimesAndRewritesTheHashUnchangedWhenCurrent) {
    const std::string current = HashPassword("haslo");  // the default iteration count: no upgrade due
    Exec("UPDATE uzytkownik SET skrot_hasla = '" + current +
         "', data_ostatniego_logowania = '2024-01-02 08:30:00'");
    TUser user;
    ASSERT_EQ(Users.Authenticate("  ALA ", "haslo", user), lrSuccess);
    EXPECT_EQ(user.Id, AlaId);
    EXPECT_EQ(Stamp(user.PreviousLoginAt), "2024-01-02 08:30:00");
    EXPECT_EQ(Stamp(user.LastLoginAt), Stamp(Time));
    EXPECT_EQ(StoredHash(), current);
    EXPECT_EQ(Text("SELECT data_ostatniego_logowania FROM uzytkownik WHERE id = 2"), "2024-03-10 12:00:00");
}

TEST_F(UserAuthentication, AnOutdatedHashIsReplacedAtSignIn) {
    Exec("UPDATE uzytkownik SET skrot_hasla = '" + LegacyPasswordHash("haslo") + "' WHERE id = 2");
    TUser user;
    ASSERT_EQ(Users.Authenticate("ala", "haslo", user), lrSuccess);
    TPasswordHashParts parts;
    ASSERT_TRUE(TryParsePasswordHash(StoredHash(), parts)) << StoredHash();
    EXPECT_EQ(parts.Iterations, DefaultPasswordIterations);
    EXPECT_EQ(user.PasswordHash, StoredHash());
    EXPECT_EQ(Users.Authenticate("ala", "haslo", user), lrSuccess);
    EXPECT_EQ(Users.Authenticate("ala", "HASLO", user), lrWrongPassword);
}

TEST_F(UserAuthentication, ChangePasswordStoresAFreshHashAndRevokesEverythingAtOnce) {
    TUserTwoFactor twoFactor(&Db);
    std::string selector, secret;
    TDateTime validTo;
    Users.CreateRememberToken(AlaId, "PC", selector, secret);
    twoFactor.Trust(AlaId, "PC", selector, secret, validTo);
    Users.CreateRememberToken(1, "PC", selector, secret);
    Exec("UPDATE uzytkownik SET wymagana_zmiana_hasla = 1");
    const std::string old = StoredHash();

    // A failure while revoking keeps the old password together with the old tokens.
    FailOn("DELETE", "uzytkownik_totp_zaufane");
    EXPECT_THROW(Users.ChangePassword(AlaId, "nowe"), EDatabaseError);
    EXPECT_EQ(StoredHash(), old);
    EXPECT_EQ(Users.RememberTokenCount(AlaId), 1);
    EXPECT_FALSE(Db.InTransaction());
    Exec("DROP TRIGGER fail_uzytkownik_totp_zaufane");

    Users.ChangePassword(AlaId, "nowe");
    EXPECT_TRUE(VerifyPassword("nowe", StoredHash()));
    EXPECT_EQ(Scalar("SELECT wymagana_zmiana_hasla FROM uzytkownik WHERE id = 2"), 0);
    EXPECT_EQ(Users.RememberTokenCount(AlaId), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM uzytkownik_totp_zaufane"), 0);
    EXPECT_EQ(Users.RememberTokenCount(1), 1);

    EXPECT_EQ(ErrorOf<EUserError>([&] { Users.ChangePassword(7, "x"); }),
              "Użytkownik o identyfikatorze 7 nie istnieje.");
    EXPECT_EQ(Users.RememberTokenCount(1), 1);
}

TEST_F(UserAuthentication, RememberTokenStoresOnlyTheSecretsHashAndSlidesOnUse) {
    std::string selector, secret;
    Users.CreateRememberToken(AlaId, "  Komputer-1 ", selector, secret);
    EXPECT_EQ(selector.size(), 32u);
    EXPECT_EQ(secret.size(), 64u);
    EXPECT_EQ(selector, AsciiLowerCase(selector));
    EXPECT_EQ(Text("SELECT stanowisko || '|' || wazny_do FROM uzytkownik_zapamietanie"),
              "Komputer-1|2024-04-09 12:00:00");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM uzytkownik_zapamietanie WHERE skrot_klucza = '" + secret + "'"),
              0);

    Time = IncDay(Time, 29);
    TUser user;
    ASSERT_EQ(Users.AuthenticateToken(selector, secret, "komputer-1", user), lrSuccess);
    EXPECT_EQ(user.Login, "Ala");
    EXPECT_EQ(Stamp(user.LastLoginAt), "2024-04-08 12:00:00");
    EXPECT_EQ(Text("SELECT wazny_do || '|' || ostatnie_uzycie FROM uzytkownik_zapamietanie"),
              "2024-05-08 12:00:00|2024-04-08 12:00:00");

    Time = IncSecond(IncDay(Time, 30), 1);
    EXPECT_EQ(Users.AuthenticateToken(selector, secret, "Komputer-1", user), lrRememberExpired);
    EXPECT_EQ(Users.RememberTokenCount(AlaId), 0);
    EXPECT_EQ(user.Id, 0);
}

TEST_F(UserAuthentication, ATokenThatDoesNotMatchIsDeleted) {
    const std::string longStation(101, 'x');
    struct TCase {
        const char* Name;
        std::string Created, Presented;
        bool WrongSecret;
    };
    // A station text over 100 characters was stored cut, so it never matches itself.
    for (const TCase& c :
         {TCase{"other station", "PC", "Inny", false}, TCase{"wrong secret", "PC", "PC", true},
          TCase{"long station", longStation, longStation, false}}) {
        std::string selector, secret;
        Users.CreateRememberToken(AlaId, c.Created, selector, secret);
        TUser user;
        EXPECT_EQ(Users.AuthenticateToken(selector, c.WrongSecret ? secret + "0" : secret, c.Presented, user),
                  lrRememberExpired)
            << c.Name;
        EXPECT_EQ(Users.RememberTokenCount(AlaId), 0) << c.Name;
    }
    // The secret is hashed as presented; the station's ASCII case and surrounding spaces do not matter.
    std::string selector, secret;
    Users.CreateRememberToken(AlaId, "Biuro", selector, secret);
    TUser user;
    EXPECT_EQ(Users.AuthenticateToken(selector, AsciiUpperCase(secret), " BIURO ", user), lrRememberExpired);
    Users.CreateRememberToken(AlaId, "Biuro", selector, secret);
    EXPECT_EQ(Users.AuthenticateToken(selector, secret, " BIURO ", user), lrSuccess);
}

TEST_F(UserAuthentication, InactiveUsersKeepTheirTokensAndEmptyPartsNeverMatch) {
    std::string selector, secret;
    Users.CreateRememberToken(AlaId, "PC", selector, secret);
    Deactivate();
    TUser user;
    EXPECT_EQ(Users.AuthenticateToken(selector, secret, "PC", user), lrInactive);
    EXPECT_EQ(Users.RememberTokenCount(AlaId), 1);
    EXPECT_EQ(Users.AuthenticateToken(" ", secret, "PC", user), lrRememberExpired);
    EXPECT_EQ(Users.AuthenticateToken(selector, "  ", "PC", user), lrRememberExpired);
    EXPECT_EQ(Users.AuthenticateToken("nieznany", secret, "PC", user), lrRememberExpired);
    EXPECT_EQ(Users.RememberTokenCount(AlaId), 1);

    Users.DeleteRememberToken(selector);
    EXPECT_EQ(Users.RememberTokenCount(AlaId), 0);
    EXPECT_THROW(Users.CreateRememberToken(55, "PC", selector, secret), EDatabaseError);
}

TEST_F(UserAuthentication, DefaultAdministratorOnlyInAnEmptyTable) {
    EXPECT_FALSE(Users.EnsureDefaultAdmin("KLPOwner"));
    Exec("DELETE FROM uzytkownik");
    ASSERT_TRUE(Users.EnsureDefaultAdmin("ustawione-haslo"));
    TUser admin;
    ASSERT_TRUE(Users.FindById(1, admin));
    EXPECT_EQ(admin.Login, "Admin");
    EXPECT_EQ(admin.FullName, "Administrator");
    EXPECT_TRUE(admin.IsAdmin && admin.IsActive && admin.MustChangePassword);
    EXPECT_TRUE(admin.CheckPassword("ustawione-haslo"));
    EXPECT_FALSE(PasswordHashNeedsUpgrade(admin.PasswordHash));
    EXPECT_FALSE(Users.EnsureDefaultAdmin("ustawione-haslo"));
    EXPECT_EQ(Users.UserCount(), 1);
}
