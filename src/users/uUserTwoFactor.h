#pragma once
// The two-factor (TOTP) sign-in of one program user, kept in the tables uzytkownik_totp, uzytkownik_totp_kod
// and uzytkownik_totp_zaufane of the module "Uzytkownicy": set-up with a pending secret confirmed by a
// first code, code checks with a replay guard and a lock after repeated failures, one-time recovery codes,
// the administrator's requirement flag and trusted browsers. Used on one thread at a time; the connection
// is not owned. Never logs secrets, codes or keys.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/DateTime.h"
#include "core/Exception.h"
#include "platform/db/UniConnection.h"

QUILL_DECLARE_EXCEPTION(ETwoFactorError, Exception);

constexpr int TwoFactorMaxFailures = 5;
constexpr int TwoFactorLockSeconds = 900;
constexpr int TwoFactorLockMinutes = 15;
constexpr int RecoveryCodeSetSize = 10;
constexpr int TrustedBrowserDays = 30;

struct TTwoFactorState {
    int32_t UserId = 0;
    bool Enabled = false;
    bool Required = false;
    TDateTime EnabledAt = 0;
    int32_t RecoveryCodesLeft = 0;
    int32_t TrustedCount = 0;
    TDateTime LockedUntil = 0;  // 0 unless a lock is in force now

    bool NeedsSetup() const { return Required && !Enabled; }
    std::string Text() const;
};

enum TTwoFactorCheck : uint8_t { tfcOk, tfcWrongCode, tfcLocked, tfcNotEnabled };
std::string TwoFactorCheckText(TTwoFactorCheck ACheck);

// What a password sign-in still needs.
enum TTwoFactorNeed : uint8_t { tfnNone, tfnCode, tfnSetup };

class TUserTwoFactor {
public:
    // Raises EArgumentNilException "Logowanie dwuetapowe wymaga połączenia z bazą danych.".
    explicit TUserTwoFactor(TUniConnection* AConnection);

    // The local time of every check and stamp; the system clock unless set.
    void SetClock(TClock AClock) { FClock = std::move(AClock); }

    bool SchemaExists();
    TTwoFactorState State(int32_t AUserId);
    TTwoFactorNeed LoginNeed(int32_t AUserId, std::string_view ASelector, std::string_view ASecret);
    bool IsTrusted(int32_t AUserId, std::string_view ASelector, std::string_view ASecret);

    // A new pending secret (Base32); a secret in force stays until a confirmation replaces it.
    std::string BeginSetup(int32_t AUserId);
    std::string PendingSecret(int32_t AUserId);
    // Switches the pending secret on with a fresh set of recovery codes (display form in ARecoveryCodes),
    // in one transaction (joined when one is open).
    TTwoFactorCheck ConfirmSetup(int32_t AUserId, std::string_view ACode,
                                 std::vector<std::string>& ARecoveryCodes);
    // Off, with the recovery codes and trusted browsers gone; the requirement flag stays.
    void Disable(int32_t AUserId);
    void SetRequired(int32_t AUserId, bool ARequired);
    // A six-digit code or an eight-digit recovery code; five failures in a row lock for 15 minutes.
    TTwoFactorCheck Verify(int32_t AUserId, std::string_view ACode);
    // Replaces every stored recovery code in one transaction; raises ETwoFactorError while off.
    std::vector<std::string> NewRecoveryCodes(int32_t AUserId);
    // Trusts a browser for 30 days (dropping the user's expired ones) in one transaction. The selector and
    // key go to the browser only; the key is stored as its SHA-256.
    void Trust(int32_t AUserId, std::string_view AStation, std::string& ASelector, std::string& ASecret,
               TDateTime& AValidTo);
    void DeleteTrusted(std::string_view ASelector);
    void ForgetTrusted(int32_t AUserId);

private:
    TDateTime Now() const { return FClock ? FClock() : ::Now(); }
    void EnsureRow(int32_t AUserId);
    void ReplaceRecoveryCodes(int32_t AUserId, const std::vector<std::string>& ACodes);
    bool UseRecoveryCode(int32_t AUserId, const std::string& ADigits);
    TTwoFactorCheck CountFailure(int32_t AUserId);

    TUniConnection* FConnection;
    TClock FClock;
};

// Ten distinct recovery codes in display form.
std::vector<std::string> NewRecoveryCodeSet();
