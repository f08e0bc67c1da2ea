// The console run of the real server brings the leave module up on an empty SQLite file: its tables and
// migration row, and the start-up line that tells whether leave mails can go out.
#include <gtest/gtest.h>

#include "e2e/E2eKit.h"

namespace {

using namespace e2e;

// The log line expected when no mail server is stored: it must appear after the first run, and
// must be missing from the second run's part of the log.
constexpr const char* MailOffWarning =
    "[OSTRZEŻENIE] Velmora - poczta e-mail nie jest ustawiona (ustawienia poczty firmy albo konto e-mail "
    "programu w programie): wnioski działają, ale bez powiadomień e-mail.";
// The opposite line, expected only once a mail server is stored in the program's parameters.
constexpr const char* MailOnInformation =
    "[INFORMACJA] Velmora - powiadomienia e-mail o wnioskach: poczta firmy albo konto e-mail programu.";

class LeaveStartRun : public ::testing::Test {
protected:
    // An existing but empty file, so the server opens a database with no tables and must create
    // the leave schema itself; the connections file points the server at that file.
    void SetUp() override {
        WriteText(Database, "");
        WriteConnectionsFile(Connections, Database);
    }
    // One console run: started, serving, stopped by Enter.
    void RunOnce() {
        // Each run asks for a currently free port, so two runs in one test never depend on the
        // first port being released.
        TProgram server({ServerExe(), "/konsola", "/http", "/port=" + std::to_string(FreePort()),
                         "/polaczenia=" + Connections});
        // The prompt appears only once start-up has finished, migrations included, so the database
        // can be inspected after the stop; a non-zero exit code fails the run.
        ASSERT_TRUE(server.WaitForOutput("Naciśnij Enter, aby zatrzymać serwer.\r\n")) << server.Output();
        server.Write("\n");
        ASSERT_EQ(server.WaitExit(), 0) << server.Output();
    }

    // Database and Connections are built from Env, so Env must stay declared before them: members
    // initialise in declaration order.
    THermeticEnvironment Env;
    std::string Database = Env.Work("pusta.db");
    std::string Connections = Env.Work("polaczenia.txt");
};

TEST_F(LeaveStartRun, AnEmptyFileGetsTheLeaveTablesAndMailIsReportedOffUntilAServerIsStored) {
    RunOnce();
    TSqliteFile db(Database);
    const std::vector<std::string> leaveTables{"mervish_akceptujacy", "mervish_pracownik_uzytkownik",
                                               "mervish_wniosek", "mervish_wniosek_historia",
                                               "mervish_wnioski_ustawienia", "mervish_zastepca_staly",
                                               "mervish_zastepstwo"};
    std::string list;
    // Builds the quoted IN list, for example 'a', 'b'; the vector is already in alphabetical
    // order, so it compares directly with the ORDER BY name result.
    for (const std::string& table : leaveTables) list += (list.empty() ? "'" : ", '") + table + "'";
    EXPECT_EQ(db.Column("SELECT name FROM sqlite_master WHERE type = 'table' AND name IN (" + list +
                        ") ORDER BY name"),
              leaveTables);
    // Exactly one version row for the module after the first start.
    EXPECT_EQ(db.Column("SELECT count(*) FROM wersja_bazy WHERE modul = 'MervishWnioski'"),
              std::vector<std::string>{"1"});
    std::string log = Env.Log();
    EXPECT_NE(log.find(MailOffWarning), std::string::npos) << log;
    EXPECT_EQ(log.find(MailOnInformation), std::string::npos) << log;

    db.Exec("INSERT INTO parametr_programu (nazwa, wartosc) VALUES ('poczta.0.serwer', 'smtp.firma.pl')");
    // The log grows across runs, so later searches start here and see only the second run's lines.
    const size_t firstRunEnd = log.size();
    RunOnce();
    log = Env.Log();
    EXPECT_NE(log.find(MailOnInformation, firstRunEnd), std::string::npos) << log;
    EXPECT_EQ(log.find(MailOffWarning, firstRunEnd), std::string::npos) << log;
    EXPECT_EQ(db.Column("SELECT count(*) FROM wersja_bazy WHERE modul = 'MervishWnioski'"),
              std::vector<std::string>{"1"});  // a second start migrates nothing again
}

}  // namespace
