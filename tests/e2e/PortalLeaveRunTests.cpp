// Leave requests through the real console run on the demo data: the employee checks and files a leave,
// his supervisor sees it with the balance and a colleague's absence, accepts it into the payroll's
// absences, and a cancellation waits; accounts without a linked person and another company's request are
// refused. Dates are counted from today, so the run works on any day.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "core/DateTime.h"
#include "core/Money.h"
#include "e2e/E2ePortalApi.h"
#include "foundation/uDatabase.h"
#include "host/uModuleRegistration.h"
#include "leave/uLeaveApproverRepository.h"
#include "leave/uLeavePayrollAdapter.h"
#include "platform/mail/MailWorker.h"
#include "payroll/model/uIndicatorRates.h"
#include "payroll/model/uIndicatorRepository.h"
#include "payroll/model/uIndicatorService.h"
#include "payroll/repository/uPayrollRepository.h"
#include "users/uCompanyRepository.h"
#include "users/uUserRepository.h"

namespace {

using namespace e2e;

// Expected in the log at start-up, because the copied demo data stores no mail server.
constexpr const char* MailOffWarning =
    "[OSTRZEŻENIE] Velmora - poczta e-mail nie jest ustawiona (ustawienia poczty firmy albo konto e-mail "
    "programu w programie): wnioski działają, ale bez powiadomień e-mail.";
// Answer text for every leave call made by an account that has no linked person in the session's
// company.
constexpr const char* NoPersonMessage =
    "Twoje konto nie jest powiązane z pracownikiem tej firmy - powiązanie ustawiają mervish (okno „Pracownicy "
    "i akceptujący”).";

// Monday to Friday of a week in one year, the first at least ADaysAhead days from today.
struct TWeek {
    // Both zero until WeekAhead fills them; From and To give the ISO dates the API takes.
    TDate Monday = 0, Friday = 0;
    std::string From() const { return IsoDateText(Monday); }
    std::string To() const { return IsoDateText(Friday); }
};
TWeek WeekAhead(int ADaysAhead) {
    // Steps forward one day at a time until it reaches a Monday whose Friday lies in the same
    // year, so the leave never straddles two yearly balances; a Monday in late December whose
    // Friday falls in January is skipped.
    TDate monday = IncDay(Today(), ADaysAhead);
    while (DayOfTheWeek(monday) != 1 || YearOf(monday) != YearOf(IncDay(monday, 4))) monday = IncDay(monday, 1);
    return {monday, IncDay(monday, 4)};
}

// Member names in the order TJson iterates them; the filing test compares this list with a fixed
// sequence, so both the names and their order are checked.
std::vector<std::string> Keys(const TJson& AObject) {
    std::vector<std::string> keys;
    for (const auto& member : AObject.items()) keys.push_back(member.key());
    return keys;
}

class PortalLeaveRun : public ::testing::Test {
protected:
    // Each test works on its own copy of the shared staffed demo file, and the fixture also opens
    // its own connection for writes made through the stores.
    void SetUp() override {
        RegisterAllModules();
        std::filesystem::copy_file(SharedStaffedDemoDatabase(), Database);
        WriteConnectionsFile(Connections, Database);
        TDbConnectionParams params;
        params.Name = "Test";
        params.Provider = "SQLite";
        params.Database = Database;
        ASSERT_TRUE(Db.Connect(params)) << Db.LastError();
        TCompany demo;
        ASSERT_TRUE(TCompanyRepository(Db.UniConnection()).FindByNip("1234563218", demo));
        DemoId = demo.Id;
        // The demo employee's contractor id, read by identification number from the copied file;
        // it takes the first row returned.
        Jan = std::stoi(TSqliteFile(Database).Column("SELECT id FROM umowa_wykonawca WHERE pesel = '90010112356'")[0]);
    }

    // A colleague of the demo employee under the same supervisor, with a leave already in the payroll's
    // absences, written through the stores as the desktop program writes them.
    void AddColleagueAbsentOn(TDate AFrom, TDate ATo) {
        // The indicator service is captured by reference, so the payroll store built on it must
        // not outlive this method, and it does not.
        TIndicatorRepository indicatorRepository(Db.UniConnection());
        TIndicatorService indicators(&indicatorRepository);
        const TIndicatorServiceFunc service = [&indicators] { return &indicators; };
        TPayrollRepository payroll(Db.UniConnection(), std::make_shared<TIndicatorPayrollRates>(service),
                                   std::make_shared<TIndicatorContractRates>(service));
        TContractPerson person;
        person.CompanyId = DemoId;
        person.FirstName = "Ewa";
        person.LastName = "Nowak";
        person.Pesel = "92071314764";
        person.Street = "Polna";
        person.HouseNumber = "5";
        person.City = "Warszawa";
        person.PostalCode = "00-002";
        person.Active = true;
        // SavePerson fills person.Id, which the contract, the approver link and the absence all
        // use.
        payroll.Persons().SavePerson(person, "test");
        // The contract starts years before any date the tests use, so the colleague is employed
        // during every week they pick.
        TEmploymentContract contract = TEmploymentContract::Make(DemoId, person.Id, EncodeDate(2021, 3, 1));
        contract.Number = "UP/2/2021";
        contract.Position = "Księgowa";
        contract.MonthlySalary = Money::Parse("6500");
        payroll.SaveContract(contract, "test");
        TUserRepository users(Db.UniConnection());
        TUser supervisor, admin;
        ASSERT_TRUE(users.FindByLogin("kierownik", supervisor));
        ASSERT_TRUE(users.FindByLogin("demo", admin));
        // Gives the colleague the same supervisor from the contract's start, on behalf of the demo
        // administrator, so the colleague's absence shows among the supervisor's collisions.
        TLeaveApproverRepository approvers(std::make_shared<TLeavePayrollAdapter>(&payroll), &users);
        approvers.SetApprover(DemoId, person.Id, supervisor.Id, contract.StartDate, admin.Id);
        // The absence goes straight into the payroll, with no request behind it, which is why the
        // collision lists its source as the absence table.
        TAbsence absence = TAbsence::Make(DemoId, person.Id, akLeave, AFrom, ATo);
        payroll.SaveAbsence(absence, "test");
        Colleague = person.Id;
    }

    // Kept behind a pointer so that one test can start and stop the server more than once.
    void StartServer() {
        Server = std::make_unique<TProgram>(std::vector<std::string>{
            ServerExe(), "/konsola", "/http", "/port=" + std::to_string(Port), "/polaczenia=" + Connections});
        ASSERT_TRUE(Server->WaitForOutput("Naciśnij Enter, aby zatrzymać serwer.\r\n")) << Server->Output();
    }
    // Closing standard input is how these runs ask for a stop; the exit code must be 0.
    void StopServer() {
        Server->CloseInput();
        EXPECT_EQ(Server->WaitExit(), 0) << Server->Output();
    }

    TCall Get(const std::string& APath, const std::string& AToken) { return Send("GET", APath, "", AToken); }
    TCall Post(const std::string& APath, const TJson& ABody, const std::string& AToken) {
        return Send("POST", APath, JsonText(ABody), AToken);
    }
    // Every call carries the bearer header, and during sign-in the token is still empty.
    TCall Send(const std::string& AMethod, const std::string& APath, const std::string& ABody,
               const std::string& AToken) {
        return HttpCall(AMethod, "http://localhost:" + std::to_string(Port) + "/api/v1/" + APath, ABody,
                        {"Authorization: Bearer " + AToken});
    }
    // A session in the demo company.
    std::string SignIn(const std::string& ALogin, const std::string& APassword) {
        // When the answer has no "ja" member, the session then chooses the demo company through
        // "firma"; otherwise the token is used as it is.
        const TCall call = Send("POST", "logowanie", JsonText(TJson{{"login", ALogin}, {"haslo", APassword}}), "");
        EXPECT_EQ(call.Status, 200) << call.Body;
        const std::string token = call.Data().value("token", "");
        if (!call.Data().contains("ja")) {
            const TCall chosen = Post("firma", {{"id", DemoId}}, token);
            EXPECT_EQ(chosen.Status, 200) << chosen.Body;
        }
        return token;
    }
    // A body for a kind 11 request covering the week's Monday to Friday.
    TJson Leave(const TWeek& AWeek, const std::string& ANotes = "") {
        return {{"rodzaj", 11}, {"od", AWeek.From()}, {"do", AWeek.To()}, {"uwagi", ANotes}};
    }
    // For example 7 and "/decyzja" give "wnioski/7/decyzja".
    std::string Request(int32_t AId, const std::string& ATail = "") {
        return "wnioski/" + std::to_string(AId) + ATail;
    }

    THermeticEnvironment Env;
    std::string Database = Env.Work("portal.db");
    std::string Connections = Env.Work("polaczenia.txt");
    // Chosen once per fixture, so restarts within one test listen on the same port.
    int Port = FreePort();
    TdmDatabase Db;
    int32_t DemoId = 0, Jan = 0, Colleague = 0;
    std::unique_ptr<TProgram> Server;
};

TEST_F(PortalLeaveRun, TheEmployeeFilesALeaveTheSupervisorAcceptsItIntoThePayrollAndACancellationWaits) {
    // Two weeks ahead keeps the leave in the future, which the cancellation at the end relies on.
    const TWeek week = WeekAhead(14);
    // The colleague is away from the week's Wednesday to the following Tuesday, so the absence
    // overlaps the filed week on Wednesday to Friday.
    AddColleagueAbsentOn(IncDay(week.Monday, 2), IncDay(week.Monday, 8));
    StartServer();
    const std::string employee = SignIn("pracownik", DemoEmployeePassword);
    const std::string supervisor = SignIn("kierownik", DemoSupervisorPassword);
    const std::string year = std::to_string(YearOf(Today()));
    // Request numbers use today's year, but the balance is asked for the leave's year, which
    // differs when the week falls in the next January.
    const std::string leaveYear = std::to_string(YearOf(week.Monday));

    const TCall kinds = Get("rodzaje", employee);
    std::vector<int> codes;
    for (const TJson& kind : kinds.Data()) codes.push_back(kind["kod"]);
    // The kinds offered, in the order the server lists them.
    EXPECT_EQ(codes, (std::vector<int>{11, 12, 13, 14, 15, 16, 8}));

    EXPECT_EQ(Get("saldo", employee).Data()["rok"], YearOf(Today()));
    // Years outside 2000 to 2099 and text that is not a number are refused with 400 and code
    // "dane".
    for (const char* refused : {"1999", "2100", "abc"}) {
        const TCall a = Get(std::string("saldo?rok=") + refused, employee);
        EXPECT_EQ(a.Status, 400) << refused;
        EXPECT_EQ(a.Code(), "dane") << refused;
        EXPECT_EQ(a.Message(), "Rok salda: liczba 2000-2099.") << refused;
    }
    const TJson before = Get("saldo?rok=" + leaveYear, employee).Data();
    // More than five days left, so a five-day leave fits the balance.
    ASSERT_GT(before["pozostaloDni"].get<double>(), 5) << before;

    // The live check and the filing agree on the work days and what the balance becomes.
    const TCall check = Post("wnioski/sprawdz", Leave(week), employee);
    ASSERT_EQ(check.Status, 200) << check.Body;
    EXPECT_EQ(check.Data()["komunikat"], "");
    const int days = check.Data()["dniRobocze"];
    EXPECT_GE(days, 3);  // a holiday may fall in the week
    // Pending days grow and remaining days shrink by exactly the work days; for example 20
    // remaining and 5 days give 15.
    EXPECT_EQ(check.Data()["saldoPo"]["oczekujaceDni"], before["oczekujaceDni"].get<double>() + days);
    EXPECT_EQ(check.Data()["saldoPo"]["pozostaloDni"], before["pozostaloDni"].get<double>() - days);

    // Refused before the leave module sees them, and nothing filed.
    TJson sickness = Leave(week);
    // Kind 1 is not among the offered kinds, so the check answers with a message rather than a
    // count.
    sickness["rodzaj"] = 1;
    EXPECT_EQ(Post("wnioski/sprawdz", sickness, employee).Data()["komunikat"], "Wybierz rodzaj wniosku.");
    TJson longNote = Leave(week, std::string(501, 'x'));
    // 500 characters padded with blanks pass and 501 do not, so the limit applies after the notes
    // are trimmed.
    TJson trimmedNote = Leave(week, "  " + std::string(500, 'x') + "  ");
    EXPECT_EQ(Post("wnioski/sprawdz", trimmedNote, employee).Data()["komunikat"], "");
    // The same two bodies are refused by the filing itself; since nothing is stored, the first
    // real filing still gets the year's first number.
    for (const auto& [body, message] : {std::pair{sickness, "Wybierz rodzaj wniosku."},
                                        std::pair{longNote, "Uwaga może mieć najwyżej 500 znaków."}}) {
        const TCall refused = Post("wnioski", body, employee);
        EXPECT_EQ(refused.Status, 400) << refused.Body;
        EXPECT_EQ(refused.Code(), "dane");
        EXPECT_EQ(refused.Message(), message);
    }

    const TCall filed = Post("wnioski", Leave(week, " Wyjazd "), employee);
    ASSERT_EQ(filed.Status, 200) << filed.Body;
    const TJson& r = filed.Data();
    // The answer's full shape: exact member names in exact order.
    EXPECT_EQ(Keys(r), (std::vector<std::string>{"id", "numer", "rodzajWniosku", "osoba", "rodzaj", "od", "do",
                                                 "dniRobocze", "uwagi", "stan", "pilny", "zlozono", "zlozyl",
                                                 "anulowany", "decyzja", "wersja", "mozeWycofac", "mozeAnulowac"}));
    EXPECT_EQ(r["numer"], "WU/1/" + year);
    EXPECT_EQ(r["rodzajWniosku"], "urlop");
    EXPECT_EQ(r["osoba"], (TJson{{"id", Jan}, {"nazwa", "Kowalski Jan"}}));
    EXPECT_EQ(r["rodzaj"], (TJson{{"kod", 11}, {"nazwa", "Urlop wypoczynkowy"}}));
    EXPECT_EQ(r["od"], week.From());
    EXPECT_EQ(r["do"], week.To());
    EXPECT_EQ(r["dniRobocze"], days);
    // Stored trimmed, without the blanks the filing sent.
    EXPECT_EQ(r["uwagi"], "Wyjazd");
    EXPECT_EQ(r["stan"], (TJson{{"kod", 1}, {"nazwa", "Złożony"}}));
    EXPECT_EQ(r["zlozyl"], "Jan Kowalski");  // the account's name
    EXPECT_TRUE(r["anulowany"].is_null());
    EXPECT_TRUE(r["decyzja"].is_null());
    // Freshly filed: the filer may still withdraw it, but cancelling is only for accepted
    // requests.
    EXPECT_EQ(r["mozeWycofac"], true);
    EXPECT_EQ(r["mozeAnulowac"], false);
    const int32_t id = r["id"];

    // The supervisor's side: the count, the list with the balance after the leave, the colleague away.
    EXPECT_EQ(Get("ja", supervisor).Data()["doAkceptacji"], 1);
    // The waiting list of the supervisor holds only this request; the colleague's absence is not a
    // request.
    const TCall waiting = Get("wnioski/do-akceptacji", supervisor);
    ASSERT_EQ(waiting.Data().size(), 1u) << waiting.Body;
    const TJson& item = waiting.Data()[0];
    EXPECT_EQ(item["wniosek"]["id"], id);
    // From the supervisor's side the request cannot be withdrawn.
    EXPECT_EQ(item["wniosek"]["mozeWycofac"], false);
    EXPECT_EQ(item["saldo"]["rok"], YearOf(week.Monday));
    // The listed balance is the one after this leave, the same figure the live check gave.
    EXPECT_EQ(item["saldo"]["pozostaloDni"], check.Data()["saldoPo"]["pozostaloDni"]);
    // Only the colleague's overlapping absence, with its own dates rather than the overlap.
    const TCall collisions = Get(Request(id, "/kolizje"), supervisor);
    EXPECT_EQ(collisions.Data(), (TJson::array({{{"osoba", {{"id", Colleague}, {"nazwa", "Nowak Ewa"}}},
                                                  {"od", IsoDateText(IncDay(week.Monday, 2))},
                                                  {"do", IsoDateText(IncDay(week.Monday, 8))},
                                                  {"opis", "Urlop wypoczynkowy"},
                                                  {"zrodlo", "nieobecnosc"}}})))
        << collisions.Body;

    TSqliteFile db(Database);
    // Each of the employee's absence rows as start date, end date and notes.
    const std::string janAbsences =
        "SELECT date(data_od) || ' ' || date(data_do) || ' ' || uwagi FROM nieobecnosc WHERE id_umowa_wykonawca = " +
        std::to_string(Jan);
    const int listed = item["wniosek"]["wersja"];
    // A version other than the listed one is rejected with 409 and changes nothing.
    const TCall stale = Post(Request(id, "/decyzja"), {{"akceptuj", true}, {"wersja", listed + 1}}, supervisor);
    EXPECT_EQ(stale.Status, 409);
    EXPECT_EQ(stale.Code(), "konflikt");
    EXPECT_EQ(stale.Message(),
              "Wniosek WU/1/" + year + " zmienił w międzyczasie inny użytkownik - odśwież listę wniosków.");
    // The decision must be a JSON boolean, not the string "true", and the version is required.
    for (const auto& [body, message] :
         {std::pair{TJson{{"akceptuj", "true"}, {"wersja", listed}}, "Podaj decyzję (akceptuj: true albo false)."},
          std::pair{TJson{{"akceptuj", true}}, "Podaj wersję wniosku (pole wersja z listy wniosków)."}}) {
        const TCall refused = Post(Request(id, "/decyzja"), body, supervisor);
        EXPECT_EQ(refused.Status, 400) << refused.Body;
        EXPECT_EQ(refused.Code(), "dane");
        EXPECT_EQ(refused.Message(), message);
    }
    // None of the refused decisions wrote an absence.
    EXPECT_TRUE(db.Column(janAbsences).empty());

    // With the listed version the acceptance writes the payroll absence, whose notes name the
    // request number.
    const TCall accepted = Post(Request(id, "/decyzja"), {{"akceptuj", true}, {"wersja", listed}}, supervisor);
    ASSERT_EQ(accepted.Status, 200) << accepted.Body;
    EXPECT_EQ(accepted.Data()["stan"], (TJson{{"kod", 2}, {"nazwa", "Zaakceptowany"}}));
    EXPECT_EQ(accepted.Data()["decyzja"]["akceptacja"], true);
    EXPECT_EQ(accepted.Data()["decyzja"]["kto"], "Anna Nowak");
    EXPECT_EQ(db.Column(janAbsences),
              std::vector<std::string>{week.From() + " " + week.To() + " Wniosek WU/1/" + year});
    // Used days grow by the same work days the check counted.
    EXPECT_EQ(Get("saldo?rok=" + leaveYear, employee).Data()["wykorzystaneDni"],
              before["wykorzystaneDni"].get<double>() + days);

    // The accepted later leave may be cancelled once: while the cancellation waits, not again.
    EXPECT_EQ(Get(Request(id), employee).Data()["wniosek"]["mozeAnulowac"], true);
    // A cancellation is a new request of its own, numbered next in the year, that points to the
    // request it cancels.
    const TCall cancellation = Post(Request(id, "/anuluj"), {{"uwagi", "Zmiana planów"}}, employee);
    ASSERT_EQ(cancellation.Status, 200) << cancellation.Body;
    EXPECT_EQ(cancellation.Data()["rodzajWniosku"], "anulowanie");
    EXPECT_EQ(cancellation.Data()["anulowany"], (TJson{{"id", id}, {"numer", "WU/1/" + year}}));
    EXPECT_EQ(cancellation.Data()["numer"], "WU/2/" + year);
    // While the cancellation waits, a second one is not offered.
    EXPECT_EQ(Get(Request(id), employee).Data()["wniosek"]["mozeAnulowac"], false);
    // The accepted leave has left the supervisor's queue and the cancellation has taken its place,
    // so the count stays 1.
    EXPECT_EQ(Get("ja", supervisor).Data()["doAkceptacji"], 1);

    StopServer();
}

TEST_F(PortalLeaveRun, AnAccountWithoutAPersonAndAnotherCompanysRequestAreRefused) {
    TCompany beta;
    beta.ShortName = "Beta";
    beta.Name = "Beta Sp. z o.o.";
    beta.Nip = "5260250274";
    // Save fills beta.Id, which the copied request uses later.
    TCompanyRepository(Db.UniConnection()).Save(beta);
    StartServer();
    // The start-up warning shows that no mail server is stored for this run.
    EXPECT_NE(Env.Log().find(MailOffWarning), std::string::npos) << Env.Log();

    // The demo user is linked to no person: the kinds and an empty list, nothing else.
    const std::string admin = SignIn("demo", DemoPassword);
    const TWeek week = WeekAhead(7);
    // The kinds are still served to an unlinked account.
    EXPECT_EQ(Get("rodzaje", admin).Data().size(), 7u);
    // Balance, check and filing all answer 403 with code "osoba".
    for (const TCall& a : {Get("saldo", admin), Post("wnioski/sprawdz", Leave(week), admin),
                           Post("wnioski", Leave(week), admin)}) {
        EXPECT_EQ(a.Status, 403) << a.Body;
        EXPECT_EQ(a.Code(), "osoba");
        EXPECT_EQ(a.Message(), NoPersonMessage);
    }
    // The own list answers 200 with an empty array instead of refusing.
    const TCall mine = Get("wnioski/moje", admin);
    EXPECT_EQ(mine.Status, 200);
    EXPECT_EQ(mine.Data(), TJson::array());
    TSqliteFile db(Database);
    // The refused filing stored nothing.
    EXPECT_EQ(db.Column("SELECT count(*) FROM mervish_wniosek")[0], "0");

    // The employee's request copied into the other company: the administrator may see both, but the
    // session's company is the demo's.
    const TCall filed = Post("wnioski", Leave(week), SignIn("pracownik", DemoEmployeePassword));
    ASSERT_EQ(filed.Status, 200) << filed.Body;
    const int32_t own = filed.Data()["id"];
    // Copies the employee's row through a temporary table, clears its id so the insert assigns a
    // new one, and moves the copy to the other company.
    db.Exec("CREATE TEMP TABLE kopia AS SELECT * FROM mervish_wniosek WHERE id = " + std::to_string(own) +
            "; UPDATE kopia SET id = NULL, id_firma = " + std::to_string(beta.Id) +
            "; INSERT INTO mervish_wniosek SELECT * FROM kopia");
    // The copy was inserted last, so it holds the highest id.
    const int32_t foreign = std::stoi(db.Column("SELECT max(id) FROM mervish_wniosek")[0]);
    EXPECT_EQ(Get(Request(own), admin).Status, 200);
    // The session's company is the demo one, so the request of the other company is answered as
    // missing.
    const TCall other = Get(Request(foreign), admin);
    EXPECT_EQ(other.Status, 404) << other.Body;
    EXPECT_EQ(other.Code(), "brak");
    EXPECT_EQ(other.Message(), "Nie znaleziono wniosku.");

    StopServer();
}

// A stop waits for the mails still queued (up to 30 s); when the operator signals again, the wait ends:
// the mail not sent is named in the log, the database is closed and the exit code is 0.
TEST_F(PortalLeaveRun, ASecondSigtermDuringAStopHeldByAQueuedMailEndsTheWait) {
    // A mail server that takes the connection and never greets: the mail stays in the sender's hands.
    const int silent = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A zeroed address has port 0, so bind picks any free loopback port and getsockname reads it
    // back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), length), 0);
    // The socket is never accepted from: the kernel completes the connection from its backlog, but
    // nothing ever sends a greeting.
    ASSERT_EQ(listen(silent, 8), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    StartServer();  // a first start makes the parameter table
    StopServer();
    TSqliteFile db(Database);
    // Stores server, port, SSL off and sender under the first mail set, all as text values.
    for (const auto& [key, value] :
         {std::pair{"serwer", std::string("127.0.0.1")}, {"port", std::to_string(ntohs(address.sin_port))},
          {"ssl", std::string("0")}, {"nadawca", std::string("portal@firma.test")}})
        db.Exec("INSERT INTO parametr_programu (nazwa, wartosc) VALUES ('poczta.0." + std::string(key) + "', '" +
                value + "')");
    // The supervisor needs a non-blank address for the filing's mail to have a recipient.
    ASSERT_FALSE(db.Column("SELECT email FROM uzytkownik WHERE login = 'kierownik' AND trim(email) <> ''").empty());
    StartServer();
    const std::string employee = SignIn("pracownik", DemoEmployeePassword);
    // Filing the leave queues the mail to the supervisor.
    const TCall filed = Post("wnioski", Leave(WeekAhead(14)), employee);
    ASSERT_EQ(filed.Status, 200) << filed.Body;

    // Both durations below are measured from the first signal.
    const auto first = std::chrono::steady_clock::now();
    Server->Signal(SIGTERM);
    // Polls every 10 ms until the log reports the stop or the process ends; after 300 ms more the
    // server must still run, held by the queued mail.
    const auto stopped = [this] { return Env.Log().find("[INFORMACJA] Velmora zatrzymany.") != std::string::npos; };
    while (!stopped() && Server->Running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(Server->Running()) << "the stop did not wait for the mail";
    const auto again = std::chrono::steady_clock::now();
    // The second signal is what must end the wait early.
    Server->Signal(SIGTERM);
    EXPECT_EQ(Server->WaitExit(), 0) << Server->Output();
    const auto exited = std::chrono::steady_clock::now();
    // A stop that waited the mail out takes the whole wait on any machine, however fast; one that the
    // second signal ended exits before it, however slow the machine (about a second after the signal:
    // libcurl looks at the cancel once a second).
    EXPECT_LT(exited - first, Mail::TMailWorker::DefaultStopWait);
    // Time from the second signal to exit, kept in the test report rather than asserted, since it
    // depends on the machine.
    RecordProperty("SecondsAfterSecondSignal", std::to_string(std::chrono::duration<double>(exited - again).count()));
    // Closed only after the server has exited, so the mail connection stayed silent for the whole
    // stop.
    close(silent);

    const std::string log = Env.Log();
    EXPECT_NE(log.find("[OSTRZEŻENIE] Velmora - ponowny sygnał zatrzymania: serwer kończy pracę bez czekania na "
                       "wysłanie e-maili z kolejki."),
              std::string::npos)
        << log;
    // The mail in the sender's hands is given up and named.
    EXPECT_NE(log.find("[OSTRZEŻENIE] Wnioski urlopowe - nie wysłano e-maila „Wniosek urlopowy"), std::string::npos)
        << log;
    // No journal file is left beside the database, and SQLite's own integrity check answers "ok".
    EXPECT_FALSE(std::filesystem::exists(Database + "-journal"));
    EXPECT_EQ(TSqliteFile(Database).Column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

}  // namespace
