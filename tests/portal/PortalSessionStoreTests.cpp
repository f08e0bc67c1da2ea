/*
 * Runs the portal session store against a test database from TStoreTest, whose Db offers a
 * settable clock in Db.Now, raw queries and the live connection. Tests create sessions, tickets
 * and login failures through Store and move Db.Now forward. They then read the data back through
 * FindSession, counts or direct queries on the mervish_portal_* tables, so both the returned
 * records and the stored rows are checked. The clock starts at 08:00, which is why a fresh session
 * here expires at 08:30.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/Text.h"
#include "portal/PortalTestDb.h"

namespace {

using PortalTest::TStoreTest;

class PortalSessionStore : public TStoreTest {};

TEST_F(PortalSessionStore, CreatesASessionKeepingOnlyTheTokensDigest) {
    const std::string login = "Łukasz" + std::string(54, 'x');  // 60 characters
    const TUser user = User(7, login, "PBKDF2$SHA256$600000$c2FsdA==$aGFzaA==");
    TMervishPortalSession session;
    const std::string token = Store.CreateSession(user, "  10.0.0.5 " + std::string(70, ' ') + "x ", session);

    EXPECT_TRUE(IsPortalTokenForm(token));
    EXPECT_EQ(token, AsciiLowerCase(token));
    EXPECT_GT(session.Id, 0);
    EXPECT_EQ(session.UserId, 7);
    // The stored login is cut to 50 UTF-16 units, so the 60-character name loses its last ten x's;
    // its first letter counts as one unit.
    EXPECT_EQ(session.Login, Utf16Left(login, 50));
    // PasswordStamp is PasswordStampOf of the user's stored hash, not the hash itself.
    EXPECT_EQ(session.PasswordStamp, "56935ba5dc1e0eaa2b7ad614eea89a8a00e17c3afd1bd93577528c09f863943c");
    EXPECT_EQ(session.CompanyId, 0);
    EXPECT_EQ(session.Address, "10.0.0.5" + std::string(56, ' '));
    EXPECT_EQ(Text(session.CreatedAt), "2026-03-14 08:00:00.000");
    EXPECT_EQ(Text(session.LastActivityAt), "2026-03-14 08:00:00.000");
    EXPECT_EQ(Text(session.ExpiresAt), "2026-03-14 08:30:00.000");
    EXPECT_FALSE(session.Ended);

    // Only Sha256Hex of the token is kept in skrot_tokenu, and the next query shows that no row
    // holds the raw token.
    EXPECT_EQ(Db.Text("SELECT skrot_tokenu FROM mervish_portal_sesja"), Sha256Hex(token));
    EXPECT_EQ(Db.Text("SELECT COUNT(*) FROM mervish_portal_sesja WHERE skrot_tokenu = '" + token + "'"), "0");
    // A CompanyId of zero is written as NULL in id_firma.
    EXPECT_EQ(Db.Text("SELECT COUNT(*) FROM mervish_portal_sesja WHERE id_firma IS NULL"), "1");

    TMervishPortalSession other;
    // Each session gets its own token, and an empty address stays empty.
    EXPECT_NE(Store.CreateSession(user, "", other), token);
    EXPECT_EQ(other.Address, "");

    try {
        // A user whose Id is 0 is refused with EMervishPortalError before any session is created.
        Store.CreateSession(User(0, "nowy"), "", session);
        FAIL() << "no error";
    } catch (const EMervishPortalError& error) {
        EXPECT_EQ(error.Message(), "Sesja portalu wymaga zapisanego użytkownika.");
    }
}

TEST_F(PortalSessionStore, ExpirySlidesWithUseAndEndsTwelveHoursAfterSignIn) {
    TMervishPortalSession session;
    const std::string token = Store.CreateSession(User(3, "anna"), "", session);

    // Here At takes the day of month first, so At(14, 8, 10) is 08:10 on the day the session was
    // created.
    Db.Now = At(14, 8, 10);
    ASSERT_TRUE(Store.FindSession(token, session));
    EXPECT_EQ(Text(session.LastActivityAt), "2026-03-14 08:10:00.000");
    EXPECT_EQ(Text(session.ExpiresAt), "2026-03-14 08:40:00.000");
    // The slide is written back to the row, where wygasa is stored without milliseconds.
    EXPECT_EQ(Db.Text("SELECT wygasa FROM mervish_portal_sesja"), "2026-03-14 08:40:00");

    // Used every 20 minutes: it stays valid, but the last use at 19:45 cannot carry it past 20:00.
    for (Db.Now = At(14, 8, 25); Db.Now < At(14, 19, 46); Db.Now = IncMinute(Db.Now, 20))
        ASSERT_TRUE(Store.FindSession(token, session)) << Text(Db.Now);
    // Each successful FindSession moves LastActivityAt to Db.Now and recomputes ExpiresAt the way
    // SessionExpiry does, so the use at 19:45 is capped at 20:00.
    EXPECT_EQ(Text(session.LastActivityAt), "2026-03-14 19:45:00.000");
    EXPECT_EQ(Text(session.ExpiresAt), "2026-03-14 20:00:00.000");

    Db.Now = At(14, 20, 0);
    // At 20:00 the lookup fails, yet it still fills the record from the row and does not advance
    // the row's last activity.
    EXPECT_FALSE(Store.FindSession(token, session));
    // The record shows the expired row, which stays as it was.
    EXPECT_EQ(session.UserId, 3);
    EXPECT_EQ(Text(session.LastActivityAt), "2026-03-14 19:45:00.000");
    EXPECT_EQ(Db.Text("SELECT ostatnia_aktywnosc FROM mervish_portal_sesja"), "2026-03-14 19:45:00");
}

TEST_F(PortalSessionStore, SessionIdlesOutAfterThirtyMinutes) {
    TMervishPortalSession session;
    const std::string token = Store.CreateSession(User(3, "anna"), "", session);
    Db.Now = At(14, 8, 29, 59);
    ASSERT_TRUE(Store.FindSession(token, session));
    Db.Now = At(14, 8, 59, 59);
    // Thirty minutes after the use at 08:29:59 the session has idled out, although it was never
    // ended.
    EXPECT_FALSE(Store.FindSession(token, session));
    EXPECT_EQ(session.UserId, 3);
    EXPECT_FALSE(session.Ended);
}

TEST_F(PortalSessionStore, FindsByTokenInEitherCaseTrimmedAndRefusesMalformedTokensWithoutAQuery) {
    TMervishPortalSession session;
    const std::string token = Store.CreateSession(User(3, "anna"), "", session);
    const int32_t id = session.Id;
    // The lookup trims the token and lowers it before hashing, so upper-case and padded forms find
    // the same row.
    for (const std::string& form : {token, AsciiUpperCase(token), "  " + token + "\t"}) {
        TMervishPortalSession found;
        EXPECT_TRUE(Store.FindSession(form, found)) << form;
        EXPECT_EQ(found.Id, id);
    }
    TMervishPortalSession found;
    // A well-formed token that matches no row returns false and leaves an empty record with Id 0.
    EXPECT_FALSE(Store.FindSession(std::string(64, 'a'), found));
    EXPECT_EQ(found.Id, 0);

    // With the connection closed, a query would raise: malformed tokens never reach the database.
    Db.Connection.Disconnect();
    // The bad forms are 63 characters, 65 characters, a non-hex g, and empty. Each must also reset
    // the output Id from 99 to 0, for sessions and tickets alike.
    for (const std::string& bad : {token.substr(1), token + "a", token.substr(1) + "g", std::string()}) {
        found.Id = 99;
        EXPECT_FALSE(Store.FindSession(bad, found)) << bad;
        EXPECT_EQ(found.Id, 0);
        TMervishPortalTicket ticket;
        ticket.Id = 99;
        EXPECT_FALSE(Store.FindTicket(bad, ticket));
        EXPECT_EQ(ticket.Id, 0);
    }
}

TEST_F(PortalSessionStore, CompanyStampAndEndingSessions) {
    TMervishPortalSession first, second, third, foreign;
    const std::string token = Store.CreateSession(User(5, "ewa"), "", first);
    const std::string token2 = Store.CreateSession(User(5, "ewa"), "", second);
    const std::string token3 = Store.CreateSession(User(5, "ewa"), "", third);
    const std::string foreignToken = Store.CreateSession(User(6, "ola"), "", foreign);

    Store.SetSessionCompany(first.Id, 12);
    // Both setters write by session Id, and the next FindSession reads the values back.
    Store.SetPasswordStamp(first.Id, "nowy-znacznik");
    TMervishPortalSession found;
    ASSERT_TRUE(Store.FindSession(token, found));
    EXPECT_EQ(found.CompanyId, 12);
    EXPECT_TRUE(SessionHasCompany(found));
    EXPECT_EQ(found.PasswordStamp, "nowy-znacznik");
    // Company 0 is stored as NULL, so all four sessions now have a NULL id_firma.
    Store.SetSessionCompany(first.Id, 0);
    EXPECT_EQ(Db.Text("SELECT COUNT(*) FROM mervish_portal_sesja WHERE id_firma IS NULL"), "4");
    ASSERT_TRUE(Store.FindSession(token, found));
    EXPECT_EQ(found.CompanyId, 0);

    // Only the given user's live sessions are counted, while a user id of 0 counts live sessions
    // of every user.
    EXPECT_EQ(Store.ActiveSessionCount(5), 3);
    EXPECT_EQ(Store.ActiveSessionCount(0), 4);
    // Every session of user 5 except first is ended, so only first stays active.
    Store.EndUserSessions(5, first.Id);
    EXPECT_EQ(Store.ActiveSessionCount(5), 1);
    EXPECT_TRUE(Store.FindSession(token, found));
    EXPECT_FALSE(Store.FindSession(token2, found));
    EXPECT_TRUE(found.Ended);
    EXPECT_EQ(found.UserId, 5);  // an ended session still tells whose it was
    EXPECT_TRUE(Store.FindSession(foreignToken, found));

    Store.EndSession(foreign.Id);
    EXPECT_FALSE(Store.FindSession(foreignToken, found));
    // A negative id also counts every user: only first is left after foreign ends.
    EXPECT_EQ(Store.ActiveSessionCount(-1), 1);
    // An excepted id of 0 ends all of user 5's sessions, leaving nothing active.
    Store.EndUserSessions(5, 0);
    EXPECT_EQ(Store.ActiveSessionCount(0), 0);

    // Expired sessions are not counted either.
    Store.CreateSession(User(8, "jan"), "", found);
    EXPECT_EQ(Store.ActiveSessionCount(8), 1);
    // Thirty idle minutes expire the new session, and an expired session drops out of the count
    // although it was never ended.
    Db.Now = IncMinute(Db.Now, 30);
    EXPECT_EQ(Store.ActiveSessionCount(8), 0);
}

TEST_F(PortalSessionStore, PurgeKeepsAndDeletesExactlyTheOldRows) {
    const TDateTime now = At(20, 12, 0);
    auto session = [&](TDateTime created, bool end) {
        Db.Now = created;
        TMervishPortalSession s;
        Store.CreateSession(User(1, "kto"), "", s);
        if (end) Store.EndSession(s.Id);
        return s.Id;
    };
    // Sessions whose end, or whose expiry if they were never ended, is more than 168 hours before
    // now are purged; one ended exactly 168 hours ago is kept. So the rows from 200 hours and from
    // 169 hours go, and the rest stay.
    const int32_t expired100h = session(IncMinute(IncHour(now, -100), -30), false);  // expired 100 hours ago
    session(IncHour(now, -200), true);  // ended, last active 200 hours ago
    const int32_t ended100h = session(IncHour(now, -100), true);
    session(IncMinute(IncHour(now, -169), -30), false);              // never ended, expired 169 hours ago
    const int32_t endedAtLimit = session(IncHour(now, -168), true);  // last activity exactly at the limit
    const int32_t open = session(IncMinute(now, -5), false);

    auto fail = [&](TDateTime at, const char* login, int times) {
        Db.Now = at;
        for (int i = 0; i < times; ++i) Store.RegisterFailure(login);
    };
    // Login rows last failed 200 hours ago go whether or not a past lock existed. The 100-hour row
    // stays, and so does the old row whose lock the update pushes past now.
    fail(IncHour(now, -200), "stary-zablokowany", 5);  // its lock ran out long ago
    fail(IncHour(now, -200), "stary", 1);              // never locked
    fail(IncHour(now, -100), "nowszy", 5);
    fail(IncHour(now, -200), "stary-w-blokadzie", 1);
    Db.Connection.ExecSQL(
        "UPDATE mervish_portal_logowanie SET zablokowane_do = '2026-03-21 00:00:00' WHERE login = "
        "'stary-w-blokadzie'");

    auto ticket = [&](TDateTime created) {
        Db.Now = created;
        TMervishPortalTicket t;
        Store.CreateTicket(User(1, "kto"), mptCode, "", t);
        return t.Id;
    };
    // A code ticket lives 5 minutes, so this one expired 169 hours ago and is purged; the next
    // expired 167 hours ago and stays.
    ticket(IncMinute(IncHour(now, -169), -5));  // expired 169 hours ago
    const int32_t ticket167h = ticket(IncMinute(IncHour(now, -167), -5));

    Db.Now = now;
    Store.PurgeOld();
    auto ids = [&](const std::string& table, const std::string& column) {
        return Db.Text("SELECT group_concat(" + column + ", ',') FROM (SELECT " + column + " FROM " + table +
                       " ORDER BY id)");
    };
    EXPECT_EQ(ids("mervish_portal_sesja", "id"), IntToStr(expired100h) + "," + IntToStr(ended100h) + "," +
                                                     IntToStr(endedAtLimit) + "," + IntToStr(open));
    EXPECT_EQ(ids("mervish_portal_logowanie", "login"), "nowszy,stary-w-blokadzie");
    EXPECT_EQ(ids("mervish_portal_bilet", "id"), IntToStr(ticket167h));

    // Inside an open transaction the purge joins it: rolling back keeps every row.
    Db.Now = IncHour(now, 1000);
    Db.Connection.StartTransaction();
    Store.PurgeOld();
    Db.Connection.Rollback();
    EXPECT_EQ(Db.Count("mervish_portal_sesja"), 4);
}

}  // namespace
