// The demo database tool of the run script: what it stores, read back through the server's own stores,
// and that running it again changes nothing but a changed password; the demo employee and supervisor
// signing in to the real server.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include "core/Json.h"

#include "e2e/E2eKit.h"
#include "foundation/uDatabase.h"
#include "host/uModuleRegistration.h"
#include "payroll/model/uIndicatorRepository.h"
#include "payroll/model/uIndicatorService.h"
#include "users/uCompanyRepository.h"
#include "users/uUserRepository.h"

namespace {

using namespace e2e;

// Each test starts from a fresh demo.db that SetUp fills once with the password "pierwsze-haslo".
// The members are built in the order declared: the hermetic environment first, then the folder,
// the file path and the server's database object.
class DemoDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterAllModules();
        // A nonzero exit ends the test here. The tool reads the password as one line of its
        // standard input.
        ASSERT_EQ(FillDemoDatabase(File, "pierwsze-haslo").ExitCode, 0);
    }
    // Connects the server's own database object to the same SQLite file. A failed connect ends
    // only this helper, so the test goes on and its later checks fail.
    void Open() {
        TDbConnectionParams params;
        params.Name = "Demo";
        params.Provider = "SQLite";
        params.Database = File;
        ASSERT_TRUE(Db.Connect(params)) << Db.LastError();
    }
    // Every row of every table, so that any change shows.
    std::string Snapshot() {
        // Opens its own connection on each call. This leaves the result independent of whether
        // Open was called.
        TSqliteFile db(File);
        std::string all;
        for (const std::string& table :
             db.Column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
            std::string columns;
            for (const std::string& column : db.Column("SELECT name FROM pragma_table_info('" + table + "')"))
                columns += (columns.empty() ? "" : " || ',' || ") + std::string("quote(\"") + column + "\")";
            for (const std::string& row :
                 db.Column("SELECT " + columns + " FROM \"" + table + "\" ORDER BY rowid"))
                all += table + " " + row + "\n";
        }
        return all;
    }
    // Needs Open first, because it authenticates the login "demo" through the server's user store
    // on Db.
    bool SignsIn(const std::string& password) {
        TUserRepository users(Db.UniConnection());
        TUser user;
        return users.Authenticate("demo", password, user) == lrSuccess;
    }

    THermeticEnvironment Environment;  // the tool and the server keep to the test's own folders
    TTempDir Folder;
    // Depends on Folder, which must stay declared above it for the path to be built from a made
    // folder.
    std::string File = Folder.File("demo.db");
    // Destroyed before Folder, so the connection closes before the folder is removed.
    TdmDatabase Db;
};

TEST_F(DemoDatabase, HoldsACompanyAUserWithThePasswordAndTheBuiltInIndicators) {
    Open();
    TCompanyRepository companies(Db.UniConnection());
    TCompany company;
    EXPECT_TRUE(companies.FindByNip("1234563218", company));
    EXPECT_EQ(companies.CompanyCount(), 1);
    EXPECT_TRUE(SignsIn("pierwsze-haslo"));
    EXPECT_FALSE(SignsIn("inne-haslo"));
    TIndicatorRepository indicators(Db.UniConnection());
    TIndicatorService service(&indicators);
    // An empty list of missing catalog values, together with a positive value count, is what this
    // test takes as the built-in indicators being present.
    EXPECT_TRUE(service.MissingCatalogValues().empty());
    EXPECT_GT(indicators.ValueCount(), 0);
}

TEST_F(DemoDatabase, RunningAgainChangesNothingButAChangedPassword) {
    // Taken after SetUp's run, so it compares a second run with the same password against the
    // first.
    const std::string before = Snapshot();
    const TRunResult again = FillDemoDatabase(File, "pierwsze-haslo");
    EXPECT_EQ(again.ExitCode, 0) << again.Output;
    EXPECT_EQ(Snapshot(), before);

    EXPECT_EQ(FillDemoDatabase(File, "drugie-haslo").ExitCode, 0);
    // A new password must change at least one row. Open comes only after it, so the server's
    // connection sees the final state.
    EXPECT_NE(Snapshot(), before);
    Open();
    EXPECT_TRUE(SignsIn("drugie-haslo"));
    EXPECT_FALSE(SignsIn("pierwsze-haslo"));
    TUserRepository users(Db.UniConnection());
    // The new password replaces the old one on the same account rather than adding a second user.
    EXPECT_EQ(users.UserCount(), 1);
}

// The demo with the employee and the supervisor, as the run script fills it.
TRunResult FillWithEmployee(const std::string& ADatabase, const std::string& AEmployeePassword) {
    // The passwords go to the tool as lines of standard input in this order: the demo user's, the
    // employee's, the supervisor's.
    return FillDemoDatabase(ADatabase, "pierwsze-haslo", AEmployeePassword, "haslo-kierownika");
}

struct TApiAnswer {
    long Status = 0;
    TJson Body;
    // The payload of an API answer is its "dane" member.
    const TJson& Data() const { return Body["dane"]; }
};

// Sends a POST when APostBody is not empty (setting POSTFIELDS makes curl post) and a GET
// otherwise. A non-empty token adds a Bearer header. A failed transfer is recorded as a non-fatal
// failure naming the URL, and the (empty) body is still parsed.
TApiAnswer CallApi(const std::string& AUrl, const std::string& APostBody, const std::string& AToken) {
    std::string body;
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    if (!AToken.empty()) headers = curl_slist_append(headers, ("Authorization: Bearer " + AToken).c_str());
    if (!APostBody.empty()) {
        headers = curl_slist_append(headers, "Content-Type: application/json");
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, APostBody.c_str());
    }
    // The unary plus turns the captureless lambda into a plain function pointer, which curl's
    // variadic setopt needs as the write callback.
    auto onBody = +[](char* data, size_t size, size_t count, void* out) {
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
    };
    curl_easy_setopt(curl, CURLOPT_URL, AUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(MaxWait.count()));
    // Keeps requests to localhost away from any proxy set in the environment.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    TApiAnswer answer;
    EXPECT_EQ(curl_easy_perform(curl), CURLE_OK) << AUrl;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.Status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    answer.Body = ParseClientJson(body);
    return answer;
}

TEST_F(DemoDatabase, TheEmployeeAndTheSupervisorAreAddedOnceAndKeepTheirData) {
    // Uses its own file, so the fixture's demo.db without staff plays no part here.
    const std::string file = Folder.File("pelna.db");
    const TRunResult first = FillWithEmployee(file, "haslo-pracownika");
    ASSERT_EQ(first.ExitCode, 0) << first.Output;
    EXPECT_NE(first.Output.find("pracownik pracownik dodany, kierownik kierownik dodany"), std::string::npos)
        << first.Output;
    TSqliteFile db(file);
    auto snapshot = [&] {
        std::string rows;
        // Each row is glued into one text. coalesce keeps a NULL password hash from turning the
        // whole uzytkownik row into NULL, which Column would return as "".
        for (const char* sql : {"SELECT id || nazwisko || imie || pesel FROM umowa_wykonawca",
                                "SELECT id || id_umowa_wykonawca || numer FROM umowa_o_prace",
                                "SELECT id || login || coalesce(skrot_hasla, '') FROM uzytkownik",
                                "SELECT id || id_umowa_wykonawca || id_uzytkownik FROM mervish_pracownik_uzytkownik",
                                "SELECT id || id_uzytkownik_akceptujacy || obowiazuje_od FROM mervish_akceptujacy"})
            for (const std::string& row : db.Column(sql)) rows += row + "\n";
        return rows;
    };
    const std::string before = snapshot();
    EXPECT_EQ(db.Column("SELECT count(*) FROM umowa_o_prace")[0], "1");
    EXPECT_EQ(db.Column("SELECT count(*) FROM mervish_akceptujacy")[0], "1");
    EXPECT_EQ(db.Column("SELECT login || ' ' || email FROM uzytkownik ORDER BY login"),
              (std::vector<std::string>{"demo demo@firma.test", "kierownik anna.nowak@firma.test",
                                        "pracownik jan.kowalski@firma.test"}));

    // Same passwords again: the tool must report both accounts as unchanged, and the rows must
    // match the first run exactly.
    const TRunResult again = FillWithEmployee(file, "haslo-pracownika");
    ASSERT_EQ(again.ExitCode, 0) << again.Output;
    EXPECT_NE(again.Output.find("pracownik pracownik bez zmian, kierownik kierownik bez zmian"), std::string::npos)
        << again.Output;
    EXPECT_EQ(snapshot(), before);

    // Only the tool's report is checked for the changed employee and supervisor passwords.
    const TRunResult changed =
        FillDemoDatabase(file, "pierwsze-haslo", "nowe-haslo-pracownika", "nowe-haslo-kierownika");
    ASSERT_EQ(changed.ExitCode, 0) << changed.Output;
    EXPECT_NE(changed.Output.find("pracownik pracownik z nowym hasłem, kierownik kierownik z nowym hasłem"),
              std::string::npos)
        << changed.Output;
}

// A demo made before the accounts had addresses: the missing ones are filled in on the next run, an
// address someone put in stays, and the passwords, rights and links are as they were.
TEST_F(DemoDatabase, AnOlderDemoGetsTheMissingAddressesAndKeepsAnAddressPutIn) {
    const std::string file = Folder.File("starsza.db");
    ASSERT_EQ(FillWithEmployee(file, "haslo-pracownika").ExitCode, 0);
    TSqliteFile db(file);
    // Three cases: demo with no address, kierownik with blanks only, and pracownik with an address
    // of his own.
    db.Exec("UPDATE uzytkownik SET email = NULL WHERE login = 'demo'");
    db.Exec("UPDATE uzytkownik SET email = '  ' WHERE login = 'kierownik'");
    db.Exec("UPDATE uzytkownik SET email = 'jan@poczta.test' WHERE login = 'pracownik'");
    // Every column of the accounts except the address, together with their companies, rights and
    // the employee link; the second run must leave all of these alone.
    auto kept = [&] {
        std::string rows;
        for (const char* sql :
             {"SELECT id || login || imie_nazwisko || skrot_hasla || administrator || aktywny "
              "FROM uzytkownik",
              "SELECT id_uzytkownik || id_firma FROM uzytkownik_firma",
              "SELECT id_uzytkownik || kod_funkcji || podglad || dodawanie || edycja || kasowanie "
              "|| wydruk || wysylanie || pobieranie FROM uzytkownik_uprawnienie ORDER BY 1",
              "SELECT id_umowa_wykonawca || id_uzytkownik FROM mervish_pracownik_uzytkownik"})
            for (const std::string& row : db.Column(sql)) rows += row + "\n";
        return rows;
    };
    const std::string before = kept();

    const TRunResult again = FillWithEmployee(file, "haslo-pracownika");
    ASSERT_EQ(again.ExitCode, 0) << again.Output;
    // The tool says what it put back.
    EXPECT_NE(again.Output.find("użytkownik demo z adresem e-mail demo@firma.test,"), std::string::npos)
        << again.Output;
    EXPECT_NE(again.Output.find("pracownik pracownik bez zmian, kierownik kierownik z adresem e-mail "
                                "anna.nowak@firma.test."),
              std::string::npos)
        << again.Output;
    // The blank address counts as missing and gets the default back, while the one put in stays.
    EXPECT_EQ(db.Column("SELECT login || ' ' || email FROM uzytkownik ORDER BY login"),
              (std::vector<std::string>{"demo demo@firma.test", "kierownik anna.nowak@firma.test",
                                        "pracownik jan@poczta.test"}));
    EXPECT_EQ(kept(), before);
}

TEST_F(DemoDatabase, TheEmployeeSeesHisBalanceAndTheSupervisorHisApprovalRightsOverHttp) {
    const std::string file = Folder.File("pelna.db");
    ASSERT_EQ(FillWithEmployee(file, "haslo-pracownika").ExitCode, 0);
    const std::string connections = Folder.File("polaczenia.txt");
    // The server finds the database through the connection "Demo", which points at the filled
    // file.
    WriteConnectionsFile(connections, file);
    const int port = FreePort();
    TProgram server({ServerExe(), "/konsola", "/http", "/port=" + std::to_string(port), "/polaczenia=" + connections});
    // The test takes this prompt as the sign that the server is ready. At the end of the test the
    // TProgram destructor stops the server with SIGTERM and fails the test on a bad exit.
    ASSERT_TRUE(server.WaitForOutput("Naciśnij Enter, aby zatrzymać serwer.\r\n")) << server.Output();
    const std::string api = "http://localhost:" + std::to_string(port) + "/api/v1/";
    // Each sign-in must succeed and must not ask for a password change. The token it returns is
    // used as the Bearer token for the calls that follow.
    auto signIn = [&](const std::string& ALogin, const std::string& APassword) {
        const TApiAnswer login =
            CallApi(api + "logowanie", JsonText(TJson{{"login", ALogin}, {"haslo", APassword}}), "");
        EXPECT_EQ(login.Status, 200) << JsonText(login.Body);
        EXPECT_EQ(login.Data()["zmianaHasla"], false);
        return login.Data()["token"].get<std::string>();
    };

    const std::string employee = signIn("pracownik", "haslo-pracownika");
    const TApiAnswer me = CallApi(api + "ja", "", employee);
    EXPECT_EQ(me.Data()["osoba"]["nazwa"], "Kowalski Jan") << JsonText(me.Body);
    const TApiAnswer balance = CallApi(api + "saldo", "", employee);
    EXPECT_EQ(balance.Status, 200) << JsonText(balance.Body);
    EXPECT_EQ(balance.Body["ok"], true);
    EXPECT_FALSE(balance.Data().is_null());

    const std::string supervisor = signIn("kierownik", "haslo-kierownika");
    const TApiAnswer rights = CallApi(api + "ja", "", supervisor);
    EXPECT_EQ(rights.Data()["prawa"]["akceptacja"], true) << JsonText(rights.Body);
    EXPECT_EQ(rights.Data()["prawa"]["decyzja"], true);
    // A freshly filled demo has no requests waiting, so the count is 0 and the list is an empty
    // array.
    EXPECT_EQ(rights.Data()["doAkceptacji"], 0);
    const TApiAnswer waiting = CallApi(api + "wnioski/do-akceptacji", "", supervisor);
    EXPECT_EQ(waiting.Status, 200);
    EXPECT_EQ(waiting.Data(), TJson::array());
}

TEST_F(DemoDatabase, AnEmptyPasswordIsRefused) {
    const TRunResult run = FillDemoDatabase(Folder.File("inna.db"), "");
    // An empty password makes the tool exit with 2 before it creates any file.
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_FALSE(std::filesystem::exists(Folder.File("inna.db")));
}

}  // namespace
