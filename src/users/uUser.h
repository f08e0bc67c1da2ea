#pragma once
// Program users shared with the desktop programs: the user and role records, per-function rights,
// per-company roles, the process-wide registry of program functions, validation with its messages, and
// the stored password hashes. Pure values; no database work here.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/DateTime.h"
#include "core/Exception.h"

QUILL_DECLARE_EXCEPTION(EUserError, Exception);

using TBytes = std::vector<uint8_t>;

// Levels of a right on one program function (ordinal = stored position).
enum TUserPermission : uint8_t { upView, upAdd, upEdit, upDelete, upPrint, upSend, upReceive };
constexpr int UserPermissionCount = 7;

// A set of TUserPermission (Delphi `set of`).
class TUserPermissions {
public:
    constexpr TUserPermissions() = default;
    constexpr TUserPermissions(std::initializer_list<TUserPermission> items) {
        for (TUserPermission p : items) FBits |= Bit(p);
    }
    static constexpr TUserPermissions FromBits(uint8_t bits) {
        TUserPermissions s;
        s.FBits = bits & 0x7F;
        return s;
    }
    constexpr uint8_t Bits() const { return FBits; }
    constexpr bool Contains(TUserPermission p) const { return (FBits & Bit(p)) != 0; }
    constexpr bool Empty() const { return FBits == 0; }
    void Include(TUserPermission p) { FBits |= Bit(p); }
    void Exclude(TUserPermission p) { FBits &= ~Bit(p); }
    constexpr TUserPermissions operator+(TUserPermissions o) const { return FromBits(FBits | o.FBits); }
    constexpr TUserPermissions operator*(TUserPermissions o) const { return FromBits(FBits & o.FBits); }
    constexpr TUserPermissions operator-(TUserPermissions o) const { return FromBits(FBits & ~o.FBits); }
    constexpr bool operator==(const TUserPermissions&) const = default;

private:
    static constexpr uint8_t Bit(TUserPermission p) { return uint8_t(1u << p); }
    uint8_t FBits = 0;
};

// What an unregistered function code offers: everything except sending and receiving.
constexpr TUserPermissions DefaultAvailablePermissions{upView, upAdd, upEdit, upDelete, upPrint};

struct TAppFunction {
    std::string Code;     // normalised, at most 50 characters, no white space
    std::string Caption;  // the code when registered without one
    std::string Group;
    TUserPermissions Available;  // normalised
};

struct TFunctionPermission {
    std::string FunctionCode;
    TUserPermissions Permissions;
    bool operator==(const TFunctionPermission&) const = default;
};
using TFunctionPermissions = std::vector<TFunctionPermission>;

struct TUserCompanyRole {
    int32_t CompanyId = 0;
    int32_t RoleId = 0;
    bool operator==(const TUserCompanyRole&) const = default;
};
using TUserCompanyRoles = std::vector<TUserCompanyRole>;

// Role ids or company ids.
using TUserRoleIds = std::vector<int32_t>;

struct TUserRole {
    int32_t Id = 0;
    std::string Name;
    std::string Description;
    bool IsActive = true;
    TFunctionPermissions Permissions;
    TDateTime CreatedAt = 0;
    TDateTime ModifiedAt = 0;

    void Clear();  // every field empty or zero, then IsActive true
    // Name through CollapseSpaces, Description trimmed, Permissions normalised.
    TUserRole Normalized() const;
};
using TUserRoles = std::vector<TUserRole>;

struct TUser {
    int32_t Id = 0;
    std::string Login;
    std::string FullName;
    std::string Email;
    std::string PasswordHash;
    bool IsAdmin = false;
    bool IsActive = true;
    bool MustChangePassword = false;
    std::string Notes;
    TDateTime CreatedAt = 0;
    TDateTime ModifiedAt = 0;
    TDateTime LastLoginAt = 0;
    TDateTime PreviousLoginAt = 0;  // filled by sign-in only, never stored
    int32_t WindowScale = 0;        // 100, 125 or 150; 0 = not set
    TFunctionPermissions Permissions;
    TUserRoleIds RoleIds;
    TFunctionPermissions RolePermissions;  // derived by ApplyRoles, not stored
    TUserRoleIds CompanyIds;               // empty = every company
    TUserCompanyRoles CompanyRoles;
    int32_t PermissionsCompanyId = 0;  // the company RolePermissions was computed for

    void Clear();  // every field empty or zero, then IsActive true
    TUser Normalized() const;
    // Raises EArgumentException with the password rules' message when they refuse; otherwise stores
    // HashPassword of the password (which may raise what the key derivation raises).
    void SetPassword(std::string_view password);
    bool CheckPassword(std::string_view password) const;
    bool HasPassword() const;
    // The effective rights on one function: direct and role rights, limited to what the function offers,
    // never a level without upView; an administrator gets everything offered; an inactive user nothing.
    TUserPermissions PermissionsFor(std::string_view functionCode) const;
    bool HasPermission(std::string_view functionCode, TUserPermission level) const;
    // Administrators, company 0 and users without a company list may use every company.
    bool HasCompany(int32_t companyId) const;
    // RoleIds plus the roles given for that company (none for company 0), normalised.
    TUserRoleIds RoleIdsFor(int32_t companyId) const;
    // Computes RolePermissions for a company from the given roles.
    void ApplyRoles(int32_t companyId, const TUserRoles& roles);
    // "Full Name (login)", or whichever of the two is non-empty.
    std::string DisplayName() const;
};
using TUsers = std::vector<TUser>;

enum TUserField : uint8_t {
    ufNone,
    ufLogin,
    ufPassword,
    ufPasswordConfirm,
    ufFullName,
    ufEmail,
    ufNotes,
    ufPermissions,
    ufCompanies
};

struct TUserValidationResult {
    TUserField Field = ufNone;
    std::string Message;

    bool HasError() const { return !Message.empty(); }
    static TUserValidationResult Fail(TUserField field, std::string message) {
        return {field, std::move(message)};
    }
};

// Texts and permissions.
// White space and control characters: Unicode Zs, Zl, Zp and Cc (tab, line breaks, U+0085, U+00A0...).
bool ContainsWhitespace(std::string_view text);
// Trims white space and control characters and turns every inner run of them into one space.
std::string CollapseSpaces(std::string_view text);
std::string UserPermissionText(TUserPermission p);
std::string UserPermissionColumn(TUserPermission p);
std::string UserPermissionDeniedText(TUserPermission p);
TUserPermissions NormalizePermissions(TUserPermissions permissions);  // adds upView to a non-empty set
std::string NormalizeFunctionCode(std::string_view code);             // trimmed, ASCII upper case
bool IsValidWindowScale(int32_t scale);

// The program-function registry: written during start-up on the starting thread only, read afterwards.
// Registers or replaces (in place, codes matched ignoring ASCII case) a function. Raises
// EArgumentException for an empty code, one longer than 50 characters or one with white space; the
// registry is then unchanged.
void RegisterAppFunction(std::string_view code, std::string_view caption, std::string_view group,
                         TUserPermissions available);
bool FindAppFunction(std::string_view code, TAppFunction& entry);
TUserPermissions AppFunctionAvailable(std::string_view code);  // DefaultAvailablePermissions if unknown
std::vector<TAppFunction> AppFunctionList();                   // in registration order
void ClearAppFunctions();                                      // when the program ends

// Lists of function rights.
TUserPermissions FunctionPermissionsOf(const TFunctionPermissions& list, std::string_view code);
void SetFunctionPermissions(TFunctionPermissions& list, std::string_view code, TUserPermissions permissions);
TFunctionPermissions NormalizeFunctionPermissions(const TFunctionPermissions& list);
TFunctionPermissions MergeRolePermissions(const TUserRoles& roles, const TUserRoleIds& roleIds);
void AddFunctionPermission(TFunctionPermissions& list, const TFunctionPermission& item);
// Raise ERangeError for an index outside the list.
void ReplaceFunctionPermission(TFunctionPermissions& list, int index, const TFunctionPermission& item);
void DeleteFunctionPermission(TFunctionPermissions& list, int index);

// Id lists and company roles.
TUserRoleIds NormalizeRoleIds(const TUserRoleIds& ids);  // positive, unique, ascending
TUserCompanyRoles NormalizeCompanyRoles(const TUserCompanyRoles& roles);
void AddRoleId(TUserRoleIds& ids, int32_t id);
bool ContainsRoleId(const TUserRoleIds& ids, int32_t id);
void AddCompanyRole(TUserCompanyRoles& roles, int32_t companyId, int32_t roleId);
bool ContainsCompanyRole(const TUserCompanyRoles& roles, int32_t companyId, int32_t roleId);

// User and role lists; the index operations answer -1 when nothing matches.
void AddUser(TUsers& list, const TUser& user);
void AddRole(TUserRoles& list, const TUserRole& role);
int IndexOfUser(const TUsers& list, int32_t id);
int IndexOfRole(const TUserRoles& list, int32_t id);
int IndexOfUserLogin(const TUsers& list, std::string_view login);    // trimmed, case-insensitive (Polish)
int IndexOfRoleName(const TUserRoles& list, std::string_view name);  // spaces collapsed, same rule

// Validation never raises; lengths count UTF-16 code units.
TUserValidationResult ValidateLogin(std::string_view login);
TUserValidationResult ValidatePassword(std::string_view password, std::string_view repeated);
TUserValidationResult ValidateUser(const TUser& user);
std::string ValidateRole(const TUserRole& role);  // empty when valid

// Password hashes: "pbkdf2-sha256$<iterations>$<salt Base64>$<key Base64>", or the legacy unsalted MD5
// (32 hexadecimal digits) accepted for verification only.
struct TPasswordHashParts {
    int32_t Iterations = 0;
    TBytes Salt;
    TBytes Key;
};

constexpr int32_t MinPasswordIterations = 1000;
constexpr int32_t MaxPasswordIterations = 10000000;
constexpr int32_t DefaultPasswordIterations = 600000;

// A new hash with 16 fresh random salt bytes and the default iteration count.
std::string HashPassword(std::string_view password);
// Raises ERangeError for a count outside 1000..10000000, EArgumentException for a salt under 8 bytes.
std::string HashPasswordWith(std::string_view password, const TBytes& salt, int32_t iterations);
// PBKDF2-HMAC-SHA256 of the UTF-8 password (the empty password as the single byte 0xFF), 32 bytes.
TBytes DerivePasswordKey(std::string_view password, const TBytes& salt, int32_t iterations);
bool TryParsePasswordHash(std::string_view text, TPasswordHashParts& parts);
bool IsLegacyPasswordHash(std::string_view text);
std::string LegacyPasswordHash(std::string_view password);  // lower-case hexadecimal MD5
// Never raises on a malformed stored text; answers false.
bool VerifyPassword(std::string_view password, std::string_view storedHash);
// Compares every byte whatever differs first; false at once only for different lengths.
bool BytesEqualConstantTime(const TBytes& a, const TBytes& b);
bool IsValidPasswordHash(std::string_view text);
// True for a legacy or unreadable hash and for one below the default iteration count.
bool PasswordHashNeedsUpgrade(std::string_view storedHash);
// The PBKDF2 iterations a verification against the stored text runs: its count for the current form,
// 0 for a legacy MD5 or an unreadable text.
int32_t PasswordHashIterations(std::string_view storedHash);
// What a failed verification against the stored text leaves undone of one against a fresh hash: the
// default count less its own (never below 0). Run as evening-out work, a cheaper stored hash then costs
// what an unknown login's check costs.
int32_t EvenOutIterations(std::string_view storedHash);
// Test seam: the iterations of every key derivation of a password so far, on any thread.
uint64_t PasswordIterationsDerived();
// The password rules: every password is accepted.
bool CheckPasswordRules(std::string_view password, std::string& message);

// Where the key derivations of a sign-in or a password change run. The direct one runs them on the
// calling thread; a server may hand them to other threads (its Verify and Hash may then raise to say
// that the answer is not ready yet, before anything is written).
class IPasswordWork {
public:
    virtual ~IPasswordWork() = default;
    virtual bool Verify(std::string_view password, std::string_view storedHash) = 0;  // VerifyPassword
    virtual std::string Hash(std::string_view password) = 0;                          // HashPassword
};
IPasswordWork& DirectPasswordWork();
