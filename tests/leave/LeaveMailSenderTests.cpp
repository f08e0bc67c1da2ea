// The leave mail sender against a real SMTP server on loopback: the company's settings or the program's
// own account as a whole, refusals on the request thread, delivery outcomes from the worker.
#include <gtest/gtest.h>

#include <mutex>

#include "foundation/uFileEncryption.h"
#include "foundation/uProgramParameters.h"
#include "leave/uLeaveMailSender.h"
#include "platform/crypto/Crypto.h"
#include "platform/db/TempDb.h"
#include "platform/mail/SmtpTestServer.h"

namespace {

// Expected when neither the company's nor the program's mail account is set, or when the sender
// has no parameters at all.
const std::string NotSet =
    "Poczta e-mail nie jest ustawiona - powiadomienia o wnioskach urlopowych wysyła poczta firmy albo konto "
    "e-mail programu (ustawienia poczty w programie).";

class LeaveMailSender : public ::testing::Test {
protected:
    // Resets the SMTP options, opens a SQLite file in the temp folder and creates the
    // program-parameter table that Parameters reads and writes.
    void SetUp() override {
        Mail::SetSmtpOptions(Mail::TSmtpOptions());
        SetUpSqlite(Connection, Folder.File("p.db"));
        Connection.Connect();
        Connection.ExecSQL(ProgramParameterTableSql(&Connection));
    }
    void TearDown() override { Connection.Disconnect(); }

    // Plain SMTP on the test server's port, no copy to self unless asked.
    void Account(int32_t ACompany, const std::string& AFrom, bool ACopy = false) {
        // Keys are scoped per company through MailSettingKey; the tests use company 0 as the
        // program's own account.
        auto key = [&](const char* k) { return MailSettingKey(ACompany, k); };
        Parameters.SetString(key("serwer"), "127.0.0.1");
        Parameters.SetInteger(key("port"), Server.Port());
        Parameters.SetBoolean(key("ssl"), false);
        Parameters.SetString(key("nadawca"), AFrom);
        Parameters.SetString(key("nadawca_nazwa"), "Firma " + std::to_string(ACompany));
        // When true, the sender's own address is added as an extra recipient after the To address.
        Parameters.SetBoolean(key("kopia"), ACopy);
    }
    TLeaveMail Mail(int32_t ACompany, const std::string& ATo) {
        TLeaveMail mail;
        mail.CompanyId = ACompany;
        mail.ToAddress = ATo;
        mail.Subject = "Wniosek urlopowy WU/1/2025 - zaakceptowany";
        mail.Body = "Dzień dobry,\r\n\r\nTreść.";
        return mail;
    }
    // The message of the refusal raised on the calling thread, or of the outcome reported after the
    // worker finished ("" when delivered).
    std::string Outcome(TLeaveSmtpMailSender& ASender, const TLeaveMail& AMail) {
        // Stays "<no outcome>" if the callback never runs.
        std::string outcome = "<no outcome>";
        try {
            ASender.Send(AMail, [&](const std::string& AError) { outcome = AError; });
        } catch (const ELeaveMailError& e) {
            return "refused: " + e.Message();
        }
        // The outcome is read only after Stop, which the tests rely on to let the worker finish
        // the queued mail and report it.
        ASender.Stop();
        return outcome;
    }

    TTempFolder Folder;
    TUniConnection Connection;
    TProgramParameters Parameters{&Connection};
    // Listens on a loopback port that Account writes into the settings.
    MailTest::TSmtpServer Server{{}};
};

TEST_F(LeaveMailSender, CompanyWithoutSettingsUsesTheProgramsAccount) {
    Account(0, "program@x.pl", true);
    TLeaveSmtpMailSender sender(&Parameters);
    EXPECT_EQ(Outcome(sender, Mail(5, "  s@x.pl  ")), "");
    const auto messages = Server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].From, "program@x.pl");
    EXPECT_EQ(messages[0].Recipients, (std::vector<std::string>{"s@x.pl", "program@x.pl"}));
    EXPECT_EQ(messages[0].HeaderValues("To"), std::vector<std::string>{"s@x.pl"});
    EXPECT_EQ(messages[0].HeaderValues("From"), std::vector<std::string>{"Firma 0 <program@x.pl>"});
    EXPECT_EQ(messages[0].HeaderValues("Subject"), std::vector<std::string>{"Wniosek urlopowy WU/1/2025 - zaakceptowany"});
    EXPECT_EQ(messages[0].Body, "Dzień dobry,\r\n\r\nTreść.");
}

TEST_F(LeaveMailSender, CompanysOwnSettingsWinAndAreNeverMixedWithTheProgramsAccount) {
    Account(0, "program@x.pl");
    Account(5, "firma5@x.pl");
    TLeaveSmtpMailSender sender(&Parameters);
    TMailSettings settings;
    std::string error;
    // With its own settings present, company 5's sender address wins over the program's.
    EXPECT_TRUE(sender.TryGetSettings(5, settings, error));
    EXPECT_EQ(settings.FromAddress, "firma5@x.pl");

    // A login without a password: no fallback, the password rule refuses on the worker.
    Parameters.SetString(MailSettingKey(5, "uzytkownik"), "jan");
    // The login without a password is refused on the worker and reported through the callback, and
    // nothing reaches the server.
    EXPECT_EQ(Outcome(sender, Mail(5, "s@x.pl")),
              "Podaj hasło do skrzynki (albo usuń nazwę użytkownika, gdy serwer nie wymaga logowania).");
    EXPECT_TRUE(Server.Messages().empty());
}

TEST_F(LeaveMailSender, RefusalsBeforeAnySmtp) {
    TLeaveSmtpMailSender none(nullptr);
    // No parameters at all throws on the calling thread, before any worker or SMTP.
    EXPECT_EQ(Outcome(none, Mail(5, "s@x.pl")), "refused: " + NotSet);

    TLeaveSmtpMailSender sender(&Parameters);
    EXPECT_EQ(Outcome(sender, Mail(5, "s@x.pl")), "refused: " + NotSet);
    // A blank recipient is refused before the settings are used.
    EXPECT_EQ(Outcome(sender, Mail(5, "  ")), "refused: Brak adresu e-mail odbiorcy powiadomienia.");

    Account(0, "program@x.pl");
    Account(5, "firma5@x.pl");
    // A stored password that cannot be decrypted is refused up front; only the message prefix is
    // compared.
    Parameters.SetString(MailSettingKey(5, "haslo"), "uszkodzone");
    const std::string outcome = Outcome(sender, Mail(5, "s@x.pl"));
    EXPECT_EQ(outcome.rfind("refused: Nie można odczytać zapisanego hasła poczty (dane uszkodzone)", 0), 0u)
        << outcome;
    EXPECT_TRUE(Server.Messages().empty());
}

TEST_F(LeaveMailSender, ServerRefusalReachesTheOutcomeWithTheSettingsHint) {
    Account(5, "firma5@x.pl");
    // FreePort yields a port with nothing listening, so the connection fails on the worker and the
    // outcome carries the error plus the settings hint.
    Parameters.SetInteger(MailSettingKey(5, "port"), e2e::FreePort());
    TLeaveSmtpMailSender sender(&Parameters);
    const std::string outcome = Outcome(sender, Mail(5, "s@x.pl"));
    EXPECT_EQ(outcome.rfind("Nie udało się wysłać wiadomości: Nie można połączyć się z serwerem poczty 127.0.0.1", 0),
              0u)
        << outcome;
    EXPECT_NE(outcome.find("Sprawdź ustawienia poczty (serwer, port, szyfrowanie, użytkownik i hasło)."),
              std::string::npos);
}

TEST_F(LeaveMailSender, MailsGoOutInOrderAndThoseLeftAtStopAreReportedDropped) {
    Account(5, "firma5@x.pl");
    std::mutex lock;
    std::vector<std::string> outcomes;
    {
        TLeaveSmtpMailSender sender(&Parameters);
        for (int i = 1; i <= 3; ++i) {
            TLeaveMail mail = Mail(5, "s@x.pl");
            mail.Subject = "Nr " + std::to_string(i);
            // The callback runs on the worker thread, hence the mutex around the shared vector.
            sender.Send(mail, [&](const std::string& AError) {
                std::lock_guard guard(lock);
                outcomes.push_back(AError);
            });
        }
    }  // the destructor waits for the queue
    // All three were delivered, in send order, before the destructor returned.
    EXPECT_EQ(outcomes, (std::vector<std::string>{"", "", ""}));
    const auto messages = Server.Messages();
    ASSERT_EQ(messages.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(messages[i].HeaderValues("Subject"), std::vector<std::string>{"Nr " + std::to_string(i + 1)});

    // After Stop, Send does not throw; the mail is reported through the callback as dropped.
    TLeaveSmtpMailSender stopped(&Parameters);
    stopped.Stop();
    EXPECT_EQ(Outcome(stopped, Mail(5, "s@x.pl")), "Serwer zatrzymano, zanim wiadomość została wysłana.");
}

}  // namespace
