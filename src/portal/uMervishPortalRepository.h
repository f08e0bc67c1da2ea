#pragma once
// TMervishPortalRepository: the only way into the portal's three tables (sessions, lock-out rows,
// two-factor tickets) on the shared connection, and the registration of their schema module
// "MervishPortal". Tokens are handed out once and stored only as their SHA-256; a malformed token is
// answered without a query. Used by one thread at a time; every time comes from the injectable clock.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/DateTime.h"
#include "core/Exception.h"
#include "portal/uMervishPortal.h"

class TUniConnection;
class TDbMigrator;
struct TUser;

QUILL_DECLARE_EXCEPTION(EMervishPortalError, Exception);

// Registers the module's two steps (sessions and lock-out; tickets) and marks the module deferred, so
// they run only when the module is migrated by name (TMervishPortalRepository::CreateSchema).
void RegisterMervishPortalMigrations(TDbMigrator& AMigrator);

class TMervishPortalRepository {
public:
    // The connection is the caller's and must outlive the store. Raises EArgumentNilException "Repozytorium
    // Velmora wymaga połączenia z bazą danych." without one, EMervishPortalError "Velmora działa na bazach
    // SQL Server i SQLite (wybrano: %s)." for another provider.
    explicit TMervishPortalRepository(TUniConnection* AConnection, TClock AClock = SystemClock());
    TMervishPortalRepository(const TMervishPortalRepository&) = delete;
    TMervishPortalRepository& operator=(const TMervishPortalRepository&) = delete;

    // "SQL Server" or "SQLite", ignoring case.
    static bool IsSupportedProvider(std::string_view AProviderName);

    TDateTime Now() const { return FClock(); }
    void SetClock(TClock AClock) { FClock = std::move(AClock); }

    // All three tables exist.
    bool SchemaExists();
    // Migrates "Uzytkownicy" and then "MervishPortal", each when registered with the process-wide
    // registry; a failed migration raises EMervishPortalError with the registry's text.
    void CreateSchema();

    // The failure counter of LoginKey(ALogin); zeros when there is none or the key is empty.
    TMervishPortalLoginAttempts LoginAttempts(std::string_view ALogin);
    // Counts one failed password in a transaction (joining an open one): a lock that ran out is cleared
    // with the counter; while locked nothing changes; the fifth failure locks for 900 seconds. An empty
    // key stores nothing.
    TMervishPortalLoginAttempts RegisterFailure(std::string_view ALogin);
    // Deletes the counter (after a successful sign-in).
    void ResetFailures(std::string_view ALogin);

    // A new session of a stored user (Id > 0, else EMervishPortalError "Sesja portalu wymaga zapisanego
    // użytkownika."), valid 30 minutes; the token is returned and never kept; ASession gets the row as
    // stored.
    std::string CreateSession(const TUser& AUser, std::string_view AAddress, TMervishPortalSession& ASession);
    // True when the token (trimmed, either case) names a valid session, whose expiry then slides. False
    // otherwise; ASession then holds the row as read (ended or expired) or is empty when none matches.
    bool FindSession(std::string_view AToken, TMervishPortalSession& ASession);
    // Company 0 stores NULL (no company).
    void SetSessionCompany(int32_t ASessionId, int32_t ACompanyId);
    void SetPasswordStamp(int32_t ASessionId, std::string_view AStamp);
    void EndSession(int32_t ASessionId);
    // Ends the user's open sessions except AKeepSessionId (0 keeps none).
    void EndUserSessions(int32_t AUserId, int32_t AKeepSessionId);
    // Open, unexpired sessions of the user, or of everybody for a user id of 0 or less.
    int ActiveSessionCount(int32_t AUserId);

    // A new ticket of a stored user (else EMervishPortalError "Bilet logowania wymaga zapisanego
    // użytkownika."), valid for the kind's lifetime; the token is returned and never kept.
    std::string CreateTicket(const TUser& AUser, TMervishPortalTicketKind AKind, std::string_view AAddress,
                             TMervishPortalTicket& ATicket);
    // Whether the token names a valid ticket; ATicket holds the row whenever one matches.
    bool FindTicket(std::string_view AToken, TMervishPortalTicket& ATicket);
    // Counts a wrong code; the failure that reaches the kind's limit also consumes the ticket. Returns the
    // ticket as it now stands (empty when it is gone).
    TMervishPortalTicket RegisterTicketFailure(int32_t ATicketId);
    // Consumes the ticket; true only for the call that did, so a ticket is used exactly once.
    bool UseTicket(int32_t ATicketId);

    // In one transaction: deletes sessions ended or expired and last active more than 168 hours ago,
    // lock-out rows whose last failure is that old and whose lock is not in force, and tickets that
    // expired more than 168 hours ago.
    void PurgeOld();

private:
    TUniConnection* FConnection;
    bool FIsSqlServer;
    TClock FClock;
};
