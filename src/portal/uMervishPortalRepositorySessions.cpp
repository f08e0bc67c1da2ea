// The session and ticket operations of TMervishPortalRepository.
#include "core/Text.h"
#include "platform/db/UniQuery.h"
#include "portal/uMervishPortalRepository.h"
#include "portal/uMervishPortalRepositorySql.h"
#include "users/uUser.h"

using namespace MervishPortalSql;

namespace {

const char* const SessionColumns =
    "SELECT id, id_uzytkownik, login, znacznik_hasla, id_firma, adres, utworzona, ostatnia_aktywnosc, "
    "wygasa, "
    "zakonczona FROM mervish_portal_sesja WHERE ";
const char* const TicketColumns =
    "SELECT id, id_uzytkownik, login, znacznik_hasla, rodzaj, adres, utworzony, wazny_do, bledy, zuzyty "
    "FROM mervish_portal_bilet WHERE ";

// The digest under which a token is stored: of its trimmed, lower-case form. Empty when the token does
// not have the form of one.
std::string TokenDigest(std::string_view AToken) {
    const std::string token = Trim(AToken);
    return IsPortalTokenForm(token) ? Sha256Hex(AsciiLowerCase(token)) : std::string();
}

std::string StoredLogin(const TUser& AUser) {
    return Utf16Left(AUser.Login, MervishPortalLoginLength);
}
std::string StoredAddress(std::string_view AAddress) {
    return Utf16Left(Trim(AAddress), MervishPortalAddressLength);
}

// Reads one session by `id` or `skrot_tokenu` (the parameter the text names); false without a row, the
// record then being empty.
bool ReadSession(TUniConnection* AConnection, std::string_view AWhere, std::initializer_list<TParam> AParams,
                 TMervishPortalSession& ASession) {
    ASession = {};
    const auto query = NewQuery(AConnection, std::string(SessionColumns) + std::string(AWhere), AParams);
    query->Open();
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
    ASession.Ended = query->Fields(9).AsInteger() != 0;
    return true;
}

bool ReadTicket(TUniConnection* AConnection, std::string_view AWhere, std::initializer_list<TParam> AParams,
                TMervishPortalTicket& ATicket) {
    ATicket = {};
    const auto query = NewQuery(AConnection, std::string(TicketColumns) + std::string(AWhere), AParams);
    query->Open();
    if (query->IsEmpty()) return false;
    ATicket.Id = query->Fields(0).AsInteger();
    ATicket.UserId = query->Fields(1).AsInteger();
    ATicket.Login = query->Fields(2).AsString();
    ATicket.PasswordStamp = query->Fields(3).AsString();
    if (!TryMervishPortalTicketKindFromCode(query->Fields(4).AsInteger(), ATicket.Kind))
        ATicket.Kind = mptCode;
    ATicket.Address = query->Fields(5).AsString();
    ATicket.CreatedAt = query->Fields(6).AsDateTime();
    ATicket.ExpiresAt = query->Fields(7).AsDateTime();
    ATicket.FailedAttempts = query->Fields(8).AsInteger();
    ATicket.Used = query->Fields(9).AsInteger() != 0;
    return true;
}

void Exec(TUniConnection* AConnection, std::string_view ASql, std::initializer_list<TParam> AParams) {
    NewQuery(AConnection, ASql, AParams)->ExecSQL();
}

}  // namespace

std::string TMervishPortalRepository::CreateSession(const TUser& AUser, std::string_view AAddress,
                                                    TMervishPortalSession& ASession) {
    if (AUser.Id <= 0) throw EMervishPortalError("Sesja portalu wymaga zapisanego użytkownika.");
    std::string token = NewPortalToken();
    const TDateTime now = Now();
    const int32_t id =
        InsertReturningId(FConnection, FIsSqlServer, InsertSessionSql(FIsSqlServer),
                          {TextParam("skrot_tokenu", Sha256Hex(token)), IntParam("id_uzytkownik", AUser.Id),
                           TextParam("login", StoredLogin(AUser)),
                           TextParam("znacznik_hasla", PasswordStampOf(AUser.PasswordHash)),
                           TextParam("adres", StoredAddress(AAddress)), DateParam("utworzona", now),
                           DateParam("wygasa", SessionExpiry(now, now))});
    if (!ReadSession(FConnection, "id = :id", {IntParam("id", id)}, ASession))
        throw EMervishPortalError("Nie odczytano zapisanej sesji portalu.");
    return token;
}

bool TMervishPortalRepository::FindSession(std::string_view AToken, TMervishPortalSession& ASession) {
    ASession = {};
    const std::string digest = TokenDigest(AToken);
    if (digest.empty()) return false;
    if (!ReadSession(FConnection, "skrot_tokenu = :skrot_tokenu", {TextParam("skrot_tokenu", digest)},
                     ASession))
        return false;
    const TDateTime now = Now();
    if (!IsSessionValid(ASession, now)) return false;
    const TDateTime expires = SessionExpiry(ASession.CreatedAt, now);
    if (CompareDateTime(now, expires) >= 0) return false;
    Exec(FConnection,
         "UPDATE mervish_portal_sesja SET ostatnia_aktywnosc = :ostatnia_aktywnosc, wygasa = :wygasa WHERE "
         "id = :id",
         {DateParam("ostatnia_aktywnosc", now), DateParam("wygasa", expires), IntParam("id", ASession.Id)});
    ASession.LastActivityAt = now;
    ASession.ExpiresAt = expires;
    return true;
}

void TMervishPortalRepository::SetSessionCompany(int32_t ASessionId, int32_t ACompanyId) {
    Exec(FConnection, "UPDATE mervish_portal_sesja SET id_firma = :id_firma WHERE id = :id",
         {NullableIntParam("id_firma", ACompanyId), IntParam("id", ASessionId)});
}

void TMervishPortalRepository::SetPasswordStamp(int32_t ASessionId, std::string_view AStamp) {
    Exec(FConnection, "UPDATE mervish_portal_sesja SET znacznik_hasla = :znacznik_hasla WHERE id = :id",
         {TextParam("znacznik_hasla", AStamp), IntParam("id", ASessionId)});
}

void TMervishPortalRepository::EndSession(int32_t ASessionId) {
    Exec(FConnection, "UPDATE mervish_portal_sesja SET zakonczona = 1 WHERE id = :id",
         {IntParam("id", ASessionId)});
}

void TMervishPortalRepository::EndUserSessions(int32_t AUserId, int32_t AKeepSessionId) {
    Exec(FConnection,
         "UPDATE mervish_portal_sesja SET zakonczona = 1 WHERE id_uzytkownik = :id_uzytkownik AND zakonczona "
         "= 0 "
         "AND id <> :id",
         {IntParam("id_uzytkownik", AUserId), IntParam("id", AKeepSessionId)});
}

int TMervishPortalRepository::ActiveSessionCount(int32_t AUserId) {
    std::string sql = "SELECT COUNT(*) FROM mervish_portal_sesja WHERE zakonczona = 0 AND wygasa > :teraz";
    if (AUserId > 0) sql += " AND id_uzytkownik = :id_uzytkownik";
    const auto query =
        NewQuery(FConnection, sql, {DateParam("teraz", Now()), IntParam("id_uzytkownik", AUserId)});
    query->Open();
    return query->Fields(0).AsInteger();
}

std::string TMervishPortalRepository::CreateTicket(const TUser& AUser, TMervishPortalTicketKind AKind,
                                                   std::string_view AAddress, TMervishPortalTicket& ATicket) {
    if (AUser.Id <= 0) throw EMervishPortalError("Bilet logowania wymaga zapisanego użytkownika.");
    std::string token = NewPortalToken();
    const TDateTime now = Now();
    const int32_t id =
        InsertReturningId(FConnection, FIsSqlServer, InsertTicketSql(FIsSqlServer),
                          {TextParam("skrot_biletu", Sha256Hex(token)), IntParam("id_uzytkownik", AUser.Id),
                           TextParam("login", StoredLogin(AUser)),
                           TextParam("znacznik_hasla", PasswordStampOf(AUser.PasswordHash)),
                           IntParam("rodzaj", MervishPortalTicketKindCode(AKind)),
                           TextParam("adres", StoredAddress(AAddress)), DateParam("utworzony", now),
                           DateParam("wazny_do", IncSecond(now, TicketLifetimeMinutes(AKind) * 60))});
    if (!ReadTicket(FConnection, "id = :id", {IntParam("id", id)}, ATicket))
        throw EMervishPortalError("Nie odczytano zapisanego biletu logowania.");
    return token;
}

bool TMervishPortalRepository::FindTicket(std::string_view AToken, TMervishPortalTicket& ATicket) {
    ATicket = {};
    const std::string digest = TokenDigest(AToken);
    if (digest.empty()) return false;
    if (!ReadTicket(FConnection, "skrot_biletu = :skrot_biletu", {TextParam("skrot_biletu", digest)},
                    ATicket))
        return false;
    return IsTicketValid(ATicket, Now());
}

TMervishPortalTicket TMervishPortalRepository::RegisterTicketFailure(int32_t ATicketId) {
    Exec(FConnection, "UPDATE mervish_portal_bilet SET bledy = bledy + 1 WHERE id = :id",
         {IntParam("id", ATicketId)});
    TMervishPortalTicket ticket;
    if (ReadTicket(FConnection, "id = :id", {IntParam("id", ATicketId)}, ticket) && !ticket.Used &&
        ticket.FailedAttempts >= TicketMaxFailures(ticket.Kind) && UseTicket(ATicketId))
        ticket.Used = true;
    return ticket;
}

bool TMervishPortalRepository::UseTicket(int32_t ATicketId) {
    const auto query =
        NewQuery(FConnection, "UPDATE mervish_portal_bilet SET zuzyty = 1 WHERE id = :id AND zuzyty = 0",
                 {IntParam("id", ATicketId)});
    query->ExecSQL();
    return query->RowsAffected() > 0;
}
