// The console run of the real server on an SQLite file: serving, stopping, the log, what it writes into
// the database, and every way its start fails.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <regex>

#include "core/FileUtils.h"
#include "e2e/E2eKit.h"
#include "foundation/uFileEncryption.h"
#include "platform/netsh/TestCertificate.h"
#include "platform/system/WindowsEnvironment.h"

namespace {

using namespace e2e;

// This is appended to a failed listen only under HTTPS; the port-in-use test checks that it ends
// the https output and is absent from the http one.
constexpr const char* CertificateHint =
    " Sprawdź powiązanie certyfikatu HTTPS z portem (Quillmere.exe /instaluj /certyfikat=<odcisk> jako "
    "administrator).";

class ConsoleRun : public ::testing::Test {
protected:
    // The demo database is made once; every test works on its own copy.
    static void SetUpTestSuite() {
        Demo = new TTempDir;
        // The demo data, with the password "haslo-demo", is filled by running the program once for
        // the whole suite; a failure here stops every test of the suite.
        const TRunResult run = FillDemoDatabase(Demo->File("demo.db"), "haslo-demo");
        ASSERT_EQ(run.ExitCode, 0) << run.Output;
    }
    static void TearDownTestSuite() { delete Demo; }

    // Each test gets its own copy of the database, a connections file pointing at it and a free
    // port; tests that need another database rewrite the connections file afterwards.
    void SetUp() override {
        std::filesystem::copy_file(Demo->File("demo.db"), Database);
        WriteConnectionsFile(Connections, Database);
        Port = FreePort();
    }

    // The scheme argument is the switch itself, "/http" or "/https"; callers append further
    // options such as "/adres=".
    std::vector<std::string> Console(const std::string& scheme) const {
        return {ServerExe(), "/konsola", scheme, "/port=" + std::to_string(Port),
                "/polaczenia=" + Connections};
    }
    // Starts the console run and waits until it serves.
    std::unique_ptr<TProgram> Start(const std::vector<std::string>& args) {
        auto server = std::make_unique<TProgram>(args);
        // The Enter prompt is printed once the server serves; a missing prompt only fails the
        // expectation, and the program is still returned so the test can go on.
        EXPECT_TRUE(server->WaitForOutput("Naciśnij Enter, aby zatrzymać serwer.\r\n")) << server->Output();
        return server;
    }
    // An unknown API path answers 404 with UnknownApiPathBody, which shows that the request
    // reached the API and not only the transport.
    std::string ApiUrl(const std::string& scheme, const std::string& host) const {
        return scheme + "://" + host + ":" + std::to_string(Port) + "/api/nieznana";
    }
    // A certificate for localhost in the temporary machine store, bound to the port by the netsh helper;
    // the certificate file to trust.
    std::string BindCertificate() {
        std::string thumbprint = StoreTestCertificate(Env.Work(""), "localhost");
        EXPECT_FALSE(thumbprint.empty());
        // netsh is given the thumbprint in lower case.
        for (char& c : thumbprint) c = char(std::tolower(c));  // thumbprints compare ignoring case
        // The certificate is bound for every IPv4 address on the test port, taken from the
        // machine's MY store.
        const TRunResult bind = RunProgram(
            {NetshExe(), "http", "add", "sslcert", "ipport=0.0.0.0:" + std::to_string(Port),
             "certhash=" + thumbprint, "appid={6C1B3F0E-5A2D-4C8B-9E7F-1D2A3B4C5D6E}", "certstorename=MY"});
        EXPECT_EQ(bind.ExitCode, 0) << bind.Output;
        return Env.Work("cert.pem");
    }

    // Shared by every test of the suite: it is made in SetUpTestSuite and deleted in
    // TearDownTestSuite.
    static inline TTempDir* Demo = nullptr;
    THermeticEnvironment Env;
    // Database and Connections are built from Env, so Env must stay declared before them; members
    // are initialized in declaration order.
    std::string Database = Env.Work("portal.db");
    std::string Connections = Env.Work("polaczenia.txt");
    // Set in SetUp.
    int Port = 0;
};

TEST_F(ConsoleRun, ServesTheApiOverHttpUntilEnterAndLogsStartAndStop) {
    auto server = Start(Console("/http"));
    std::smatch match;
    const std::string output = server->Output();
    ASSERT_TRUE(std::regex_search(
        output, match,
        std::regex("^ZEQ Velmora - serwer działa: http://\\+:" + std::to_string(Port) +
                   "/ \\(adres dla pracowników (http://[a-z0-9.-]+:" + std::to_string(Port) +
                   "/)\\)\\.\r\n")))
        << output;
    // The captured address must reappear in the log and in the database.
    const std::string address = match[1];

    const THttpAnswer api = HttpGet(ApiUrl("http", "127.0.0.1"));
    EXPECT_EQ(api.Status, 404);
    EXPECT_EQ(api.Body, UnknownApiPathBody);
    const THttpAnswer page = HttpGet("http://127.0.0.1:" + std::to_string(Port) + "/");
    EXPECT_EQ(page.Status, 200);
    EXPECT_NE(page.Body.find("<title>Velmora</title>"), std::string::npos) << page.Body;

    // A newline stands for Enter and stops the console run.
    server->Write("\n");
    EXPECT_EQ(server->WaitExit(), 0);
    EXPECT_EQ(server->Output(), output);  // nothing printed on the way out

    const std::string log = Env.Log();
    // The start line names the same address and the connection "Demo"; the stop line is searched
    // from its position, so it must come after it.
    const std::string started = "[INFORMACJA] Velmora uruchomiony: http://+:" + std::to_string(Port) +
                                "/ (adres dla pracowników " + address + "), baza \"Demo\".\r\n";
    const size_t startedAt = log.find(started);
    ASSERT_NE(startedAt, std::string::npos) << log;
    EXPECT_NE(log.find("[INFORMACJA] Velmora zatrzymany.\r\n", startedAt), std::string::npos) << log;

    TSqliteFile db(Database);
    // The address the server announced is stored as a program parameter in the database.
    EXPECT_EQ(db.Column("SELECT wartosc FROM parametr_programu WHERE nazwa = 'mervish_portal_adres'"),
              std::vector<std::string>{address});
}

// SIGTERM (a service manager, `kill`), SIGINT (Ctrl+C) and SIGHUP (the terminal closed, an SSH session
// dropped) stop the console run as Enter does: a sign-in still at its password check is answered 503,
// the database is closed and the exit code is 0.
TEST_F(ConsoleRun, AStopSignalStopsAsEnterDoesAndAnswersTheSignInAtItsCheck) {
    // The highest iteration count makes the check take seconds of CPU, long enough to be caught running.
    const std::string slowHash =
        "pbkdf2-sha256$10000000$AAAAAAAAAAAAAAAAAAAAAA==$" + std::string(43, 'A') + "=";
    // Only the demo user's hash is replaced; the wrong password "zle" keeps the check from
    // succeeding early.
    TSqliteFile(Database).Exec("UPDATE uzytkownik SET skrot_hasla = '" + slowHash + "' WHERE login = 'demo'");
    const std::string signIn = "http://127.0.0.1:" + std::to_string(Port) + "/api/v1/logowanie";
    // A fresh server is started for each signal on the same database file, so that file goes
    // through three stops.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        auto server = Start(Console("/http"));
        // The CPU ticks per thread, taken before the request, are what WaitForABusyThread compares
        // against to see that the password check has started.
        const std::map<std::string, long> before = ThreadCpuTicks(server->Pid());
        // The sign-in runs on another thread so that this one can send the signal while the
        // request is still pending.
        auto answer = std::async(std::launch::async,
                                 [&] { return HttpPostJson(signIn, R"({"login":"demo","haslo":"zle"})"); });
        ASSERT_TRUE(WaitForABusyThread(server->Pid(), before, 0.3));  // the check is running
        server->Signal(signal);

        // get() waits for the answer; CURLE_OK means a complete HTTP answer arrived rather than a
        // dropped connection.
        const THttpAnswer waiting = answer.get();
        EXPECT_EQ(waiting.Code, CURLE_OK) << curl_easy_strerror(waiting.Code);
        EXPECT_EQ(waiting.Status, 503);
        EXPECT_EQ(server->WaitExit(), 0) << server->Output();
        // A leftover "-journal" file would show a write transaction that was left open at exit.
        EXPECT_FALSE(std::filesystem::exists(Database + "-journal"));
    }
    const std::string log = Env.Log();
    const std::string stopped = "[INFORMACJA] Velmora zatrzymany.\r\n";
    size_t stops = 0;
    // Each search starts one character past the last match, so every stop line is counted once;
    // three signals must give three stops.
    for (size_t at = log.find(stopped); at != std::string::npos; at = log.find(stopped, at + 1)) ++stops;
    EXPECT_EQ(stops, 3u) << log;
    // After three interrupted runs, SQLite must still find the file intact.
    EXPECT_EQ(TSqliteFile(Database).Column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

TEST_F(ConsoleRun, SqliteOptionsOfTheConnectionsFileTakeEffectAndAnUnknownOneIsLoggedOnce) {
    // Two options are valid and one key is misspelled; only the misspelled key may be reported,
    // and only once.
    WriteConnectionsFile(Connections, Database,
                         "Option.SQLite.JournalMode=jmWAL\r\nOption.Synchronous=smNormal\r\n"
                         "Option.SQLite.JurnalMode=jmWAL\r\n");
    auto server = Start(Console("/http"));
    EXPECT_EQ(HttpGet(ApiUrl("http", "127.0.0.1")).Status, 404);
    server->Write("\n");
    EXPECT_EQ(server->WaitExit(), 0);
    const std::string log = Env.Log();
    const std::string warning =
        "[OSTRZEŻENIE] Pominięto nieznane opcje połączenia SQLite: SQLite.JurnalMode.\r\n";
    const size_t at = log.find(warning);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(warning, at + 1), std::string::npos) << log;
    // WAL mode is stored in the file itself, so a new connection opened after the server has
    // exited still reports it.
    EXPECT_EQ(TSqliteFile(Database).Column("PRAGMA journal_mode"), std::vector<std::string>{"wal"});

    // An invalid value fails the start with exit code 1; the "\n" input would stop the server if
    // it started anyway.
    WriteConnectionsFile(Connections, Database, "Option.SQLite.Synchronous=smFast\r\n");
    const TRunResult run = RunProgram(Console("/http"), "\n");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(
        run.Output.find("Opcja połączenia SQLite.Synchronous ma nieprawidłową wartość \"smFast\". Dozwolone "
                        "wartości: smOff, smNormal, smFull, smExtra."),
        std::string::npos)
        << run.Output;
}

TEST_F(ConsoleRun, ServesHttpsWithTheBoundCertificateUntilTheInputEnds) {
    const std::string certificate = BindCertificate();
    // "/adres=" replaces the address for employees that is shown, and it is the one stored in the
    // database.
    const std::string address = "https://portal.firma.example/";
    std::vector<std::string> args = Console("/https");
    args.push_back("/adres=" + address);
    auto server = Start(args);

    // The host is localhost so that it matches the name in the certificate, which curl is given to
    // trust.
    const THttpAnswer api = HttpGet(ApiUrl("https", "localhost"), certificate);
    ASSERT_EQ(api.Code, CURLE_OK) << curl_easy_strerror(api.Code);
    EXPECT_EQ(api.Status, 404);
    EXPECT_EQ(api.Body, UnknownApiPathBody);

    // End of input stops the run as Enter does.
    server->CloseInput();
    EXPECT_EQ(server->WaitExit(), 0);
    EXPECT_NE(server->Output().find("działa: https://+:" + std::to_string(Port) +
                                    "/ (adres dla pracowników " + address + ")."),
              std::string::npos);
    TSqliteFile db(Database);
    EXPECT_EQ(db.Column("SELECT wartosc FROM parametr_programu WHERE nazwa = 'mervish_portal_adres'"),
              std::vector<std::string>{address});
}

TEST_F(ConsoleRun, TheFirstRequestAfterStartPurgesOldPortalSignIns) {
    auto server = Start(Console("/http"));
    TSqliteFile db(Database);
    // One row is long past and the other is from now; these rows are inserted while the server is
    // already running.
    db.Exec(
        "INSERT INTO mervish_portal_logowanie (login, nieudane_proby, ostatnia_proba) VALUES "
        "('dawny', 3, '2000-01-01 00:00:00'), ('biezacy', 1, datetime('now', 'localtime'))");
    const std::string logins = "SELECT login FROM mervish_portal_logowanie ORDER BY login";
    EXPECT_EQ(db.Column(logins), (std::vector<std::string>{"biezacy", "dawny"}));  // the start kept them

    // Any request, even one to an unknown path, triggers the purge; only the old row goes.
    EXPECT_EQ(HttpGet(ApiUrl("http", "127.0.0.1")).Status, 404);
    EXPECT_EQ(db.Column(logins), std::vector<std::string>{"biezacy"});
    server->Write("\n");
    EXPECT_EQ(server->WaitExit(), 0);
}

// Linux sets none of the Windows account variables; the schema steps still record who ran them.
TEST_F(ConsoleRun, SchemaStepsOnAnEmptyFileRecordTheAccountThatRanThem) {
    // These variables are removed for the run and restored afterwards, so the server has to find
    // the account some other way.
    const char* const variables[] = {"COMPUTERNAME", "USERNAME", "USERDOMAIN"};
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* name : variables) {
        if (const char* value = getenv(name)) saved.emplace_back(name, value);
        unsetenv(name);
    }
    // These values, obtained with the variables unset, are the ones the server must record.
    const std::string domain = WindowsEnvironmentValue(TWindowsVariable::UserDomain);
    const std::string user = WindowsEnvironmentValue(TWindowsVariable::UserName);
    ASSERT_FALSE(domain.empty());
    ASSERT_FALSE(user.empty());

    const std::string empty = Env.Work("pusta.db");
    // A zero-length file is an empty database; the server builds its whole schema in it at start.
    WriteText(empty, "");
    WriteConnectionsFile(Connections, empty);
    auto server = Start(Console("/http"));
    server->Write("\n");
    EXPECT_EQ(server->WaitExit(), 0) << server->Output();
    for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);

    TSqliteFile db(empty);
    const std::vector<std::string> runBy = db.Column("SELECT wykonal FROM wersja_bazy");
    ASSERT_FALSE(runBy.empty());
    // Every schema step row must carry the account as domain backslash user.
    for (const std::string& row : runBy) EXPECT_EQ(row, domain + "\\" + user);
}

// The payroll repository brings its module up to date at start, once.
TEST_F(ConsoleRun, PayrollStepsOnAnEmptyFileAreRecordedAtTheFirstStartOnly) {
    const std::string empty = Env.Work("pusta.db");
    WriteText(empty, "");
    WriteConnectionsFile(Connections, empty);
    const std::string placeSteps =
        "SELECT group_concat(wersja, ',') FROM (SELECT wersja FROM wersja_bazy WHERE modul = 'Place' ORDER "
        "BY id)";
    // Both runs must leave the same list of steps: the second start adds no rows.
    for (int run = 0; run < 2; ++run) {
        auto server = Start(Console("/http"));
        server->Write("\n");
        EXPECT_EQ(server->WaitExit(), 0) << server->Output();
        TSqliteFile db(empty);
        // The steps are joined in id order, so this checks both which versions are recorded and
        // their order; some numbers are skipped.
        EXPECT_EQ(db.Column(placeSteps),
                  std::vector<std::string>{
                      "1,2,3,4,5,6,7,8,9,10,11,13,14,15,16,17,18,19,20,21,22,24,25,26,29,35,37"})
            << "run " << run;
        // A count of 27 equals the length of the list, so no version is recorded twice.
        EXPECT_EQ(db.Column("SELECT COUNT(*) FROM wersja_bazy WHERE modul = 'Place'"),
                  std::vector<std::string>{"27"});
        EXPECT_EQ(
            db.Column("SELECT opis FROM wersja_bazy WHERE modul = 'Place' AND wersja = 29"),
            std::vector<std::string>{
                "Mervish: rodzaje składników listy płac 1-60 (delegacje, dyżury medyczne, nauczyciele)"});
        // writable_schema must read 0 once the steps are done.
        EXPECT_EQ(db.Column("PRAGMA writable_schema"), std::vector<std::string>{"0"});
    }
}

TEST_F(ConsoleRun, StartFailuresBeforeTheDatabaseArePrintedAndNotLogged) {
    const std::string missing = Env.Work("brak.txt");
    // A connections file sealed with another installation's key cannot be opened here.
    const std::string sealed = Env.Work("obcy.txt");
    const std::string plain = "[General]\r\nDefault=Demo\r\n";
    // The encryption key is BuiltInSecretSize bytes, all of value 7.
    const TBytes foreign = TFileEncryption::Encrypt(TBytes(plain.begin(), plain.end()),
                                                    TBytes(TFileEncryption::BuiltInSecretSize, 7));
    WriteText(sealed, std::string(foreign.begin(), foreign.end()));
    std::string containerError;
    try {
        // The message that Decrypt throws for these bytes is captured, so the expected line can
        // quote it exactly.
        TFileEncryption::Decrypt(foreign);
    } catch (const Exception& e) {
        containerError = e.Message();
    }
    ASSERT_FALSE(containerError.empty());

    const struct {
        std::string File, Message;
    } cases[] = {
        {missing, "Brak połączenia z bazą danych w pliku " + missing +
                      " - skopiuj plik połączeń programu (Brantoll albo Mervish) obok serwera albo podaj go "
                      "opcją /polaczenia=<plik>."},
        {sealed, "Nie można odczytać pliku połączeń z bazą " + sealed + ": " + containerError},
    };
    for (const auto& c : cases) {
        // Only the path is changed; for the missing case no file is written.
        Connections = c.File;
        const TRunResult run = RunProgram(Console("/http"), "\n");
        EXPECT_EQ(run.ExitCode, 1);
        // The whole output is one line: the common prefix, then the case's message.
        EXPECT_EQ(run.Output, "Velmora nie uruchomił się: " + c.Message + "\r\n");
    }
    // Neither failure leaves any line about the program in the log.
    EXPECT_EQ(Env.Log().find("Velmora"), std::string::npos);
}

TEST_F(ConsoleRun, AnUnreachableDatabaseIsPrintedAndLogged) {
    // No file exists at this path; the connections file points at it.
    const std::string gone = Env.Work("usunieta.db");
    WriteConnectionsFile(Connections, gone);
    const TRunResult run = RunProgram(Console("/http"), "\n");
    EXPECT_EQ(run.ExitCode, 1);
    const std::string message = "Velmora nie uruchomił się: Nie można połączyć się z bazą danych \"Demo\": ";
    EXPECT_EQ(run.Output.rfind(message, 0), 0u) << run.Output;
    EXPECT_NE(run.Output.find(gone), std::string::npos) << run.Output;
    const std::string log = Env.Log();
    // The log holds the printed line unchanged, with the error tag in front.
    EXPECT_NE(log.find("[BŁĄD] " + run.Output), std::string::npos) << log;
    EXPECT_EQ(log.find("Velmora zatrzymany."), std::string::npos) << log;  // no server was made
    // The failed connection attempt did not create the missing database file.
    EXPECT_FALSE(std::filesystem::exists(gone));
}

TEST_F(ConsoleRun, APortInUseFailsTheStartWithTheCertificateHintUnderHttpsOnly) {
    // The zero-initialized address is the IPv6 wildcard; a socket listening on the test port keeps
    // it in use for both runs.
    const int holder = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(uint16_t(Port));
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    BindCertificate();  // so that HTTPS fails on the port, not on a missing binding

    // HTTPS runs first; both runs write into the same log.
    for (const std::string scheme : {"https", "http"}) {
        const TRunResult run = RunProgram(Console("/" + scheme), "\n");
        SCOPED_TRACE(scheme);
        EXPECT_EQ(run.ExitCode, 1);
        const std::string prefix = "Velmora nie uruchomił się: Nie można nasłuchiwać na adresie " + scheme +
                                   "://+:" + std::to_string(Port) + "/: ";
        EXPECT_EQ(run.Output.rfind(prefix, 0), 0u) << run.Output;
        // The output must carry this error code in this form.
        EXPECT_NE(run.Output.find("(kod 32)"), std::string::npos) << run.Output;
        EXPECT_EQ(run.Output.ends_with(std::string(CertificateHint) + "\r\n"), scheme == "https")
            << run.Output;
        // The error line, then the stop of the server object that failed to start.
        const std::string log = Env.Log();
        // rfind takes the last match, that is, the line of this scheme's run and not of an earlier
        // one.
        const size_t failed = log.rfind("[BŁĄD] " + run.Output);
        ASSERT_NE(failed, std::string::npos) << log;
        EXPECT_NE(log.find("[INFORMACJA] Velmora zatrzymany.\r\n", failed), std::string::npos) << log;
    }
    // The port is released only after both schemes have been tried.
    close(holder);
}

}  // namespace
