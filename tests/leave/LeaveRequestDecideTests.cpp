/*
 * Tests Decide, Withdraw and RequestCancellation of the leave workflow on the TLeaveWorkflowDb
 * fixture. Every test starts with Jan's leave for 14–18 July 2025 already filed and the clock at 2
 * July 09:15:30. The assertions read the request row's state, version and decision columns, its
 * history rows, the absence table, what the seam recorded in Saved and SavedBy, and the notifier's
 * Calls. Payroll refusals are injected in two ways: through Db.Payroll->RefusalAfterWrite, which
 * writes and then throws, or through Seam->RaiseBeforeWrite. Each refusal must leave the request
 * waiting, with no absence, no new history and no open transaction.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "leave/LeaveWorkflowFixture.h"
#include "payroll/model/uPayroll.h"

namespace {

using LeaveTest::ErrorOf;
using LeaveTest::TLeaveWorkflowDb;
using LeaveTest::TSeedRequest;
using testing::ElementsAre;

// Shorthand for EncodeDate.
TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

class LeaveRequestDecide : public ::testing::Test, public TLeaveWorkflowDb {
protected:
    // The filing's notification is cleared, and Now then moves to 2 July 09:15:30, which is the
    // time every decision below is stamped with.
    void SetUp() override {
        Leave = FileAsJan(akLeave, D(2025, 7, 14), D(2025, 7, 18));
        Notifier->Calls.clear();
        Now = EncodeDateTime(2025, 7, 2, 9, 15, 30, 0);
    }
    // Returns the given SQL expression over one request row as text; an AId of 0 means the
    // fixture's Leave.
    std::string Request(const std::string& AColumns, int32_t AId = 0) {
        return Db.Text("SELECT " + AColumns +
                       " FROM mervish_wniosek WHERE id = " + std::to_string(AId ? AId : Leave.Id));
    }
    // The history of one request as "event-code description" strings, in insertion order.
    std::vector<std::string> Events(int32_t AId = 0) {
        std::vector<std::string> events;
        auto query = StoreQuery::Open(&Db.Connection,
                                      "SELECT zdarzenie, opis FROM mervish_wniosek_historia WHERE "
                                      "id_mervish_wniosek = :id ORDER BY id",
                                      {StoreQuery::Int("id", AId ? AId : Leave.Id)});
        for (; !query->Eof(); query->Next())
            events.push_back(StoreQuery::TextField(*query, "zdarzenie") + " " +
                             StoreQuery::TextField(*query, "opis"));
        return events;
    }
    // The request untouched since it was filed.
    void ExpectWaiting() {
        // State code 1, version 0 and no absence link, with the filing as the only history row.
        EXPECT_EQ(Request("stan || '/' || wersja || '/' || COALESCE(id_nieobecnosc, '-')"), "1/0/-");
        EXPECT_EQ(Events().size(), 1u);
    }

    TLeaveRequest Leave;
};

TEST_F(LeaveRequestDecide, TheSupervisorsAcceptanceWritesTheAbsenceAndLinksItInOneGo) {
    // The reason " Udanego " is stored trimmed.
    const TLeaveRequest decided = Workflow.Decide(Leave.Id, true, " Udanego ", User(Stefan), 0);
    EXPECT_EQ(decided.State, lrsAccepted);
    EXPECT_EQ(decided.DecidedByName, "Stefan Szef");
    // WorkDays is 5 for Monday 14 July through Friday 18 July 2025.
    EXPECT_EQ(decided.WorkDays, 5);
    // After acceptance the row reads state 2, version 1 and basis 1. Stefan is the decider, there
    // is no substituted decider, the decision time comes from Now, and ModifiedBy has the form
    // "FullName (login)".
    EXPECT_EQ(
        Request("stan || '/' || wersja || '/' || decyzja_podstawa || '/' || id_uzytkownik_decyzja || '/' || "
                "COALESCE(id_uzytkownik_decyzja_zastepowany, '-') || '/' || data_decyzji || '/' || "
                "uzasadnienie || '/' || zmienil"),
        "2/1/1/" + std::to_string(Stefan) + "/-/2025-07-02 09:15:30/Udanego/Stefan Szef (szef)");
    // Exactly one absence went through the seam. It carries the request number in its notes and
    // the decider as its author.
    ASSERT_EQ(Seam->Saved.size(), 1u);
    EXPECT_EQ(Seam->Saved[0].Notes, "Wniosek WU/1/2025");
    EXPECT_EQ(Seam->Saved[0].Kind, akLeave);
    EXPECT_EQ(Seam->Saved[0].DateFrom, D(2025, 7, 14));
    EXPECT_EQ(Seam->Saved[0].DateTo, D(2025, 7, 18));
    EXPECT_EQ(Seam->SavedBy[0], "Stefan Szef (szef)");
    // The request links to the single absence row, and the returned request carries the same id.
    EXPECT_EQ(Request("id_nieobecnosc"), Db.Text("SELECT id FROM nieobecnosc"));
    EXPECT_EQ(decided.AbsenceId, Seam->Saved[0].Id);
    EXPECT_THAT(Events(),
                ElementsAre("1 Złożenie WU/1/2025: Urlop wypoczynkowy 2025-07-14 - 2025-07-18",
                            "4 Akceptacja WU/1/2025: Urlop wypoczynkowy 2025-07-14 - 2025-07-18 - Udanego"));
    // One notification with state code 2, sent after the transaction had ended.
    EXPECT_THAT(Notifier->Calls, ElementsAre("decided WU/1/2025 2"));
    EXPECT_FALSE(Notifier->CalledInTransaction);
}

// Piotr stands in for Stefan for all of July. His decision therefore stores him as the decider,
// Stefan as the user replaced and basis 2, and the history row records both users.
TEST_F(LeaveRequestDecide, ASubstituteDecidesOnBehalfOfTheSupervisor) {
    Db.Substitution(Company, Stefan, Piotr, D(2025, 7, 1), D(2025, 7, 31));
    const TLeaveRequest decided = Workflow.Decide(Leave.Id, true, "", User(Piotr), 0);
    EXPECT_EQ(decided.DecidedOnBehalfOfName, "Stefan Szef");
    EXPECT_EQ(Request("id_uzytkownik_decyzja || '/' || id_uzytkownik_decyzja_zastepowany || '/' || "
                      "decyzja_podstawa"),
              std::to_string(Piotr) + "/" + std::to_string(Stefan) + "/2");
    EXPECT_EQ(
        Db.Text("SELECT id_uzytkownik || '/' || id_uzytkownik_zastepowany FROM mervish_wniosek_historia "
                "WHERE zdarzenie = 4"),
        std::to_string(Piotr) + "/" + std::to_string(Stefan));
}

TEST_F(LeaveRequestDecide, ARejectionNeedsAReasonAndWritesNoAbsence) {
    // A reason made only of spaces counts as none, and this refusal leaves the request as it was
    // filed.
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { Workflow.Decide(Leave.Id, false, "  ", User(Stefan), 0); }),
              "Odrzucenie wniosku wymaga uzasadnienia.");
    ExpectWaiting();
    const TLeaveRequest rejected = Workflow.Decide(Leave.Id, false, "Inwentaryzacja", User(Stefan), 0);
    EXPECT_EQ(rejected.State, lrsRejected);
    // A rejection gives state 3 and version 1 and links no absence.
    EXPECT_EQ(Request("stan || '/' || wersja || '/' || COALESCE(id_nieobecnosc, '-')"), "3/1/-");
    EXPECT_EQ(Rows("nieobecnosc"), 0);
    EXPECT_EQ(Events().back(),
              "5 Odrzucenie WU/1/2025: Urlop wypoczynkowy 2025-07-14 - 2025-07-18 - Inwentaryzacja");
    EXPECT_THAT(Notifier->Calls, ElementsAre("decided WU/1/2025 3"));
}

TEST_F(LeaveRequestDecide, APayrollRefusalLeavesTheRequestWaitingWithoutAbsenceLinkOrHistory) {
    // These are two ways payroll can refuse. RefusalAfterWrite lets the payroll write succeed and
    // then throw. RaiseBeforeWrite makes the seam throw EPayrollConflictError before anything is
    // written. Both must surface as the same wrapped ELeaveRequestError.
    const std::vector<std::pair<const char*, std::function<void()>>> refusals = {
        {"after writing", [&] { Db.Payroll->RefusalAfterWrite = "Lista płac 7/2025 jest zatwierdzona."; }},
        {"conflict", [&] {
             Seam->RaiseBeforeWrite = [] {
                 throw EPayrollConflictError("Nieobecność zmienił inny użytkownik.");
             };
         }}};
    for (const auto& [name, arrange] : refusals) {
        SCOPED_TRACE(name);
        arrange();
        const std::string message =
            ErrorOf<ELeaveRequestError>([&] { Workflow.Decide(Leave.Id, true, "", User(Stefan), 0); });
        EXPECT_THAT(message, testing::StartsWith("Nie można zaakceptować wniosku WU/1/2025: "));
        EXPECT_THAT(message, testing::EndsWith(" Wniosek nadal czeka na decyzję."));
        ExpectWaiting();
        EXPECT_EQ(Rows("nieobecnosc"), 0);
        EXPECT_FALSE(Db.Connection.InTransaction());
        EXPECT_TRUE(Notifier->Calls.empty());
        // Both injections are cleared, so the next case meets only its own.
        Db.Payroll->RefusalAfterWrite.clear();
        Seam->RaiseBeforeWrite = nullptr;
    }
    // The full text shows the payroll message placed between the fixed prefix and the fixed
    // suffix.
    Db.Payroll->RefusalAfterWrite = "Lista płac 7/2025 jest zatwierdzona.";
    EXPECT_EQ(
        ErrorOf<ELeaveRequestError>([&] { Workflow.Decide(Leave.Id, true, "", User(Stefan), 0); }),
        "Nie można zaakceptować wniosku WU/1/2025: Lista płac 7/2025 jest zatwierdzona. Wniosek nadal czeka "
        "na decyzję.");
}

TEST_F(LeaveRequestDecide, RefusalsBeforeTheTransactionChangeNothing) {
    // An administrator linked to the request's person.
    const int32_t admin = Db.AddUser("admin", "Adam Admin", true, true);
    int32_t adminPerson = Db.AddPerson(Company, "Admin", "Adam");
    Db.Link(Company, adminPerson, admin);
    Db.Supervisor(Company, adminPerson, Stefan, D(2020, 1, 1));
    // A one-day request for the administrator's own person.
    const int32_t own = AddRequest({adminPerson, D(2025, 7, 21), D(2025, 7, 21)});
    const int32_t viewer =
        Db.AddUser("widz", "Wiesław Widz", true, false, {LeaveTest::Right(LeaveApprovalFunction, {upView})});
    // The viewer becomes Jan's supervisor from 2 July, the decision day, but holds only the view
    // right.
    Db.Supervisor(Company, JanPerson, viewer, D(2025, 7, 2));
    const std::string ownText =
        "Nie można rozpatrzyć własnego wniosku - rozpatruje go przełożony albo akceptujący domyślny.";
    // Neither the administrator nor Jan may decide a request for his own person.
    EXPECT_EQ(ErrorOf<ELeaveRequestAccessError>([&] { Workflow.Decide(own, true, "", User(admin), -1); }),
              ownText);
    EXPECT_EQ(ErrorOf<ELeaveRequestAccessError>([&] { Workflow.Decide(Leave.Id, true, "", User(Jan), 0); }),
              ownText);
    // Piotr has the approval right, but on that day the request waits on someone else.
    EXPECT_EQ(ErrorOf<ELeaveRequestAccessError>([&] { Workflow.Decide(Leave.Id, true, "", User(Piotr), 0); }),
              "Nie możesz rozpatrzyć wniosku WU/1/2025 - w dniu 02.07.2025 czeka na decyzję innej osoby.");
    EXPECT_EQ(
        ErrorOf<ELeaveRequestAccessError>([&] { Workflow.Decide(Leave.Id, true, "", User(viewer), 0); }),
        "Brakuje prawa „Wnioski urlopowe - do akceptacji” (edycja) - wniosków nie można rozpatrywać bez tego "
        "uprawnienia.");
    // The last argument is 1 while the waiting row has version 0. This turns the same viewer's
    // refusal from the missing-right error into the conflict error, so that check runs before the
    // rights check.
    EXPECT_EQ(
        ErrorOf<ELeaveRequestConflictError>([&] { Workflow.Decide(Leave.Id, true, "", User(viewer), 1); }),
        "Wniosek WU/1/2025 zmienił w międzyczasie inny użytkownik - odśwież listę wniosków.");
    // An absence entered in the HR program since filing.
    Db.Absence(Company, JanPerson, D(2025, 7, 15), D(2025, 7, 15));
    // Even HR cannot accept a request that now overlaps the absence on 15 July.
    EXPECT_EQ(
        ErrorOf<ELeaveRequestError>([&] { Workflow.Decide(Leave.Id, true, "", User(Halina), 0); }),
        "Nie można zaakceptować wniosku WU/1/2025: Wniosek nakłada się na nieobecność pracownika (Urlop "
        "wypoczynkowy, 15.07.2025).");
    // None of these refusals touched the row, the seam or the notifier.
    ExpectWaiting();
    EXPECT_TRUE(Seam->Saved.empty());
    EXPECT_TRUE(Notifier->Calls.empty());
}

TEST_F(LeaveRequestDecide, AtAcceptanceOnlyRequestsFiledEarlierCount) {
    // The refusal text below shows a 2025 entitlement of 208 hours with 168 used, which leaves 40,
    // exactly the earlier request's 5 days.
    Db.Payroll->LeaveYears[{JanPerson, 2025}] = LeaveTest::YearWithHours(2025, 208, 168);
    // Filed later, overlapping, yet not in the way of the earlier one.
    const int32_t later = AddRequest({JanPerson, D(2025, 7, 17), D(2025, 7, 18)});
    // The earlier request is accepted even though the later one overlaps it, because only requests
    // filed earlier count against it.
    EXPECT_EQ(Workflow.Decide(Leave.Id, true, "", User(Stefan), 0).State, lrsAccepted);
    // Removing the absence and resetting the earlier request to state 1, version 0 makes its 40
    // hours pending. That leaves 208 − 168 − 40 = 0 hours against the later request's 2 days of 8
    // hours each.
    Db.Exec("DELETE FROM nieobecnosc");
    // The earlier one's 40 hours count against the later one.
    Db.Exec("UPDATE mervish_wniosek SET stan = 1, wersja = 0 WHERE id = " + std::to_string(Leave.Id));
    EXPECT_EQ(
        ErrorOf<ELeaveRequestError>([&] { Workflow.Decide(later, true, "", User(Stefan), -1); }),
        "Nie można zaakceptować wniosku WU/2/2025: Urlop wypoczynkowy w 2025 r. przekracza wymiar: pozostało "
        "0 dni (0 godz.; wymiar 208 godz., zaległy 0 godz., korekty 0 godz., wykorzystano 168 godz., we "
        "wnioskach oczekujących 40 godz.), a wniosek obejmuje 2 dni (16 godz.).");
}

TEST_F(LeaveRequestDecide, HrDecidesAsHrAndTheSecondDeciderLearnsWhoWasFirst) {
    // HR accepts on another connection between Stefan's checks and his transaction.
    TUniConnection second;
    // The second connection opens the same SQLite database. Its own TLeavePayrollFake receives
    // copies of the persons, contracts and leave years, so HR's decision runs fully on that
    // connection.
    SetUpSqlite(second, Db.Connection.Database());
    second.Connect();
    auto fake = std::make_shared<TLeavePayrollFake>(&second);
    fake->Persons = Db.Payroll->Persons;
    fake->Contracts = Db.Payroll->Contracts;
    fake->LeaveYears = Db.Payroll->LeaveYears;
    TUserRepository users(&second);
    TLeaveApproverRepository approvers(fake, &users, Clock);
    TLeaveRequestRepository other(fake, approvers.Resolver(), Clock);
    // The hook fires when Stefan's Decide asks for the leave year, which is after his checks, so
    // HR's acceptance on the other connection lands first.
    Seam->BeforeLeaveYear = [&] { other.Decide(Leave.Id, true, "", User(Halina), 0); };

    EXPECT_EQ(
        ErrorOf<ELeaveRequestConflictError>([&] { Workflow.Decide(Leave.Id, true, "", User(Stefan), 0); }),
        "Wniosek WU/1/2025 już rozpatrzył Halina Kadrowa (zaakceptowany 02.07.2025 09:15:30).");
    // The row holds HR's decision: basis 5 with Halina as the decider. The one absence came from
    // the other object, so the main seam saved nothing. The history has the filing plus one
    // acceptance, and the main notifier was not called.
    EXPECT_EQ(Request("stan || '/' || wersja || '/' || decyzja_podstawa || '/' || id_uzytkownik_decyzja"),
              "2/1/5/" + std::to_string(Halina));
    EXPECT_EQ(Rows("nieobecnosc"), 1);
    EXPECT_TRUE(Seam->Saved.empty());
    EXPECT_EQ(Events().size(), 2u);
    EXPECT_TRUE(Notifier->Calls.empty());
    second.Disconnect();
}

TEST_F(LeaveRequestDecide, TheEmployeeOrTheSubmitterWithdrawsAWaitingRequest) {
    // Only the employee or the submitter may withdraw. A note longer than 500 characters is
    // refused before anything changes.
    EXPECT_EQ(ErrorOf<ELeaveRequestAccessError>([&] { Workflow.Withdraw(Leave.Id, User(Stefan), ""); }),
              "Wniosek WU/1/2025 może wycofać tylko pracownik albo osoba, która go złożyła.");
    EXPECT_EQ(
        ErrorOf<ELeaveRequestError>([&] { Workflow.Withdraw(Leave.Id, User(Jan), std::string(501, 'x')); }),
        "Uwaga do wycofania może mieć najwyżej 500 znaków.");
    ExpectWaiting();

    const TLeaveRequest withdrawn = Workflow.Withdraw(Leave.Id, User(Jan), " Zmiana planów ");
    EXPECT_EQ(withdrawn.State, lrsWithdrawn);
    EXPECT_EQ(withdrawn.WorkDays, 5);
    // Withdrawal gives state 4 and version 1, and the note is stored trimmed.
    EXPECT_EQ(Request("stan || '/' || wersja || '/' || zmienil"), "4/1/Kowalski Jan (jan)");
    EXPECT_EQ(Events().back(),
              "6 Wycofanie WU/1/2025: Urlop wypoczynkowy 2025-07-14 - 2025-07-18 - Zmiana planów");
    EXPECT_THAT(Notifier->Calls, ElementsAre("withdrawn WU/1/2025 4 1"));  // told to its supervisor

    // HR who filed a request withdraws it; a decided one stays as it is.
    TLeaveRequest byHr = TLeaveRequest::Make(Company, JanPerson, akLeave, D(2025, 8, 4), D(2025, 8, 4));
    // Halina filed this request for Jan, so she may withdraw it. A request that has already been
    // decided gives a conflict naming the decider.
    Workflow.Submit(byHr, User(Halina));
    EXPECT_EQ(Workflow.Withdraw(byHr.Id, User(Halina), "").State, lrsWithdrawn);
    const TLeaveRequest third = FileAsJan(akLeave, D(2025, 8, 11), D(2025, 8, 11));
    Workflow.Decide(third.Id, true, "", User(Stefan), 0);
    EXPECT_EQ(
        ErrorOf<ELeaveRequestConflictError>([&] { Workflow.Withdraw(third.Id, User(Jan), ""); }),
        "Wniosek WU/3/2025 już rozpatrzył Stefan Szef (zaakceptowany 02.07.2025 09:15:30). Wycofać można "
        "tylko wniosek czekający na decyzję.");
}

TEST_F(LeaveRequestDecide, AnAcceptedCancellationCancelsTheLeaveAndDeletesItsAbsenceTogether) {
    Workflow.Decide(Leave.Id, true, "", User(Stefan), 0);
    // The absence id is kept to check that the leave still links it after the absence row has been
    // deleted.
    const int32_t absence = static_cast<int32_t>(Db.Scalar("SELECT id FROM nieobecnosc"));
    // The cancellation is a new request with the next number, WU/2/2025. It points at the leave
    // and copies its 5 work days.
    const TLeaveRequest cancellation = Workflow.RequestCancellation(Leave.Id, User(Jan), " Choroba dziecka ");
    EXPECT_EQ(cancellation.Number, "WU/2/2025");
    EXPECT_EQ(cancellation.Kind, lrkCancellation);
    EXPECT_EQ(cancellation.CancelledRequestId, Leave.Id);
    EXPECT_EQ(cancellation.CancelledNumber, "WU/1/2025");
    EXPECT_EQ(cancellation.WorkDays, 5);
    EXPECT_EQ(
        Events(cancellation.Id).front(),
        "1 Złożenie WU/2/2025: Anulowanie: Urlop wypoczynkowy 2025-07-14 - 2025-07-18 - Choroba dziecka");
    // A second cancellation is refused while one is waiting, and a cancellation cannot itself be
    // cancelled.
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { Workflow.RequestCancellation(Leave.Id, User(Jan), ""); }),
              "Wniosek o anulowanie WU/2/2025 (02.07.2025 09:15:30) czeka już na decyzję.");
    EXPECT_EQ(
        ErrorOf<ELeaveRequestError>([&] { Workflow.RequestCancellation(cancellation.Id, User(Jan), ""); }),
        "Wniosek WU/2/2025 jest wnioskiem o anulowanie - anuluje się wniosek o urlop.");

    // Deleting the absence fails: the cancellation, the leave and the absence stay as they were.
    Db.Payroll->RefusalAfterWrite = "Lista płac 7/2025 jest zatwierdzona.";
    // The payroll deletion runs and then refuses. The cancellation's state 1 and the leave's state
    // 2 read as "12", and the absence row remains.
    EXPECT_EQ(
        ErrorOf<ELeaveRequestError>([&] { Workflow.Decide(cancellation.Id, true, "", User(Stefan), 0); }),
        "Nie można zaakceptować wniosku WU/2/2025: Lista płac 7/2025 jest zatwierdzona. Wniosek nadal czeka "
        "na decyzję.");
    EXPECT_EQ(Request("stan", cancellation.Id) + Request("stan"), "12");
    EXPECT_EQ(Rows("nieobecnosc"), 1);
    Db.Payroll->RefusalAfterWrite.clear();

    Notifier->Calls.clear();
    Now = EncodeDateTime(2025, 7, 15, 8, 0, 0, 0);  // the leave has begun meanwhile: still allowed
    const TLeaveRequest accepted = Workflow.Decide(cancellation.Id, true, "", User(Stefan), 0);
    EXPECT_EQ(accepted.State, lrsAccepted);
    // The leave ends in state 5 with version 2 and still holds its absence id, although that row
    // is gone.
    EXPECT_EQ(Request("stan || '/' || wersja || '/' || id_nieobecnosc || '/' || zmienil"),
              "5/2/" + std::to_string(absence) + "/Stefan Szef (szef)");
    EXPECT_EQ(Rows("nieobecnosc"), 0);
    EXPECT_EQ(Events().back(),
              "7 Anulowanie WU/1/2025: Urlop wypoczynkowy 2025-07-14 - 2025-07-18 - wniosek o anulowanie "
              "WU/2/2025");
    EXPECT_EQ(Events(cancellation.Id).back().substr(0, 14), "4 Akceptacja W");
    // Two notifications follow: first the cancellation decided with state 2, then the leave with
    // state 5.
    EXPECT_THAT(Notifier->Calls, ElementsAre("decided WU/2/2025 2", "cancelled WU/1/2025 5"));
    EXPECT_FALSE(Notifier->CalledInTransaction);
}

TEST_F(LeaveRequestDecide, CancellationRulesOfTheLeaveReferredTo) {
    const TUser jan = User(Jan);
    // Only an accepted leave can be cancelled.
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { Workflow.RequestCancellation(Leave.Id, jan, ""); }),
              "Anulować można tylko zaakceptowany wniosek - wniosek WU/1/2025 jest złożony.");
    Workflow.Decide(Leave.Id, true, "", User(Stefan), 0);
    // At 07:00 on 14 July the leave has begun, so the cancellation request is refused; on the 13th
    // it is allowed.
    Now = EncodeDateTime(2025, 7, 14, 7, 0, 0, 0);
    EXPECT_EQ(
        ErrorOf<ELeaveRequestError>([&] { Workflow.RequestCancellation(Leave.Id, jan, ""); }),
        "Urlop z wniosku WU/1/2025 już się rozpoczął (14.07.2025) - zmianę albo anulowanie wpisują mervish w "
        "oknie nieobecności.");
    Now = EncodeDateTime(2025, 7, 13, 7, 0, 0, 0);  // the day before: allowed
    // Stefan may decide Jan's requests but not file them, so he cannot request the cancellation.
    EXPECT_EQ(
        ErrorOf<ELeaveRequestAccessError>([&] { Workflow.RequestCancellation(Leave.Id, User(Stefan), ""); }),
        "Nie masz uprawnienia do składania wniosków urlopowych tego pracownika („Wnioski urlopowe - moje "
        "wnioski” dla konta pracownika albo „Wnioski urlopowe - wszystkie wnioski”).");
    const TLeaveRequest cancellation = Workflow.RequestCancellation(Leave.Id, jan, "");
    EXPECT_EQ(Events(cancellation.Id).size(), 2u);  // starting within the escalation days: urgent at once

    // Cancelled by HR meanwhile: accepting is pointless, rejecting is allowed.
    Db.Exec("UPDATE mervish_wniosek SET stan = 6 WHERE id = " + std::to_string(Leave.Id));
    // The leave was set to state 6 directly. Accepting the cancellation is now refused, but
    // rejecting it still works.
    EXPECT_EQ(
        ErrorOf<ELeaveRequestError>([&] { Workflow.Decide(cancellation.Id, true, "", User(Stefan), 0); }),
        "Wniosek WU/1/2025 nie jest już zaakceptowany (anulowany przez mervish) - anulowanie nie jest "
        "potrzebne; odrzuć wniosek o anulowanie WU/2/2025.");
    EXPECT_EQ(Workflow.Decide(cancellation.Id, false, "Już anulowany", User(Stefan), 0).State, lrsRejected);
}

}  // namespace
