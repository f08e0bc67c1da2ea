// The session and ticket operations of TMervishPortalRepository.
#include "core/Text.h"
#include "foundation/uStoreQuery.h"
#include "portal/uMervishPortalRepository.h"
#include "portal/uMervishPortalRepositorySql.h"
#include "users/uUser.h"

using namespace MervishPortalSql;
using StoreQuery::Date;
using StoreQuery::Exec;
using StoreQuery::Int;
using StoreQuery::IntOrNull;
using StoreQuery::TextOrNull;
using StoreQuery::TParam;

namespace {

// A prefix ending in WHERE that ReadSession completes. The column order here is the index order
// ReadSession reads the fields by.
const char* const SessionColumns =
    "SELECT id, id_uzytkownik, login, znacznik_hasla, id_firma, adres, utworzona, ostatnia_aktywnosc, "
    "wygasa, "
    "zakonczona FROM mervish_portal_sesja WHERE ";
// A prefix ending in WHERE that ReadTicket completes; the column order matches the indexes
// ReadTicket reads.
const char* const TicketColumns =
    "SELECT id, id_uzytkownik, login, znacznik_hasla, rodzaj, adres, utworzony, wazny_do, bledy, zuzyty "
    "FROM mervish_portal_bilet WHERE ";

// The digest under which a token is stored: of its trimmed, lower-case form. Empty when the token does
// not have the form of one.
std::string TokenDigest(std::string_view AToken) {
    // Trimming and lower-casing make a padded or upper-case copy of a token map to the same
    // digest. Because CreateSession hashes the raw token, lookups match only when NewPortalToken's
    // output is already in this trimmed, lower-case form.
    const std::string token = Trim(AToken);
    return IsPortalTokenForm(token) ? Sha256Hex(AsciiLowerCase(token)) : std::string();
}

// The login is cut to the column length, counted in UTF-16 units, before it is stored with a
// session or ticket.
std::string StoredLogin(const TUser& AUser) {
    return Utf16Left(AUser.Login, MervishPortalLoginLength);
}
std::string StoredAddress(std::string_view AAddress) {
    return Utf16Left(Trim(AAddress), MervishPortalAddressLength);
}

// Reads one session by `id` or `skrot_tokenu` (the parameter the text names); false without a row, the
// record then being empty.
bool ReadSession(TUniConnection* AConnection, std::string_view AWhere, const std::vector<TParam>& AParams,
                 TMervishPortalSession& ASession) {
    // Cleared first, so a miss leaves an empty record rather than the caller's previous contents.
    ASession = {};
    const auto query =
        StoreQuery::Open(AConnection, std::string(SessionColumns) + std::string(AWhere), AParams);
    if (query->IsEmpty()) return false;
    ASession.Id = query->Fields(0).AsInteger();
    ASession.UserId = query->Fields(1).AsInteger();
    ASession.Login = query->Fields(2).AsString();
    ASession.PasswordStamp = query->Fields(3).AsString();
    ASession.CompanyId = query->Fields(4).AsInteger();
    ASession.Address = query->Fields(5).AsString();
    ASession.CreatedAt = query->Fields(6).AsDateTime();
    ASession.LastActivityAt = query->Fields(7).AsDateTime();
    ASession.ExpiresAt = query->Fields(8).AsDateTime();
    // Any nonzero value of the flag counts as ended.
    ASession.Ended = query->Fields(9).AsInteger() != 0;
    return true;
}

bool ReadTicket(TUniConnection* AConnection, std::string_view AWhere, const std::vector<TParam>& AParams,
                TMervishPortalTicket& ATicket) {
    ATicket = {};
    const auto query =
        StoreQuery::Open(AConnection, std::string(TicketColumns) + std::string(AWhere), AParams);
    if (query->IsEmpty()) return false;
    ATicket.Id = query->Fields(0).AsInteger();
    ATicket.UserId = query->Fields(1).AsInteger();
    ATicket.Login = query->Fields(2).AsString();
    ATicket.PasswordStamp = query->Fields(3).AsString();
    // An unknown kind code is read as mptCode instead of failing the read.
    if (!TryMervishPortalTicketKindFromCode(query->Fields(4).AsInteger(), ATicket.Kind))
        ATicket.Kind = mptCode;
    ATicket.Address = query->Fields(5).AsString();
    ATicket.CreatedAt = query->Fields(6).AsDateTime();
    ATicket.ExpiresAt = query->Fields(7).AsDateTime();
    ATicket.FailedAttempts = query->Fields(8).AsInteger();
    ATicket.Used = query->Fields(9).AsInteger() != 0;
    return true;
}

}  // namespace

std::string TMervishPortalRepository::CreateSession(const TUser& AUser, std::string_view AAddress,
                                                    TMervishPortalSession& ASession) {
    // An Id of 0 or less means the user was never stored, so no row is written.
    if (AUser.Id <= 0) throw EMervishPortalError("Sesja portalu wymaga zapisanego użytkownika.");
    std::string token = NewPortalToken();
    const TDateTime now = Now();
    // Only the SHA-256 of the token goes to the database; the raw token leaves only as the return
    // value. The first expiry is computed with both the creation time and the current time set to
    // now.
    const int32_t id = StoreQuery::InsertReturningId(
        FConnection, FIsSqlServer, InsertSessionSql(FIsSqlServer),
        {TextOrNull("skrot_tokenu", Sha256Hex(token)), Int("id_uzytkownik", AUser.Id),
         TextOrNull("login", StoredLogin(AUser)),
         TextOrNull("znacznik_hasla", PasswordStampOf(AUser.PasswordHash)),
         TextOrNull("adres", StoredAddress(AAddress)), Date("utworzona", now),
         Date("wygasa", SessionExpiry(now, now))});
    // Re-read by id so that ASession holds the row as stored, with its login and address
    // truncated.
    if (!ReadSession(FConnection, "id = :id", {Int("id", id)}, ASession))
        throw EMervishPortalError("Nie odczytano zapisanej sesji portalu.");
    return token;
}

bool TMervishPortalRepository::FindSession(std::string_view AToken, TMervishPortalSession& ASession) {
    ASession = {};
    const std::string digest = TokenDigest(AToken);
    // A token not in portal form is rejected without a query.
    if (digest.empty()) return false;
    if (!ReadSession(FConnection, "skrot_tokenu = :skrot_tokenu", {TextOrNull("skrot_tokenu", digest)},
                     ASession))
        return false;
    const TDateTime now = Now();
    // An ended or expired row returns false but stays in ASession for the caller.
    if (!IsSessionValid(ASession, now)) return false;
    // The new expiry is recomputed from the creation time and now. If it is not after now, the
    // session is refused and nothing is written.
    const TDateTime expires = SessionExpiry(ASession.CreatedAt, now);
    if (CompareDateTime(now, expires) >= 0) return false;
    Exec(FConnection,
         "UPDATE mervish_portal_sesja SET ostatnia_aktywnosc = :ostatnia_aktywnosc, wygasa = :wygasa WHERE "
         "id = :id",
         {Date("ostatnia_aktywnosc", now), Date("wygasa", expires), Int("id", ASession.Id)});
    // The values just written are copied into ASession, so the caller sees the sliding expiry
    // without reading the row again.
    ASession.LastActivityAt = now;
    ASession.ExpiresAt = expires;
    return true;
}

void TMervishPortalRepository::SetSessionCompany(int32_t ASessionId, int32_t ACompanyId) {
    Exec(FConnection, "UPDATE mervish_portal_sesja SET id_firma = :id_firma WHERE id = :id",
         {IntOrNull("id_firma", ACompanyId), Int("id", ASessionId)});
}

void TMervishPortalRepository::SetPasswordStamp(int32_t ASessionId, std::string_view AStamp) {
    Exec(FConnection, "UPDATE mervish_portal_sesja SET znacznik_hasla = :znacznik_hasla WHERE id = :id",
         {TextOrNull("znacznik_hasla", AStamp), Int("id", ASessionId)});
}

void TMervishPortalRepository::EndSession(int32_t ASessionId) {
    Exec(FConnection, "UPDATE mervish_portal_sesja SET zakonczona = 1 WHERE id = :id",
         {Int("id", ASessionId)});
}

void TMervishPortalRepository::EndUserSessions(int32_t AUserId, int32_t AKeepSessionId) {
    Exec(FConnection,
         "UPDATE mervish_portal_sesja SET zakonczona = 1 WHERE id_uzytkownik = :id_uzytkownik AND zakonczona "
         "= 0 "
         "AND id <> :id",
         {Int("id_uzytkownik", AUserId), Int("id", AKeepSessionId)});
}

int TMervishPortalRepository::ActiveSessionCount(int32_t AUserId) {
    std::string sql = "SELECT COUNT(*) FROM mervish_portal_sesja WHERE zakonczona = 0 AND wygasa > :teraz";
    // The user filter is added only for positive ids; the :id_uzytkownik parameter is bound in
    // both cases.
    if (AUserId > 0) sql += " AND id_uzytkownik = :id_uzytkownik";
    return static_cast<int>(
        StoreQuery::Scalar(FConnection, sql, {Date("teraz", Now()), Int("id_uzytkownik", AUserId)}));
}

std::string TMervishPortalRepository::CreateTicket(const TUser& AUser, TMervishPortalTicketKind AKind,
                                                   std::string_view AAddress, TMervishPortalTicket& ATicket) {
    if (AUser.Id <= 0) throw EMervishPortalError("Bilet logowania wymaga zapisanego użytkownika.");
    std::string token = NewPortalToken();
    const TDateTime now = Now();
    const int32_t id = StoreQuery::InsertReturningId(
        FConnection, FIsSqlServer, InsertTicketSql(FIsSqlServer),
        {TextOrNull("skrot_biletu", Sha256Hex(token)), Int("id_uzytkownik", AUser.Id),
         TextOrNull("login", StoredLogin(AUser)),
         TextOrNull("znacznik_hasla", PasswordStampOf(AUser.PasswordHash)),
         Int("rodzaj", MervishPortalTicketKindCode(AKind)), TextOrNull("adres", StoredAddress(AAddress)),
         Date("utworzony", now), Date("wazny_do", IncSecond(now, TicketLifetimeMinutes(AKind) * 60))});
    if (!ReadTicket(FConnection, "id = :id", {Int("id", id)}, ATicket))
        throw EMervishPortalError("Nie odczytano zapisanego biletu logowania.");
    return token;
}

bool TMervishPortalRepository::FindTicket(std::string_view AToken, TMervishPortalTicket& ATicket) {
    ATicket = {};
    const std::string digest = TokenDigest(AToken);
    if (digest.empty()) return false;
    if (!ReadTicket(FConnection, "skrot_biletu = :skrot_biletu", {TextOrNull("skrot_biletu", digest)},
                    ATicket))
        return false;
    // ATicket keeps the matched row even when the ticket is no longer valid.
    return IsTicketValid(ATicket, Now());
}

TMervishPortalTicket TMervishPortalRepository::RegisterTicketFailure(int32_t ATicketId) {
    // The counter is raised in SQL (bledy + 1) rather than from a value read earlier, so two
    // failures at the same moment both count.
    Exec(FConnection, "UPDATE mervish_portal_bilet SET bledy = bledy + 1 WHERE id = :id",
         {Int("id", ATicketId)});
    TMervishPortalTicket ticket;
    // The ticket is consumed only when the row still exists, is unused, and its failures have
    // reached the kind's limit. For example, with a limit of 3, the third failure reads
    // FailedAttempts 3 and calls UseTicket.
    if (ReadTicket(FConnection, "id = :id", {Int("id", ATicketId)}, ticket) && !ticket.Used &&
        ticket.FailedAttempts >= TicketMaxFailures(ticket.Kind) && UseTicket(ATicketId))
        ticket.Used = true;
    return ticket;
}

bool TMervishPortalRepository::UseTicket(int32_t ATicketId) {
    // Exec returns the number of rows changed. The zuzyty = 0 condition lets only the first call
    // change the row, so every later call returns false.
    return Exec(FConnection, "UPDATE mervish_portal_bilet SET zuzyty = 1 WHERE id = :id AND zuzyty = 0",
                {Int("id", ATicketId)}) > 0;
}
