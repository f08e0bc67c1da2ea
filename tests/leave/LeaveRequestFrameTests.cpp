/*
 * Tests the lower layer of TLeaveRequestRepository on the TLeaveRequestsDb fixture. It covers what
 * construction requires, schema creation and probing, and nested transactions. It also checks how
 * hours, names, history rows and authors are stored and read, the version- and state-guarded
 * UpdateState, the conflict messages, and the rules for who may submit and who may view. Requests
 * are seeded with AddRequest from TSeedRequest values and read back with LoadRequest or with plain
 * SQL on Db. TOpenRequestRepository exposes helpers such as HoursParam, InsertedId, AuthorName and
 * ConflictMessage for direct checks.
 */
#include <gtest/gtest.h>

#include <string>

#include "leave/LeaveRequestRepositoryDb.h"

namespace {

using LeaveTest::ErrorOf;
using LeaveTest::Right;
using LeaveTest::TLeaveRequestsDb;
using LeaveTest::TOpenRequestRepository;
using LeaveTest::TSeedRequest;

TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

// Combines gtest with TLeaveRequestsDb, whose Repository, Db, Company and Now the tests use
// directly.
class LeaveRequestFrame : public ::testing::Test, public TLeaveRequestsDb {};

// The seam is checked before the resolver, so with both null the seam's message comes first, and
// the notifier may be absent. Connection comes from the seam and Today comes from the fixture's
// clock, 1 July 2025.
TEST_F(LeaveRequestFrame, CreateNeedsTheSeamThenTheResolverButNoNotifier) {
    const auto resolver = Approvers.Resolver();
    EXPECT_EQ(ErrorOf<EArgumentNilException>([&] { TLeaveRequestRepository r(nullptr, nullptr); }),
              "Repozytorium wniosków urlopowych wymaga repozytorium Mervish.");
    EXPECT_EQ(ErrorOf<EArgumentNilException>([&] { TLeaveRequestRepository r(Db.Payroll, nullptr); }),
              "Repozytorium wniosków urlopowych wymaga ustalania akceptujących.");
    TLeaveRequestRepository repository(Db.Payroll, resolver);
    EXPECT_EQ(repository.Notifier(), nullptr);
    EXPECT_EQ(repository.Connection(), &Db.Connection);
    EXPECT_FALSE(repository.IsSqlServer());
    EXPECT_EQ(Repository.Today(), D(2025, 7, 1));
}

TEST(LeaveRequestSchema, ReadsWithoutTablesAreEmptyAndCreateNothingWritesCreateThem) {
    // Passing false builds the fixture without the leave tables. Reads then give empty lists,
    // false or a not-found error, and only EnsureSchema creates the tables.
    TLeaveRequestsDb db(false);
    const int32_t user =
        db.Db.AddUser("jan", "Jan", true, false, {Right(LeaveOwnRequestsFunction, {upView, upAdd})});
    const TUser jan = db.User(user);
    EXPECT_TRUE(db.Repository.Mine(db.Company, jan).empty());
    EXPECT_TRUE(db.Repository.ToDecide(db.Company, jan).empty());
    TLeaveRequest none;
    EXPECT_FALSE(db.Repository.FindRequest(1, none));
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { db.Repository.LoadRequest(1); }),
              "Nie znaleziono wniosku urlopowego (id 1) - mógł zostać usunięty.");
    EXPECT_FALSE(LeaveRequestTablesExist(&db.Db.Connection));

    db.Repository.EnsureSchema();
    EXPECT_TRUE(LeaveRequestTablesExist(&db.Db.Connection));
    EXPECT_TRUE(db.Repository.SchemaReady());
}

TEST(LeaveRequestSchema, ExistingTablesAreFoundByTheProbe) {
    // The default fixture has the tables, and SchemaReady finds them.
    TLeaveRequestsDb db;
    EXPECT_TRUE(db.Repository.SchemaReady());
}

// An inner InTransaction joins the outer one. Its end commits nothing, and the outer commit writes
// both rows.
TEST_F(LeaveRequestFrame, TransactionsNestByJoiningAndRollBackAsAWhole) {
    Db.Exec("CREATE TABLE t (x INTEGER)");
    Repository.InTransaction([&] {
        Repository.Exec("INSERT INTO t VALUES (1)");
        Repository.InTransaction([&] { Repository.Exec("INSERT INTO t VALUES (2)"); });
        EXPECT_TRUE(Db.Connection.InTransaction());  // the inner one committed nothing
    });
    EXPECT_FALSE(Db.Connection.InTransaction());
    EXPECT_EQ(Db.Scalar("SELECT COUNT(*) FROM t"), 2);

    // An error in the inner call rolls back the outer transaction too, taking row 3 with it, and
    // reaches the caller unchanged. The count stays at 2.
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] {
                  Repository.InTransaction([&] {
                      Repository.Exec("INSERT INTO t VALUES (3)");
                      Repository.InTransaction([&] {
                          Repository.Exec("INSERT INTO t VALUES (4)");
                          throw ELeaveRequestError("nie");
                      });
                  });
              }),
              "nie");
    EXPECT_FALSE(Db.Connection.InTransaction());
    EXPECT_EQ(Db.Scalar("SELECT COUNT(*) FROM t"), 2);
}

TEST_F(LeaveRequestFrame, HoursAreStoredToTheGroszAndZeroStaysZero) {
    const int32_t person = Db.AddPerson(Company, "Kowalski", "Jan");
    const int32_t id = AddRequest({person, D(2025, 7, 7), D(2025, 7, 8)});
    // 7,125 is stored as 7,13, rounded up at the half grosz, and zero is stored as 0, not NULL.
    // Money::Parse takes a comma as the decimal mark.
    for (const auto& [hours, stored, text] : {std::tuple{Money::Parse("7,125"), Money::Parse("7,13"), "7,13"},
                                              std::tuple{Money(), Money(), "0"}}) {
        Repository.Exec("UPDATE mervish_wniosek SET godziny = :godziny WHERE id = :id",
                        {TOpenRequestRepository::HoursParam("godziny", hours), StoreQuery::Int("id", id)});
        EXPECT_EQ(Repository.LoadRequest(id).Hours, stored);
        EXPECT_EQ(Db.Text("SELECT godziny FROM mervish_wniosek"), text);  // never NULL
    }
    // Each insert's id is read right after it.
    const auto history = [&] {
        return Repository.InsertedId(
            "INSERT INTO mervish_wniosek_historia (id_mervish_wniosek, zdarzenie, data) VALUES (:id, 1, "
            ":data)",
            {StoreQuery::Int("id", id), StoreQuery::Date("data", Now)});
    };
    const int32_t first = history();
    // InsertedId returns the id of the row just inserted, so two inserts in a row give consecutive
    // ids.
    EXPECT_EQ(history(), first + 1);
}

TEST_F(LeaveRequestFrame, RowsCarryNamesCodesAndTheCancelledNumber) {
    // Names come back trimmed. " Kowalski" and "Jan " give "Kowalski Jan", "  Anna Nowak " gives
    // "Anna Nowak", and a blank full name falls back to the login.
    const int32_t person = Db.AddPerson(Company, " Kowalski", "Jan ");
    const int32_t anna = Db.AddUser("anna", "  Anna Nowak ");
    const int32_t piotr = Db.AddUser("piotr", " ");
    const int32_t leave =
        AddRequest({person, D(2025, 8, 4), D(2025, 8, 8), lrsAccepted, akLeave, lrkLeave, 0, anna, 0});
    const int32_t cancel = AddRequest(
        {person, D(2025, 8, 4), D(2025, 8, 8), lrsSubmitted, akLeave, lrkCancellation, leave, 0, 0});
    // Sets the submitter and the substituted decider to piotr, basis 2, and the decision fields
    // that the seed does not take.
    Db.Exec("UPDATE mervish_wniosek SET id_uzytkownik_zlozyl = " + std::to_string(piotr) +
            ", id_uzytkownik_decyzja_zastepowany = " + std::to_string(piotr) +
            ", decyzja_podstawa = 2, data_decyzji = '2025-07-02 08:15:30', uwagi = 'Wyjazd', zmienil = "
            "'Kadry', wersja = 3 WHERE id = " +
            std::to_string(leave));

    const TLeaveRequest r = Repository.LoadRequest(leave);
    EXPECT_EQ(r.Number, "WU/1/2025");
    EXPECT_EQ(r.PersonName, "Kowalski Jan");
    EXPECT_EQ(r.State, lrsAccepted);
    EXPECT_EQ(r.DateFrom, D(2025, 8, 4));
    EXPECT_EQ(r.DecidedByName, "Anna Nowak");
    EXPECT_EQ(r.SubmittedByName, "piotr");  // a blank full name shows the login
    EXPECT_EQ(r.DecidedOnBehalfOfName, "piotr");
    EXPECT_EQ(r.DecisionReason, ldrSubstitution);
    EXPECT_EQ(r.DecidedAt, EncodeDateTime(2025, 7, 2, 8, 15, 30, 0));
    EXPECT_EQ(r.Notes, "Wyjazd");
    EXPECT_EQ(r.ModifiedBy, "Kadry");
    EXPECT_EQ(r.Version, 3);
    EXPECT_EQ(r.WorkDays, 0);  // filled only where an operation asks

    const TLeaveRequest c = Repository.LoadRequest(cancel);
    EXPECT_EQ(c.Kind, lrkCancellation);
    EXPECT_EQ(c.CancelledRequestId, leave);
    EXPECT_EQ(c.CancelledNumber, "WU/1/2025");
    // The cancellation was seeded without a submitter, so its submitter name is empty.
    EXPECT_EQ(c.SubmittedByName, "");

    EXPECT_EQ(Repository.UserNameOf(anna), "Anna Nowak");
    EXPECT_EQ(Repository.UserNameOf(piotr), "piotr");
    // An unknown id or an id of 0 gives an empty name.
    EXPECT_EQ(Repository.UserNameOf(999), "");
    EXPECT_EQ(Repository.UserNameOf(0), "");

    // A request whose person row is gone is read by no query.
    Db.Exec("PRAGMA foreign_keys = OFF");
    Db.Exec("DELETE FROM umowa_wykonawca WHERE id = " + std::to_string(person));
    Db.Exec("PRAGMA foreign_keys = ON");
    TLeaveRequest found;
    EXPECT_FALSE(Repository.FindRequest(leave, found));
    EXPECT_EQ(found.Id, 0);
}

TEST_F(LeaveRequestFrame, AStoredCodeOutsideItsListFailsTheQuery) {
    const int32_t person = Db.AddPerson(Company, "Kowalski", "Jan");
    const int32_t id = AddRequest({person, D(2025, 8, 4), D(2025, 8, 8)});
    // ignore_check_constraints allows state 9, which is outside the allowed codes, to be stored.
    Db.Exec("PRAGMA ignore_check_constraints = ON");
    Db.Exec("UPDATE mervish_wniosek SET stan = 9 WHERE id = " + std::to_string(id));
    // LoadRequest throws for such a row, while PendingLeaves for the same person returns without
    // an error.
    EXPECT_NE(ErrorOf<ELeaveRequestError>([&] { Repository.LoadRequest(id); }), "<no error>");
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { Repository.PendingLeaves(person); }), "<no error>");
}

TEST_F(LeaveRequestFrame, HistoryRowsStoreNullsCutsAndTheClock) {
    const int32_t person = Db.AddPerson(Company, "Kowalski", "Jan");
    const int32_t id = AddRequest({person, D(2025, 8, 4), D(2025, 8, 8)});
    const int32_t anna = Db.AddUser("anna", "Anna");
    // An OnBehalfOfUserId equal to the acting user is stored as NULL, and the author and
    // description are trimmed. A date of 0 takes the clock, 1 July 2025 10:00.
    TLeaveHistoryEntry own = TLeaveHistoryEntry::Make(id, lheAccepted, anna, 0, 0, "  Anna  ", " opis ");
    own.OnBehalfOfUserId = anna;  // acting for oneself
    Repository.AddHistory(own);
    // Texts of 150 and 1200 characters are cut to 100 for the author and 1000 for the description.
    Repository.AddHistory(TLeaveHistoryEntry::Make(id, lheEscalated, 0, 0,
                                                   EncodeDateTime(2025, 6, 30, 7, 0, 0, 0),
                                                   std::string(150, 'a'), std::string(1200, 'b')));
    // A user of 0 and empty texts become NULL.
    Repository.AddHistory(TLeaveHistoryEntry::Make(id, lheForwarded, 0, 0, 0, "", ""));

    EXPECT_EQ(Db.Text("SELECT COALESCE(id_uzytkownik_zastepowany, 'null') || '|' || data || '|' || autor || "
                      "'|' || opis FROM mervish_wniosek_historia WHERE id = 1"),
              "null|2025-07-01 10:00:00|Anna|opis");
    EXPECT_EQ(Db.Scalar("SELECT LENGTH(autor) FROM mervish_wniosek_historia WHERE id = 2"), 100);
    EXPECT_EQ(Db.Scalar("SELECT LENGTH(opis) FROM mervish_wniosek_historia WHERE id = 2"), 1000);
    EXPECT_EQ(Db.Text("SELECT COALESCE(id_uzytkownik, 'null') || COALESCE(autor, 'null') || COALESCE(opis, "
                      "'null') FROM mervish_wniosek_historia WHERE id = 3"),
              "nullnullnull");

    TLeaveRequest request = Repository.LoadRequest(id);
    request.State = lrsWithdrawn;
    // AddEvent trims the note and builds the description with LeaveHistoryText from the request's
    // current state. Here the acting user equals the on-behalf user, so that column stays NULL.
    Repository.AddEvent(request, lheWithdrawn, anna, anna, 0, "Anna", "  zmiana planów ");
    EXPECT_EQ(Db.Text("SELECT opis FROM mervish_wniosek_historia WHERE id = 4"),
              LeaveHistoryText(lheWithdrawn, request, "zmiana planów"));
    EXPECT_EQ(Db.Text("SELECT COALESCE(id_uzytkownik_zastepowany, 'null') FROM mervish_wniosek_historia "
                      "WHERE id = 4"),
              "null");
}

TEST_F(LeaveRequestFrame, AuthorIsTheDisplayNameOrTheUserNumberCutTo100) {
    TUser user;
    user.Id = 7;
    // With no login and no full name the author is "użytkownik" followed by the id. With both it
    // is "FullName (login)", and a long full name on its own is cut to 100 characters.
    EXPECT_EQ(TOpenRequestRepository::AuthorName(user), "użytkownik 7");
    user.Login = "jan";
    user.FullName = "Jan Kowalski";
    EXPECT_EQ(TOpenRequestRepository::AuthorName(user), "Jan Kowalski (jan)");
    user.Login.clear();
    user.FullName = std::string(150, 'x');
    EXPECT_EQ(TOpenRequestRepository::AuthorName(user), std::string(100, 'x'));
}

TEST_F(LeaveRequestFrame, UpdateStateChangesOnlyTheVersionAndStateThatWereRead) {
    const int32_t person = Db.AddPerson(Company, "Kowalski", "Jan");
    const int32_t id = AddRequest({person, D(2025, 8, 4), D(2025, 8, 8)});
    // The seeded row reads as state submitted, version 1.
    const TLeaveRequest read = Repository.LoadRequest(id);

    TLeaveRequest staleVersion = read;
    staleVersion.Version = 0;
    TLeaveRequest staleState = read;
    staleState.State = lrsAccepted;
    // The update matches both the version and the state that were read. A copy that differs in
    // either changes nothing and returns false.
    EXPECT_FALSE(Repository.UpdateState(staleVersion, lrsWithdrawn, "Jan", Now));
    EXPECT_FALSE(Repository.UpdateState(staleState, lrsWithdrawn, "Jan", Now));
    EXPECT_EQ(Repository.LoadRequest(id).State, lrsSubmitted);
    EXPECT_EQ(Repository.LoadRequest(id).Version, 1);

    // Success raises the version from 1 to 2, cuts ModifiedBy to 100 characters and stamps
    // ModifiedAt with the given time.
    EXPECT_TRUE(Repository.UpdateState(read, lrsWithdrawn, std::string(120, 'j'), Now));
    const TLeaveRequest now = Repository.LoadRequest(id);
    EXPECT_EQ(now.State, lrsWithdrawn);
    EXPECT_EQ(now.Version, 2);
    EXPECT_EQ(now.ModifiedBy, std::string(100, 'j'));
    EXPECT_EQ(now.ModifiedAt, Now);
    // The same copy now holds version 1 against the row's 2, so it fails.
    EXPECT_FALSE(Repository.UpdateState(read, lrsWithdrawn, "Jan", Now));  // the same copy again
}

TEST(LeaveRequestConflict, TheCurrentStateNamesWhatHappened) {
    TLeaveRequest r;
    r.Number = " WU/1/2025 ";
    r.DecidedAt = EncodeDateTime(2025, 7, 2, 8, 5, 9, 0);
    r.ModifiedBy = "Jan Kowalski";
    const auto message = [&](TLeaveRequestState state, int32_t decidedBy = 0) {
        r.State = state;
        r.DecidedByUserId = decidedBy;
        r.DecidedByName = "Anna Nowak";
        // The number is trimmed, and an empty one shows as "(nowy)".
        return TOpenRequestRepository::ConflictMessage(r);
    };
    EXPECT_EQ(message(lrsAccepted, 5),
              "Wniosek WU/1/2025 już rozpatrzył Anna Nowak (zaakceptowany 02.07.2025 08:05:09).");
    // With DecidedByUserId at 0 the decider is shown as "inny użytkownik", even though
    // DecidedByName is set.
    EXPECT_EQ(message(lrsRejected),
              "Wniosek WU/1/2025 już rozpatrzył inny użytkownik (odrzucony 02.07.2025 08:05:09).");
    // A withdrawal names ModifiedBy, and the two cancelled states show different labels. A request
    // that is still submitted gets the refresh message.
    EXPECT_EQ(message(lrsWithdrawn), "Wniosek WU/1/2025 został wycofany (Jan Kowalski).");
    EXPECT_EQ(message(lrsCancelled), "Wniosek WU/1/2025 został anulowany (anulowany).");
    EXPECT_EQ(message(lrsCancelledByHr), "Wniosek WU/1/2025 został anulowany (anulowany przez mervish).");
    EXPECT_EQ(message(lrsSubmitted),
              "Wniosek WU/1/2025 zmienił w międzyczasie inny użytkownik - odśwież listę wniosków.");
    r.Number.clear();
    EXPECT_EQ(message(lrsSubmitted),
              "Wniosek (nowy) zmienił w międzyczasie inny użytkownik - odśwież listę wniosków.");
}

// One company: Jan and Ewa are employees under the supervisor Stefan; Halina is HR; Olga holds every
// right but only in another company; Piotr approves but routes nobody.
class LeaveRequestAccess : public LeaveRequestFrame {
protected:
    // JanPerson and EwaPerson are passed to Employee and later serve as person ids. They are
    // declared first because members are initialised in declaration order.
    int32_t JanPerson = 0, EwaPerson = 0;
    int32_t Jan = Employee("jan", "Kowalski", JanPerson);
    int32_t Ewa = Employee("ewa", "Nowak", EwaPerson);
    int32_t Stefan =
        Db.AddUser("szef", "Stefan Szef", true, false, {Right(LeaveApprovalFunction, {upView, upEdit})});
    int32_t Piotr =
        Db.AddUser("piotr", "Piotr Inny", true, false, {Right(LeaveApprovalFunction, {upView, upEdit})});
    int32_t Halina = Db.AddUser("kadry", "Halina Kadrowa", true, false,
                                {Right(LeaveAllRequestsFunction, {upView, upEdit})});
    // Olga's rights apply only in the company created here, not in Company.
    int32_t Olga = Db.AddUser(
        "olga", "Olga Obca", true, false,
        {Right(LeaveAllRequestsFunction, {upView, upEdit}), Right(LeaveApprovalFunction, {upView, upEdit})},
        {Db.AddCompany("Inna")});
    int32_t Nobody = Db.AddUser("nikt", "Nikt");

    // Both employees get Stefan as their supervisor from 1 January 2025.
    void SetUp() override {
        Db.Supervisor(Company, JanPerson, Stefan, D(2025, 1, 1));
        Db.Supervisor(Company, EwaPerson, Stefan, D(2025, 1, 1));
    }
};

TEST_F(LeaveRequestAccess, SubmittingIsForOneselfOrForHr) {
    // Jan may file for himself and Halina for anyone. Olga's rights in another company count for
    // nothing, and neither does a default user.
    EXPECT_TRUE(Repository.CanSubmitFor(User(Jan), Company, JanPerson));
    EXPECT_TRUE(Repository.CanSubmitFor(User(Halina), Company, EwaPerson));
    EXPECT_FALSE(Repository.CanSubmitFor(User(Olga), Company, EwaPerson));
    EXPECT_FALSE(Repository.CanSubmitFor(TUser(), Company, JanPerson));
    // An employee filing for someone else gets a specific message; the other failures get the
    // generic one.
    EXPECT_EQ(ErrorOf<ELeaveRequestAccessError>(
                  [&] { Repository.RequireSubmitFor(User(Jan), Company, EwaPerson); }),
              "Wniosek składa się tylko za siebie - wniosek za innego pracownika składają mervish.");
    const std::string generic =
        "Nie masz uprawnienia do składania wniosków urlopowych tego pracownika („Wnioski urlopowe - moje "
        "wnioski” dla konta pracownika albo „Wnioski urlopowe - wszystkie wnioski”).";
    EXPECT_EQ(ErrorOf<ELeaveRequestAccessError>(
                  [&] { Repository.RequireSubmitFor(User(Stefan), Company, JanPerson); }),
              generic);
    // The own-requests right without an employee account in the company.
    const int32_t loose =
        Db.AddUser("luzny", "Luźny", true, false, {Right(LeaveOwnRequestsFunction, {upView, upAdd})});
    EXPECT_EQ(ErrorOf<ELeaveRequestAccessError>(
                  [&] { Repository.RequireSubmitFor(User(loose), Company, JanPerson); }),
              generic);
    // For the call that passes, ErrorOf gives "<no error>".
    EXPECT_EQ(ErrorOf<ELeaveRequestAccessError>(
                  [&] { Repository.RequireSubmitFor(User(Jan), Company, JanPerson); }),
              "<no error>");
}

TEST_F(LeaveRequestAccess, SeeingARequestFollowsTheLadderOnTheDay) {
    // One waiting request and one accepted by Piotr, who is not Jan's supervisor.
    const int32_t waiting = AddRequest({JanPerson, D(2025, 8, 4), D(2025, 8, 8)});
    const int32_t decided =
        AddRequest({JanPerson, D(2025, 9, 1), D(2025, 9, 2), lrsAccepted, akLeave, lrkLeave, 0, Piotr});
    const TLeaveRequest w = Repository.LoadRequest(waiting), d = Repository.LoadRequest(decided);
    const TDate day = D(2025, 7, 1);
    struct TCase {
        const char* Who;
        int32_t User;
        bool Waiting, Decided;
    };
    // On 1 July, Jan and his supervisor see both requests and a colleague sees neither. Piotr sees
    // only the one he decided, and HR sees both. Olga, from another company, and a user without
    // rights see neither. CanViewPerson follows the waiting column.
    for (const TCase& c :
         {TCase{"employee", Jan, true, true}, TCase{"colleague", Ewa, false, false},
          TCase{"supervisor", Stefan, true, true}, TCase{"decided the other", Piotr, false, true},
          TCase{"hr", Halina, true, true}, TCase{"other company", Olga, false, false},
          TCase{"no rights", Nobody, false, false}}) {
        SCOPED_TRACE(c.Who);
        EXPECT_EQ(Repository.CanView(w, User(c.User), day), c.Waiting);
        EXPECT_EQ(Repository.CanView(d, User(c.User), day), c.Decided);
        EXPECT_EQ(Repository.CanViewPerson(Company, JanPerson, User(c.User), day), c.Waiting);
    }
    // From September Jan has another supervisor: Stefan loses sight of a request he did not decide,
    // Piotr keeps the one he decided.
    Db.Supervisor(Company, JanPerson, Piotr, D(2025, 9, 1));
    EXPECT_FALSE(Repository.CanView(d, User(Stefan), D(2025, 9, 1)));
    EXPECT_TRUE(Repository.CanView(w, User(Piotr), D(2025, 9, 1)));
    EXPECT_TRUE(Repository.CanView(d, User(Piotr), D(2025, 9, 1)));
    EXPECT_FALSE(Repository.CanViewPerson(Company, JanPerson, User(Stefan), D(2025, 9, 1)));
}

TEST_F(LeaveRequestAccess, ASubstituteSeesAPersonThroughItsWaitingRequests) {
    const int32_t tomasz =
        Db.AddUser("tomek", "Tomasz", true, false, {Right(LeaveApprovalFunction, {upView, upEdit})});
    // Tomasz stands in for Stefan from 1 to 5 July.
    Db.Substitution(Company, Stefan, tomasz, D(2025, 7, 1), D(2025, 7, 5));
    // Without a waiting request, the substitution gives no sight of Jan.
    EXPECT_FALSE(Repository.CanViewPerson(Company, JanPerson, User(tomasz), D(2025, 7, 1)));
    AddRequest({JanPerson, D(2025, 8, 4), D(2025, 8, 8)});
    EXPECT_TRUE(Repository.CanViewPerson(Company, JanPerson, User(tomasz), D(2025, 7, 1)));
    // On 6 July the substitution has ended, so the waiting request no longer opens the person.
    EXPECT_FALSE(Repository.CanViewPerson(Company, JanPerson, User(tomasz), D(2025, 7, 6)));
}

}  // namespace
