/*
 * Tests how the leave workflow reacts to work done on the HR side: deleting or changing the
 * absence that an accepted leave points to, cancelling requests in bulk, and marking waiting
 * requests as escalated. The fixture inserts one absence and an accepted leave request linked to
 * it by the absence's id. Row and LastEvent flatten a request row and its newest history entry
 * into slash-joined text, so each assertion compares one string. Notifier's Calls and
 * CalledInTransaction show what was announced and when.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "leave/LeaveWorkflowFixture.h"

namespace {

using LeaveTest::TLeaveRequestsDb;
using LeaveTest::TLeaveWorkflowDb;
using LeaveTest::TSeedRequest;
using testing::ElementsAre;

// Shorthand so that seeds and assertions read as year, month, day.
TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

// An accepted leave of 1-5 July 2025 with its absence, as a decision leaves it.
class LeaveRequestHrSide : public ::testing::Test, public TLeaveWorkflowDb {
protected:
    void SetUp() override {
        Db.Absence(Company, JanPerson, D(2025, 7, 1), D(2025, 7, 5));
        // The absence's id is read back as the highest id in the table, which is the row just
        // inserted as long as nothing else writes there.
        AbsenceId = static_cast<int32_t>(Db.Scalar("SELECT MAX(id) FROM nieobecnosc"));
        Leave = AddRequest(
            {JanPerson, D(2025, 7, 1), D(2025, 7, 5), lrsAccepted, akLeave, lrkLeave, 0, Stefan, AbsenceId});
    }
    // Gives state, version, changer and absence id of one request. COALESCE turns NULLs into '-',
    // so a request with no changer or no absence still yields four fields.
    std::string Row(int32_t AId) {
        return Db.Text(
            "SELECT stan || '/' || wersja || '/' || COALESCE(zmienil, '-') || '/' || "
            "COALESCE(id_nieobecnosc, '-') FROM mervish_wniosek WHERE id = " +
            std::to_string(AId));
    }
    // The newest entry is chosen by id descending rather than by date, and is returned as event,
    // user id, author and description.
    std::string LastEvent(int32_t AId) {
        return Db.Text(
            "SELECT zdarzenie || '/' || COALESCE(id_uzytkownik, '-') || '/' || autor || '/' || opis FROM "
            "mervish_wniosek_historia WHERE id_mervish_wniosek = " +
            std::to_string(AId) + " ORDER BY id DESC LIMIT 1");
    }
    // Builds the absence as HR would save it back: the same id and person, the given days and a
    // notes text. A call with the original days therefore shows that changing anything other than
    // kind or days leaves the request alone.
    TAbsence AbsenceAsChanged(TDate AFrom, TDate ATo) {
        TAbsence absence = TAbsence::Make(Company, JanPerson, akLeave, AFrom, ATo);
        absence.Id = AbsenceId;
        absence.Notes = "poprawione w kadrach";
        return absence;
    }

    int32_t AbsenceId = 0;
    int32_t Leave = 0;
};

TEST_F(LeaveRequestHrSide, ADeletedAbsenceCancelsItsLeaveAndTheWaitingCancellation) {
    const int32_t cancellation = AddRequest(
        {JanPerson, D(2025, 7, 1), D(2025, 7, 5), lrsSubmitted, akLeave, lrkCancellation, Leave, 0, 0});
    const int32_t unrelated = AddRequest({JanPerson, D(2025, 8, 4), D(2025, 8, 4), lrsAccepted});
    // The leave row must stay exactly as seeded: same state, version 1, no changer.
    Workflow.AbsenceDeleted(AbsenceId + 1, "Kadry", Halina);  // no request points to it
    EXPECT_EQ(Row(Leave), "2/1/-/" + std::to_string(AbsenceId));

    // A blank author with user id 0 is stored under a default author name with a NULL user, as the
    // expected rows show.
    Workflow.AbsenceDeleted(AbsenceId, "  ", 0);
    EXPECT_EQ(Row(Leave), "6/2/mervish/" + std::to_string(AbsenceId));  // the link stays
    // The waiting cancellation request that targets the leave is cancelled too, and it keeps '-'
    // because it has no absence of its own. The unrelated accepted request is untouched.
    EXPECT_EQ(Row(cancellation), "6/2/mervish/-");
    EXPECT_EQ(Row(unrelated), "2/1/-/-");
    EXPECT_EQ(LastEvent(Leave),
              "8/-/mervish/Anulowanie przez mervish WU/1/2025: Urlop wypoczynkowy 2025-07-01 - 2025-07-05 - "
              "nieobecność usunięta w mervishach");
    EXPECT_EQ(LastEvent(cancellation),
              "8/-/mervish/Anulowanie przez mervish WU/2/2025: Anulowanie: Urlop wypoczynkowy 2025-07-01 - "
              "2025-07-05 - urlop WU/1/2025 anulowany przez mervish");
    // Only the leave itself produces a notification, not its cancellation request, and the
    // notification is sent outside the transaction.
    EXPECT_THAT(Notifier->Calls, ElementsAre("cancelled WU/1/2025 6"));
    EXPECT_FALSE(Notifier->CalledInTransaction);
}

TEST_F(LeaveRequestHrSide, OnlyAChangeOfKindOrDaysCancelsTheLeave) {
    Workflow.AbsenceChanged(AbsenceAsChanged(D(2025, 7, 1), D(2025, 7, 5)), "Kadry", Halina);
    EXPECT_EQ(Row(Leave), "2/1/-/" + std::to_string(AbsenceId));
    EXPECT_TRUE(Notifier->Calls.empty());

    // Extending the end by one day counts as a change of days. The author's surrounding spaces are
    // trimmed before it is stored and logged.
    Workflow.AbsenceChanged(AbsenceAsChanged(D(2025, 7, 1), D(2025, 7, 6)), " Halina Kadrowa ", Halina);
    EXPECT_EQ(Row(Leave), "6/2/Halina Kadrowa/" + std::to_string(AbsenceId));
    EXPECT_EQ(LastEvent(Leave), "8/" + std::to_string(Halina) +
                                    "/Halina Kadrowa/Anulowanie przez mervish WU/1/2025: Urlop wypoczynkowy "
                                    "2025-07-01 - 2025-07-05 - nieobecność zmieniona w mervishach: Urlop "
                                    "wypoczynkowy 2025-07-01 - 2025-07-06");
    EXPECT_THAT(Notifier->Calls, ElementsAre("cancelled WU/1/2025 6"));
}

TEST_F(LeaveRequestHrSide, ARequestChangedSinceItWasReadIsSkippedTheOthersAreCancelled) {
    const int32_t second = AddRequest({JanPerson, D(2025, 8, 4), D(2025, 8, 4), lrsAccepted});
    TLeaveRequests requests;
    for (int32_t id : {Leave, second}) requests.push_back(Workflow.Get(id, User(Halina)));
    // The version is raised after the requests were read, so the first request is stale. The bulk
    // cancel skips it, leaving version 2 from this update only, and still cancels the second.
    Db.Exec("UPDATE mervish_wniosek SET wersja = wersja + 1 WHERE id = " + std::to_string(Leave));
    Workflow.CancelByHr(requests, "decyzja kadr", "Kadry", Halina);
    EXPECT_EQ(Row(Leave), "2/2/-/" + std::to_string(AbsenceId));
    EXPECT_EQ(Row(second), "6/2/Kadry/-");
    EXPECT_THAT(Notifier->Calls, ElementsAre("cancelled WU/2/2025 6"));
}

TEST_F(LeaveRequestHrSide, AFreshRepositoryCancelsRequestsReadElsewhere) {
    // Its first call: the tables are there but not yet known to it when the transaction opens.
    const TLeaveRequests requests{Workflow.Get(Leave, User(Halina))};
    TLeaveRequestRepository fresh(Seam, Approvers.Resolver(), Clock);
    fresh.CancelByHr(requests, "decyzja kadr", "Kadry", Halina);
    EXPECT_EQ(Row(Leave), "6/2/Kadry/" + std::to_string(AbsenceId));
    EXPECT_EQ(LastEvent(Leave), "8/" + std::to_string(Halina) +
                                    "/Kadry/Anulowanie przez mervish WU/1/2025: Urlop wypoczynkowy 2025-07-01 "
                                    "- 2025-07-05 - decyzja kadr");
}

TEST_F(LeaveRequestHrSide, AWaitingRequestIsEscalatedOnce) {
    const int32_t waiting = AddRequest({JanPerson, D(2025, 7, 2), D(2025, 7, 2)});
    EXPECT_TRUE(Workflow.MarkEscalated(waiting));
    // A second mark on the same request, a decided request and an unknown id all return false and
    // write nothing, so only one history entry exists.
    EXPECT_FALSE(Workflow.MarkEscalated(waiting));
    EXPECT_FALSE(Workflow.MarkEscalated(Leave));  // decided
    EXPECT_FALSE(Workflow.MarkEscalated(9999));
    EXPECT_EQ(Db.Scalar("SELECT COUNT(*) FROM mervish_wniosek_historia"), 1);
    EXPECT_EQ(
        LastEvent(waiting),
        "3/-/program/Wniosek pilny WU/2/2025: Urlop wypoczynkowy 2025-07-02 - bez decyzji na 2 dni przed "
        "początkiem");
    EXPECT_EQ(Row(waiting), "1/1/-/-");  // neither state nor version
    EXPECT_TRUE(Notifier->Calls.empty());
}

// Absence events on this database must leave the leave request tables absent afterwards.
TEST(LeaveRequestHrSideWithoutTables, AbsenceEventsCreateNothing) {
    TLeaveRequestsDb db(false);
    TAbsence absence = TAbsence::Make(db.Company, 1, akLeave, D(2025, 7, 1), D(2025, 7, 1));
    absence.Id = 1;
    db.Repository.AbsenceDeleted(1, "Kadry", 0);
    db.Repository.AbsenceChanged(absence, "Kadry", 0);
    EXPECT_FALSE(LeaveRequestTablesExist(&db.Db.Connection));
}

}  // namespace
