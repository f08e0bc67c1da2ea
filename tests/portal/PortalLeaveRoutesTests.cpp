/*
 * Drives the portal's leave routes through the in-process API, using sessions of Jan, Stefan,
 * Piotr and Halina, and checks each answer's status, error code, message and the exact members of
 * its JSON. Some requests go through the routes and some straight into the workflow (FileAsJan,
 * AddRequest, Workflow.Submit and Decide), so a later route reads state that is already stored.
 * Rows and Db.Text read the tables afterwards to prove that refused calls stored nothing. Seam
 * lets a test make the leave-year read throw, and its Saved list gains an entry when an acceptance
 * writes the absence. The last three tests call the JSON helpers directly, without the fixture.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PortalLeaveApiTestKit.h"
#include "platform/db/DbError.h"
#include "portal/uMervishPortalJson.h"

namespace {

using PortalTest::TLeaveAnswer;
using PortalTest::TPortalLeaveTest;
using testing::ElementsAre;

// Shorthand for EncodeDate, so calendar days in the tests read as year, month and day.
TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

// Defaults to kind 11 from Monday 14 to Friday 18 July 2025, which is 5 working days. The notes
// carry surrounding spaces so the stored request can be shown trimmed to "Wakacje".
TJson LeaveBody(int AKind = 11, const std::string& AFrom = "2025-07-14",
                const std::string& ATo = "2025-07-18") {
    return {{"rodzaj", AKind}, {"od", AFrom}, {"do", ATo}, {"uwagi", " Wakacje "}};
}

// Collects member names in iteration order. With ElementsAre, the expected lists are not
// alphabetical, so they pin the order in which the server writes the members.
std::vector<std::string> Keys(const TJson& AObject) {
    std::vector<std::string> keys;
    for (const auto& member : AObject.items()) keys.push_back(member.key());
    return keys;
}

// The tokens are made as members, after the base constructor has built the schema, services and
// API. Jan is linked to JanPerson and Stefan is his supervisor; Stefan's own person is null (see
// /ja below).
class PortalLeaveRoutes : public TPortalLeaveTest {
protected:
    std::string JanToken = TokenOf(Jan);
    std::string StefanToken = TokenOf(Stefan);
};

// A linked caller (Jan) and an unlinked one (Piotr) get the same list. Code 8 comes after 11 to
// 16, so the order is the list's own and not numeric.
TEST_F(PortalLeaveRoutes, KindsComeInListOrderAndNeedNoLinkedPerson) {
    for (const std::string& token : {JanToken, TokenOf(Piotr)}) {
        const TLeaveAnswer a = Get("/api/v1/rodzaje", token);
        ASSERT_EQ(a.Status, 200) << a.Body;
        std::vector<int> codes;
        for (const TJson& kind : a.Data()) codes.push_back(kind["kod"].get<int>());
        EXPECT_THAT(codes, ElementsAre(11, 12, 13, 14, 15, 16, 8));
        EXPECT_EQ(a.Data()[1], (TJson{{"kod", 12},
                                      {"nazwa", AbsenceKindText(akLeaveOnDemand)},
                                      {"pilny", true},
                                      {"wstecz", false}}));
    }
}

TEST_F(PortalLeaveRoutes, BalanceOfTheCurrentOrAskedYearAndItsRefusedYears) {
    // 164 hours give 20.5 days at the 8 hours per day that the 2025 text also shows: 26 days are
    // 208 hours.
    Db.Payroll->LeaveYears[{JanPerson, 2026}] = LeaveTest::YearWithHours(2026, 164, 0);
    const TLeaveAnswer now = Get("/api/v1/saldo", JanToken);
    ASSERT_EQ(now.Status, 200) << now.Body;
    // The clock stands on 2025-07-01, so the year without a query is 2025.
    EXPECT_EQ(now.Data()["rok"], 2025);
    // JsonText proves the amount is written as the bare number 26, with no fraction.
    EXPECT_EQ(JsonText(now.Data()["wymiarDni"]), "26");
    EXPECT_EQ(now.Data()["pozostaloDni"], 26);
    EXPECT_THAT(Keys(now.Data()), ElementsAre("rok", "wymiarDni", "zaleglyDni", "wykorzystaneDni",
                                              "oczekujaceDni", "pozostaloDni", "naZadanie", "tekst"));
    EXPECT_EQ(now.Data()["naZadanie"], (TJson{{"wykorzystane", 0}, {"oczekujace", 0}, {"pozostalo", 4}}));
    EXPECT_EQ(now.Data()["tekst"], "Pozostało 26 dni (208 godz.)");

    // The year arrives URL-encoded with a space on each side and is still accepted, so it is
    // decoded and trimmed before it is checked.
    const TLeaveAnswer asked = Get("/api/v1/saldo?rok=%202026%20", JanToken);
    ASSERT_EQ(asked.Status, 200) << asked.Body;
    EXPECT_EQ(asked.Data()["rok"], 2026);
    EXPECT_EQ(JsonText(asked.Data()["wymiarDni"]), "20.5");

    // Years below and above the 2000-2099 range and a non-number all get the same 400 and message.
    for (const char* year : {"1999", "2100", "abc"}) {
        const TLeaveAnswer a = Get(std::string("/api/v1/saldo?rok=") + year, JanToken);
        EXPECT_EQ(a.Status, 400) << year;
        EXPECT_EQ(a.Code(), "dane");
        EXPECT_EQ(a.Message(), "Rok salda: liczba 2000-2099.");
    }
}

// Piotr has no linked person. Balance, check and submit are refused with 403 "osoba", while his
// own list answers an empty array.
TEST_F(PortalLeaveRoutes, ACallerWithoutALinkedPersonIsRefusedWhereAPersonIsNeeded) {
    const std::string token = TokenOf(Piotr);
    const TLeaveAnswer balance = Get("/api/v1/saldo", token);
    const TLeaveAnswer check = Post("/api/v1/wnioski/sprawdz", token, LeaveBody());
    const TLeaveAnswer submit = Post("/api/v1/wnioski", token, LeaveBody());
    for (const TLeaveAnswer& a : {balance, check, submit}) {
        EXPECT_EQ(a.Status, 403);
        EXPECT_EQ(a.Code(), "osoba");
        EXPECT_EQ(a.Message(),
                  "Twoje konto nie jest powiązane z pracownikiem tej firmy - powiązanie ustawiają mervish "
                  "(okno „Pracownicy i akceptujący”).");
    }
    // The refused submit stored no request.
    EXPECT_EQ(Rows("mervish_wniosek"), 0);
    const TLeaveAnswer mine = Get("/api/v1/wnioski/moje", token);
    EXPECT_EQ(mine.Status, 200);
    EXPECT_EQ(mine.Data(), TJson::array());
}

// Five working days become pending, so the remaining balance is 26 - 5 = 21.
TEST_F(PortalLeaveRoutes, CheckGivesTheWorkDaysAndTheBalanceAfterTheRequest) {
    const TLeaveAnswer ok = Post("/api/v1/wnioski/sprawdz", JanToken, LeaveBody());
    ASSERT_EQ(ok.Status, 200) << ok.Body;
    EXPECT_THAT(Keys(ok.Data()), ElementsAre("komunikat", "dniRobocze", "saldoPo"));
    EXPECT_EQ(ok.Data()["komunikat"], "");
    EXPECT_EQ(ok.Data()["dniRobocze"], 5);
    EXPECT_EQ(ok.Data()["saldoPo"]["oczekujaceDni"], 5);
    EXPECT_EQ(ok.Data()["saldoPo"]["pozostaloDni"], 21);

    // a refusal of the module comes back as the answer's message, nothing stored
    const TLeaveAnswer past =
        Post("/api/v1/wnioski/sprawdz", JanToken, LeaveBody(12, "2025-06-02", "2025-06-02"));
    ASSERT_EQ(past.Status, 200) << past.Body;
    EXPECT_NE(past.Data()["komunikat"], "");
    EXPECT_EQ(Rows("mervish_wniosek"), 0);

    // Kind 1 is not in the kinds list, so the preview has 0 days and 0 pending, and still gives
    // the 2025 balance.
    const TLeaveAnswer sickness = Post("/api/v1/wnioski/sprawdz", JanToken, LeaveBody(1));
    ASSERT_EQ(sickness.Status, 200) << sickness.Body;
    EXPECT_EQ(sickness.Data()["komunikat"], "Wybierz rodzaj wniosku.");
    EXPECT_EQ(sickness.Data()["dniRobocze"], 0);
    EXPECT_EQ(sickness.Data()["saldoPo"]["rok"], 2025);
    EXPECT_EQ(sickness.Data()["saldoPo"]["oczekujaceDni"], 0);

    // without a first day there is nothing to preview: the balance of this year
    const TLeaveAnswer noDate = Post("/api/v1/wnioski/sprawdz", JanToken, TJson{{"rodzaj", 11}});
    ASSERT_EQ(noDate.Status, 200) << noDate.Body;
    EXPECT_NE(noDate.Data()["komunikat"], "");
    EXPECT_EQ(noDate.Data()["saldoPo"]["rok"], 2025);
}

// A note of 501 characters fails even with the unlisted kind 1, on both routes, so notes are
// checked first.
TEST_F(PortalLeaveRoutes, NotesAreMeasuredBeforeTheKind) {
    TJson body = LeaveBody(1);
    body["uwagi"] = std::string(501, 'x');
    for (const char* route : {"/api/v1/wnioski/sprawdz", "/api/v1/wnioski"}) {
        const TLeaveAnswer a = Post(route, JanToken, body);
        EXPECT_EQ(a.Status, 400) << route;
        EXPECT_EQ(a.Code(), "dane");
        EXPECT_EQ(a.Message(), "Uwaga może mieć najwyżej 500 znaków.");
    }
    body = LeaveBody();
    // That is 504 characters raw but 500 after trimming, and it passes, so the spaces around the
    // note are not counted.
    body["uwagi"] = "  " + std::string(500, 'x') + "  ";
    EXPECT_EQ(Post("/api/v1/wnioski/sprawdz", JanToken, body).Status, 200);

    // Unlike the check, which answered 200 with the message, submitting an unlisted kind is a 400
    // and stores nothing.
    const TLeaveAnswer sickness = Post("/api/v1/wnioski", JanToken, LeaveBody(1));
    EXPECT_EQ(sickness.Status, 400);
    EXPECT_EQ(sickness.Code(), "dane");
    EXPECT_EQ(sickness.Message(), "Wybierz rodzaj wniosku.");
    EXPECT_EQ(Rows("mervish_wniosek"), 0);
}

TEST_F(PortalLeaveRoutes, SubmitAnswersTheStoredRequestWithEveryMember) {
    const TLeaveAnswer a = Post("/api/v1/wnioski", JanToken, LeaveBody());
    ASSERT_EQ(a.Status, 200) << a.Body;
    const TJson& r = a.Data();
    EXPECT_THAT(Keys(r), ElementsAre("id", "numer", "rodzajWniosku", "osoba", "rodzaj", "od", "do",
                                     "dniRobocze", "uwagi", "stan", "pilny", "zlozono", "zlozyl", "anulowany",
                                     "decyzja", "wersja", "mozeWycofac", "mozeAnulowac"));
    // Jan's first request of the year is numbered 1 with the year 2025, and the filing time is the
    // clock's time.
    EXPECT_EQ(r["numer"], "WU/1/2025");
    EXPECT_EQ(r["rodzajWniosku"], "urlop");
    EXPECT_EQ(r["osoba"], (TJson{{"id", JanPerson}, {"nazwa", "Kowalski Jan"}}));
    EXPECT_EQ(r["rodzaj"], (TJson{{"kod", 11}, {"nazwa", "Urlop wypoczynkowy"}}));
    EXPECT_EQ(r["od"], "2025-07-14");
    EXPECT_EQ(r["do"], "2025-07-18");
    EXPECT_EQ(r["dniRobocze"], 5);
    EXPECT_EQ(r["uwagi"], "Wakacje");
    EXPECT_EQ(r["stan"], (TJson{{"kod", 1}, {"nazwa", "Złożony"}}));
    EXPECT_EQ(r["pilny"], false);
    EXPECT_EQ(r["zlozono"], "2025-07-01T10:00:00");
    EXPECT_EQ(r["zlozyl"], "Kowalski Jan");
    EXPECT_TRUE(r["anulowany"].is_null());
    EXPECT_TRUE(r["decyzja"].is_null());
    // A new request has version 0, which the decision route below must be given back.
    EXPECT_EQ(r["wersja"], 0);
    EXPECT_EQ(r["mozeWycofac"], true);
    EXPECT_EQ(r["mozeAnulowac"], false);
    EXPECT_EQ(Rows("mervish_wniosek"), 1);

    const TLeaveAnswer me = Get("/api/v1/ja", JanToken);
    EXPECT_EQ(me.Data()["osoba"], (TJson{{"id", JanPerson}, {"nazwa", "Kowalski Jan"}}));
    EXPECT_EQ(me.Data()["doAkceptacji"], 0);

    // The caller's own list holds exactly the member set that the submit answered.
    const TLeaveAnswer mine = Get("/api/v1/wnioski/moje", JanToken);
    ASSERT_EQ(mine.Data().size(), 1u);
    EXPECT_EQ(mine.Data()[0], r);
}

// Anna's absence from 10 to 15 July shares the 14th and 15th with Jan's leave, and Stefan is her
// supervisor too.
TEST_F(PortalLeaveRoutes, TheSupervisorSeesTheRequestWithItsBalanceAndCollisions) {
    const TLeaveRequest leave = FileAsJan(akLeave, D(2025, 7, 14), D(2025, 7, 18));
    int32_t annaPerson = 0;
    Employee("anna", "Nowak", annaPerson);
    Db.Supervisor(Company, annaPerson, Stefan, D(2020, 1, 1));
    Db.Absence(Company, annaPerson, D(2025, 7, 10), D(2025, 7, 15));

    const TLeaveAnswer me = Get("/api/v1/ja", StefanToken);
    EXPECT_EQ(me.Data()["doAkceptacji"], 1);
    EXPECT_EQ(me.Data()["osoba"], nullptr);

    const TLeaveAnswer list = Get("/api/v1/wnioski/do-akceptacji", StefanToken);
    ASSERT_EQ(list.Status, 200) << list.Body;
    ASSERT_EQ(list.Data().size(), 1u);
    const TJson& item = list.Data()[0];
    EXPECT_THAT(Keys(item), ElementsAre("wniosek", "wZastepstwieZa", "pilny", "saldo"));
    EXPECT_EQ(item["wniosek"]["id"], leave.Id);
    // The supervisor did not file the request, so it cannot be withdrawn from his view.
    EXPECT_EQ(item["wniosek"]["mozeWycofac"], false);
    EXPECT_TRUE(item["wZastepstwieZa"].is_null());
    // The balance shown to the supervisor already counts the 5 pending days: 26 - 5 = 21.
    EXPECT_EQ(item["saldo"]["pozostaloDni"], 21);

    const TLeaveAnswer collisions = Get(Url(leave.Id, "/kolizje"), StefanToken);
    ASSERT_EQ(collisions.Status, 200) << collisions.Body;
    ASSERT_EQ(collisions.Data().size(), 1u);
    TJson collision = collisions.Data()[0];
    EXPECT_EQ(collision["osoba"]["id"], annaPerson);
    // The person's id was checked above, so it is removed before the rest is compared whole.
    collision.erase("osoba");
    EXPECT_EQ(collision, (TJson{{"od", "2025-07-10"},
                                {"do", "2025-07-15"},
                                {"opis", "Urlop wypoczynkowy"},
                                {"zrodlo", "nieobecnosc"}}));

    // The employee may not see collisions with his colleagues' absences.
    const TLeaveAnswer employee = Get(Url(leave.Id, "/kolizje"), JanToken);
    EXPECT_EQ(employee.Status, 403);
    EXPECT_EQ(employee.Code(), "uprawnienia");
}

// When the access error is thrown from the leave-year read, the request is still listed and only
// its balance is null.
TEST_F(PortalLeaveRoutes, ARequestWhosePreviewBalanceIsRefusedIsListedWithoutIt) {
    FileAsJan(akLeave, D(2025, 7, 14), D(2025, 7, 18));
    Seam->BeforeLeaveYear = [] {
        throw ELeaveRequestAccessError("Nie masz dostępu do salda urlopu tego pracownika.");
    };
    const TLeaveAnswer list = Get("/api/v1/wnioski/do-akceptacji", StefanToken);
    ASSERT_EQ(list.Status, 200) << list.Body;
    ASSERT_EQ(list.Data().size(), 1u);
    EXPECT_TRUE(list.Data()[0]["saldo"].is_null());
    EXPECT_EQ(list.Data()[0]["wniosek"]["numer"], "WU/1/2025");

    // any other failure is the server's
    Seam->BeforeLeaveYear = [] { throw EDatabaseError("połączenie przerwane"); };
    const TLeaveAnswer broken = Get("/api/v1/wnioski/do-akceptacji", StefanToken);
    EXPECT_EQ(broken.Status, 500);
    EXPECT_EQ(broken.Code(), "serwer");
}

// Each of these bodies fails before any change. A string "true" is not taken as a decision, and a
// missing or negative version is refused. A justification of 501 characters is too long. Version 3
// against the stored 0 is a 409 whose message names the request's number.
TEST_F(PortalLeaveRoutes, DecisionBodiesAreCheckedBeforeTheModule) {
    const TLeaveRequest leave = FileAsJan(akLeave, D(2025, 7, 14), D(2025, 7, 18));
    struct TCase {
        TJson Body;
        int Status;
        const char *Code, *Message;
    } cases[] = {
        {{{"akceptuj", "true"}, {"wersja", 0}}, 400, "dane", "Podaj decyzję (akceptuj: true albo false)."},
        {{{"akceptuj", true}}, 400, "dane", "Podaj wersję wniosku (pole wersja z listy wniosków)."},
        {{{"akceptuj", true}, {"wersja", -1}},
         400,
         "dane",
         "Podaj wersję wniosku (pole wersja z listy wniosków)."},
        {{{"akceptuj", true}, {"wersja", 0}, {"uzasadnienie", std::string(501, 'x')}},
         400,
         "dane",
         "Uzasadnienie może mieć najwyżej 500 znaków."},
        {{{"akceptuj", true}, {"wersja", 3}}, 409, "konflikt", nullptr},
    };
    for (const TCase& c : cases) {
        const TLeaveAnswer a = Post(Url(leave.Id, "/decyzja"), StefanToken, c.Body);
        EXPECT_EQ(a.Status, c.Status) << c.Body;
        EXPECT_EQ(a.Code(), c.Code) << c.Body;
        if (c.Message)
            EXPECT_EQ(a.Message(), c.Message);
        else
            EXPECT_THAT(a.Message(), testing::HasSubstr("WU/1/2025"));
    }
    // State 1 and version 0 are unchanged after all the cases.
    EXPECT_EQ(Db.Text("SELECT stan || '/' || wersja FROM mervish_wniosek"), "1/0");
    EXPECT_TRUE(Seam->Saved.empty());
}

TEST_F(PortalLeaveRoutes, AcceptanceWritesTheAbsenceAndAnswersTheDecidedRequest) {
    const TLeaveRequest leave = FileAsJan(akLeave, D(2025, 7, 14), D(2025, 7, 18));
    // Here the version comes as the string "0" and is accepted, while a string decision was
    // refused above.
    const TLeaveAnswer a = Post(Url(leave.Id, "/decyzja"), StefanToken,
                                TJson{{"akceptuj", true}, {"wersja", "0"}, {"uzasadnienie", "Ok"}});
    ASSERT_EQ(a.Status, 200) << a.Body;
    EXPECT_EQ(a.Data()["stan"], (TJson{{"kod", 2}, {"nazwa", "Zaakceptowany"}}));
    EXPECT_EQ(a.Data()["decyzja"], (TJson{{"akceptacja", true},
                                          {"kto", "Stefan Szef"},
                                          {"wZastepstwieZa", nullptr},
                                          {"kiedy", "2025-07-01T10:00:00"},
                                          {"uzasadnienie", "Ok"}}));
    // The decision raises the version from 0 to 1 and writes one absence starting on 14 July.
    EXPECT_EQ(a.Data()["wersja"], 1);
    ASSERT_EQ(Seam->Saved.size(), 1u);
    EXPECT_EQ(Seam->Saved[0].DateFrom, D(2025, 7, 14));

    // Deciding again with the current version 1 is still a conflict, because the request is no
    // longer waiting.
    const TLeaveAnswer again =
        Post(Url(leave.Id, "/decyzja"), StefanToken, TJson{{"akceptuj", false}, {"wersja", 1}});
    EXPECT_EQ(again.Status, 409);
    EXPECT_EQ(again.Code(), "konflikt");
}

// A rejection gives state 3 and writes no absence.
TEST_F(PortalLeaveRoutes, ARejectionIsADecisionWithoutAcceptance) {
    const TLeaveRequest leave = FileAsJan(akLeave, D(2025, 7, 14), D(2025, 7, 18));
    const TLeaveAnswer a = Post(Url(leave.Id, "/decyzja"), StefanToken,
                                TJson{{"akceptuj", false}, {"wersja", 0}, {"uzasadnienie", "Termin zajęty"}});
    ASSERT_EQ(a.Status, 200) << a.Body;
    EXPECT_EQ(a.Data()["stan"]["kod"], 3);
    EXPECT_EQ(a.Data()["decyzja"]["akceptacja"], false);
    EXPECT_TRUE(Seam->Saved.empty());
}

TEST_F(PortalLeaveRoutes, OneRequestWithItsHistoryOnlyInTheSessionsCompany) {
    const TLeaveRequest leave = FileAsJan(akLeave, D(2025, 7, 14), D(2025, 7, 18), "Wakacje");
    const TLeaveAnswer a = Get(Url(leave.Id), JanToken);
    ASSERT_EQ(a.Status, 200) << a.Body;
    EXPECT_THAT(Keys(a.Data()), ElementsAre("wniosek", "historia"));
    EXPECT_EQ(a.Data()["wniosek"]["mozeWycofac"], true);
    ASSERT_EQ(a.Data()["historia"].size(), 1u);
    EXPECT_EQ(a.Data()["historia"][0],
              (TJson{{"kiedy", "2025-07-01T10:00:00"},
                     {"zdarzenie", "Złożenie"},
                     {"kto", "Kowalski Jan (jan)"},
                     {"wZastepstwieZa", nullptr},
                     {"opis", "Złożenie WU/1/2025: Urlop wypoczynkowy 2025-07-14 - 2025-07-18 - Wakacje"}}));

    // Halina's session with the test company chosen gets 404 for a request of another company. The
    // same request answers 200 once her session chooses that company.
    const int32_t other = Db.AddCompany("Druga");
    const int32_t otherPerson = Db.AddPerson(other, "Obcy", "Adam");
    const int32_t foreign = AddRequest({otherPerson, D(2025, 8, 4), D(2025, 8, 8)}, other);
    const TLeaveAnswer hr = Get(Url(foreign), TokenOf(Halina));
    EXPECT_EQ(hr.Status, 404);
    EXPECT_EQ(hr.Code(), "brak");
    EXPECT_EQ(hr.Message(), "Nie znaleziono wniosku.");
    EXPECT_EQ(Get(Url(foreign), TokenOf(Halina, other)).Status, 200);

    // An id with no request answers 400 "blad" here, not 404.
    const TLeaveAnswer gone = Get(Url(9999), JanToken);
    EXPECT_EQ(gone.Status, 400);
    EXPECT_EQ(gone.Code(), "blad");

    int32_t annaPerson = 0;
    Employee("anna", "Nowak", annaPerson);
    const int32_t colleagues = AddRequest({annaPerson, D(2025, 8, 4), D(2025, 8, 8)});
    // Jan may not open a colleague's request.
    const TLeaveAnswer denied = Get(Url(colleagues), JanToken);
    EXPECT_EQ(denied.Status, 403);
    EXPECT_EQ(denied.Code(), "uprawnienia");
}

TEST_F(PortalLeaveRoutes, WithdrawalByTheEmployeeAndByTheHrUserWhoFiledIt) {
    const TLeaveRequest leave = FileAsJan(akLeave, D(2025, 7, 14), D(2025, 7, 18));
    // The withdrawal note has its own length message, with the same 500-character limit.
    const TLeaveAnswer tooLong =
        Post(Url(leave.Id, "/wycofaj"), JanToken, TJson{{"uwaga", std::string(501, 'x')}});
    EXPECT_EQ(tooLong.Status, 400);
    EXPECT_EQ(tooLong.Message(), "Uwaga do wycofania może mieć najwyżej 500 znaków.");
    const TLeaveAnswer a = Post(Url(leave.Id, "/wycofaj"), JanToken, TJson{{"uwaga", "Zmiana planów"}});
    ASSERT_EQ(a.Status, 200) << a.Body;
    EXPECT_EQ(a.Data()["stan"], (TJson{{"kod", 4}, {"nazwa", "Wycofany"}}));
    EXPECT_EQ(a.Data()["mozeWycofac"], false);

    // filed by HR for the employee: the HR user, linked to no person, may withdraw it
    TLeaveRequest byHr = TLeaveRequest::Make(Company, JanPerson, akLeave, D(2025, 8, 4), D(2025, 8, 8));
    Workflow.Submit(byHr, User(Halina));
    const std::string hrToken = TokenOf(Halina);
    EXPECT_EQ(Get(Url(byHr.Id), hrToken).Data()["wniosek"]["mozeWycofac"], true);
    EXPECT_EQ(Post(Url(byHr.Id, "/wycofaj"), hrToken, TJson::object()).Data()["stan"]["kod"], 4);
}

TEST_F(PortalLeaveRoutes, AnAcceptedLaterLeaveCanBeCancelledOnceAtATime) {
    const TLeaveRequest leave = FileAsJan(akLeave, D(2025, 7, 14), D(2025, 7, 18));
    // The decision is made straight in the workflow, with version 0, so the route sees an accepted
    // leave from 14 to 18 July, after the clock's date.
    Workflow.Decide(leave.Id, true, "", User(Stefan), 0);
    EXPECT_EQ(Get(Url(leave.Id), JanToken).Data()["wniosek"]["mozeAnulowac"], true);
    // Only the employee may cancel; the supervisor's view of the same request says no.
    EXPECT_EQ(Get(Url(leave.Id), StefanToken).Data()["wniosek"]["mozeAnulowac"], false);

    // The cancellation is a new request of kind "anulowanie" in state 1, pointing at the leave's
    // id and number.
    const TLeaveAnswer a = Post(Url(leave.Id, "/anuluj"), JanToken, TJson{{"uwagi", "Choroba w rodzinie"}});
    ASSERT_EQ(a.Status, 200) << a.Body;
    EXPECT_EQ(a.Data()["rodzajWniosku"], "anulowanie");
    EXPECT_EQ(a.Data()["anulowany"], (TJson{{"id", leave.Id}, {"numer", "WU/1/2025"}}));
    EXPECT_EQ(a.Data()["stan"]["kod"], 1);
    EXPECT_EQ(a.Data()["mozeAnulowac"], false);
    // While that cancellation waits, the leave cannot be cancelled a second time.
    EXPECT_EQ(Get(Url(leave.Id), JanToken).Data()["wniosek"]["mozeAnulowac"], false);

    // a leave starting today can no longer be cancelled
    const TLeaveRequest today = FileAsJan(akLeave, D(2025, 7, 1), D(2025, 7, 1));
    Workflow.Decide(today.Id, true, "", User(Stefan), 0);
    EXPECT_EQ(Get(Url(today.Id), JanToken).Data()["wniosek"]["mozeAnulowac"], false);
}

// These services were never given the leave repositories, so a leave route answers 500 with the
// module message.
TEST_F(PortalLeaveRoutes, LeaveRoutesSayTheModuleIsMissingUntilItIsWired) {
    TMervishPortalServices bare(&Db.Users, &Companies, nullptr, &Portal);
    TMervishPortalApi api(&bare);
    THuxHttpRequest request = THuxHttpRequest::Make("GET", "/api/v1/rodzaje", "");
    AddHeader(request.Headers, "Authorization", "Bearer " + JanToken);
    const THuxHttpResponse response = api.Handle(request);
    EXPECT_EQ(response.Status, 500);
    EXPECT_THAT(std::string(response.Body.begin(), response.Body.end()),
                testing::HasSubstr("Moduł wniosków urlopowych nie jest dostępny na tym serwerze."));
}

// Money units are ten-thousandths here: 205000 units are 20.5 days and -12500 are -1.25. Each is
// written in its shortest form.
TEST(PortalLeaveJson, DayAmountsAreShortestNumbers) {
    EXPECT_EQ(JsonText(DaysJson(Money::FromZloty(26))), "26");
    EXPECT_EQ(JsonText(DaysJson(Money::FromUnits(205000))), "20.5");
    EXPECT_EQ(JsonText(DaysJson(Money::FromUnits(-12500))), "-1.25");
}

// The description and source depend on where the overlap comes from and whether it has a request
// number. The name is trimmed, and with no end date set, "do" is null.
TEST(PortalLeaveJson, CollisionsSayWhereTheyComeFrom) {
    TLeaveTeamOverlap overlap;
    overlap.PersonId = 4;
    overlap.PersonName = " Nowak Anna ";
    overlap.AbsenceKind = akLeave;
    overlap.DateFrom = D(2025, 7, 10);
    struct TCase {
        TLeaveTeamOverlapSource Source;
        const char *Number, *Description, *From;
    } cases[] = {
        {ltsAbsence, "", "Urlop wypoczynkowy", "nieobecnosc"},
        {ltsAbsence, "WU/3/2025", "Urlop wypoczynkowy (z wniosku WU/3/2025)", "nieobecnosc"},
        {ltsRequest, "WU/3/2025", "Urlop wypoczynkowy - wniosek WU/3/2025 czeka na decyzję", "wniosek"},
    };
    for (const TCase& c : cases) {
        overlap.Source = c.Source;
        overlap.RequestNumber = c.Number;
        const TJson json = CollisionJson(overlap);
        EXPECT_EQ(json["opis"], c.Description);
        EXPECT_EQ(json["zrodlo"], c.From);
        EXPECT_EQ(json["osoba"]["nazwa"], "Nowak Anna");
        EXPECT_TRUE(json["do"].is_null());
    }
}

// Only cancellation requests still in their default state count. The accepted cancellation (8) and
// the leave kind (9) are left out, even though both carry a cancelled id.
TEST(PortalLeaveJson, OpenCancellationsAreThoseStillWaiting) {
    TLeaveRequest waiting, decided, leave;
    waiting.Kind = decided.Kind = lrkCancellation;
    waiting.CancelledRequestId = 7;
    decided.CancelledRequestId = 8;
    decided.State = lrsAccepted;
    leave.CancelledRequestId = 9;
    EXPECT_THAT(OpenCancellationIds({waiting, decided, leave}), ElementsAre(7));
}

}  // namespace
