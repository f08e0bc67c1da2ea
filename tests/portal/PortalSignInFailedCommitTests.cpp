// A sign-in whose transaction cannot be committed: the client gets the server error, nothing of the
// sign-in is stored, and the log tells of no sign-in, second step or trusted browser. The commit is made
// to fail in the real SQLite file: a trigger adds a row that breaks a deferred foreign key, which SQLite
// checks only at COMMIT.
#include "PortalApiTestKit.h"
#include "platform/db/UniQuery.h"

using namespace PortalTest;

namespace {

size_t CountText(const std::string& AText, const std::string& APart) {
    size_t n = 0;
    for (size_t at = AText.find(APart); at != std::string::npos; at = AText.find(APart, at + 1)) ++n;
    return n;
}

class PortalSignInFailedCommit : public TPortalApiTest {
protected:
    PortalSignInFailedCommit() {
        Demo = AddCompany("Demo", "1234563218");
        Exec("CREATE TABLE commit_gate (id INTEGER PRIMARY KEY)");
        Exec(
            "CREATE TABLE commit_fault (gate INTEGER REFERENCES commit_gate (id) DEFERRABLE INITIALLY "
            "DEFERRED)");
    }

    void Exec(const std::string& ASql) {
        TUniQuery query(&Db.Connection);
        query.SetSQL(ASql);
        query.ExecSQL();
    }
    // Every later transaction that inserts into the table fails at its commit.
    void FailCommitsInserting(const std::string& ATable) {
        Exec("CREATE TRIGGER fail_commit_" + ATable + " AFTER INSERT ON " + ATable +
             " BEGIN INSERT INTO commit_fault (gate) VALUES (1); END");
    }
    TAnswer Code(const std::string& ATicket, const std::string& ACode, const std::string& AExtra) {
        return Call("POST", "/api/v1/logowanie/kod",
                    "{\"bilet\":\"" + ATicket + "\",\"kod\":\"" + ACode + "\"" + AExtra + "}");
    }

    int32_t Demo = 0;
};

}  // namespace

TEST_F(PortalSignInFailedCommit, AnswersTheServerErrorStoresNothingAndLogsNoSignIn) {
    const struct {
        const char* Login;
        bool TwoFactor;     // the user signs in with a code
        bool AtCode;        // the failing commit is the code step's, not the password step's
        const char* Table;  // whose insert breaks the commit
    } cases[] = {
        {"haslem", false, false, "mervish_portal_sesja"},
        {"drugi-krok", true, false, "mervish_portal_bilet"},
        {"kodem", true, true, "mervish_portal_sesja"},
        {"zaufana", true, true, "uzytkownik_totp_zaufane"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Login);
        const TUser user = AddUser(c.Login, "haslo-ali", {Demo});
        const std::string secret = c.TwoFactor ? EnableTwoFactor(user.Id) : "";
        const std::string ticket = c.AtCode ? Login(c.Login, "haslo-ali").Data().value("bilet", "") : "";
        ASSERT_EQ(ticket.empty(), !c.AtCode);
        const std::string stored = std::to_string(user.Id);
        const auto rowsOfUser = [&] {
            return Db.Text(
                "SELECT (SELECT COUNT(*) FROM mervish_portal_sesja WHERE id_uzytkownik = " + stored +
                ") || '/' || (SELECT COUNT(*) FROM mervish_portal_bilet WHERE id_uzytkownik = " + stored +
                " AND zuzyty = 0) || '/' || (SELECT COUNT(*) FROM uzytkownik_totp_zaufane WHERE "
                "id_uzytkownik = " +
                stored + ")");
        };
        const std::string rowsBefore = rowsOfUser();
        const size_t errorsBefore = CountText(Log(), "[BŁĄD]");

        FailCommitsInserting(c.Table);
        const TAnswer a =
            c.AtCode ? Code(ticket, CodeAt(secret), ",\"zaufaj\":true") : Login(c.Login, "haslo-ali");
        Exec(std::string("DROP TRIGGER fail_commit_") + c.Table);

        EXPECT_EQ(a.Status, 500) << a.Body;
        EXPECT_EQ(a.Code(), "serwer");
        EXPECT_EQ(rowsOfUser(), rowsBefore);  // no session, the ticket unused, no trusted browser
        const std::string log = Log();
        EXPECT_EQ(CountText(log, "zalogowano " + std::string(c.Login) + " "), 0u) << log;
        EXPECT_EQ(CountText(log, c.Login + std::string(" - poprawne hasło, drugi krok")), c.AtCode ? 1u : 0u)
            << log;
        EXPECT_EQ(CountText(log, c.Login + std::string(" - przeglądarka zaufana")), 0u) << log;
        // The failure itself is logged: the log is written, only not the sign-in.
        EXPECT_EQ(CountText(log, "[BŁĄD]"), errorsBefore + 1) << log;
    }
}

// With the commit sound again the same sign-in stores its session and writes its line, after the
// failed one left nothing behind.
TEST_F(PortalSignInFailedCommit, TheSameSignInSucceedsOnceTheCommitDoes) {
    AddUser("ala", "haslo-ali", {Demo});
    FailCommitsInserting("mervish_portal_sesja");
    EXPECT_EQ(Login("ala", "haslo-ali").Status, 500);
    Exec("DROP TRIGGER fail_commit_mervish_portal_sesja");
    const TAnswer a = Login("ala", "haslo-ali");
    EXPECT_EQ(a.Status, 200) << a.Body;
    EXPECT_EQ(Db.Count("mervish_portal_sesja"), 1);
    EXPECT_EQ(CountText(Log(), "[INFORMACJA] Velmora: zalogowano ala (adres 127.0.0.1)."), 1u) << Log();
}
