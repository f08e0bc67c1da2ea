/*
 * Checks the portal rules that need no database: sliding session expiry capped twelve hours after
 * sign-in, session and ticket validity, lock minutes left, ticket kind codes and limits, login key
 * normalisation, and token, digest and password-stamp forms. Each test calls the free functions
 * with times built by At on one fixed day. It compares results as strings from Text, so a
 * one-millisecond difference shows in the failure message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DateTime.h"
#include "portal/uMervishPortal.h"

namespace {

// Every time falls on one fixed day, so the expected strings below differ only in hour, minute,
// second and millisecond.
TDateTime At(int hour, int minute, int second = 0, int msec = 0) {
    return EncodeDateTime(2026, 3, 14, hour, minute, second, msec);
}

std::string Text(TDateTime value) {
    return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", value);
}

TEST(PortalSessionRules, ExpirySlidesThirtyMinutesButEndsTwelveHoursAfterSignIn) {
    EXPECT_EQ(Text(SessionExpiry(At(8, 0), At(8, 0))), "2026-03-14 08:30:00.000");
    EXPECT_EQ(Text(SessionExpiry(At(8, 0), At(8, 10))), "2026-03-14 08:40:00.000");
    // Four hours after an 08:00 sign-in the 20:00 cap is far off, so the plain slide applies:
    // 12:00 plus 30 minutes gives 12:30.
    EXPECT_EQ(Text(SessionExpiry(At(8, 0), At(12, 0))), "2026-03-14 12:30:00.000");
    // Signed in at 00:05, the twelve-hour cap is 12:05, which is earlier than the 12:30 a use at
    // 12:00 would give, so the cap wins.
    EXPECT_EQ(Text(SessionExpiry(At(0, 5), At(12, 0))), "2026-03-14 12:05:00.000");

    // Used every 20 minutes from 08:00 on: the last use at 19:45 cannot carry it past 20:00.
    TMervishPortalSession session;
    session.Id = 1;
    session.CreatedAt = At(8, 0);
    session.ExpiresAt = SessionExpiry(session.CreatedAt, session.CreatedAt);
    TDateTime now = At(8, 25);
    // Uses at 08:25, 08:45 and so on up to 19:45 each come 20 minutes after the previous one,
    // inside its 30-minute window, so each must still be valid before it slides the expiry; the
    // loop stops once now passes 19:46.
    for (; now < At(19, 46); now = IncMinute(now, 20)) {
        ASSERT_TRUE(IsSessionValid(session, now)) << Text(now);
        session.ExpiresAt = SessionExpiry(session.CreatedAt, now);
    }
    EXPECT_EQ(Text(now), "2026-03-14 20:05:00.000");  // the last use was at 19:45
    // From the 19:45 use, thirty minutes would reach 20:15, which is past the cap, so expiry is
    // clipped to 08:00 plus 12 hours, which is 20:00.
    EXPECT_EQ(Text(session.ExpiresAt), "2026-03-14 20:00:00.000");
    EXPECT_TRUE(IsSessionValid(session, At(19, 59, 59, 999)));
    // Expiry is exclusive: the session is valid one millisecond before 20:00 and invalid at 20:00
    // exactly.
    EXPECT_FALSE(IsSessionValid(session, At(20, 0)));
}

TEST(PortalSessionRules, ValidityNeedsIdNotEndedAndTimeLeft) {
    TMervishPortalSession session;
    session.Id = 5;
    session.ExpiresAt = At(9, 0);
    EXPECT_TRUE(IsSessionValid(session, At(8, 59)));
    session.Ended = true;
    EXPECT_FALSE(IsSessionValid(session, At(8, 59)));
    session.Ended = false;
    // An Id of zero makes the session invalid even with time left and Ended false.
    session.Id = 0;
    EXPECT_FALSE(IsSessionValid(session, At(8, 59)));
    // SessionHasCompany does not depend on validity: with Id still zero it turns true once
    // CompanyId is set to 3.
    EXPECT_FALSE(SessionHasCompany(session));
    session.CompanyId = 3;
    EXPECT_TRUE(SessionHasCompany(session));
}

TEST(PortalSessionRules, LockMinutesLeftRoundsWholeSecondsUp) {
    struct TCase {
        TDateTime LockedUntil;
        bool Locked;
        int Minutes;
    };
    const TDateTime now = At(10, 0);
    // Locked means LockedUntil is after now; a lock ending exactly at now, one already past, or a
    // zero LockedUntil is unlocked and shows 0 minutes. Minutes round up: 61 s gives 2, 60 s gives
    // 1, 901 s gives 16. Even 500 ms left shows 1 minute.
    const std::vector<TCase> cases = {
        {IncSecond(now, 61), true, 2},
        {IncSecond(now, 60), true, 1},
        {IncMilliSecond(now, 500), true, 1},
        {IncMilliSecond(now, 60999), true, 1},  // the fraction of a second is dropped
        {IncSecond(now, 900), true, 15},
        {IncSecond(now, 901), true, 16},
        {now, false, 0},
        {IncSecond(now, -1), false, 0},
        {0, false, 0},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(Text(item.LockedUntil));
        TMervishPortalLoginAttempts attempts;
        attempts.LockedUntil = item.LockedUntil;
        EXPECT_EQ(IsLoginLocked(attempts, now), item.Locked);
        EXPECT_EQ(LockMinutesLeft(attempts, now), item.Minutes);
    }
}

TEST(PortalSessionRules, TicketKindsCodesLifetimesLimitsAndTexts) {
    struct TCase {
        TMervishPortalTicketKind Kind;
        int Code, Lifetime, MaxFailures;
        std::string Text;
    };
    // Codes 1 and 2 stand for mptCode and mptSetup, with lifetimes of 5 and 15 minutes and limits
    // of 3 and 5 failures.
    for (const auto& item : {TCase{mptCode, 1, 5, 3, "kod"}, TCase{mptSetup, 2, 15, 5, "wlaczenie"}}) {
        EXPECT_EQ(MervishPortalTicketKindCode(item.Kind), item.Code);
        // The output starts as the other kind, so a decoder that returned true without writing it
        // would fail the equality check.
        TMervishPortalTicketKind decoded = item.Kind == mptCode ? mptSetup : mptCode;
        EXPECT_TRUE(TryMervishPortalTicketKindFromCode(item.Code, decoded));
        EXPECT_EQ(decoded, item.Kind);
        EXPECT_EQ(TicketLifetimeMinutes(item.Kind), item.Lifetime);
        EXPECT_EQ(TicketMaxFailures(item.Kind), item.MaxFailures);
        EXPECT_EQ(TicketKindText(item.Kind), item.Text);
    }
    // Any code other than 1 or 2, including zero and negatives, is refused.
    for (int code : {0, 3, -1}) {
        TMervishPortalTicketKind kind = mptSetup;
        EXPECT_FALSE(TryMervishPortalTicketKindFromCode(code, kind)) << code;
    }
}

TEST(PortalSessionRules, TicketValidUntilUsedExpiredOrOutOfAttempts) {
    struct TCase {
        const char* Title;
        TMervishPortalTicketKind Kind;
        int Failures;
        bool Used;
        TDateTime Now;
        bool Valid;
        int Left;
    };
    // Left is the kind's failure limit minus FailedAttempts, floored at zero: 7 failures on a code
    // ticket give 0, not -4. It is reported unchanged for tickets that are invalid only because
    // they are used or expired.
    const std::vector<TCase> cases = {
        {"fresh code ticket", mptCode, 0, false, At(9, 0), true, 3},
        {"code ticket, two failures", mptCode, 2, false, At(9, 0), true, 1},
        {"code ticket, three failures", mptCode, 3, false, At(9, 0), false, 0},
        {"setup ticket, four failures", mptSetup, 4, false, At(9, 0), true, 1},
        {"setup ticket, five failures", mptSetup, 5, false, At(9, 0), false, 0},
        {"failures past the limit", mptCode, 7, false, At(9, 0), false, 0},
        {"used", mptSetup, 0, true, At(9, 0), false, 5},
        {"at its expiry", mptCode, 0, false, At(9, 5), false, 3},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.Title);
        TMervishPortalTicket ticket;
        ticket.Id = 4;
        ticket.Kind = item.Kind;
        ticket.FailedAttempts = item.Failures;
        ticket.Used = item.Used;
        // Every ticket expires at 09:05, so Now 09:00 is inside its lifetime, while Now 09:05
        // already counts as expired.
        ticket.ExpiresAt = At(9, 5);
        EXPECT_EQ(IsTicketValid(ticket, item.Now), item.Valid);
        EXPECT_EQ(TicketAttemptsLeft(ticket), item.Left);
    }
    // A default ticket with Id zero is invalid even before its expiry.
    TMervishPortalTicket empty;
    empty.ExpiresAt = At(9, 5);
    EXPECT_FALSE(IsTicketValid(empty, At(9, 0)));
}

TEST(PortalSessionRules, LoginKeyTrimsLowersAndCuts) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  Jan.KOWALSKI \t", "jan.kowalski"},
        {"\x01ŻANETA Łęcka\x1f", "żaneta łęcka"},
        {"ſtraße", "strasse"},
        {std::string(10, 'X') + std::string(50, 'Y'), std::string(10, 'x') + std::string(40, 'y')},
        {std::string(60, 'A'), std::string(50, 'a')},
        {"   ", ""},
    };
    // A login key trims surrounding whitespace and control characters, lowers letters beyond
    // ASCII, folds case fully so that ſtraße becomes strasse, and keeps at most 50 characters. A
    // 60-character login loses its last 10, and a blank login becomes empty.
    for (const auto& [login, key] : cases) EXPECT_EQ(LoginKey(login), key) << login;
}

TEST(PortalSessionRules, TokensDigestsAndStamps) {
    const std::string token = NewPortalToken();
    // 64 hex characters carry 32 bytes, and a second call must give a different token.
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(NewPortalToken(), token);

    EXPECT_TRUE(IsPortalTokenForm(token));
    // The form check accepts upper-case hex as well. It needs exactly 64 characters, each a hex
    // digit, so one wrong length or one g fails.
    EXPECT_TRUE(IsPortalTokenForm(std::string(64, 'F')));
    EXPECT_FALSE(IsPortalTokenForm(std::string(63, 'a')));
    EXPECT_FALSE(IsPortalTokenForm(std::string(65, 'a')));
    EXPECT_FALSE(IsPortalTokenForm(std::string(63, 'a') + "g"));
    EXPECT_FALSE(IsPortalTokenForm(""));

    // Sha256Hex returns the digest of the string's bytes as lowercase hex, so multi-byte letters
    // are hashed as they are encoded.
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256Hex("zażółć"), "7eefe5e3046c86cec19ce1215e0a04724124d948468005a1ebc4adf2643bea13");
    // This is the same stored hash and the same stamp that CreateSession puts into PasswordStamp
    // in the store tests.
    EXPECT_EQ(PasswordStampOf("PBKDF2$SHA256$600000$c2FsdA==$aGFzaA=="),
              "569abfdc3497a8757a8aaed122873d5c272d1c879e2f1fa9a8a6692244cb30d3");
}

}  // namespace
