// The real runtime on an SQLite file and a free port: starting and stopping any number of times, and the
// purge of the portal store that the first request of a day runs, and the leave rights a start registers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/DateTime.h"
#include "core/FileUtils.h"
#include "core/Text.h"
#include "foundation/uDatabase.h"
#include "foundation/uDbMigrations.h"
#include "foundation/uLogger.h"
#include "host/QuillmereTestKit.h"
#include "host/uQuillmereApp.h"
#include "leave/uLeaveRights.h"
#include "users/uUser.h"

namespace {

// The 404 body for an unknown API path. A response ending with it proves the request went through
// the whole API route.
const char* const UnknownApiPath =
    "{\"ok\":false,\"blad\":{\"kod\":\"brak\",\"komunikat\":\"Nieznana ścieżka API.\"}}";

// One GET over a fresh connection; the whole answer as it came, status line first.
std::string Get(int port, const std::string& path) {
    // Returns an empty string if connecting or sending fails. It reads until the server closes,
    // which "Connection: close" asks for. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request =
            "GET " + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
            char buffer[4096];
            for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, size_t(n));
        }
    }
    close(fd);
    return answer;
}

class ServerRuntime : public ::testing::Test {
protected:
    void SetUp() override {
        // Logs go to the data folder so that LogCount can read them. The connection file names the
        // SQLite file as the default connection "Test".
        SetLogFolder(ServerDataFolder());
        WriteFileAtomic(DatabaseFile, "");  // an empty file is an empty SQLite database
        WriteFileAtomic(Config.ConnectionFile,
                        "[General]\r\nDefault=Test\r\n[Connection:Test]\r\n"
                        "Provider=SQLite\r\nDatabase=" +
                            DatabaseFile + "\r\n");
    }
    void TearDown() override { ResetLogSettings(); }

    static TQuillmereConfig NewConfig(const std::string& AFolder) {
        TQuillmereConfig config;
        config.Https = false;
        // Port 0 lets the system choose a free port, and BoundPort reports the one actually bound.
        config.UrlPrefix = "http://+:0/";
        config.PublicAddress = "http://portal.test/";
        config.ConnectionFile = JoinPath(AFolder, "polaczenia.txt");
        return config;
    }
    // Counts matches that may overlap in the whole log. A missing log counts as 0.
    static size_t LogCount(const std::string& text) {
        const std::string log = FileExists(LogFileName()) ? ReadFileBytes(LogFileName()) : "";
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
        return count;
    }
    // True only for a 404 whose body is the unknown-path error.
    static bool AnswersUnknownPath(const TQuillmereRuntime& ARuntime) {
        const std::string answer = Get(ARuntime.BoundPort(), "/api/nieznana");
        return StartsText("HTTP/1.1 404", answer) && EndsText(UnknownApiPath, answer);
    }
    // A second connection to the file, as the desktop programs have one.
    TUniConnection* Other() {
        // Opened on first use and then reused.
        if (!FOtherOpen) {
            TDbConnectionParams params;
            params.Name = "Test";
            params.Provider = "SQLite";
            params.Database = DatabaseFile;
            FOtherOpen = FOther.Connect(params);
            EXPECT_TRUE(FOtherOpen) << FOther.LastError();
        }
        return FOther.UniConnection();
    }

    TTempProgramData Data;
    // Both members are initialised from Data.Path, so they must stay declared after Data.
    std::string DatabaseFile = JoinPath(Data.Path, "portal.db");
    TQuillmereConfig Config = NewConfig(Data.Path);

private:
    // Declared last, so it is destroyed first and closes the database before the temporary folder
    // goes.
    TdmDatabase FOther;
    bool FOtherOpen = false;
};

}  // namespace

// Stop before Start does nothing. A second Start keeps the same port. Stop is idempotent, logs
// once and clears Database and Api. A later Start begins again, and destroying a running runtime
// stops it and logs.
TEST_F(ServerRuntime, StartsOnceAndStopsAnyNumberOfTimes) {
    {
        TQuillmereRuntime runtime(Config);
        runtime.Stop();  // before any start: nothing to do, nothing logged
        EXPECT_EQ(LogCount("Velmora"), 0u);

        runtime.Start();
        ASSERT_TRUE(runtime.Active());
        const int port = runtime.BoundPort();
        runtime.Start();  // running: nothing happens
        EXPECT_EQ(runtime.BoundPort(), port);
        EXPECT_TRUE(AnswersUnknownPath(runtime));
        EXPECT_EQ(LogCount("[INFORMACJA] Velmora uruchomiony: http://+:0/ (adres dla pracowników "
                           "http://portal.test/), baza \"Test\".\r\n"),
                  1u);

        runtime.Stop();
        runtime.Stop();
        EXPECT_FALSE(runtime.Active());
        EXPECT_EQ(runtime.Database(), nullptr);
        EXPECT_EQ(runtime.Api(), nullptr);
        EXPECT_EQ(LogCount("Velmora zatrzymany."), 1u);

        runtime.Start();  // again from scratch
        EXPECT_TRUE(AnswersUnknownPath(runtime));
    }
    EXPECT_EQ(LogCount("Velmora uruchomiony"), 2u);
    EXPECT_EQ(LogCount("Velmora zatrzymany."), 2u);  // the last one when the runtime went
}

// The injected clock controls the purge. It runs on the first request after Start, and then only
// once 24 whole hours have passed. At 23 h 59 min the old row survives, and at 24 h it is removed.
// The sign-in dated 2000 counts as old.
TEST_F(ServerRuntime, PurgesOnTheFirstRequestAndThenAfter24WholeHours) {
    TDateTime now = EncodeDateTime(2026, 3, 2, 8, 0, 0, 0);
    TQuillmereRuntime runtime(Config);
    runtime.SetClock([&now] { return now; });
    runtime.Start();
    const auto addOldSignIn = [this] {
        ExecParamSQL(Other(),
                     "INSERT INTO mervish_portal_logowanie (login, nieudane_proby, ostatnia_proba) VALUES "
                     "('dawny', 3, '2000-01-01 00:00:00')");
    };
    const auto oldSignIns = [this] {
        auto query = NewParamQuery(Other(), "SELECT COUNT(*) AS n FROM mervish_portal_logowanie", {}, {});
        query->Open();
        return query->FieldByName("n").AsInteger();
    };

    addOldSignIn();
    EXPECT_TRUE(AnswersUnknownPath(runtime));
    EXPECT_EQ(oldSignIns(), 0);  // the first request after the start

    addOldSignIn();
    now = IncMinute(now, 24 * 60 - 1);
    EXPECT_TRUE(AnswersUnknownPath(runtime));
    EXPECT_EQ(oldSignIns(), 1);
    now = IncMinute(now, 1);
    EXPECT_TRUE(AnswersUnknownPath(runtime));
    EXPECT_EQ(oldSignIns(), 0);
}

// With the table dropped the purge fails. The failure is logged once, the request still gets its
// 404, and the next request within the day does not retry.
TEST_F(ServerRuntime, AFailedPurgeIsLoggedAndTheRequestStillServed) {
    TQuillmereRuntime runtime(Config);
    runtime.Start();
    ExecParamSQL(Other(), "DROP TABLE mervish_portal_logowanie");
    EXPECT_TRUE(AnswersUnknownPath(runtime));
    EXPECT_EQ(LogCount("[BŁĄD] Velmora - czyszczenie starych logowań portalu nie powiodło się: "), 1u);
    EXPECT_TRUE(AnswersUnknownPath(runtime));  // not tried again before a day has passed
    EXPECT_EQ(LogCount("[BŁĄD]"), 1u);
}

TEST_F(ServerRuntime, StartRegistersTheFourLeaveRightsUnderTheMervishGroup) {
    // Cleared first, so the four rights found below can only have been registered by Start.
    ClearAppFunctions();
    TQuillmereRuntime runtime(Config);
    runtime.Start();
    for (const std::string_view code :
         {LeaveOwnRequestsFunction, LeaveApprovalFunction, LeaveAllRequestsFunction, LeaveSettingsFunction}) {
        TAppFunction entry;
        ASSERT_TRUE(FindAppFunction(code, entry)) << code;
        EXPECT_EQ(entry.Group, "Mervish") << code;
    }
    // Requests exists only while the runtime is running.
    EXPECT_NE(runtime.Requests(), nullptr);
    runtime.Stop();
    EXPECT_EQ(runtime.Requests(), nullptr);
}
