// The password step of the portal's sign-in, its lock-out, the profile it answers, the authorisation
// every later request passes, and a sign-in or a two-factor change whose commit fails.
#include "PortalApiTestKit.h"
#include "core/Text.h"
#include "platform/db/UniQuery.h"
#include "portal/uMervishPortalLogin.h"

using namespace PortalTest;

namespace {

// Counts every match of APart, overlapping ones too, because each search resumes one character
// after the last match: "aa" in "aaa" gives 2. An empty APart matches at every position including
// the end, so it gives the text's length plus one.
size_t CountText(const std::string& AText, const std::string& APart) {
    size_t n = 0;
    for (size_t at = AText.find(APart); at != std::string::npos; at = AText.find(APart, at + 1)) ++n;
    return n;
}

// Each test gets two companies. AddUser with {Demo} ties a user to Demo alone, while ola in
// SeveralCompaniesWaitForTheChoice is added with no list and is offered both.
class PortalSignIn : public TPortalApiTest {
protected:
    PortalSignIn() {
        Demo = AddCompany("Demo", "1234563218");
        Other = AddCompany("Beta", "5260250274");
    }
    // Ids returned by AddCompany in the constructor, so they are set before any test body runs.
    int32_t Demo = 0, Other = 0;
};

}  // namespace

// FAIL runs only if a constructor returns, so each block passes only when the null argument throws
// EArgumentNilException with the expected message.
TEST(PortalServices, RefuseMissingStores) {
    PortalTest::TPortalDb db;
    TUserRepository users(&db.Connection);
    TMervishPortalRepository portal(&db.Connection);
    try {
        // The users and session repositories are given and the two in between are null, yet one
        // fixed message is expected.
        TMervishPortalServices services(&users, nullptr, nullptr, &portal);
        FAIL();
    } catch (const EArgumentNilException& e) {
        EXPECT_EQ(e.Message(), "Velmora wymaga repozytoriów użytkowników, Mervish, wniosków i sesji.");
    }
    try {
        TMervishPortalApi api(nullptr);
        FAIL();
    } catch (const EArgumentNilException& e) {
        EXPECT_EQ(e.Message(), "API Velmora wymaga repozytoriów serwera.");
    }
}

TEST(PortalLogLines, LoginsCannotForgeLines) {
    EXPECT_EQ(LoggedLogin("ala\r\n2026-01-01 [BŁĄD] x\x7f\u0085\u2028ż"), "ala??2026-01-01 [BŁĄD] x???ż");
}

TEST_F(PortalSignIn, UnknownLoginAndWrongPasswordLookAlikeUntilTheLock) {
    AddUser("ala", "tajne-haslo", {Demo});
    const TAnswer unknown = Login("nikt", "cokolwiek");
    const TAnswer wrong = Login("ala", "zle");
    for (const TAnswer* a : {&unknown, &wrong}) {
        EXPECT_EQ(a->Status, 401);
        EXPECT_EQ(a->Body, (TJson{{"ok", false},
                                  {"blad", {{"kod", "logowanie"}, {"komunikat", "Nieprawidłowy login lub hasło."}}}}));
        EXPECT_EQ(a->Header("Retry-After"), "");
    }
    // The unknown login cost a verification like the real one did.
    EXPECT_EQ(Services->DummyVerifications(), 1);
    // The failed-attempt line quotes the login as typed, even one that matches no user, with the
    // address and the running attempt number.
    EXPECT_NE(Log().find("[OSTRZEŻENIE] Velmora: nieudane logowanie (login \"nikt\", adres 127.0.0.1, próba 1)."),
              std::string::npos);
    EXPECT_NE(Log().find("(login \"ala\", adres 127.0.0.1, próba 1)."), std::string::npos);
    // These are failures 2, 3 and 4 against ala. The spaced upper-case writing counts on her lock,
    // as the fifth failure below shows.
    EXPECT_EQ(Login("  ALA ", "zle").Status, 401);
    EXPECT_EQ(Login("ala", "").Status, 401);  // an empty password is checked like any other
    EXPECT_EQ(Login("ala", "zle").Status, 401);
    // The clock moves 10 s before the fifth failure, so the 900 s lock starts from that failure.
    // Sixty-one seconds later Retry-After is 900 - 61 = 839.
    Db.Now = IncSecond(Db.Now, 10);
    const TAnswer locked = Login("ala", "zle");  // the fifth failure answers the lock at once
    EXPECT_EQ(locked.Status, 429);
    EXPECT_EQ(locked.Code(), "blokada");
    EXPECT_EQ(locked.Message(),
              "Za dużo błędnych prób logowania - logowanie jest zablokowane (jeszcze 15 min). Spróbuj ponownie "
              "później.");
    EXPECT_EQ(locked.Header("Retry-After"), "900");
    // Kept to show that an attempt made during the lock, even with the right password, leaves its
    // end unchanged.
    const std::string lockEnd = Db.Text("SELECT zablokowane_do FROM mervish_portal_logowanie");

    Db.Now = IncSecond(Db.Now, 61);
    // The right password is still refused with 429. The remaining 839 s are shown as 14 min.
    const TAnswer right = Login("ala", "tajne-haslo");
    EXPECT_EQ(right.Status, 429);
    EXPECT_EQ(right.Header("Retry-After"), "839");
    EXPECT_NE(right.Message().find("(jeszcze 14 min)"), std::string::npos);
    EXPECT_EQ(Db.Text("SELECT zablokowane_do FROM mervish_portal_logowanie"), lockEnd);
    EXPECT_EQ(Services->DummyVerifications(), 1);  // nothing was hashed for the locked login

    // The clock is now 961 s past the lock's start, so the lock is over. A right password signs in
    // and resets the failure count to 0.
    Db.Now = IncSecond(Db.Now, 900);
    EXPECT_EQ(Login("ala", "tajne-haslo").Status, 200);
    EXPECT_EQ(Portal.LoginAttempts("ala").FailedAttempts, 0);
    // An empty login gets its own message instead of the generic wrong-login one.
    EXPECT_EQ(Login("", "x").Message(), "Podaj login i hasło.");
}

// The user store matches logins by case folding ("ſ" is "s", "ß" is "ss"); every writing it takes for
// one login must count on that login's lock, or each would bring five more guesses.
TEST_F(PortalSignIn, EveryWritingOfALoginSharesItsLock) {
    // Four different writings of one login fail once each, failures 1 to 4. The fifth writing then
    // meets the lock, and so does the right password.
    AddUser("strasse", "haslo-ulicy", {Demo});
    for (const char* login : {"strasse", "ſtrasse", "straße", "STRAſſE"})
        EXPECT_EQ(Login(login, "zle").Status, 401) << login;
    EXPECT_EQ(Login("ſtraſſe", "zle").Status, 429);
    EXPECT_EQ(Login("straße", "haslo-ulicy").Status, 429);
    // Yet another writing reads the shared counter, which holds all five failures.
    EXPECT_EQ(Portal.LoginAttempts("STRASSE").FailedAttempts, 5);
}

// With a legacy hash stored, a wrong password costs one dummy verification on top. With a current
// hash the count stays at 1, so the dummy work is spent only where the stored hash is cheaper.
TEST_F(PortalSignIn, CheaperStoredHashesCostAFullCheckToo) {
    TUser legacy = AddUser("stary", "haslo-1");
    Db.Text("UPDATE uzytkownik SET skrot_hasla = '" + LegacyPasswordHash("haslo-1") + "' WHERE id = " +
            std::to_string(legacy.Id));
    EXPECT_EQ(Login("stary", "zle").Status, 401);
    EXPECT_EQ(Services->DummyVerifications(), 1);
    AddUser("nowy", "haslo-2");
    EXPECT_EQ(Login("nowy", "zle").Status, 401);
    EXPECT_EQ(Services->DummyVerifications(), 1);
}

// A wrong password runs one full check's iterations in all, whatever the stored hash costs by itself.
TEST_F(PortalSignIn, AWrongPasswordRunsAFullCheckOfIterationsWhateverTheStoredHash) {
    // The cases range from no user, through current, expensive, cheapest and legacy hashes, to a
    // malformed stored value.
    const struct {
        const char* Login;
        std::string Stored;  // empty: the login matches no user
    } cases[] = {
        {"nikt", ""},
        {"biezacy", HashPassword("haslo")},
        {"sto-tysiecy", HashPasswordWith("haslo", TBytes(16, 3), 100000)},
        {"najtanszy", HashPasswordWith("haslo", TBytes(16, 3), MinPasswordIterations)},
        {"stary", LegacyPasswordHash("haslo")},
        {"zepsuty", "pbkdf2-sha256$abc$$"},
    };
    Services->DummyHash();  // made once, before the count
    for (const auto& c : cases) {
        // An empty Stored adds no user, so the login matches no one.
        if (!c.Stored.empty()) {
            const TUser user = AddUser(c.Login, "haslo", {Demo});
            // Overwrites the hash AddUser stored with the case's own form.
            Db.Text("UPDATE uzytkownik SET skrot_hasla = '" + c.Stored +
                    "' WHERE id = " + std::to_string(user.Id));
        }
        // The counter is global, so only its growth across one failed sign-in is compared.
        // Whatever the stored hash costs, the total must equal one default check.
        const uint64_t before = PasswordIterationsDerived();
        EXPECT_EQ(Login(c.Login, "zle").Status, 401) << c.Login;
        EXPECT_EQ(PasswordIterationsDerived() - before, uint64_t(DefaultPasswordIterations)) << c.Login;
    }
}

// Each refusal here follows a right password, so it answers 403 with its own code instead of the
// generic 401.
TEST_F(PortalSignIn, RefusalsOfRightPasswords) {
    AddUser("domyslny", "KLPOwner", {Demo});
    const TAnswer byDefault = Login("domyslny", "KLPOwner");
    EXPECT_EQ(byDefault.Status, 403);
    EXPECT_EQ(byDefault.Code(), "haslo_domyslne");
    EXPECT_EQ(byDefault.Message(),
              "Hasło domyślne nie działa w portalu - zaloguj się do programu i ustaw nowe hasło.");
    EXPECT_NE(Log().find("[OSTRZEŻENIE] Velmora: odmowa logowania hasłem domyślnym (login \"domyslny\", adres "
                         "127.0.0.1)."),
              std::string::npos);
    AddUser("wielkie", "klpowner", {Demo});
    EXPECT_EQ(Login("wielkie", "klpowner").Status, 200);  // another letter case is an ordinary password
    // Once the setting replaces the built-in text, "KLPOwner" is an ordinary password and signs
    // in.
    Services->SetDefaultPassword("Inne-Domyslne");  // the setting replaces the built-in text
    EXPECT_EQ(Login("domyslny", "KLPOwner").Status, 200);

    TUser inactive = AddUser("nieaktywny", "haslo-x", {Demo});
    inactive.IsActive = false;
    Users.Save(inactive);
    const TAnswer right = Login("nieaktywny", "haslo-x");
    EXPECT_EQ(right.Status, 403);
    EXPECT_EQ(right.Code(), "konto");
    EXPECT_EQ(right.Message(), "Konto użytkownika jest nieaktywne. Skontaktuj się z administratorem.");
    // A right password on an inactive account adds no failure.
    EXPECT_EQ(Portal.LoginAttempts("nieaktywny").FailedAttempts, 0);
    // A wrong password on the same account still gets the generic answer and counts, so only a
    // right password reaches the account's own code.
    EXPECT_EQ(Login("nieaktywny", "zle").Code(), "logowanie");
    EXPECT_EQ(Portal.LoginAttempts("nieaktywny").FailedAttempts, 1);

    // No company with id 999 is added by the fixture, so this user has no reachable company.
    AddUser("bezfirmy", "haslo-y", {999});
    // One failure is made first so that the reset by the right password below can be seen.
    EXPECT_EQ(Login("bezfirmy", "zle").Status, 401);
    const TAnswer none = Login("bezfirmy", "haslo-y");
    EXPECT_EQ(Portal.LoginAttempts("bezfirmy").FailedAttempts, 0);  // the reset before the refusal stays
    EXPECT_EQ(none.Status, 403);
    EXPECT_EQ(none.Message(), "Konto nie ma dostępu do firmy z modułem Mervish - dostęp nadaje administrator programu.");
}

TEST_F(PortalSignIn, OneCompanyAnswersTheProfile) {
    const TUser ala = AddUser("ala", "haslo-ali", {Demo});
    TContractPerson person;
    person.LastName = "Kowalska";
    person.FirstName = "Alicja";
    Leave->Persons[44] = person;
    // Links ala in Demo to person 44, so the profile's person shows id 44 with the last name
    // first.
    Leave->Links[{Demo, ala.Id}] = 44;
    const TAnswer a = Login("ala", "haslo-ali");
    ASSERT_EQ(a.Status, 200) << a.Body;
    std::vector<std::string> keys;
    for (const auto& [key, value] : a.Data().items()) keys.push_back(key);
    // The vector comparison checks the order of the keys as well as their set.
    EXPECT_EQ(keys, (std::vector<std::string>{"token", "uzytkownik", "zmianaHasla", "ja"}));
    EXPECT_TRUE(IsPortalTokenForm(a.Data()["token"].get<std::string>()));
    EXPECT_EQ(a.Data()["uzytkownik"], (TJson{{"id", ala.Id}, {"nazwa", "Pan ala"}, {"login", "ala"}}));
    EXPECT_EQ(a.Data()["zmianaHasla"], false);
    const TJson expectedMe = {
        {"uzytkownik", {{"id", ala.Id}, {"nazwa", "Pan ala"}, {"login", "ala"}}},
        {"firma", {{"id", Demo}, {"nazwa", "Demo"}}},
        {"osoba", {{"id", 44}, {"nazwa", "Kowalska Alicja"}}},
        {"prawa",
         {{"wlasne", false}, {"skladanie", false}, {"akceptacja", false}, {"decyzja", false}, {"wszystkie", false}}},
        {"doAkceptacji", 0},
        {"pilne", 0},
    };
    EXPECT_EQ(a.Data()["ja"], expectedMe);
    EXPECT_NE(Log().find("[INFORMACJA] Velmora: zalogowano ala (adres 127.0.0.1)."), std::string::npos);
    // With the session's token, GET /ja answers the same object the sign-in embedded.
    const TAnswer me = Call("GET", "/api/v1/ja", "", a.Data()["token"]);
    EXPECT_EQ(me.Data(), expectedMe);

    // An administrator (every company is his) sees the requests waiting for a decision, the urgent ones
    // counted apart.
    TUser admin = AddUser("szef", "haslo-szefa", {Demo});
    // Three waiting requests, one of them urgent, give 3 to accept and 1 urgent.
    admin.IsAdmin = true;
    Users.Save(admin);
    Leave->Waiting.resize(3);
    Leave->Waiting[1].Urgent = true;
    const TAnswer adminSignIn = Login("szef", "haslo-szefa");
    // The administrator was added with Demo alone, yet his sign-in has no "ja", so he must choose
    // a company first.
    EXPECT_FALSE(adminSignIn.Data().contains("ja"));
    // Choosing the company answers the profile directly, with no person linked and the decision
    // right set.
    const TJson adminMe =
        Call("POST", "/api/v1/firma", "{\"id\":" + std::to_string(Demo) + "}", adminSignIn.Data()["token"]).Data();
    EXPECT_EQ(adminMe["osoba"], nullptr);
    EXPECT_EQ(adminMe["prawa"]["decyzja"], true);
    EXPECT_EQ(adminMe["doAkceptacji"], 3);
    EXPECT_EQ(adminMe["pilne"], 1);
}

TEST_F(PortalSignIn, SeveralCompaniesWaitForTheChoice) {
    const TUser ola = AddUser("ola", "haslo-oli");
    const TAnswer a = Login("ola", "haslo-oli");
    EXPECT_FALSE(a.Data().contains("ja"));
    const std::string token = a.Data()["token"];
    const TAnswer me = Call("GET", "/api/v1/ja", "", token);
    // Until a company is chosen the session answers 409 on profile routes.
    EXPECT_EQ(me.Status, 409);
    EXPECT_EQ(me.Message(), "Wybierz firmę.");
    // Listed in the store's order (by short name), with the formatted tax number.
    EXPECT_EQ(Call("GET", "/api/v1/firmy", "", token).Data(),
              (TJson{{{"id", Other}, {"nazwa", "Beta"}, {"nip", "526-025-02-74"}},
                     {{"id", Demo}, {"nazwa", "Demo"}, {"nip", "123-456-32-18"}}}));

    // The id sent as a JSON string is accepted as well as a number.
    const TAnswer chosen = Call("POST", "/api/v1/firma", "{\"id\":\"" + std::to_string(Demo) + "\"}", token);
    ASSERT_EQ(chosen.Status, 200) << chosen.Body;
    EXPECT_EQ(chosen.Data()["firma"], (TJson{{"id", Demo}, {"nazwa", "Demo"}}));
    EXPECT_EQ(Call("GET", "/api/v1/ja", "", token).Data()["firma"]["id"], Demo);
    EXPECT_EQ(Call("POST", "/api/v1/firma", "{}", token).Message(), "Podaj firmę.");
    EXPECT_EQ(Call("POST", "/api/v1/firma", "{\"id\":1.5}", token).Status, 500);

    // Losing a company keeps the session's choice out of reach: refused once, then no company.
    TUser limited = ola;
    limited.CompanyIds = {Other};
    Users.Save(limited);
    const TAnswer refused = Call("POST", "/api/v1/firma", "{\"id\":" + std::to_string(Demo) + "}", token);
    EXPECT_EQ(refused.Status, 403);
    EXPECT_EQ(refused.Message(),
              "Brak dostępu do tej firmy w portalu (firma bez modułu Mervish albo poza firmami konta).");
    const TAnswer lost = Call("GET", "/api/v1/ja", "", token);
    EXPECT_EQ(lost.Status, 403);
    EXPECT_EQ(lost.Message(), "Brak dostępu do firmy sesji - wybierz firmę ponownie.");
    // After the single 403 the session holds no company, so the next call asks for a choice again.
    EXPECT_EQ(Call("GET", "/api/v1/ja", "", token).Status, 409);
}

// The Authorization check accepts the Bearer scheme in any letter case with spaces around it, and
// refuses other schemes, a missing header and a token in the query string.
TEST_F(PortalSignIn, EveryRequestRechecksTheSession) {
    TUser ala = AddUser("ala", "haslo-ali", {Demo});
    std::string token = TokenOf("ala", "haslo-ali");
    auto get = [&](const std::string& AAuthorization) {
        THuxHttpRequest request = THuxHttpRequest::Make("GET", "/api/v1/firmy", "");
        if (!AAuthorization.empty()) AddHeader(request.Headers, "Authorization", AAuthorization);
        return Api->Handle(request).Status;
    };
    EXPECT_EQ(get("  bearer " + token + " "), 200);
    EXPECT_EQ(get("Basic " + token), 401);
    EXPECT_EQ(get(""), 401);
    THuxHttpRequest inQuery = THuxHttpRequest::Make("GET", "/api/v1/firmy?token=" + token, "");
    EXPECT_EQ(Api->Handle(inQuery).Status, 401);
    // A well-formed token that no session holds reads as an expired session.
    EXPECT_EQ(Call("GET", "/api/v1/firmy", "", std::string(64, 'a')).Message(),
              "Sesja wygasła - zaloguj się ponownie.");

    // Only a change beyond letter case ends the session, as the rename below shows.
    ala.Login = "ALA";  // letter case alone keeps the session
    Users.Save(ala);
    EXPECT_EQ(Call("GET", "/api/v1/firmy", "", token).Status, 200);
    ala.Login = "alicja";
    Users.Save(ala);
    const TAnswer renamed = Call("GET", "/api/v1/firmy", "", token);
    EXPECT_EQ(renamed.Message(), "Konto użytkownika jest nieaktywne albo zostało usunięte - sesja zakończona.");
    ala.Login = "ala";
    Users.Save(ala);
    // The rename check already ended the session, so restoring the old login does not bring it
    // back.
    EXPECT_EQ(Call("GET", "/api/v1/firmy", "", token).Message(), "Sesja wygasła - zaloguj się ponownie.");

    // A fresh session, to show that a password changed in the program ends it too and leaves the
    // user no active session.
    token = TokenOf("ala", "haslo-ali");
    Users.ChangePassword(ala.Id, "zmienione-w-programie");
    EXPECT_EQ(Call("GET", "/api/v1/firmy", "", token).Message(),
              "Hasło konta zostało zmienione - zaloguj się ponownie.");
    EXPECT_EQ(Portal.ActiveSessionCount(ala.Id), 0);

    // A forced password change leaves logout and the change itself open.
    TUser forced = AddUser("nowa", "haslo-nowej", {Demo});
    forced.MustChangePassword = true;
    Users.Save(forced);
    const TAnswer signIn = Login("nowa", "haslo-nowej");
    EXPECT_EQ(signIn.Data()["zmianaHasla"], true);
    EXPECT_FALSE(signIn.Data().contains("ja"));
    token = signIn.Data()["token"];
    // With a forced change pending, each of these routes answers the same 403.
    for (const char* route : {"GET /api/v1/firmy", "GET /api/v1/ja", "GET /api/v1/logowanie/dwuetapowe"}) {
        // Splits "METHOD path" on the space into the two parts Call takes.
        const auto parts = SplitString(route, ' ');
        const TAnswer a = Call(parts[0], parts[1], "", token);
        EXPECT_EQ(a.Status, 403) << route;
        EXPECT_EQ(a.Message(), "Ustaw nowe hasło, aby korzystać z portalu.") << route;
    }
    // The password route is reached: a wrong old password gets its own code, not the forced-change
    // 403.
    EXPECT_EQ(Call("POST", "/api/v1/haslo", "{\"stare\":\"zle\",\"nowe\":\"x\"}", token).Code(), "haslo");
    const TAnswer out = Call("POST", "/api/v1/wylogowanie", "", token);
    EXPECT_EQ(out.Body, (TJson{{"ok", true}, {"dane", nullptr}}));
    // Logout ended the session, so a second logout with the same token is unauthorised.
    EXPECT_EQ(Call("POST", "/api/v1/wylogowanie", "", token).Status, 401);
    // None of the refusals above counts as a server error in the log.
    EXPECT_EQ(CountText(Log(), "[BŁĄD]"), 0u) << Log();
}

// The list is compared exactly, so adding, removing or reordering a route changes the expected
// vector.
TEST_F(PortalSignIn, RoutesInTheirOrder) {
    EXPECT_EQ(Api->Routes(),
              (std::vector<std::string>{
                  "POST /api/v1/logowanie", "POST /api/v1/logowanie/kod", "POST /api/v1/logowanie/wlaczenie",
                  "GET /api/v1/logowanie/dwuetapowe", "POST /api/v1/logowanie/dwuetapowe-wlacz",
                  "POST /api/v1/logowanie/dwuetapowe-potwierdz", "POST /api/v1/logowanie/dwuetapowe-kody",
                  "POST /api/v1/logowanie/dwuetapowe-wylacz", "POST /api/v1/logowanie/zaufane-zapomnij",
                  "POST /api/v1/wylogowanie", "POST /api/v1/haslo", "GET /api/v1/firmy", "POST /api/v1/firma",
                  "GET /api/v1/ja", "GET /api/v1/rodzaje", "GET /api/v1/saldo", "GET /api/v1/wnioski/moje",
                  "POST /api/v1/wnioski/sprawdz", "POST /api/v1/wnioski", "GET /api/v1/wnioski/do-akceptacji",
                  "GET /api/v1/wnioski/{id}", "POST /api/v1/wnioski/{id}/wycofaj",
                  "POST /api/v1/wnioski/{id}/anuluj", "GET /api/v1/wnioski/{id}/kolizje",
                  "POST /api/v1/wnioski/{id}/decyzja"}));
}

// A sign-in whose transaction cannot be committed: the client gets the server error, nothing of the
// sign-in is stored, and the log tells of no sign-in, second step, code or trusted browser; the code of a
// second step stays unused, so the same code on the same ticket then signs in. The commit is made to fail
// in the real SQLite file: a trigger adds a row that breaks a deferred foreign key, which SQLite checks
// only at COMMIT.
namespace {

// commit_gate stays empty, so each commit_fault row points at no row. Because the key is deferred,
// SQLite reports the violation only when the surrounding transaction commits, and that commit
// fails.
class PortalSignInFailedCommit : public TPortalApiTest {
protected:
    PortalSignInFailedCommit() {
        Demo = AddCompany("Demo", "1234563218");
        Exec("CREATE TABLE commit_gate (id INTEGER PRIMARY KEY)");
        Exec(
            "CREATE TABLE commit_fault (gate INTEGER REFERENCES commit_gate (id) DEFERRABLE INITIALLY "
            "DEFERRED)");
    }

    // Runs one statement that returns no rows through TUniQuery on the fixture's database
    // connection.
    void Exec(const std::string& ASql) {
        TUniQuery query(&Db.Connection);
        query.SetSQL(ASql);
        query.ExecSQL();
    }
    // Every later transaction that inserts into the table (or runs AEvent on it) fails at its commit,
    // until AllowCommits.
    void FailCommitsOn(const std::string& ATable, const std::string& AEvent = "INSERT") {
        // The trigger fires after each row of AEvent, for INSERT or DELETE as the cases use it.
        // Its name is fixed, so a second call before AllowCommits fails on the existing trigger.
        Exec("CREATE TRIGGER fail_commit AFTER " + AEvent + " ON " + ATable +
             " BEGIN INSERT INTO commit_fault (gate) VALUES (1); END");
    }
    // Must follow every FailCommitsOn before the next one, or later steps in the same loop would
    // fail as well.
    void AllowCommits() { Exec("DROP TRIGGER fail_commit"); }
    // The body is built by joining strings, so AExtra is inserted after the code field and must
    // begin with a comma, as in ",\"zaufaj\":true".
    TAnswer Code(const std::string& APath, const std::string& ATicket, const std::string& ACode,
                 const std::string& AExtra) {
        return Call("POST", APath, "{\"bilet\":\"" + ATicket + "\",\"kod\":\"" + ACode + "\"" + AExtra + "}");
    }
    // The user's sessions, unused tickets, trusted browsers, and two-factor state: on, last step, pending
    // secret and unused backup codes.
    std::string RowsOf(int32_t AUserId) {
        const std::string id = std::to_string(AUserId);
        return Db.Text(
            "SELECT (SELECT COUNT(*) FROM mervish_portal_sesja WHERE id_uzytkownik = " + id +
            ") || '/' || (SELECT COUNT(*) FROM mervish_portal_bilet WHERE id_uzytkownik = " + id +
            " AND zuzyty = 0) || '/' || (SELECT COUNT(*) FROM uzytkownik_totp_zaufane WHERE "
            "id_uzytkownik = " +
            id +
            ") || '/' || COALESCE((SELECT wlaczone || '/' || ostatni_krok || '/' || "
            "COALESCE(sekret_nowy, '') FROM uzytkownik_totp WHERE id_uzytkownik = " +
            id + "), '-') || '/' || (SELECT COUNT(*) FROM uzytkownik_totp_kod WHERE id_uzytkownik = " + id +
            " AND uzyty IS NULL)");
    }
    // Counts all of the user's sessions, used after the retry to show that exactly one exists.
    int Sessions(int32_t AUserId) {
        return std::stoi(Db.Text("SELECT COUNT(*) FROM mervish_portal_sesja WHERE id_uzytkownik = " +
                                 std::to_string(AUserId)));
    }

    int32_t Demo = 0;
};

// ssTotp and ssBackupCode enable two-factor before the test. ssSetUp only marks it required, so
// the password step offers a key to set up instead.
enum TSecondStep { ssNone, ssTotp, ssBackupCode, ssSetUp };

}  // namespace

TEST_F(PortalSignInFailedCommit, AnswersTheServerErrorStoresNothingLogsNothingAndTheSameStepThenSucceeds) {
    const struct {
        const char* Login;
        TSecondStep Step;   // what the user passes after the password
        bool AtCode;        // the failing commit is the second step's, not the password step's
        const char* Table;  // whose insert breaks the commit
    } cases[] = {
        {"haslem", ssNone, false, "mervish_portal_sesja"},
        {"drugi-krok", ssTotp, false, "mervish_portal_bilet"},
        {"kodem", ssTotp, true, "mervish_portal_sesja"},
        {"zaufana", ssTotp, true, "uzytkownik_totp_zaufane"},
        {"zapasowym", ssBackupCode, true, "mervish_portal_sesja"},
        {"zapasowym-zaufana", ssBackupCode, true, "uzytkownik_totp_zaufane"},
        {"wlaczeniem", ssSetUp, true, "mervish_portal_sesja"},
        {"wlaczeniem-zaufana", ssSetUp, true, "uzytkownik_totp_zaufane"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Login);
        const std::string login = c.Login;
        const TUser user = AddUser(login, "haslo-ali", {Demo});
        std::vector<std::string> backupCodes;
        std::string secret;
        // EnableTwoFactor also fills backupCodes, and the backup-code cases use the first one.
        if (c.Step == ssTotp || c.Step == ssBackupCode) secret = EnableTwoFactor(user.Id, &backupCodes);
        if (c.Step == ssSetUp) TUserTwoFactor(&Db.Connection).SetRequired(user.Id, true);
        std::string ticket, path = "/api/v1/logowanie/kod";
        if (c.AtCode) {
            const TAnswer step = Login(login, "haslo-ali");
            ticket = step.Data().value("bilet", "");
            if (c.Step == ssSetUp) {
                // The key is shown in groups separated by spaces, which are removed before CodeAt
                // derives a code from it.
                secret = StringReplaceAll(step.Data()["wlaczenie"]["klucz"].get<std::string>(), " ", "");
                // A set-up finishes on its own route, not on the code route.
                path = "/api/v1/logowanie/wlaczenie";
            }
        }
        ASSERT_EQ(ticket.empty(), !c.AtCode);
        // The code is made once and reused by the retry, so the retry shows that the failed commit
        // left this very code unused.
        const std::string code = c.Step == ssBackupCode ? backupCodes.at(0) : c.AtCode ? CodeAt(secret) : "";
        const auto step = [&] {
            return c.AtCode ? Code(path, ticket, code, ",\"zaufaj\":true") : Login(login, "haslo-ali");
        };
        // Every case writes to one shared log, so lines are counted with the case's login in
        // front.
        const auto count = [&](const std::string& ALine) { return CountText(Log(), login + ALine); };
        const std::string rowsBefore = RowsOf(user.Id);
        const size_t errorsBefore = CountText(Log(), "[BŁĄD]");

        // The trigger is in place for exactly one step and is dropped before any assertion.
        FailCommitsOn(c.Table);
        const TAnswer a = step();
        AllowCommits();

        EXPECT_EQ(a.Status, 500) << a.Body;
        EXPECT_EQ(a.Code(), "serwer");
        // No session, the ticket unused, no trusted browser, the code unused, the set-up still pending.
        EXPECT_EQ(RowsOf(user.Id), rowsBefore);
        // The trailing space keeps "zapasowym" from matching the line of "zapasowym-zaufana", and
        // the same for "wlaczeniem".
        EXPECT_EQ(CountText(Log(), "zalogowano " + login + " "), 0u) << Log();
        // When the failure is at the code, the password step before it has already written its
        // line once. The failing step adds no line of its own.
        EXPECT_EQ(count(" - poprawne hasło, drugi krok"), c.AtCode ? 1u : 0u) << Log();
        EXPECT_EQ(count(" - poprawny kod logowania dwuetapowego."), 0u) << Log();
        EXPECT_EQ(count(" - włączono logowanie dwuetapowe"), 0u) << Log();
        EXPECT_EQ(count(" - przeglądarka zaufana"), 0u) << Log();
        // The failure itself is logged: the log is written, only not the sign-in.
        EXPECT_EQ(CountText(Log(), "[BŁĄD]"), errorsBefore + 1) << Log();

        // The same step again, with the commit sound: the same code on the same ticket signs in.
        const TAnswer again = step();
        // The unchanged step now commits, so the failed attempt left nothing that blocks it.
        EXPECT_EQ(again.Status, 200) << again.Body;
        // Password-only cases end here. The remaining checks also stop if the retry failed, so
        // they don't repeat that one failure.
        if (!c.AtCode || again.Status != 200) continue;
        EXPECT_EQ(Sessions(user.Id), 1);
        EXPECT_EQ(CountText(Log(), "[INFORMACJA] Velmora: zalogowano " + login + " (adres 127.0.0.1)."), 1u)
            << Log();
        EXPECT_EQ(count(c.Step == ssSetUp ? " - włączono logowanie dwuetapowe (adres 127.0.0.1)."
                                          : " - poprawny kod logowania dwuetapowego."),
                  1u)
            << Log();
        EXPECT_EQ(count(" - przeglądarka zaufana"), 1u) << Log();
        // Only a set-up at sign-in answers new backup codes, 10 of them.
        EXPECT_EQ(again.Data().value("kodyZapasowe", TJson::array()).size(), c.Step == ssSetUp ? 10u : 0u)
            << again.Body;
    }
}

// The account screen's code routes: a change whose commit fails leaves the code unused and logs nothing
// of the change, and the same code then makes it.
TEST_F(PortalSignInFailedCommit, AccountCodeOfAChangeThatCannotBeCommittedStaysUnused) {
    const struct {
        const char* Login;
        const char* Path;
        TSecondStep By;     // the kind of code typed
        const char* Event;  // whose statement breaks the commit
        const char* Table;
        const char* Line;  // the change's line
    } cases[] = {
        {"wlacza", "/api/v1/logowanie/dwuetapowe-potwierdz", ssSetUp, "INSERT", "uzytkownik_totp_zaufane",
         " - włączono logowanie dwuetapowe w „Konto”"},
        {"odnawia-kodem", "/api/v1/logowanie/dwuetapowe-kody", ssTotp, "INSERT", "uzytkownik_totp_kod",
         " - nowe kody zapasowe"},
        {"odnawia-zapasowym", "/api/v1/logowanie/dwuetapowe-kody", ssBackupCode, "INSERT",
         "uzytkownik_totp_kod", " - nowe kody zapasowe"},
        {"wylacza", "/api/v1/logowanie/dwuetapowe-wylacz", ssBackupCode, "DELETE", "uzytkownik_totp_kod",
         " - wyłączono logowanie dwuetapowe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Login);
        const std::string login = c.Login;
        const TUser user = AddUser(login, "haslo-ali", {Demo});
        const std::string token = TokenOf(login, "haslo-ali");
        // Every change route takes the password. "zaufaj" makes the trusted-browser insert part of
        // the change, which the set-up case uses to break the commit.
        TJson body = {{"haslo", "haslo-ali"}, {"zaufaj", true}};
        std::vector<std::string> backupCodes;
        std::string secret;
        if (c.By == ssSetUp) {
            // Starting the set-up answers the key and a ticket that the confirming call must send
            // back.
            const TAnswer begun = Call("POST", "/api/v1/logowanie/dwuetapowe-wlacz", JsonText(body), token);
            secret = StringReplaceAll(begun.Data()["wlaczenie"]["klucz"].get<std::string>(), " ", "");
            body["bilet"] = begun.Data()["bilet"];
        } else {
            secret = EnableTwoFactor(user.Id, &backupCodes);
        }
        // Built once, so the retry after the failed commit sends the same code.
        body["kod"] = c.By == ssBackupCode ? backupCodes.at(0) : CodeAt(secret);
        const auto change = [&] { return Call("POST", c.Path, JsonText(body), token); };
        const std::string rowsBefore = RowsOf(user.Id);

        // Turning two-factor off deletes the backup codes, so DELETE on their table breaks that
        // change's commit.
        FailCommitsOn(c.Table, c.Event);
        const TAnswer a = change();
        AllowCommits();

        EXPECT_EQ(a.Status, 500) << a.Body;
        // The failed change leaves counts, state and the code exactly as they were.
        EXPECT_EQ(RowsOf(user.Id), rowsBefore);
        EXPECT_EQ(CountText(Log(), login + c.Line), 0u) << Log();
        // Sends the identical body, so the same code must still be accepted after the failed
        // commit.
        const TAnswer again = change();
        EXPECT_EQ(again.Status, 200) << again.Body;
        EXPECT_EQ(CountText(Log(), login + c.Line), 1u) << Log();
    }
}

// With the commit sound again the same sign-in stores its session and writes its line, after the
// failed one left nothing behind.
TEST_F(PortalSignInFailedCommit, TheSameSignInSucceedsOnceTheCommitDoes) {
    AddUser("ala", "haslo-ali", {Demo});
    FailCommitsOn("mervish_portal_sesja");
    // The session insert breaks the commit, so the sign-in answers the server error.
    EXPECT_EQ(Login("ala", "haslo-ali").Status, 500);
    AllowCommits();
    const TAnswer a = Login("ala", "haslo-ali");
    EXPECT_EQ(a.Status, 200) << a.Body;
    // The table holds one session in total, so the failed sign-in left none behind.
    EXPECT_EQ(Db.Count("mervish_portal_sesja"), 1);
    EXPECT_EQ(CountText(Log(), "[INFORMACJA] Velmora: zalogowano ala (adres 127.0.0.1)."), 1u) << Log();
}
