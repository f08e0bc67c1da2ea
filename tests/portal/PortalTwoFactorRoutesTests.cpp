// The second sign-in step on a ticket, trusted browsers, and the two-factor settings of the account
// screen, through the API with the real two-factor and session stores.
#include "PortalApiTestKit.h"
#include "core/Text.h"
#include "portal/uMervishPortalTrustedBrowser.h"

using namespace PortalTest;

namespace {

// Each test starts with one company and the user "ala", who belongs to it; the tests drive the
// second sign-in step and the account screen through HTTP-style calls.
class PortalTwoFactor : public TPortalApiTest {
protected:
    // AddCompany returns the company id, which AddUser takes as the list of companies the user
    // belongs to.
    PortalTwoFactor() {
        Demo = AddCompany("Demo", "1234563218");
        Ala = AddUser("ala", "haslo-ali", {Demo});
    }
    // The body is built by concatenation and nothing is escaped, so the ticket and code must hold
    // no quotes. AExtra is inserted before the closing brace and must begin with a comma, as in
    // ",\"zaufaj\":false". The empty fourth argument means no session token.
    TAnswer Code(const std::string& ATicket, const std::string& ACode, const std::string& AExtra = "",
                 const std::string& ACookie = "", const char* APath = "/api/v1/logowanie/kod") {
        return Call("POST", APath, "{\"bilet\":\"" + ATicket + "\",\"kod\":\"" + ACode + "\"" + AExtra + "}", "",
                    ACookie);
    }
    // "name=value" of a Set-Cookie header, for the next request's Cookie header.
    static std::string CookiePair(const std::string& ASetCookie) { return ASetCookie.substr(0, ASetCookie.find(';')); }

    // Holds the id of the company created in the constructor; it is 0 only until then.
    int32_t Demo = 0;
    TUser Ala;
};

}  // namespace

// With two-factor enabled, login returns a code ticket: "drugiKrok" is "kod", the ticket lasts
// "minuty" 5, trust would last 30 days, and no set-up object is included.
TEST_F(PortalTwoFactor, CodeTicketTakesTwoWrongCodesAndTheThirdEndsIt) {
    const std::string secret = EnableTwoFactor(Ala.Id);
    const TAnswer step = Login("ala", "haslo-ali");
    ASSERT_EQ(step.Status, 200) << step.Body;
    const TJson& d = step.Data();
    EXPECT_EQ(d["drugiKrok"], "kod");
    EXPECT_EQ(d["minuty"], 5);
    EXPECT_EQ(d["zaufanieDni"], 30);
    EXPECT_EQ(d["wystawca"], "ZEQ Software");
    EXPECT_EQ(d["waznyDo"], "2026-03-14T08:05:30");
    EXPECT_FALSE(d.contains("wlaczenie"));
    const std::string ticket = d["bilet"];

    // A code ticket is no set-up ticket, and a malformed code is no attempt.
    const TAnswer wrongKind = Code(ticket, CodeAt(secret), "", "", "/api/v1/logowanie/wlaczenie");
    // Posting a code ticket to the set-up route gets the same expired-ticket answer as an unknown
    // ticket. The ticket still lives afterwards, because the three-attempt count below is
    // unchanged.
    EXPECT_EQ(wrongKind.Status, 401);
    EXPECT_EQ(wrongKind.Message(), "Czas na wpisanie kodu minął - zaloguj się ponownie.");
    // Five digits, seven digits and a letter are refused as malformed before any check, and they
    // do not count towards the three wrong codes.
    for (const char* bad : {"12345", "1234567", "12a456"})
        EXPECT_EQ(Code(ticket, bad).Message(),
                  "Wpisz 6 cyfr kodu z aplikacji Google Authenticator (kod zapasowy ma 8 cyfr).") << bad;
    // The first two wrong codes keep the ticket: each gets 401 with code "kod" and the standard
    // wrong-code text.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const TAnswer wrong = Code(ticket, WrongCode(secret));
        EXPECT_EQ(wrong.Status, 401);
        EXPECT_EQ(wrong.Code(), "kod");
        EXPECT_EQ(wrong.Message(), TwoFactorCheckText(tfcWrongCode));
    }
    // The third wrong code ends the ticket. Its answer switches to code "bilet", and even the
    // right code is refused after that.
    const TAnswer third = Code(ticket, WrongCode(secret));
    EXPECT_EQ(third.Code(), "bilet");
    EXPECT_EQ(third.Message(), "Zbyt wiele błędnych kodów - zaloguj się ponownie (login i hasło).");
    EXPECT_EQ(Code(ticket, CodeAt(secret)).Code(), "bilet");
    // The log line records the login, the address and the attempt number on this ticket.
    EXPECT_NE(Log().find("(login \"ala\", adres 127.0.0.1, próba 3 na bilecie)."), std::string::npos);
}

TEST_F(PortalTwoFactor, RightCodeSignsInAndTrustsTheBrowser) {
    const std::string secret = EnableTwoFactor(Ala.Id);
    std::string ticket = Login("ala", "haslo-ali").Data()["bilet"];
    const std::string code = CodeAt(secret);
    // The code is sent with a leading blank and a dash after three digits, for example " 123-456",
    // and is still accepted.
    const TAnswer in = Code(ticket, " " + code.substr(0, 3) + "-" + code.substr(3));
    ASSERT_EQ(in.Status, 200) << in.Body;
    std::vector<std::string> keys;
    for (const auto& [key, value] : in.Data().items()) keys.push_back(key);
    // The keys are compared as a list, so their order in the answer is part of what is checked.
    EXPECT_EQ(keys, (std::vector<std::string>{"token", "uzytkownik", "zmianaHasla", "ja", "zaufanieDo"}));
    // The clock stands at 08:00:30 on 14 March, so 30 days of trust end on 13 April at 08:00:30.
    // The cookie's Max-Age of 2592000 is 30 × 86400 seconds.
    EXPECT_EQ(in.Data()["zaufanieDo"], "2026-04-13T08:00:30");
    const std::string setCookie = in.Header("Set-Cookie");
    EXPECT_TRUE(StartsText(TrustedCookieName(Ala.Id) + "=", setCookie)) << setCookie;
    EXPECT_NE(setCookie.find("; Max-Age=2592000; HttpOnly; SameSite=Strict; Secure"), std::string::npos) << setCookie;
    // A ticket that has already signed in is treated like an expired one.
    EXPECT_EQ(Code(ticket, code).Message(), "Czas na wpisanie kodu minął - zaloguj się ponownie.");

    // The cookie skips the code; without it the same code is refused as used once.
    const std::string cookie = "inne=1; " + CookiePair(setCookie);
    // The cookie is sent after an unrelated one, so the route has to pick its own pair out of the
    // header; with it, login returns a token at once instead of a ticket.
    const TAnswer trusted = Login("ala", "haslo-ali", cookie);
    EXPECT_TRUE(trusted.Data().contains("token")) << trusted.Body;
    // A new ticket with the code that was just used gets "kod", because a code is accepted only
    // once.
    ticket = Login("ala", "haslo-ali").Data()["bilet"];
    EXPECT_EQ(Code(ticket, code).Code(), "kod");

    // Not trusting this time deletes the browser's cookie; the stored row stays.
    Db.Now = IncSecond(Db.Now, 30);
    // The clock has moved 30 seconds, so the code is fresh. "zaufaj": false gives a null trust
    // date and a Set-Cookie with Max-Age=0 that deletes the browser's cookie, while the stored
    // trust row stays.
    const TAnswer untrusted = Code(ticket, CodeAt(secret), ",\"zaufaj\":false", cookie);
    EXPECT_EQ(untrusted.Data()["zaufanieDo"], nullptr);
    EXPECT_EQ(untrusted.Header("Set-Cookie"),
              TrustedCookieName(Ala.Id) + "=; Max-Age=0; HttpOnly; SameSite=Strict; Secure");
    EXPECT_EQ(Db.Count("uzytkownik_totp_zaufane"), 1);
    // "false" as text is no flag: the browser is trusted.
    Db.Now = IncSecond(Db.Now, 30);
    // The clock moves again before this login, so that the next code is not refused as already
    // used.
    ticket = Login("ala", "haslo-ali").Data()["bilet"];
    // The text "false" is not a boolean, so the request still asks for trust and a trust date
    // comes back.
    EXPECT_NE(Code(ticket, CodeAt(secret), ",\"zaufaj\":\"false\"").Data()["zaufanieDo"], nullptr);
}

// EnableTwoFactor fills backup with the account's backup codes.
TEST_F(PortalTwoFactor, BackupCodeWorksOnceAndAccountChangesEndTheTicket) {
    std::vector<std::string> backup;
    EnableTwoFactor(Ala.Id, &backup);
    std::string ticket = Login("ala", "haslo-ali").Data()["bilet"];
    // The first backup code signs in once; on the next ticket the same code is refused with "kod".
    EXPECT_EQ(Code(ticket, backup[0]).Status, 200);
    ticket = Login("ala", "haslo-ali").Data()["bilet"];
    EXPECT_EQ(Code(ticket, backup[0]).Code(), "kod");

    // The password is set to the same value, but its stored hash is new. The ticket made before
    // that change must then be refused.
    Users.ChangePassword(Ala.Id, "haslo-ali");  // a new hash, changed in the desktop program
    const TAnswer changed = Code(ticket, backup[1]);
    EXPECT_EQ(changed.Message(), "Dane konta zmieniły się od podania hasła - zaloguj się ponownie.");
    EXPECT_EQ(Code(ticket, backup[1]).Message(), "Czas na wpisanie kodu minął - zaloguj się ponownie.");
}

// With two-factor required but not yet set up, login returns the set-up step, which lasts 15
// minutes. The key is shown in groups separated by blanks, which are stripped here.
TEST_F(PortalTwoFactor, RequiredSetUpEnablesWithTheFirstCode) {
    TUserTwoFactor(&Db.Connection).SetRequired(Ala.Id, true);
    const TAnswer step = Login("ala", "haslo-ali");
    ASSERT_EQ(step.Data()["drugiKrok"], "wlaczenie") << step.Body;
    EXPECT_EQ(step.Data()["minuty"], 15);
    const TJson& setup = step.Data()["wlaczenie"];
    EXPECT_EQ(setup["konto"], "ala@portal");
    const std::string secret = StringReplaceAll(setup["klucz"].get<std::string>(), " ", "");
    EXPECT_EQ(setup["adres"], TotpUri("ZEQ Software", "ala@portal", secret));
    // The QR object's "rozmiar" equals the number of rows in "wiersze".
    EXPECT_EQ(setup["qr"]["rozmiar"].get<int>(), int(setup["qr"]["wiersze"].size()));
    const std::string ticket = step.Data()["bilet"];

    // At set-up an eight-digit code is refused, and its message asks only for the six-digit app
    // code.
    const TAnswer eight = Code(ticket, "12345678", "", "", "/api/v1/logowanie/wlaczenie");
    EXPECT_EQ(eight.Message(), "Wpisz 6 cyfr kodu, który pokazuje aplikacja Google Authenticator po dodaniu konta.");
    const TAnswer wrong = Code(ticket, WrongCode(secret), "", "", "/api/v1/logowanie/wlaczenie");
    EXPECT_EQ(wrong.Code(), "kod");
    // The first right code turns two-factor on, returns ten backup codes and sets a trust cookie,
    // since trust was not declined.
    const TAnswer in = Code(ticket, CodeAt(secret), "", "", "/api/v1/logowanie/wlaczenie");
    ASSERT_EQ(in.Status, 200) << in.Body;
    EXPECT_EQ(in.Data()["kodyZapasowe"].size(), 10u);
    EXPECT_FALSE(in.Header("Set-Cookie").empty());
    EXPECT_TRUE(TUserTwoFactor(&Db.Connection).State(Ala.Id).Enabled);
}

// The account screen works with a session token. It shows the state, starts enabling after a
// password, confirms with a code, renews backup codes, disables, and forgets trusted browsers.
TEST_F(PortalTwoFactor, AccountScreenEnablesRenewsAndDisables) {
    const std::string token = TokenOf("ala", "haslo-ali");
    auto post = [&](const char* APath, const TJson& ABody, const std::string& ACookie = "") {
        return Call("POST", APath, JsonText(ABody), token, ACookie);
    };
    // A user without two-factor gets zero counts, null dates and cannot disable. The whole object
    // is compared, so an added or renamed field breaks this check.
    TJson state = Call("GET", "/api/v1/logowanie/dwuetapowe", "", token).Data();
    EXPECT_EQ(state, (TJson{{"wlaczone", false}, {"wymagane", false}, {"wlaczoneOd", nullptr},
                            {"kodyZapasowePozostalo", 0}, {"zaufane", 0}, {"taPrzegladarka", false},
                            {"blokadaDo", nullptr}, {"mozeWylaczyc", false}, {"zaufanieDni", 30},
                            {"wystawca", "ZEQ Software"}, {"konto", "ala@portal"}}));

    // A wrong password here keeps the session (400) but counts towards the sign-in lock-out.
    const TAnswer wrongPassword = post("/api/v1/logowanie/dwuetapowe-wlacz", {{"haslo", "zle"}});
    EXPECT_EQ(wrongPassword.Status, 400);
    EXPECT_EQ(wrongPassword.Message(), "Hasło jest nieprawidłowe.");
    EXPECT_EQ(Portal.LoginAttempts("ala").FailedAttempts, 1);
    EXPECT_EQ(post("/api/v1/logowanie/dwuetapowe-wlacz", TJson::object()).Message(), "Podaj hasło.");
    const TAnswer begun = post("/api/v1/logowanie/dwuetapowe-wlacz", {{"haslo", "haslo-ali"}});
    ASSERT_EQ(begun.Status, 200) << begun.Body;
    EXPECT_EQ(Portal.LoginAttempts("ala").FailedAttempts, 0);
    const std::string secret = StringReplaceAll(begun.Data()["wlaczenie"]["klucz"].get<std::string>(), " ", "");
    const std::string ticket = begun.Data()["bilet"];
    // Confirming needs the ticket from the enable step; a wrong code gets "kod" and leaves the
    // ticket usable for the right code.
    EXPECT_EQ(post("/api/v1/logowanie/dwuetapowe-potwierdz", {{"bilet", ticket}, {"kod", WrongCode(secret)}}).Code(),
              "kod");
    const TAnswer confirmed = post("/api/v1/logowanie/dwuetapowe-potwierdz",
                                   {{"bilet", ticket}, {"kod", CodeAt(secret)}, {"zaufaj", false}});
    ASSERT_EQ(confirmed.Status, 200) << confirmed.Body;
    EXPECT_EQ(confirmed.Data()["zaufanieDo"], nullptr);
    EXPECT_EQ(confirmed.Data()["kodyZapasowe"].size(), 10u);
    // Enabling again once two-factor is on is refused with code "stan".
    EXPECT_EQ(post("/api/v1/logowanie/dwuetapowe-wlacz", {{"haslo", "haslo-ali"}}).Code(), "stan");

    Db.Now = IncSecond(Db.Now, 30);
    // Renewing backup codes takes a current code and returns ten new ones. Sending the same code
    // again is refused with "kod" because it was already used.
    const TAnswer renewed = post("/api/v1/logowanie/dwuetapowe-kody", {{"kod", CodeAt(secret)}});
    ASSERT_EQ(renewed.Status, 200) << renewed.Body;
    EXPECT_EQ(renewed.Data()["kodyZapasowe"].size(), 10u);
    EXPECT_EQ(post("/api/v1/logowanie/dwuetapowe-kody", {{"kod", CodeAt(secret)}}).Code(), "kod");

    // A malformed code is refused before the password is looked at: no failure counted.
    const TAnswer malformed = post("/api/v1/logowanie/dwuetapowe-wylacz", {{"kod", "12"}, {"haslo", "zle"}});
    // "dane" is the answer for malformed input, and the failed-attempt count stays 0 even though
    // the password was wrong too.
    EXPECT_EQ(malformed.Code(), "dane");
    EXPECT_EQ(Portal.LoginAttempts("ala").FailedAttempts, 0);

    Db.Now = IncSecond(Db.Now, 30);
    // Disabling accepts a backup code from the renewal together with the password, turns
    // two-factor off and deletes the trust cookie.
    const TAnswer off = post("/api/v1/logowanie/dwuetapowe-wylacz",
                             {{"kod", renewed.Data()["kodyZapasowe"][0]}, {"haslo", "haslo-ali"}});
    ASSERT_EQ(off.Status, 200) << off.Body;
    EXPECT_EQ(off.Data()["wlaczone"], false);
    EXPECT_EQ(off.Header("Set-Cookie"), TrustedCookieName(Ala.Id) + "=; Max-Age=0; HttpOnly; SameSite=Strict; Secure");
    // Once two-factor is off, renewing backup codes is refused with "stan".
    EXPECT_EQ(post("/api/v1/logowanie/dwuetapowe-kody", {{"kod", "123456"}}).Code(), "stan");

    TUserTwoFactor(&Db.Connection).SetRequired(Ala.Id, true);
    EnableTwoFactor(Ala.Id);
    // When two-factor is required, disabling is refused with "wymagane" even with a code and the
    // right password.
    EXPECT_EQ(post("/api/v1/logowanie/dwuetapowe-wylacz", {{"kod", "123456"}, {"haslo", "haslo-ali"}}).Code(),
              "wymagane");
    // Forgetting trusted browsers still works while two-factor is required. It deletes the cookie
    // and writes an information line to the log.
    const TAnswer forgotten = post("/api/v1/logowanie/zaufane-zapomnij", TJson::object());
    EXPECT_EQ(forgotten.Data()["wymagane"], true);
    EXPECT_EQ(forgotten.Header("Set-Cookie"),
              TrustedCookieName(Ala.Id) + "=; Max-Age=0; HttpOnly; SameSite=Strict; Secure");
    EXPECT_NE(Log().find("[INFORMACJA] Velmora: ala - zapomniano zaufane przeglądarki i urządzenia (adres 127.0.0.1)."),
              std::string::npos);
}
