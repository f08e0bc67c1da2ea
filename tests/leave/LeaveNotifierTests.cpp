// The leave notifier over stored requests, the real decider routing and a recording mail sender: who is
// told of each event, the exact mails, the log lines, and the forwarding rows written for substitutes.
// The workflow's own operations call these events after their commits; here the events are driven
// directly with the requests as the workflow passes them.
#include <gtest/gtest.h>

#include "core/FileUtils.h"
#include "foundation/uProgramParameters.h"
#include "leave/LeaveRequestRepositoryDb.h"
#include "leave/uLeaveRequestNotifier.h"

namespace {

using namespace LeaveTest;

// A refused address throws before the mail is recorded, so refused mails never appear in Mails;
// every accepted mail is recorded and its completion callback runs at once, with the error text
// when FailDelivery is set and an empty string otherwise.
class TRecordingSender : public ILeaveMailSender {
public:
    void Send(const TLeaveMail& AMail, TLeaveMailDone ADone) override {
        if (AMail.ToAddress == RefuseAddress) throw ELeaveMailError("Poczta e-mail nie jest ustawiona.");
        Mails.push_back(AMail);
        ADone(FailDelivery ? "Serwer poczty odrzucił adres odbiorcy." : "");
    }
    std::vector<TLeaveMail> Mails;
    std::string RefuseAddress;
    bool FailDelivery = false;
};

const std::string Footer = "\r\n\r\n--\r\nWiadomość wysłana automatycznie przez program - nie odpowiadaj na nią.";

class LeaveNotifier : public ::testing::Test {
protected:
    // The clock is fixed at 30.06.2025 10:00, which lies inside the supervisor relation from
    // 2020-01-01 and inside the substitutions later tests add, so the resolver finds those
    // deciders.
    LeaveNotifier() {
        D.Now = EncodeDateTime(2025, 6, 30, 10, 0, 0, 0);
        Employee = D.Employee("jan", "Kowalski", Person);
        Supervisor = D.Db.AddUser("anna", "Nowak Anna");
        D.Db.Supervisor(D.Company, Person, Supervisor, EncodeDate(2020, 1, 1));
        Email(Employee, "e@x.pl");
        Email(Supervisor, " s@x.pl ");
        D.Db.Exec(ProgramParameterTableSql(&D.Db.Connection));
        TProgramParameters(&D.Db.Connection).SetString("mervish_portal_adres", " https://srv:8444 ");
    }

    void Email(int32_t AUser, const std::string& AAddress) {
        StoreQuery::Exec(&D.Db.Connection, "UPDATE uzytkownik SET email = :e WHERE id = :id",
                         {StoreQuery::Text("e", AAddress), StoreQuery::Int("id", AUser)});
    }
    // Tests turn mail back on by setting email = 1 in the same table.
    void MailOff() {
        D.Db.Settings(D.Company, 0);
        D.Db.Exec("UPDATE mervish_wnioski_ustawienia SET email = 0");
    }
    TLeaveRequest Stored(const TSeedRequest& ASeed) {
        // The request is read back through the repository, so its number, kind and person's name
        // are filled in as stored, e.g. "WU/1/2025" for the first seed; the submitter is set here,
        // and one test later changes it.
        TLeaveRequest r = D.Repository.LoadRequest(D.AddRequest(ASeed));
        r.SubmittedByUserId = Employee;
        return r;
    }
    TLeaveRequest Leave(TAbsenceKind AKind = akLeave) {
        TSeedRequest seed{Person, EncodeDate(2025, 7, 7), EncodeDate(2025, 7, 11)};
        seed.Kind = AKind;
        return Stored(seed);
    }
    TLeaveDeciders Deciders(const TLeaveRequest& ARequest) {
        // The real resolver decides who is asked at the fixed clock: the supervisor and, while a
        // substitution is active, the substitute.
        return D.Approvers.Resolver()->Deciders(ARequest, D.Now);
    }
    // As the submission reports a new request: submitted, then urgent with the same deciders.
    void Submit(const TLeaveRequest& ARequest) {
        const TLeaveDeciders deciders = Deciders(ARequest);
        Notifier.RequestSubmitted(ARequest, deciders);
        Notifier.RequestUrgent(ARequest, deciders);
    }
    std::string Log() { return ReadFileBytes(LogFileName()); }
    int64_t ForwardingRows() {
        // Forwarding rows are history rows with event 2 and author 'program', written for
        // substitutes.
        return D.Db.Scalar("SELECT COUNT(*) FROM mervish_wniosek_historia WHERE zdarzenie = 2 AND autor = 'program'");
    }

    TLeaveRequestsDb D;
    int32_t Person = 0, Employee = 0, Supervisor = 0;
    std::shared_ptr<TRecordingSender> Sink = std::make_shared<TRecordingSender>();
    // Members are constructed in declaration order, so D and Sink exist before the notifier takes
    // their addresses and its pointer.
    TLeaveRequestNotifier Notifier{&D.Repository, &D.Db.Users, Sink};
};

TEST_F(LeaveNotifier, SubmissionMailsTheSupervisorTheExactMailAndLogsIt) {
    const TLeaveRequest request = Leave();
    ASSERT_EQ(request.Number, "WU/1/2025");
    // Submit reports both submitted and urgent; for an ordinary leave only the submission produces
    // a mail.
    Submit(request);
    ASSERT_EQ(Sink->Mails.size(), 1u);
    const TLeaveMail& mail = Sink->Mails[0];
    EXPECT_EQ(mail.Event, lmeSubmitted);
    EXPECT_FALSE(mail.Urgent);
    EXPECT_EQ(mail.CompanyId, D.Company);
    // RequestIds holds the one request's id; UserId and ToName identify the supervisor's account.
    EXPECT_EQ(mail.RequestIds, std::vector<int32_t>{request.Id});
    EXPECT_EQ(mail.UserId, Supervisor);
    EXPECT_EQ(mail.ToAddress, "s@x.pl");
    EXPECT_EQ(mail.ToName, "Nowak Anna");
    EXPECT_EQ(mail.Subject, "Wniosek urlopowy WU/1/2025 do decyzji - Kowalski Jan");
    EXPECT_EQ(mail.Body,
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

TEST_F(LeaveNotifier, OnDemandLeaveIsFlaggedInTheOneSubmissionMail) {
    // For an on-demand leave the urgent report right after submission adds no second mail; the
    // single submission mail carries Urgent and the "PILNY:" prefix.
    Submit(Leave(akLeaveOnDemand));
    ASSERT_EQ(Sink->Mails.size(), 1u);
    EXPECT_TRUE(Sink->Mails[0].Urgent);
    EXPECT_EQ(Sink->Mails[0].Subject, "PILNY: Wniosek urlopowy WU/1/2025 do decyzji - Kowalski Jan");
    EXPECT_NE(Sink->Mails[0].Body.find("Wniosek urlopowy czeka na Twoją decyzję.\r\nWniosek jest pilny: urlop na "
                                       "żądanie, decyzja jest potrzebna od razu.\r\n\r\nNumer wniosku"),
              std::string::npos)
        << Sink->Mails[0].Body;
}

TEST_F(LeaveNotifier, UrgentLaterGoesOnlyToDecidersNotMailedAtSubmission) {
    TLeaveRequest request = Leave();
    const TLeaveDeciders deciders = Deciders(request);
    Notifier.RequestSubmitted(request, deciders);
    Notifier.RequestUrgent(request, deciders);
    // The urgent call right after submission sends nothing, because the deciders were mailed at
    // submission.
    ASSERT_EQ(Sink->Mails.size(), 1u);
    Notifier.RequestUrgent(request, deciders);  // later, at escalation: the memory was used up
    ASSERT_EQ(Sink->Mails.size(), 2u);
    EXPECT_EQ(Sink->Mails[1].Event, lmeUrgent);
    // The escalation wording "czeka na decyzję" differs from the submission's "do decyzji" and
    // names the start date 07.07.2025.
    EXPECT_EQ(Sink->Mails[1].Subject, "PILNY: Wniosek urlopowy WU/1/2025 czeka na decyzję - Kowalski Jan");
    EXPECT_NE(Sink->Mails[1].Body.find("Wniosek urlopowy nadal czeka na decyzję i jest już pilny: urlop zaczyna się "
                                       "07.07.2025, decyzja jest potrzebna przed jego początkiem."),
              std::string::npos);
}

TEST_F(LeaveNotifier, SubmitterAmongTheDecidersAndUnusableRecipientsGetNothing) {
    TLeaveRequest request = Leave();
    // The supervisor is then both submitter and only decider, so nobody is left to mail.
    request.SubmittedByUserId = Supervisor;  // filed on the employee's behalf by the supervisor
    Submit(request);
    EXPECT_TRUE(Sink->Mails.empty());

    request.SubmittedByUserId = Employee;
    // Run in order: first a blank address, then a valid address on an inactive account; neither
    // case yields a mail.
    for (const char* sql : {"UPDATE uzytkownik SET email = '  ' WHERE login = 'anna'",
                            "UPDATE uzytkownik SET email = 's@x.pl', aktywny = 0 WHERE login = 'anna'"}) {
        D.Db.Exec(sql);
        Notifier.RequestSubmitted(request, Deciders(request));
    }
    EXPECT_TRUE(Sink->Mails.empty());
}

TEST_F(LeaveNotifier, DecisionMailsTheEmployee) {
    TSeedRequest seed{Person, EncodeDate(2025, 7, 7), EncodeDate(2025, 7, 11), lrsAccepted};
    seed.DecidedBy = Supervisor;
    TLeaveRequest request = Stored(seed);
    // The body shows 09:05, not the clock's 10:00, so the decision time comes from the request
    // passed in.
    request.DecidedAt = EncodeDateTime(2025, 6, 30, 9, 5, 0, 0);
    request.DecisionNote = " Udanego wypoczynku ";
    Notifier.RequestDecided(request);
    ASSERT_EQ(Sink->Mails.size(), 1u);
    const TLeaveMail& mail = Sink->Mails[0];
    EXPECT_EQ(mail.Event, lmeDecided);
    EXPECT_EQ(mail.ToAddress, "e@x.pl");
    EXPECT_EQ(mail.Subject, "Wniosek urlopowy WU/1/2025 - zaakceptowany");
    EXPECT_EQ(mail.Body,
              "Dzień dobry,\r\n\r\nTwój wniosek urlopowy został zaakceptowany.\r\n\r\nNumer wniosku: WU/1/2025\r\n"
              "Wnioskodawca: Kowalski Jan\r\nRodzaj: Urlop wypoczynkowy\r\nOkres: 07.07.2025 - 11.07.2025\r\n"
              "Decyzja: zaakceptowany, 30.06.2025 09:05\r\nDecydujący: Nowak Anna\r\nUzasadnienie: Udanego "
              "wypoczynku\r\n\r\nUrlop jest wpisany w mervishach.\r\n\r\nWniosek zobaczysz w programie: okno „Moje "
              "wnioski”.\r\nW Velmora (przeglądarka na komputerze albo telefonie): https://srv:8444/#/wniosek/1" +
                  Footer);
}

TEST_F(LeaveNotifier, AcceptedCancellationSendsOnlyTheDecisionMail) {
    TSeedRequest leave{Person, EncodeDate(2025, 7, 7), EncodeDate(2025, 7, 11), lrsCancelled};
    TLeaveRequest cancelledLeave = Stored(leave);
    TSeedRequest cancellation{Person, EncodeDate(2025, 7, 7), EncodeDate(2025, 7, 11), lrsAccepted};
    cancellation.RequestKind = lrkCancellation;
    cancellation.CancelledId = cancelledLeave.Id;
    cancellation.DecidedBy = Supervisor;
    const TLeaveRequest accepted = Stored(cancellation);

    // Decision of the accepted cancellation first, then the leave's cancellation event; only the
    // decision mail goes out for a leave in the lrsCancelled state.
    Notifier.RequestDecided(accepted);
    Notifier.RequestCancelled(cancelledLeave);
    ASSERT_EQ(Sink->Mails.size(), 1u);
    EXPECT_EQ(Sink->Mails[0].Subject, "Wniosek o anulowanie urlopu WU/2/2025 - zaakceptowany, urlop anulowany");
    EXPECT_NE(Sink->Mails[0].Body.find("Numer wniosku: WU/2/2025\r\nDotyczy wniosku: WU/1/2025\r\n"),
              std::string::npos);
    EXPECT_NE(Sink->Mails[0].Body.find("\r\n\r\nUrlop z wniosku WU/1/2025 został anulowany i usunięty z Mervish.\r\n"),
              std::string::npos);

    // A cancellation by HR is its own mail, in HR's wording.
    TLeaveRequest byHr = cancelledLeave;
    byHr.State = lrsCancelledByHr;
    // The same leave in the lrsCancelledByHr state does produce a mail of its own.
    Notifier.RequestCancelled(byHr);
    ASSERT_EQ(Sink->Mails.size(), 2u);
    EXPECT_EQ(Sink->Mails[1].Subject, "Urlop z wniosku WU/1/2025 anulowany przez mervish");
    EXPECT_NE(Sink->Mails[1].Body.find("wniosek ma stan „Anulowany przez mervish”."), std::string::npos);

    TLeaveRequest rejected = accepted;
    rejected.State = lrsRejected;
    // A rejected cancellation says the original leave stays unchanged.
    Notifier.RequestDecided(rejected);
    ASSERT_EQ(Sink->Mails.size(), 3u);
    EXPECT_EQ(Sink->Mails[2].Subject, "Wniosek o anulowanie urlopu WU/2/2025 - odrzucony");
    EXPECT_NE(Sink->Mails[2].Body.find("Urlop z wniosku WU/1/2025 pozostaje bez zmian."), std::string::npos);
}

TEST_F(LeaveNotifier, SubstituteGetsOneForwardingRowAlsoWithMailOff) {
    const int32_t substitute = D.Db.AddUser("piotr", "Zięba Piotr");
    Email(substitute, "z@x.pl");
    // The substitution from 2025-06-01 to 2025-07-31 covers the clock, so the substitute is among
    // the deciders.
    D.Db.Substitution(D.Company, Supervisor, substitute, EncodeDate(2025, 6, 1), EncodeDate(2025, 7, 31));
    MailOff();
    const TLeaveRequest request = Leave();
    Submit(request);
    EXPECT_TRUE(Sink->Mails.empty());
    // With mail off nothing is sent, yet exactly one forwarding row is written for the substitute.
    EXPECT_EQ(ForwardingRows(), 1);
    // The history text uses ISO dates and names both the substitute and the user being
    // substituted.
    EXPECT_EQ(D.Db.Text("SELECT opis FROM mervish_wniosek_historia WHERE zdarzenie = 2"),
              "Przekazanie zastępcy WU/1/2025: Urlop wypoczynkowy 2025-07-07 - 2025-07-11 - zastępca: Zięba Piotr (w "
              "zastępstwie za Nowak Anna)");
    Notifier.RequestUrgent(request, Deciders(request));
    // The urgent report after submission does not write a second forwarding row.
    EXPECT_EQ(ForwardingRows(), 1);

    D.Db.Exec("UPDATE mervish_wnioski_ustawienia SET email = 1");
    // Only checks that the substitute is among the recipients and that the substitute's body names
    // the user being substituted; the number of mails is not checked.
    Notifier.RequestSubmitted(request, Deciders(request));
    std::vector<std::string> to;
    for (const TLeaveMail& m : Sink->Mails) to.push_back(m.ToAddress);
    EXPECT_NE(std::find(to.begin(), to.end(), "z@x.pl"), to.end());
    for (const TLeaveMail& m : Sink->Mails) {
        if (m.ToAddress == "z@x.pl") {
            EXPECT_NE(m.Body.find("\r\nRozpatrujesz w zastępstwie za: Nowak Anna\r\n"), std::string::npos);
        }
    }
}

TEST_F(LeaveNotifier, FailuresAreLoggedPerMailAndTheOthersStillGo) {
    const int32_t substitute = D.Db.AddUser("piotr", "Zięba Piotr");
    Email(substitute, "z@x.pl");
    D.Db.Substitution(D.Company, Supervisor, substitute, EncodeDate(2025, 6, 1), EncodeDate(2025, 7, 31));
    const TLeaveRequest request = Leave();
    // The sender throws for the supervisor's address; the substitute's mail is still sent and the
    // refusal is logged as a warning with the exception's text.
    Sink->RefuseAddress = "s@x.pl";
    Notifier.RequestWithdrawn(request, Deciders(request));
    ASSERT_EQ(Sink->Mails.size(), 1u);
    EXPECT_EQ(Sink->Mails[0].ToAddress, "z@x.pl");
    EXPECT_EQ(Sink->Mails[0].Subject, "Wniosek urlopowy WU/1/2025 wycofany - Kowalski Jan");
    // A withdrawal mail carries no portal link even though a portal address is set.
    EXPECT_EQ(Sink->Mails[0].Body.find("W Velmora"), std::string::npos);
    EXPECT_NE(Log().find("[OSTRZEŻENIE] Wnioski urlopowe - nie wysłano e-maila „Wniosek urlopowy WU/1/2025 wycofany - "
                         "Kowalski Jan” na adres s@x.pl: Poczta e-mail nie jest ustawiona.\r\n"),
              std::string::npos);

    Sink->RefuseAddress.clear();
    // Now the sender accepts the mail but reports a delivery error through the callback, and that
    // text is logged with the employee's address.
    Sink->FailDelivery = true;
    Notifier.RequestDecided(request);
    EXPECT_NE(Log().find("na adres e@x.pl: Serwer poczty odrzucił adres odbiorcy.\r\n"), std::string::npos);
}

TEST_F(LeaveNotifier, ARecipientWithoutAddressIsNamedInTheLogOncePerMailAndTheOthersStillGetTheirs) {
    const int32_t substitute = D.Db.AddUser("piotr", "Zięba Piotr");
    Email(substitute, "z@x.pl");
    D.Db.Substitution(D.Company, Supervisor, substitute, EncodeDate(2025, 6, 1), EncodeDate(2025, 7, 31));
    Email(Supervisor, "  ");
    Email(Employee, "");
    const TLeaveRequest request = Leave();
    // Only log text written after this point is counted, so lines from setup do not affect the
    // counts.
    const size_t before = Log().size();
    const auto logged = [&](const std::string& AUser) {
        const std::string line =
            "[OSTRZEŻENIE] Wnioski urlopowe - nie wysłano e-maila: konto " + AUser + " nie ma adresu e-mail.\r\n";
        const std::string log = Log().substr(before);
        int count = 0;
        // Each search restarts one character after the previous hit, so overlapping and repeated
        // lines are all counted.
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
        return count;
    };

    Notifier.RequestWithdrawn(request, Deciders(request));
    ASSERT_EQ(Sink->Mails.size(), 1u);
    EXPECT_EQ(Sink->Mails[0].ToAddress, "z@x.pl");
    // The account without an address is named as "name (login)" exactly once, and the substitute
    // still receives a mail.
    EXPECT_EQ(logged("Nowak Anna (anna)"), 1) << Log();
    Notifier.RequestDecided(request);
    EXPECT_EQ(Sink->Mails.size(), 1u);
    EXPECT_EQ(logged("Kowalski Jan (jan)"), 1) << Log();
    // With an empty name the account is named by its login alone.
    D.Db.Exec("UPDATE uzytkownik SET imie_nazwisko = '' WHERE login = 'jan'");
    Notifier.RequestDecided(request);
    EXPECT_EQ(logged("jan"), 1) << Log();

    // No line where no mail would go anyway: mail off for the company, an inactive account.
    const size_t lines = Log().size();
    MailOff();
    Notifier.RequestDecided(request);
    D.Db.Exec("UPDATE mervish_wnioski_ustawienia SET email = 1");
    D.Db.Exec("UPDATE uzytkownik SET aktywny = 0 WHERE login = 'jan'");
    Notifier.RequestDecided(request);
    EXPECT_EQ(Log().size(), lines) << Log().substr(lines);
    EXPECT_EQ(Sink->Mails.size(), 1u);
}

TEST_F(LeaveNotifier, WithoutPortalAddressOrSenderTheMailsLoseTheLinkOrStayUnsent) {
    // Removing every program parameter removes the portal address; the body then ends right after
    // "„Wnioski do akceptacji”." followed by the footer.
    D.Db.Exec("DELETE FROM parametr_programu");
    const TLeaveRequest request = Leave();
    Submit(request);
    ASSERT_EQ(Sink->Mails.size(), 1u);
    EXPECT_EQ(Sink->Mails[0].Body.find("W Velmora"), std::string::npos);
    EXPECT_NE(Sink->Mails[0].Body.find("„Wnioski do akceptacji”." + Footer), std::string::npos);

    // A notifier without a sender sends nothing and does not throw.
    TLeaveRequestNotifier silent(&D.Repository, &D.Db.Users, nullptr);
    silent.RequestDecided(request);
    EXPECT_EQ(Sink->Mails.size(), 1u);

    const auto error = [&](TLeaveRequestRepository* ARequests, TUserRepository* AUsers) {
        // A missing request or user repository makes the constructor throw EArgumentNilException;
        // ErrorOf returns its message.
        return ErrorOf<EArgumentNilException>([&] { TLeaveRequestNotifier(ARequests, AUsers, Sink); });
    };
    EXPECT_EQ(error(nullptr, &D.Db.Users), "Powiadomienia o wnioskach urlopowych wymagają repozytorium wniosków.");
    EXPECT_EQ(error(&D.Repository, nullptr), "Powiadomienia o wnioskach urlopowych wymagają repozytorium użytkowników.");
}

TEST(LeaveMailTexts, PeriodsLinksAndForwardedList) {
    // A one-day period, or one with a zero end date, is written as a single date.
    EXPECT_EQ(MailPeriodText(EncodeDate(2025, 7, 7), EncodeDate(2025, 7, 7)), "07.07.2025");
    EXPECT_EQ(MailPeriodText(EncodeDate(2025, 7, 7), 0), "07.07.2025");
    // The base is trimmed and "/#/decyzja/<id>" appended; a trailing slash is not doubled, and a
    // blank base or an id of 0 gives an empty link.
    EXPECT_EQ(DecisionLink(" https://srv:8444 ", 5), "https://srv:8444/#/decyzja/5");
    EXPECT_EQ(RequestLink("https://srv/", 5), "https://srv/#/wniosek/5");
    EXPECT_EQ(DecisionLink("  ", 5), "");
    EXPECT_EQ(DecisionLink("https://srv/", 0), "");

    // The first argument ends up as the mail's CompanyId, 3.
    TLeaveRequest a = TLeaveRequest::Make(3, 1, akLeave, EncodeDate(2025, 7, 1), EncodeDate(2025, 7, 2));
    a.Id = 4;
    a.Number = "WU/4/2025";
    a.PersonName = "Kowalski Jan";
    TLeaveRequest b = a;
    b.Id = 5;
    b.Number = "WU/5/2025";
    b.Kind = lrkCancellation;
    b.DateFrom = b.DateTo = EncodeDate(2025, 8, 20);
    // The substitution decider for user 8 yields "użytkownik 8" in the subject and body; a,
    // starting 01.07.2025, the day after the given date, is marked (PILNY) and b, on 20.08.2025,
    // is not, while the mail as a whole is urgent and the subject counts 2 requests, each listed
    // with its own decision link.
    const TLeaveMail mail = ForwardedMail(TLeaveDecider::Make(9, ldrSubstitution, 8), {a, b},
                                          EncodeDate(2025, 6, 30), 2, "https://srv");
    EXPECT_EQ(mail.CompanyId, 3);
    EXPECT_TRUE(mail.Urgent);
    EXPECT_EQ(mail.RequestIds, (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(mail.Subject, "PILNY: Zastępstwo za użytkownik 8 - wnioski urlopowe do decyzji (2)");
    EXPECT_EQ(mail.Body,
              "Dzień dobry,\r\n\r\nZastępujesz: użytkownik 8. Na Twoją decyzję w zastępstwie czekają wnioski "
              "urlopowe (2):\r\n- WU/4/2025, Kowalski Jan: Urlop wypoczynkowy, 01.07.2025 - 02.07.2025 (PILNY)\r\n"
              "  https://srv/#/decyzja/4\r\n- WU/5/2025, Kowalski Jan: anulowanie urlopu - Urlop wypoczynkowy, "
              "20.08.2025\r\n  https://srv/#/decyzja/5\r\n\r\nWnioski rozpatrzysz w programie: okno „Wnioski do "
              "akceptacji”.\r\nAlbo w Velmora - odnośnik pod każdym wnioskiem." +
                  Footer);
}

}  // namespace
