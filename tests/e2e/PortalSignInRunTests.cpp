// Signing in to the portal through the real console run: the password step and its lock-out, the
// company choice, two-factor set-up and codes checked against oathtool, trusted-browser cookies over
// HTTPS, the account screen and the password change; and a log that holds no secret.
#include <gtest/gtest.h>

#include <set>

#include "core/Json.h"
#include "core/Text.h"
#include "e2e/E2ePortalApi.h"
#include "foundation/uDatabase.h"
#include "platform/netsh/TestCertificate.h"
#include "users/uCompanyRepository.h"
#include "users/uUserRepository.h"
#include "users/uUserTwoFactor.h"

namespace {

using namespace e2e;

// oathtool's codes for the steps from two before to two after now.
std::set<std::string> CodesAroundNow(const std::string& ASecret) {
    // Going back one minute is two 30-second TOTP steps, and a window of 4 then prints five codes,
    // one per line, so WrongCode can avoid every code near the current time.
    const TRunResult run =
        RunProgram({"/usr/bin/oathtool", "--totp", "--base32", "--now=1 minute ago", "--window=4", ASecret});
    // EXPECT rather than ASSERT, since gtest's fatal assertions need a void function; on failure
    // the set comes back empty or partial and the test goes on.
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    std::set<std::string> codes;
    // Lines are trimmed and blank ones, such as the one after the final newline, are skipped, so
    // the set holds bare codes.
    for (const std::string& line : SplitString(run.Output, '\n'))
        if (!Trim(line).empty()) codes.insert(Trim(line));
    return codes;
}
std::string CurrentCode(const std::string& ASecret) {
    const TRunResult run = RunProgram({"/usr/bin/oathtool", "--totp", "--base32", ASecret});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    // Trim drops the trailing newline so the code is sent as the digits alone.
    return Trim(run.Output);
}
std::string WrongCode(const std::string& ASecret) {
    const std::set<std::string> near = CodesAroundNow(ASecret);
    // Returns the first candidate absent from the nearby codes; five nearby codes can take at most
    // five of the seven candidates, so if 000000 is near, 111111 comes back. Repeated calls return
    // the same value, so both wrong attempts in the HTTPS test send one code.
    for (const char* candidate : {"000000", "111111", "222222", "333333", "444444", "555555", "666666"})
        if (!near.count(candidate)) return candidate;
    return "777777";
}

// Each test gets its own work copy of the demo database, a connections file pointing at it and a
// free port; the helpers call the running server, and every password, token, ticket, key and code
// they meet goes into Secrets for the final log check.
class PortalSignInRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The server under test opens this copy, so the accounts, lock-outs and sessions a test
        // creates stay in the work directory.
        std::filesystem::copy_file(SharedDemoDatabase(), Database);
        WriteConnectionsFile(Connections, Database);
        Port = FreePort();
        // Accounts are written straight into the file before any test calls Start, so the server
        // starts on a database that already holds them.
        AddAccounts();
    }

    // A second company with id 7 and the accounts of the scenarios, through the stores themselves.
    void AddAccounts() {
        TdmDatabase database;
        TDbConnectionParams params;
        params.Name = "Test";
        params.Provider = "SQLite";
        params.Database = Database;
        // A failed connection is a fatal failure inside SetUp, so gtest skips the test body.
        ASSERT_TRUE(database.Connect(params)) << database.LastError();
        TUniConnection* connection = database.UniConnection();
        TCompanyRepository companies(connection);
        TCompany demo;
        // Its id becomes the single company of most accounts below.
        ASSERT_TRUE(companies.FindByNip("1234563218", demo));
        DemoId = demo.Id;
        TCompany beta;
        beta.ShortName = "Beta";
        beta.Name = "Beta Sp. z o.o.";
        beta.Nip = "5260250274";
        companies.Save(beta);
        // Save chooses the id; the row is then renumbered to 7 in the file, as the company choice
        // posts id "7" and expects 7 back.
        TSqliteFile(Database).Exec("UPDATE firma SET id = 7 WHERE id = " + std::to_string(beta.Id));

        TUserRepository users(connection);
        // Saves one account and returns the id Save assigned; accounts are active unless AActive
        // is false.
        auto add = [&](const std::string& ALogin, const std::string& APassword, TUserRoleIds ACompanies,
                       bool AActive = true) {
            TUser user;
            user.Login = ALogin;
            user.FullName = "Konto " + ALogin;
            user.IsActive = AActive;
            user.CompanyIds = std::move(ACompanies);
            user.SetPassword(APassword);
            users.Save(user);
            return user.Id;
        };
        // Each login serves one scenario: ala has one company and signs straight into it, ola has
        // none and must choose, zamek is locked out, domyslny is refused for its password,
        // nieaktywny is inactive and wymagany must set up two-factor sign-in.
        add("ala", "haslo-ali", {DemoId});
        add("ola", "haslo-oli", {});
        add("zamek", "haslo-zamka", {DemoId});
        add("domyslny", "KLPOwner", {DemoId});
        add("nieaktywny", "haslo-nieaktywnego", {DemoId}, false);
        const int32_t required = add("wymagany", "haslo-wymaganego", {DemoId});
        // Needs the id from Save, so it follows the add call.
        TUserTwoFactor(connection).SetRequired(required, true);
    }

    std::unique_ptr<TProgram> Start(const std::string& AScheme) {
        auto server = std::make_unique<TProgram>(std::vector<std::string>{
            ServerExe(), "/konsola", AScheme, "/port=" + std::to_string(Port), "/polaczenia=" + Connections});
        // Waiting for the Enter prompt means the server is ready before the first request; on a
        // timeout the EXPECT fails but the server is still returned.
        EXPECT_TRUE(server->WaitForOutput("Naciśnij Enter, aby zatrzymać serwer.\r\n")) << server->Output();
        return server;
    }
    std::string BindCertificate() {
        std::string thumbprint = StoreTestCertificate(Env.Work(""), "localhost");
        EXPECT_FALSE(thumbprint.empty());
        // Binds the stored certificate by thumbprint to every local address on the test port,
        // which an HTTPS run needs before Start; Send then verifies the server against the
        // returned file.
        const TRunResult bind = RunProgram(
            {NetshExe(), "http", "add", "sslcert", "ipport=0.0.0.0:" + std::to_string(Port), "certhash=" + thumbprint,
             "appid={6C1B3F0E-5A2D-4C8B-9E7F-1D2A3B4C5D6E}", "certstorename=MY"});
        EXPECT_EQ(bind.ExitCode, 0) << bind.Output;
        return Env.Work("cert.pem");
    }

    TCall Post(const std::string& APath, const TJson& ABody, const std::string& AToken = "",
               const std::string& ACookie = "") {
        return Send("POST", APath, JsonText(ABody), AToken, ACookie);
    }
    TCall Get(const std::string& APath, const std::string& AToken, const std::string& ACookie = "") {
        return Send("GET", APath, "", AToken, ACookie);
    }
    TCall Send(const std::string& AMethod, const std::string& APath, const std::string& ABody,
               const std::string& AToken, const std::string& ACookie) {
        // The token goes out as a Bearer header and the cookie as given; an empty value leaves its
        // header out.
        std::vector<std::string> headers = {"User-Agent: Mozilla/5.0 (X11; Linux x86_64) Firefox/128.0"};
        if (!AToken.empty()) headers.push_back("Authorization: Bearer " + AToken);
        if (!ACookie.empty()) headers.push_back("Cookie: " + ACookie);
        // Scheme and CaFile stay http and empty unless a test sets them before its calls.
        return HttpCall(AMethod, Scheme + "://localhost:" + std::to_string(Port) + APath, ABody, headers, CaFile);
    }
    TCall SignIn(const std::string& ALogin, const std::string& APassword, const std::string& ACookie = "") {
        // The password is recorded even when the sign-in fails; token and ticket are only read on
        // 200, and value() with an empty default leaves an empty entry when one is missing.
        Secrets.insert(APassword);
        TCall call = Post("/api/v1/logowanie", {{"login", ALogin}, {"haslo", APassword}}, "", ACookie);
        if (call.Status == 200) {
            Secrets.insert(call.Data().value("token", ""));
            Secrets.insert(call.Data().value("bilet", ""));
        }
        return call;
    }
    // Every secret met in the run is absent from the server's log.
    void ExpectLogHoldsNoSecret() {
        const std::string log = Env.Log();
        // Requiring a sign-in line first keeps an empty or unrelated log from passing.
        EXPECT_NE(log.find("Velmora: zalogowano"), std::string::npos) << log;
        for (const std::string& secret : Secrets)
            if (secret.size() >= 6) {
                EXPECT_EQ(log.find(secret), std::string::npos) << secret << "\n" << log;
            }
    }

    THermeticEnvironment Env;
    // Members are initialised in declaration order, so Env exists before these paths are made from
    // it.
    std::string Database = Env.Work("portal.db");
    std::string Connections = Env.Work("polaczenia.txt");
    int Port = 0;
    int32_t DemoId = 0;
    // Plain HTTP with no CA file by default; the HTTPS test changes both before Start.
    std::string Scheme = "http", CaFile;
    std::set<std::string> Secrets;
};

}  // namespace

TEST_F(PortalSignInRun, PasswordStepLockOutAndCompaniesOverHttp) {
    auto server = Start("/http");
    const TCall unknown = SignIn("nikt", "haslo-nikogo");
    const TCall wrong = SignIn("zamek", "zle-haslo");
    EXPECT_EQ(unknown.Status, 401);
    // An unknown login and a wrong password must give the same body, so the answer does not show
    // whether the login exists.
    EXPECT_EQ(unknown.Body, wrong.Body);
    EXPECT_EQ(wrong.Body["blad"]["komunikat"], "Nieprawidłowy login lub hasło.");
    // With the attempt above, zamek has had four wrong passwords, all answered 401.
    for (int i = 2; i <= 4; ++i) EXPECT_EQ(SignIn("zamek", "zle-haslo").Status, 401);
    // The fifth wrong attempt is refused with 429, code blokada and a Retry-After from 1 to 900
    // seconds.
    const TCall locked = SignIn("zamek", "zle-haslo");
    EXPECT_EQ(locked.Status, 429);
    EXPECT_EQ(locked.Code(), "blokada");
    // stoi throws if the header is missing, which gtest reports as an error.
    const int retry = std::stoi(locked.Header("Retry-After"));
    EXPECT_GT(retry, 0);
    EXPECT_LE(retry, 900);
    const std::string lockEnd =
        TSqliteFile(Database).Column("SELECT zablokowane_do FROM mervish_portal_logowanie WHERE login = 'zamek'")[0];
    // The right password during the lock-out is still refused, and the stored lock end stays the
    // same, so the refused attempt does not extend it.
    EXPECT_EQ(SignIn("zamek", "haslo-zamka").Status, 429);
    EXPECT_EQ(TSqliteFile(Database).Column("SELECT zablokowane_do FROM mervish_portal_logowanie WHERE login = 'zamek'")[0],
              lockEnd);

    // The correct default password is refused with 403 and code haslo_domyslne rather than
    // accepted.
    const TCall byDefault = SignIn("domyslny", "KLPOwner");
    EXPECT_EQ(byDefault.Status, 403);
    EXPECT_EQ(byDefault.Code(), "haslo_domyslne");
    EXPECT_EQ(SignIn("nieaktywny", "haslo-nieaktywnego").Code(), "konto");

    const TCall one = SignIn("ala", "haslo-ali");
    ASSERT_EQ(one.Status, 200) << one.Body;
    std::vector<std::string> keys;
    for (const auto& [key, value] : one.Data().items()) keys.push_back(key);
    // The comparison covers order as well as names, so the answer holds just these four keys in
    // this order.
    EXPECT_EQ(keys, (std::vector<std::string>{"token", "uzytkownik", "zmianaHasla", "ja"}));
    EXPECT_EQ(one.Data()["ja"]["firma"]["nazwa"], "Demo");

    const TCall two = SignIn("ola", "haslo-oli");
    // ola has no company, so no ja part comes back and /api/v1/ja answers 409 until one is chosen.
    EXPECT_FALSE(two.Data().contains("ja"));
    const std::string token = two.Data()["token"];
    EXPECT_EQ(Get("/api/v1/ja", token).Status, 409);
    // The id goes out as the string "7" and comes back as the number 7 with the short name Beta.
    const TCall chosen = Post("/api/v1/firma", {{"id", "7"}}, token);
    EXPECT_EQ(chosen.Status, 200) << chosen.Body;
    EXPECT_EQ(chosen.Data()["firma"], (TJson{{"id", 7}, {"nazwa", "Beta"}}));
    EXPECT_EQ(Get("/api/v1/ja", token).Data()["firma"]["id"], 7);
    // No cross-origin headers: another site's page gets nothing readable.
    EXPECT_EQ(chosen.Header("Access-Control-Allow-Origin"), "");

    // Closing standard input ends the wait for Enter; the log is read only after the exit, once
    // the server has written its last lines.
    server->CloseInput();
    EXPECT_EQ(server->WaitExit(), 0);
    const std::string log = Env.Log();
    // Failed sign-ins are logged with login, address and attempt number; the default-password
    // refusal is logged as its own line.
    EXPECT_NE(log.find("[OSTRZEŻENIE] Velmora: nieudane logowanie (login \"nikt\", adres 127.0.0.1, próba 1)."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[OSTRZEŻENIE] Velmora: odmowa logowania hasłem domyślnym (login \"domyslny\""),
              std::string::npos);
    ExpectLogHoldsNoSecret();
}

TEST_F(PortalSignInRun, TwoFactorAccountAndPasswordChangeOverHttps) {
    // The certificate is bound and Scheme and CaFile set before Start, so every call of this test
    // goes over HTTPS.
    CaFile = BindCertificate();
    Scheme = "https";
    auto server = Start("/https");

    // The required set-up: the key typed into an authenticator gives the first code.
    const TCall step = SignIn("wymagany", "haslo-wymaganego");
    // drugiKrok equal to wlaczenie means the account must set up two-factor sign-in before it gets
    // a token.
    ASSERT_EQ(step.Data()["drugiKrok"], "wlaczenie") << step.Body;
    ASSERT_TRUE(step.Data()["wlaczenie"]["qr"]["wiersze"].is_array());
    // The key comes grouped with spaces; they are removed for oathtool, and both forms are kept as
    // secrets.
    const std::string secret = StringReplaceAll(step.Data()["wlaczenie"]["klucz"].get<std::string>(), " ", "");
    Secrets.insert(secret);
    Secrets.insert(step.Data()["wlaczenie"]["klucz"]);
    const std::string firstCode = CurrentCode(secret);
    const TCall enabled = Post("/api/v1/logowanie/wlaczenie", {{"bilet", step.Data()["bilet"]}, {"kod", firstCode}});
    ASSERT_EQ(enabled.Status, 200) << enabled.Body;
    // Enabling returns ten backup codes, a token and a trusted-browser cookie.
    ASSERT_EQ(enabled.Data()["kodyZapasowe"].size(), 10u);
    std::vector<std::string> backup = enabled.Data()["kodyZapasowe"];
    Secrets.insert(backup.begin(), backup.end());
    Secrets.insert(enabled.Data()["token"]);
    const std::string setCookie = enabled.Header("Set-Cookie");
    EXPECT_NE(setCookie.find("; HttpOnly; SameSite=Strict; Secure"), std::string::npos) << setCookie;
    // Only name=value, up to the first ';', is sent back as the Cookie header; the part after '='
    // is the secret.
    const std::string cookie = setCookie.substr(0, setCookie.find(';'));
    Secrets.insert(cookie.substr(cookie.find('=') + 1));

    // The cookie skips the code; without it the code already used is refused, and the third wrong one
    // ends the ticket.
    EXPECT_TRUE(SignIn("wymagany", "haslo-wymaganego", cookie).Data().contains("token"));
    std::string ticket = SignIn("wymagany", "haslo-wymaganego").Data()["bilet"];
    // The first code was already used, so this counts as the first failure; after two wrong codes,
    // the second answers kod and the third ends the ticket with bilet.
    const TCall replay = Post("/api/v1/logowanie/kod", {{"bilet", ticket}, {"kod", firstCode}});
    EXPECT_EQ(replay.Status, 401);
    EXPECT_EQ(replay.Code(), "kod");
    EXPECT_EQ(Post("/api/v1/logowanie/kod", {{"bilet", ticket}, {"kod", WrongCode(secret)}}).Code(), "kod");
    EXPECT_EQ(Post("/api/v1/logowanie/kod", {{"bilet", ticket}, {"kod", WrongCode(secret)}}).Code(), "bilet");
    ticket = SignIn("wymagany", "haslo-wymaganego").Data()["bilet"];
    // A backup code stands in for the authenticator code once; the same code on a new ticket is
    // refused below.
    const TCall byBackup = Post("/api/v1/logowanie/kod", {{"bilet", ticket}, {"kod", backup[0]}, {"zaufaj", false}});
    ASSERT_EQ(byBackup.Status, 200) << byBackup.Body;
    Secrets.insert(byBackup.Data()["token"]);
    ticket = SignIn("wymagany", "haslo-wymaganego").Data()["bilet"];
    EXPECT_EQ(Post("/api/v1/logowanie/kod", {{"bilet", ticket}, {"kod", backup[0]}}).Code(), "kod");

    // The account screen of that session.
    const std::string token = byBackup.Data()["token"];
    // Sent with the cookie, so taPrzegladarka is true; mozeWylaczyc is false because wymagany must
    // keep two-factor sign-in on.
    const TCall state = Get("/api/v1/logowanie/dwuetapowe", token, cookie);
    EXPECT_EQ(state.Data()["wlaczone"], true);
    EXPECT_EQ(state.Data()["taPrzegladarka"], true);
    EXPECT_EQ(state.Data()["mozeWylaczyc"], false);
    // New backup codes are given against a valid code, here the unused backup[1]; they join
    // Secrets too.
    const TCall codes = Post("/api/v1/logowanie/dwuetapowe-kody", {{"kod", backup[1]}}, token);
    ASSERT_EQ(codes.Status, 200) << codes.Body;
    for (const auto& code : codes.Data()["kodyZapasowe"]) Secrets.insert(code.get<std::string>());
    // Forgetting trusted browsers leaves none and clears the cookie with Max-Age=0.
    const TCall forgotten = Post("/api/v1/logowanie/zaufane-zapomnij", TJson::object(), token, cookie);
    EXPECT_EQ(forgotten.Data()["zaufane"], 0);
    EXPECT_NE(forgotten.Header("Set-Cookie").find("=; Max-Age=0; HttpOnly; SameSite=Strict; Secure"),
              std::string::npos);

    // Enabled and disabled again from the account screen of an account that does not require it.
    const std::string alaToken = SignIn("ala", "haslo-ali").Data()["token"];
    // For an account that does not require it, enabling starts from the password and is confirmed
    // with a current code.
    const TCall begun = Post("/api/v1/logowanie/dwuetapowe-wlacz", {{"haslo", "haslo-ali"}}, alaToken);
    ASSERT_EQ(begun.Status, 200) << begun.Body;
    const std::string alaSecret = StringReplaceAll(begun.Data()["wlaczenie"]["klucz"].get<std::string>(), " ", "");
    Secrets.insert(alaSecret);
    Secrets.insert(begun.Data()["bilet"]);
    const TCall confirmed = Post("/api/v1/logowanie/dwuetapowe-potwierdz",
                                 {{"bilet", begun.Data()["bilet"]}, {"kod", CurrentCode(alaSecret)}, {"zaufaj", false}},
                                 alaToken);
    ASSERT_EQ(confirmed.Status, 200) << confirmed.Body;
    std::vector<std::string> alaBackup = confirmed.Data()["kodyZapasowe"];
    Secrets.insert(alaBackup.begin(), alaBackup.end());
    const TCall malformed =
        Post("/api/v1/logowanie/dwuetapowe-wylacz", {{"kod", "12"}, {"haslo", "zle-haslo-1"}}, alaToken);
    // A two-digit code is rejected as dane before the password is checked, so no failed-attempt
    // row appears for ala even though the password is wrong.
    EXPECT_EQ(malformed.Code(), "dane");
    EXPECT_TRUE(TSqliteFile(Database).Column("SELECT nieudane_proby FROM mervish_portal_logowanie WHERE login = 'ala'").empty());
    // Disabling needs a code, here a backup code, together with the password.
    const TCall off =
        Post("/api/v1/logowanie/dwuetapowe-wylacz", {{"kod", alaBackup[0]}, {"haslo", "haslo-ali"}}, alaToken);
    EXPECT_EQ(off.Data()["wlaczone"], false) << off.Body;

    // A password change keeps the caller and ends the other session.
    const std::string first = SignIn("ala", "haslo-ali").Data()["token"];
    const std::string second = SignIn("ala", "haslo-ali").Data()["token"];
    Secrets.insert("nowe-haslo-ali");
    // An empty new password is refused with a message; the change itself answers ok with null
    // data.
    EXPECT_EQ(Post("/api/v1/haslo", {{"stare", "haslo-ali"}, {"nowe", ""}}, first).Body["blad"]["komunikat"],
              "Podaj nowe hasło.");
    EXPECT_EQ(Post("/api/v1/haslo", {{"stare", "haslo-ali"}, {"nowe", "nowe-haslo-ali"}}, first).Body,
              (TJson{{"ok", true}, {"dane", nullptr}}));
    // The caller's session survives the change, while ala's second session ends with 401.
    EXPECT_EQ(Get("/api/v1/ja", first).Status, 200);
    const TCall other = Get("/api/v1/ja", second);
    EXPECT_EQ(other.Status, 401);
    EXPECT_EQ(other.Body["blad"]["komunikat"], "Sesja wygasła - zaloguj się ponownie.");
    // Sign-out then ends the first session too.
    EXPECT_EQ(Post("/api/v1/wylogowanie", TJson::object(), first).Body, (TJson{{"ok", true}, {"dane", nullptr}}));
    EXPECT_EQ(Get("/api/v1/ja", first).Status, 401);

    server->CloseInput();
    EXPECT_EQ(server->WaitExit(), 0);
    ExpectLogHoldsNoSecret();
}
