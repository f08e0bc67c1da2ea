/*
 * Applies the portal's sign-in rules to session, login-failure and ticket records, comparing every
 * time at millisecond precision through Before. Each ticket kind's lifetime, failure limit and
 * text come from one static row, and any kind other than setup takes the code row. Tokens are
 * random bytes written as hex with the raw bytes wiped afterwards; password stamps hash a prefixed
 * password hash and are compared in constant time.
 */
#include "portal/uMervishPortal.h"

#include <algorithm>

#include "core/Text.h"
#include "foundation/uFileEncryption.h"
#include "foundation/uStoreQuery.h"
#include "platform/crypto/Crypto.h"
#include "portal/uMervishPortalTrustedBrowser.h"

namespace {

// 32 bytes give 64 hex digits, so NewPortalToken's output passes IsPortalTokenForm only while
// these two stay in step.
constexpr int PortalTokenBytes = 32;
constexpr int PortalTokenLength = 64;

struct TTicketKindRow {
    int LifetimeMinutes;
    int MaxFailures;
    const char* Text;
};

const TTicketKindRow& TicketKindRow(TMervishPortalTicketKind kind) {
    static const TTicketKindRow Code{5, 3, "kod"};
    static const TTicketKindRow Setup{15, 5, "wlaczenie"};
    return kind == mptSetup ? Setup : Code;
}

// Stored times have millisecond precision, so the rules compare at that precision too: a time read back
// from the database then compares as the time that was written.
bool Before(TDateTime a, TDateTime b) {
    return CompareDateTime(a, b) < 0;
}

}  // namespace

bool IsSessionValid(const TMervishPortalSession& session, TDateTime now) {
    // Strictly before: a session checked at exactly ExpiresAt is no longer valid.
    return session.Id > 0 && !session.Ended && Before(now, session.ExpiresAt);
}

bool SessionHasCompany(const TMervishPortalSession& session) {
    return session.CompanyId > 0;
}

TDateTime SessionExpiry(TDateTime created, TDateTime lastActivity) {
    const TDateTime idleEnd = IncSecond(lastActivity, MervishPortalSessionIdleSeconds);
    const TDateTime hardEnd = IncMinute(created, MervishPortalSessionMaxMinutes);
    // Created 08:00 with last activity 19:45: the idle end 20:15 is later than the hard end 20:00,
    // so 20:00 is the expiry.
    return Before(hardEnd, idleEnd) ? hardEnd : idleEnd;
}

bool IsLoginLocked(const TMervishPortalLoginAttempts& attempts, TDateTime now) {
    // A LockedUntil of 0 means no lock at all, whatever now is.
    return attempts.LockedUntil != 0 && Before(now, attempts.LockedUntil);
}

int LockMinutesLeft(const TMervishPortalLoginAttempts& attempts, TDateTime now) {
    if (!IsLoginLocked(attempts, now)) return 0;
    const int64_t seconds = SecondsBetween(now, attempts.LockedUntil);
    // 61 seconds left gives (61 + 59) / 60 = 2 minutes; under a second gives 0 whole seconds,
    // raised to 1.
    return static_cast<int>(std::max<int64_t>((seconds + 59) / 60, 1));
}

int MervishPortalTicketKindCode(TMervishPortalTicketKind kind) {
    // mptCode is stored as 1 and mptSetup as 2, so a stored 0 is never a kind.
    return static_cast<int>(kind) + 1;
}

bool TryMervishPortalTicketKindFromCode(int code, TMervishPortalTicketKind& kind) {
    if (code != 1 && code != 2) return false;
    kind = static_cast<TMervishPortalTicketKind>(code - 1);
    return true;
}

int TicketLifetimeMinutes(TMervishPortalTicketKind kind) {
    return TicketKindRow(kind).LifetimeMinutes;
}
int TicketMaxFailures(TMervishPortalTicketKind kind) {
    return TicketKindRow(kind).MaxFailures;
}
std::string TicketKindText(TMervishPortalTicketKind kind) {
    return TicketKindRow(kind).Text;
}

bool IsTicketValid(const TMervishPortalTicket& ticket, TDateTime now) {
    return ticket.Id > 0 && !ticket.Used && Before(now, ticket.ExpiresAt) &&
           ticket.FailedAttempts < TicketMaxFailures(ticket.Kind);
}

int TicketAttemptsLeft(const TMervishPortalTicket& ticket) {
    // Clamped so failures past the limit show 0, never a negative count.
    return std::max(TicketMaxFailures(ticket.Kind) - ticket.FailedAttempts, 0);
}

std::string LoginKey(std::string_view login) {
    // Folded as the user store matches logins, so every writing it signs in with counts on one row.
    return Utf16Left(PolishCaseFold(Trim(login)), MervishPortalLoginLength);
}

std::string NewPortalToken() {
    TBytes bytes = TFileEncryption::RandomBytes(PortalTokenBytes);
    // Clears the raw random bytes when the function returns, after BytesToHex has built the text.
    Crypto::TWipeOnExit wipe(bytes);
    return BytesToHex(bytes);
}

std::string Sha256Hex(std::string_view text) {
    return StoreQuery::Sha256Hex(text);
}

bool IsPortalTokenForm(std::string_view text) {
    return text.size() == PortalTokenLength && IsHexText(text, PortalTokenLength);
}

std::string PasswordStampOf(std::string_view passwordHash) {
    // The fixed prefix keeps a stamp from equalling a plain SHA-256 of the same password hash.
    std::string text = "mervish-portal:";
    text += passwordHash;
    return Sha256Hex(text);
}

bool PasswordStampMatches(std::string_view passwordHash, std::string_view stamp) {
    return Crypto::ConstantTimeEqual(PasswordStampOf(passwordHash), stamp);
}
