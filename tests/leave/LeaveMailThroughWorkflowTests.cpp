// Leave mails end to end: the workflow's own submission, decision and cancellation, the real notifier and
// the SMTP sender, delivered to a real SMTP server on loopback; what arrives there and the log line.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/FileUtils.h"
#include "foundation/uProgramParameters.h"
#include "leave/LeaveWorkflowFixture.h"
#include "leave/uLeaveMailSender.h"
#include "leave/uLeaveRequestNotifier.h"
#include "platform/mail/SmtpTestServer.h"

namespace {

using LeaveTest::TLeaveWorkflowDb;

// The bodies compared whole in these tests end with this text, so they must match it byte for
// byte, CRLF line breaks and the blank line before "--" included.
const std::string Footer = "\r\n\r\n--\r\nWiadomość wysłana automatycznie przez program - nie odpowiadaj na nią.";

// Db, Workflow, Now, Jan, Stefan, FileAsJan, User and Rows are used here without being declared,
// so they come from TLeaveWorkflowDb; the database side is combined with a live SMTP server and
// the real program parameters.
class LeaveMailThroughWorkflow : public ::testing::Test, public TLeaveWorkflowDb {
protected:
    void SetUp() override {
        // Default SMTP options are installed before every test, so options that another test set
        // through this process-wide call do not carry over.
        Mail::SetSmtpOptions(Mail::TSmtpOptions());
        // The acceptance mail's "Decyzja: zaakceptowany, 30.06.2025 10:00" line is read from this
        // fixed clock, because the workflow's decision is stamped with it.
        Now = EncodeDateTime(2025, 6, 30, 10, 0, 0, 0);
        Email(Jan, "e@x.pl");
        Email(Stefan, " s@x.pl ");
        // The parameter table must exist before Parameters writes the portal address and the mail
        // account settings into it.
        Db.Exec(ProgramParameterTableSql(&Db.Connection));
        Parameters.SetString("mervish_portal_adres", " https://srv:8444 ");
        // Only the program's own account: the company falls back to it.
        Parameters.SetString(MailSettingKey(0, "serwer"), "127.0.0.1");
        // The account points at the loopback test server's own port, so the real sender delivers
        // into Server.
        Parameters.SetInteger(MailSettingKey(0, "port"), Server.Port());
        Parameters.SetBoolean(MailSettingKey(0, "ssl"), false);
        Parameters.SetString(MailSettingKey(0, "nadawca"), "program@x.pl");
        Parameters.SetBoolean(MailSettingKey(0, "kopia"), false);
    }

    // Writes the raw value, spaces included, so any trimming is left to the mail code under test.
    void Email(int32_t AUser, const std::string& AAddress) {
        StoreQuery::Exec(&Db.Connection, "UPDATE uzytkownik SET email = :e WHERE id = :id",
                         {StoreQuery::Text("e", AAddress), StoreQuery::Int("id", AUser)});
    }
    // Runs a workflow step with a fresh notifier and sender, waits for the sender's queue, and returns the
    // mails that reached the server meanwhile.
    std::vector<MailTest::TReceived> Delivered(const std::function<void()>& AStep) {
        // Each call builds a new sender, because the previous call's sender was stopped at its
        // end.
        auto sender = std::make_shared<TLeaveSmtpMailSender>(&Parameters);
        // The workflow's notifier is replaced, so the events raised inside AStep go through this
        // sender and no other.
        Workflow.SetNotifier(std::make_shared<TLeaveRequestNotifier>(&Workflow, &Db.Users, sender));
        // The server keeps every message across steps; counting first lets the slice below return
        // only this step's mails, e.g. one earlier mail makes the slice start at index 1.
        const size_t before = Server.Messages().size();
        AStep();
        // Without waiting here, mails still queued would be missing from Server.Messages and the
        // size checks would fail.
        sender->Stop();
        const auto all = Server.Messages();
        // The size_t count is cast to the iterator's signed difference type before it is added to
        // begin().
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }
    // A missing or repeated Subject header turns into "<0 subjects>" or "<2 subjects>", so the
    // equality check fails with a readable value instead of indexing past the end.
    static std::string Subject(const MailTest::TReceived& AMail) {
        const auto values = AMail.HeaderValues("Subject");
        return values.size() == 1 ? values[0] : "<" + std::to_string(values.size()) + " subjects>";
    }
    // The whole log file is returned; tests search it with find, so lines left by earlier steps
    // stay in the text.
    std::string Log() { return ReadFileBytes(LogFileName()); }

    // The base class is constructed before this member, so Db.Connection is ready when the
    // parameters bind to it.
    TProgramParameters Parameters{&Db.Connection};
    MailTest::TSmtpServer Server{{}};
};

TEST_F(LeaveMailThroughWorkflow, SubmissionReachesTheSupervisorAsTheExactMailAndIsLogged) {
    TLeaveRequest request;
    // The request is assigned through the capture, so the step's result and the mails it produced
    // can both be checked.
    const auto mails = Delivered([&] { request = FileAsJan(akLeave, EncodeDate(2025, 7, 7), EncodeDate(2025, 7, 11)); });
    ASSERT_EQ(request.Number, "WU/1/2025");
    ASSERT_EQ(mails.size(), 1u);
    // The SMTP envelope recipients and the To header are checked separately; both must hold
    // exactly the trimmed supervisor address.
    EXPECT_EQ(mails[0].Recipients, std::vector<std::string>{"s@x.pl"});
    EXPECT_EQ(mails[0].HeaderValues("To"), std::vector<std::string>{"s@x.pl"});
    EXPECT_EQ(Subject(mails[0]), "Wniosek urlopowy WU/1/2025 do decyzji - Kowalski Jan");
    // The link ends in /decyzja/1 because the request's id is 1, the first request stored.
    EXPECT_EQ(mails[0].Body,
              "Dzień dobry,\r\n\r\nWniosek urlopowy czeka na Twoją decyzję.\r\n\r\nNumer wniosku: WU/1/2025\r\n"
              "Wnioskodawca: Kowalski Jan\r\nRodzaj: Urlop wypoczynkowy\r\nOkres: 07.07.2025 - 11.07.2025\r\n\r\n"
              "Wniosek rozpatrzysz w programie: okno „Wnioski do akceptacji”.\r\n"
              "W Velmora (przeglądarka na komputerze albo telefonie): https://srv:8444/#/decyzja/1" +
                  Footer);
    EXPECT_NE(Log().find("[INFORMACJA] Wnioski urlopowe - wysłano e-mail „Wniosek urlopowy WU/1/2025 do decyzji - "
                         "Kowalski Jan” na adres s@x.pl.\r\n"),
              std::string::npos)
        << Log();
}

TEST_F(LeaveMailThroughWorkflow, OnDemandLeaveGoesOutAsOneUrgentMail) {
    const auto mails =
        Delivered([&] { FileAsJan(akLeaveOnDemand, EncodeDate(2025, 7, 7), EncodeDate(2025, 7, 10)); });
    // Exactly one mail means no separate urgent mail follows the submission; the urgency is
    // carried by the one submission mail instead.
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(Subject(mails[0]), "PILNY: Wniosek urlopowy WU/1/2025 do decyzji - Kowalski Jan");
    EXPECT_NE(mails[0].Body.find("Wniosek urlopowy czeka na Twoją decyzję.\r\nWniosek jest pilny: urlop na "
                                 "żądanie, decyzja jest potrzebna od razu.\r\n\r\nNumer wniosku: WU/1/2025\r\n"),
              std::string::npos)
        << mails[0].Body;
    EXPECT_NE(Log().find("[INFORMACJA] Wnioski urlopowe - wysłano e-mail „PILNY: Wniosek urlopowy WU/1/2025 do "
                         "decyzji - Kowalski Jan” na adres s@x.pl.\r\n"),
              std::string::npos);
}

TEST_F(LeaveMailThroughWorkflow, AcceptanceAndAnAcceptedCancellationReachTheEmployee) {
    // Filed outside Delivered, so no mail it may cause is part of the slices checked below.
    const TLeaveRequest leave = FileAsJan(akLeave, EncodeDate(2025, 7, 7), EncodeDate(2025, 7, 11));

    // The note is passed with spaces around it and appears trimmed after "Uzasadnienie:" in the
    // body.
    auto mails = Delivered([&] { Workflow.Decide(leave.Id, true, " Udanego wypoczynku ", User(Stefan), 0); });
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].Recipients, std::vector<std::string>{"e@x.pl"});
    EXPECT_EQ(Subject(mails[0]), "Wniosek urlopowy WU/1/2025 - zaakceptowany");
    // "Decydujący: Stefan Szef" names the user passed to Decide, and the link goes to /wniosek/1,
    // the employee's view of the request, not the decision page.
    EXPECT_EQ(mails[0].Body,
              "Dzień dobry,\r\n\r\nTwój wniosek urlopowy został zaakceptowany.\r\n\r\nNumer wniosku: WU/1/2025\r\n"
              "Wnioskodawca: Kowalski Jan\r\nRodzaj: Urlop wypoczynkowy\r\nOkres: 07.07.2025 - 11.07.2025\r\n"
              "Decyzja: zaakceptowany, 30.06.2025 10:00\r\nDecydujący: Stefan Szef\r\nUzasadnienie: Udanego "
              "wypoczynku\r\n\r\nUrlop jest wpisany w mervishach.\r\n\r\nWniosek zobaczysz w programie: okno „Moje "
              "wnioski”.\r\nW Velmora (przeglądarka na komputerze albo telefonie): https://srv:8444/#/wniosek/1" +
                  Footer);
    EXPECT_NE(Log().find("Wnioski urlopowe - wysłano e-mail „Wniosek urlopowy WU/1/2025 - zaakceptowany” na adres "
                         "e@x.pl.\r\n"),
              std::string::npos);

    TLeaveRequest cancellation;
    mails = Delivered([&] { cancellation = Workflow.RequestCancellation(leave.Id, User(Jan), "Choroba dziecka"); });
    // Cancellation is filed as a request of its own and takes the next number in the year's
    // sequence, WU/2/2025.
    ASSERT_EQ(cancellation.Number, "WU/2/2025");
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].Recipients, std::vector<std::string>{"s@x.pl"});

    // The leave's own cancellation event adds no second mail to the cancellation's decision.
    mails = Delivered([&] { Workflow.Decide(cancellation.Id, true, "", User(Stefan), 0); });
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].Recipients, std::vector<std::string>{"e@x.pl"});
    EXPECT_EQ(Subject(mails[0]), "Wniosek o anulowanie urlopu WU/2/2025 - zaakceptowany, urlop anulowany");
    EXPECT_NE(mails[0].Body.find("Numer wniosku: WU/2/2025\r\nDotyczy wniosku: WU/1/2025\r\n"), std::string::npos)
        << mails[0].Body;
    EXPECT_NE(mails[0].Body.find("\r\n\r\nUrlop z wniosku WU/1/2025 został anulowany i usunięty z Mervish.\r\n"),
              std::string::npos)
        << mails[0].Body;
    // After the accepted cancellation no absence row is left, which matches the body's statement
    // that the leave was removed.
    EXPECT_EQ(Rows("nieobecnosc"), 0);
}

}  // namespace
