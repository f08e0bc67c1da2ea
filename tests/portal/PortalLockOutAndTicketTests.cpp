/*
 * Tests the portal store's sign-in lock-out and its one-time tickets against a test database whose
 * clock is set through Db.Now. Each login is trimmed and lowercased, so every spelling shares one
 * row of mervish_portal_logowanie. The fifth failure in a row locks that row for 900 seconds. A
 * code ticket lasts five minutes and is used up by its third wrong code; a setup ticket lasts
 * fifteen minutes and allows five. A ticket is found by its token, but the database stores only
 * that token's SHA-256 digest.
 */
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "core/Text.h"
#include "platform/db/DbError.h"
#include "portal/PortalTestDb.h"

namespace {

using PortalTest::TStoreTest;

class PortalLockOut : public TStoreTest {};

TEST_F(PortalLockOut, FifthFailureLocksForFifteenMinutesOnOneRowPerLogin) {
    // The five spellings differ only in case and surrounding whitespace, and all of them must
    // reach the same row under "jan.kowalski".
    const char* const spellings[] = {"Jan.Kowalski", " jan.kowalski ", "JAN.KOWALSKI", "jan.kowalski\t",
                                     "Jan.kowalski"};
    TMervishPortalLoginAttempts attempts;
    for (int i = 0; i < 5; ++i) {
        // The failures fall ten seconds apart, so the fifth comes at 09:00:40 and its lock runs
        // until 09:15:40.
        Db.Now = At(14, 9, 0, i * 10);
        attempts = Store.RegisterFailure(spellings[i]);
        EXPECT_EQ(attempts.Login, "jan.kowalski");
        EXPECT_EQ(attempts.FailedAttempts, i + 1);
        EXPECT_EQ(Text(attempts.LastAttemptAt), Text(Db.Now));
        // The first four failures leave LockedUntil at 0; only the fifth sets it.
        EXPECT_EQ(attempts.LockedUntil, i < 4 ? 0 : IncSecond(Db.Now, 900)) << i;
    }
    EXPECT_EQ(Db.Count("mervish_portal_logowanie"), 1);
    EXPECT_EQ(Text(attempts.LockedUntil), "2026-03-14 09:15:40.000");

    Db.Now = At(14, 9, 1);
    attempts = Store.LoginAttempts("JAN.kowalski");
    EXPECT_EQ(attempts.FailedAttempts, 5);
    EXPECT_EQ(Text(attempts.LockedUntil), "2026-03-14 09:15:40.000");
    EXPECT_EQ(Text(attempts.LastAttemptAt), "2026-03-14 09:00:40.000");
    EXPECT_TRUE(IsLoginLocked(attempts, Db.Now));
    EXPECT_EQ(LockMinutesLeft(attempts, Db.Now), 15);  // 14 minutes 40 seconds

    // During the lock a further failure changes neither the counter nor the lock.
    Db.Now = At(14, 9, 14, 40);
    // A failure during the lock still moves LastAttemptAt, as the check below shows.
    attempts = Store.RegisterFailure("jan.kowalski");
    EXPECT_EQ(attempts.FailedAttempts, 5);
    EXPECT_EQ(Text(attempts.LockedUntil), "2026-03-14 09:15:40.000");
    // From 09:14:40 to 09:15:40 one minute is left.
    EXPECT_EQ(LockMinutesLeft(attempts, Db.Now), 1);
    EXPECT_EQ(Text(Store.LoginAttempts("jan.kowalski").LastAttemptAt), "2026-03-14 09:14:40.000");

    // The first failure after the lock ran out starts counting afresh.
    Db.Now = At(14, 9, 15, 40);
    // At exactly LockedUntil the lock has ended, so the end time itself is not locked.
    EXPECT_FALSE(IsLoginLocked(Store.LoginAttempts("jan.kowalski"), Db.Now));
    attempts = Store.RegisterFailure("jan.kowalski");
    EXPECT_EQ(attempts.FailedAttempts, 1);
    EXPECT_EQ(attempts.LockedUntil, 0);
    // Starting afresh writes NULL into zablokowane_do rather than keeping the old time.
    EXPECT_EQ(Db.Text("SELECT COUNT(*) FROM mervish_portal_logowanie WHERE zablokowane_do IS NULL"), "1");

    Store.RegisterFailure("inny");
    // Before this reset there are two rows, jan's and inny's; only one is left after it, so
    // ResetFailures removes the row and a later read reports 0.
    Store.ResetFailures(" JAN.Kowalski ");
    EXPECT_EQ(Store.LoginAttempts("jan.kowalski").FailedAttempts, 0);
    EXPECT_EQ(Db.Count("mervish_portal_logowanie"), 1);
}

TEST_F(PortalLockOut, BlankLoginStoresNothing) {
    // A login that is empty or only whitespace counts as blank once trimmed.
    for (const char* blank : {"", "   ", "\t\r\n"}) {
        // A failure and a read on a blank login each return an all-zero record.
        for (const TMervishPortalLoginAttempts& attempts :
             {Store.RegisterFailure(blank), Store.LoginAttempts(blank)}) {
            EXPECT_EQ(attempts.Login, "");
            EXPECT_EQ(attempts.FailedAttempts, 0);
            EXPECT_EQ(attempts.LockedUntil, 0);
            EXPECT_EQ(attempts.LastAttemptAt, 0);
        }
        Store.ResetFailures(blank);
    }
    EXPECT_EQ(Db.Count("mervish_portal_logowanie"), 0);
}

TEST_F(PortalLockOut, FailureCountingJoinsAnOpenTransactionAndRollsBackItsOwn) {
    // RegisterFailure joins the caller's transaction instead of committing it, so the outer
    // rollback discards the count.
    Db.Connection.StartTransaction();
    Store.RegisterFailure("ola");
    EXPECT_TRUE(Db.Connection.InTransaction());
    Db.Connection.Rollback();
    EXPECT_EQ(Db.Count("mervish_portal_logowanie"), 0);

    Store.RegisterFailure("ola");
    // The trigger aborts every UPDATE, and the second failure on an existing row must update that
    // row.
    Db.Connection.ExecSQL(
        "CREATE TRIGGER no_update BEFORE UPDATE ON mervish_portal_logowanie BEGIN SELECT RAISE(ABORT, "
        "'zablokowane'); "
        "END");
    EXPECT_THROW(Store.RegisterFailure("ola"), EDatabaseError);
    // After the error the store rolls back its own transaction, and the first count of 1 survives.
    EXPECT_FALSE(Db.Connection.InTransaction());
    EXPECT_EQ(Store.LoginAttempts("ola").FailedAttempts, 1);
}

// Each thread has a connection of its own to the same file, as two processes would.
TEST_F(PortalLockOut, ConcurrentFailuresAreAllCounted) {
    constexpr int Threads = 4;
    // The latch releases all four threads together so that their RegisterFailure calls overlap.
    std::latch start(Threads);
    std::vector<std::thread> threads;
    std::vector<std::string> errors(Threads);
    for (int i = 0; i < Threads; ++i)
        threads.emplace_back([&, i] {
            try {
                TUniConnection connection;
                connection.SetProviderName("SQLite");
                connection.SetDatabase(Db.Connection.Database());
                connection.Connect();
                TMervishPortalRepository store(&connection, Db.Clock());
                start.arrive_and_wait();
                store.RegisterFailure("wspolny");
            } catch (const std::exception& error) {
                // An exception can't leave its thread, so each error is kept and checked after
                // join.
                errors[i] = error.what();
            }
        });
    for (auto& thread : threads) thread.join();
    for (const auto& error : errors) EXPECT_EQ(error, "");
    // Four overlapping failures give a count of 4, so no update is lost.
    EXPECT_EQ(Store.LoginAttempts("wspolny").FailedAttempts, Threads);
}

class PortalTickets : public TStoreTest {};

TEST_F(PortalTickets, CodeTicketIsUsedUpByItsThirdWrongCode) {
    TMervishPortalTicket ticket;
    const std::string token = Store.CreateTicket(User(4, "marek", "h"), mptCode, " 192.168.0.9 ", ticket);
    EXPECT_TRUE(IsPortalTokenForm(token));
    EXPECT_GT(ticket.Id, 0);
    EXPECT_EQ(ticket.UserId, 4);
    EXPECT_EQ(ticket.Login, "marek");
    EXPECT_EQ(ticket.PasswordStamp, PasswordStampOf("h"));
    EXPECT_EQ(ticket.Kind, mptCode);
    EXPECT_EQ(ticket.Address, "192.168.0.9");
    EXPECT_EQ(Text(ticket.CreatedAt), "2026-03-14 08:00:00.000");
    EXPECT_EQ(Text(ticket.ExpiresAt), "2026-03-14 08:05:00.000");
    // Only the token's SHA-256 hex digest is stored, never the token itself.
    EXPECT_EQ(Db.Text("SELECT skrot_biletu FROM mervish_portal_bilet"), Sha256Hex(token));

    TMervishPortalTicket found;
    // Lookup ignores case, so the uppercased token still finds the ticket.
    EXPECT_TRUE(Store.FindTicket(AsciiUpperCase(token), found));
    for (int failure = 1; failure <= 2; ++failure) {
        found = Store.RegisterTicketFailure(ticket.Id);
        EXPECT_EQ(found.FailedAttempts, failure);
        EXPECT_FALSE(found.Used);
        // A code ticket allows three wrong codes in all, so 2 and then 1 are left.
        EXPECT_EQ(TicketAttemptsLeft(found), 3 - failure);
    }
    EXPECT_TRUE(Store.FindTicket(token, found));
    found = Store.RegisterTicketFailure(ticket.Id);
    EXPECT_EQ(found.FailedAttempts, 3);
    EXPECT_TRUE(found.Used);
    EXPECT_EQ(TicketAttemptsLeft(found), 0);

    EXPECT_FALSE(Store.FindTicket(token, found));
    EXPECT_EQ(found.Id, ticket.Id);  // the caller can tell a used ticket from an unknown token
    EXPECT_TRUE(found.Used);
    // A ticket that is already used can't be used again.
    EXPECT_FALSE(Store.UseTicket(ticket.Id));
}

TEST_F(PortalTickets, SetupTicketAllowsFiveWrongCodesAndFifteenMinutes) {
    TMervishPortalTicket ticket, found;
    const std::string token = Store.CreateTicket(User(4, "marek"), mptSetup, "", ticket);
    EXPECT_EQ(ticket.Kind, mptSetup);
    EXPECT_EQ(Text(ticket.ExpiresAt), "2026-03-14 08:15:00.000");
    // A setup ticket is stored as kind 2.
    EXPECT_EQ(Db.Text("SELECT rodzaj FROM mervish_portal_bilet"), "2");
    for (int failure = 1; failure <= 4; ++failure) EXPECT_FALSE(Store.RegisterTicketFailure(ticket.Id).Used);
    Db.Now = At(14, 8, 14, 59);
    EXPECT_TRUE(Store.FindTicket(token, found));
    // At exactly ExpiresAt the ticket is no longer found.
    Db.Now = At(14, 8, 15);
    EXPECT_FALSE(Store.FindTicket(token, found));
    EXPECT_FALSE(found.Used);  // expired, not used
    // The fifth failure uses the ticket up even though it has expired.
    EXPECT_TRUE(Store.RegisterTicketFailure(ticket.Id).Used);
}

TEST_F(PortalTickets, ATicketIsUsedOnceAndUnknownOnesComeBackEmpty) {
    TMervishPortalTicket ticket, found;
    const std::string token = Store.CreateTicket(User(4, "marek"), mptCode, "", ticket);
    EXPECT_TRUE(Store.UseTicket(ticket.Id));
    EXPECT_FALSE(Store.UseTicket(ticket.Id));
    EXPECT_FALSE(Store.FindTicket(token, found));
    EXPECT_TRUE(found.Used);
    // A failure on a used ticket is counted but does not consume it again.
    EXPECT_EQ(Store.RegisterTicketFailure(ticket.Id).FailedAttempts, 1);

    // A 64-character token that matches no ticket leaves found with Id 0.
    EXPECT_FALSE(Store.FindTicket(std::string(64, 'f'), found));
    EXPECT_EQ(found.Id, 0);
    EXPECT_EQ(Store.RegisterTicketFailure(ticket.Id + 100).Id, 0);
    EXPECT_FALSE(Store.UseTicket(ticket.Id + 100));

    try {
        // A ticket needs a saved user, so user id 0 is refused and no second row is written.
        Store.CreateTicket(User(0, "nowy"), mptSetup, "", ticket);
        FAIL() << "no error";
    } catch (const EMervishPortalError& error) {
        EXPECT_EQ(error.Message(), "Bilet logowania wymaga zapisanego użytkownika.");
    }
    EXPECT_EQ(Db.Count("mervish_portal_bilet"), 1);
}

}  // namespace
