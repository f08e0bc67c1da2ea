#pragma once
// The portal's sign-in state as records (a bearer-token session, a login's failure counter, a two-factor
// ticket) and the pure rules over them: validity, expiry, lifetimes, limits, the token form and the
// password stamp. Times are local date-times from the store's clock; 0 means "none".
#include <cstdint>
#include <string>
#include <string_view>

#include "core/DateTime.h"

// One row of mervish_portal_sesja.
struct TMervishPortalSession {
    int32_t Id = 0;  // 0 in an empty record
    int32_t UserId = 0;
    std::string Login;          // as at sign-in, at most 50 characters
    std::string PasswordStamp;  // PasswordStampOf the user's hash at sign-in
    int32_t CompanyId = 0;      // 0 while none is chosen
    std::string Address;        // trimmed, at most 64 characters
    TDateTime CreatedAt = 0;
    TDateTime LastActivityAt = 0;
    TDateTime ExpiresAt = 0;  // valid strictly before
    bool Ended = false;
};

// One row of mervish_portal_logowanie.
struct TMervishPortalLoginAttempts {
    std::string Login;  // LoginKey
    int32_t FailedAttempts = 0;
    TDateTime LockedUntil = 0;  // 0 when not locked
    TDateTime LastAttemptAt = 0;
};

// What a ticket allows next; stored as ordinal + 1.
enum TMervishPortalTicketKind : uint8_t {
    mptCode,   // enter a TOTP or backup code
    mptSetup,  // enable two-factor authentication first
};

// One row of mervish_portal_bilet.
struct TMervishPortalTicket {
    int32_t Id = 0;
    int32_t UserId = 0;
    std::string Login;
    std::string PasswordStamp;
    TMervishPortalTicketKind Kind = mptCode;
    std::string Address;
    TDateTime CreatedAt = 0;
    TDateTime ExpiresAt = 0;  // valid strictly before
    int32_t FailedAttempts = 0;
    bool Used = false;  // consumed, or used up by failures
};

inline constexpr int MervishPortalSessionIdleSeconds = 1800;
inline constexpr int MervishPortalSessionMaxMinutes = 720;
inline constexpr int MervishPortalLockAfterFailures = 5;
inline constexpr int MervishPortalLockSeconds = 900;
inline constexpr int MervishPortalLoginLength = 50;
inline constexpr int MervishPortalAddressLength = 64;

// Id > 0, not ended, and now before ExpiresAt.
bool IsSessionValid(const TMervishPortalSession& session, TDateTime now);
bool SessionHasCompany(const TMervishPortalSession& session);
// The earlier of last activity + 1800 seconds and created + 720 minutes.
TDateTime SessionExpiry(TDateTime created, TDateTime lastActivity);

// LockedUntil set and now before it.
bool IsLoginLocked(const TMervishPortalLoginAttempts& attempts, TDateTime now);
// 0 when not locked; otherwise the whole seconds left, in minutes rounded up, at least 1.
int LockMinutesLeft(const TMervishPortalLoginAttempts& attempts, TDateTime now);

int MervishPortalTicketKindCode(TMervishPortalTicketKind kind);
// 1 and 2 give mptCode and mptSetup; any other code gives false and leaves `kind` as it was.
bool TryMervishPortalTicketKindFromCode(int code, TMervishPortalTicketKind& kind);
int TicketLifetimeMinutes(TMervishPortalTicketKind kind);   // mptCode 5, mptSetup 15
int TicketMaxFailures(TMervishPortalTicketKind kind);       // mptCode 3, mptSetup 5
std::string TicketKindText(TMervishPortalTicketKind kind);  // "kod", "wlaczenie"
// Id > 0, not used, now before ExpiresAt and fewer failures than the kind allows.
bool IsTicketValid(const TMervishPortalTicket& ticket, TDateTime now);
int TicketAttemptsLeft(const TMervishPortalTicket& ticket);

// Trimmed of blanks and control characters, case-folded like the user store's login match ("ß" is
// "ss"), at most its first 50 characters.
std::string LoginKey(std::string_view login);
// 64 lower-case hexadecimal digits from 32 cryptographically random bytes. Handed to the client once;
// only its Sha256Hex is ever stored.
std::string NewPortalToken();
// SHA-256 of the text's UTF-8 bytes as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view text);
// Exactly 64 characters, each a hexadecimal digit of either case.
bool IsPortalTokenForm(std::string_view text);
// Sha256Hex("mervish-portal:" + hash): tells a session or ticket of an earlier password.
std::string PasswordStampOf(std::string_view passwordHash);
// Whether the stamp is the one of that hash, compared in constant time.
bool PasswordStampMatches(std::string_view passwordHash, std::string_view stamp);
