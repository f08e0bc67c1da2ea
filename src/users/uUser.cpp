/*
 * Holds user and role records, per-function rights and a process-wide registry of program
 * functions, with validation that returns the first failing field and a Polish message. A right
 * set that holds any level also holds view; NormalizePermissions enforces this, and every merge
 * path applies it. Effective rights come in two steps: ApplyRoles merges the active roles for one
 * company into RolePermissions, then PermissionsFor unites those with the direct Permissions,
 * intersects the result with what the registry offers for the function, and drops a result without
 * view. PermissionsFor therefore reflects the roles of whichever company ApplyRoles last used.
 * Password checks go through the hash functions declared alongside these types.
 */
#include "users/uUser.h"

#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"

namespace {

bool IsWhitespaceOrControl(char16_t c) {
    // Works on single UTF-16 units. The first range covers the C0 controls and space, the second
    // DEL, the C1 controls and the no-break space; the rest are further Unicode space separators
    // and the line and paragraph separators. All of them lie in the basic plane, so surrogate
    // units never match.
    if (c <= 0x20 || (c >= 0x7F && c <= 0xA0)) return true;  // Cc, space, U+0085, U+00A0
    if (c == 0x1680 || (c >= 0x2000 && c <= 0x200A)) return true;
    return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

struct TPermissionInfo {
    const char* Caption;
    const char* Column;
};

// Indexed by the TUserPermission ordinal, so the entries must follow the enum order: entry 5 is
// upSend and entry 6 is upReceive.
constexpr TPermissionInfo PermissionInfo[UserPermissionCount] = {
    {"Podgląd", "podglad"},      {"Dodawanie", "dodawanie"}, {"Edycja", "edycja"},
    {"Kasowanie", "kasowanie"},  {"Wydruk", "wydruk"},       {"Wysyłka", "wysylanie"},
    {"Pobieranie", "pobieranie"}};

// Limits are counted in UTF-16 code units through Utf16Length.
constexpr int MaxFunctionCodeLength = 50;
constexpr int MaxLoginLength = 50;
constexpr int MaxFullNameLength = 100;
constexpr int MaxEmailLength = 100;
constexpr int MaxNotesLength = 1000;
constexpr int MaxRoleNameLength = 100;
constexpr int MaxRoleDescriptionLength = 500;

// The registry is written only while the program starts, before any reader exists.
std::vector<TAppFunction>& Registry() {
    // A function-local static, so it is created on first use rather than at a fixed point of
    // static initialisation.
    static std::vector<TAppFunction> registry;
    return registry;
}

// The index of the first element that satisfies the predicate, or -1.
template <class List, class Predicate>
int IndexWhere(const List& list, Predicate predicate) {
    for (size_t i = 0; i < list.size(); ++i)
        if (predicate(list[i])) return int(i);
    return -1;
}

int IndexOfFunction(const TFunctionPermissions& list, std::string_view code) {
    // Both sides are trimmed and upper-cased before SameText, so " pay " finds an entry stored as
    // "PAY"; the first match wins.
    const std::string wanted = NormalizeFunctionCode(code);
    return IndexWhere(list, [&](const TFunctionPermission& p) {
        return SameText(NormalizeFunctionCode(p.FunctionCode), wanted);
    });
}

void CheckIndex(const TFunctionPermissions& list, int index) {
    // For an empty list the message shows the range 0..-1.
    if (index < 0 || size_t(index) >= list.size())
        throw ERangeError(Format("Indeks %d poza zakresem tablicy (0..%d).", index, int(list.size()) - 1));
}

// The first entry whose code is longer than the limit, as the validation message names it.
std::string LongPermissionCodeMessage(const TFunctionPermissions& list) {
    // Returns empty text when every code fits the limit.
    for (const TFunctionPermission& p : list)
        if (Utf16Length(p.FunctionCode) > MaxFunctionCodeLength)
            return Format("Kod funkcji \"%s\" jest dłuższy niż %d znaków.", p.FunctionCode,
                          MaxFunctionCodeLength);
    return {};
}

}  // namespace

bool ContainsWhitespace(std::string_view text) {
    const std::u16string units = Utf8ToUtf16(text);
    return std::any_of(units.begin(), units.end(), IsWhitespaceOrControl);
}

std::string CollapseSpaces(std::string_view text) {
    std::u16string result;
    // pendingSpace is set only once something has been kept, so a leading run adds nothing, and a
    // trailing run leaves it unused: "  a \t b  " becomes "a b".
    bool pendingSpace = false;
    for (char16_t c : Utf8ToUtf16(text)) {
        if (IsWhitespaceOrControl(c)) {
            pendingSpace = !result.empty();
            continue;
        }
        if (pendingSpace) result += u' ';
        pendingSpace = false;
        result += c;
    }
    return Utf16ToUtf8(result);
}

std::string UserPermissionText(TUserPermission p) {
    return PermissionInfo[p].Caption;
}

std::string UserPermissionColumn(TUserPermission p) {
    return PermissionInfo[p].Column;
}

std::string UserPermissionDeniedText(TUserPermission p) {
    return Format(
        "Brak uprawnienia „%s” do tej funkcji - nadaje je administrator w oknie użytkownika (zakładka "
        "„Uprawnienia”) albo w roli.",
        UserPermissionText(p));
}

TUserPermissions NormalizePermissions(TUserPermissions permissions) {
    // {upEdit} becomes {upView, upEdit}; an empty set stays empty, meaning no rights.
    if (!permissions.Empty()) permissions.Include(upView);
    return permissions;
}

std::string NormalizeFunctionCode(std::string_view code) {
    return AsciiUpperCase(Trim(code));
}

bool IsValidWindowScale(int32_t scale) {
    // Any other value, 0 included, is treated as not set by TUser::Normalized.
    return scale == 100 || scale == 125 || scale == 150;
}

void RegisterAppFunction(std::string_view code, std::string_view caption, std::string_view group,
                         TUserPermissions available) {
    // Every check runs on this local entry before the registry is touched, which keeps the
    // registry unchanged when one of them raises.
    TAppFunction entry;
    entry.Code = NormalizeFunctionCode(code);
    if (entry.Code.empty()) throw EArgumentException("Kod funkcji programu nie może być pusty.");
    if (Utf16Length(entry.Code) > MaxFunctionCodeLength)
        throw EArgumentException(Format("Kod funkcji programu \"%s\" jest dłuższy niż %d znaków.", entry.Code,
                                        MaxFunctionCodeLength));
    if (ContainsWhitespace(entry.Code))
        throw EArgumentException(Format("Kod funkcji programu \"%s\" nie może zawierać spacji.", entry.Code));
    entry.Caption = Trim(caption);
    // The caption falls back to the code.
    if (entry.Caption.empty()) entry.Caption = entry.Code;
    entry.Group = Trim(group);
    entry.Available = NormalizePermissions(available);

    auto& registry = Registry();
    // A repeated code replaces the earlier entry at its old position, so AppFunctionList keeps its
    // registration order.
    auto same = [&](const TAppFunction& f) { return SameText(f.Code, entry.Code); };
    auto it = std::find_if(registry.begin(), registry.end(), same);
    if (it != registry.end())
        *it = std::move(entry);
    else
        registry.push_back(std::move(entry));
}

bool FindAppFunction(std::string_view code, TAppFunction& entry) {
    const std::string wanted = NormalizeFunctionCode(code);
    for (const TAppFunction& f : Registry()) {
        if (SameText(f.Code, wanted)) {
            entry = f;
            return true;
        }
    }
    // A miss resets the output to an empty entry, so no stale data from the caller remains in it.
    entry = TAppFunction{};
    return false;
}

TUserPermissions AppFunctionAvailable(std::string_view code) {
    TAppFunction entry;
    // Unknown codes offer view, add, edit, delete and print, but neither send nor receive.
    return FindAppFunction(code, entry) ? entry.Available : DefaultAvailablePermissions;
}

std::vector<TAppFunction> AppFunctionList() {
    // Returns a copy, so later registrations do not change it.
    return Registry();
}

void ClearAppFunctions() {
    Registry().clear();
}

TUserPermissions FunctionPermissionsOf(const TFunctionPermissions& list, std::string_view code) {
    const int index = IndexOfFunction(list, code);
    // A code missing from the list means no rights.
    return index < 0 ? TUserPermissions{} : list[index].Permissions;
}

void SetFunctionPermissions(TFunctionPermissions& list, std::string_view code, TUserPermissions permissions) {
    // After normalising, an empty set deletes the entry, so lists kept through this function never
    // hold empty sets; otherwise the entry is replaced in place or appended with the normalised
    // code.
    permissions = NormalizePermissions(permissions);
    const int index = IndexOfFunction(list, code);
    if (permissions.Empty()) {
        if (index >= 0) list.erase(list.begin() + index);
        return;
    }
    TFunctionPermission entry{NormalizeFunctionCode(code), permissions};
    if (index >= 0)
        list[index] = std::move(entry);
    else
        list.push_back(std::move(entry));
}

TFunctionPermissions NormalizeFunctionPermissions(const TFunctionPermissions& list) {
    // Runs in two passes. The first unites entries whose normalised codes match, keeping the order
    // of first appearance and dropping empty codes; the second adds view and drops empty sets.
    // [{"a",{upEdit}}, {" A ",{upPrint}}, {"b",{}}] becomes [{"A",{upView,upEdit,upPrint}}].
    TFunctionPermissions merged;
    for (const TFunctionPermission& p : list) {
        const std::string code = NormalizeFunctionCode(p.FunctionCode);
        if (code.empty()) continue;
        const int index = IndexOfFunction(merged, code);
        if (index >= 0)
            merged[index].Permissions = merged[index].Permissions + p.Permissions;
        else
            merged.push_back({code, p.Permissions});
    }
    TFunctionPermissions result;
    for (TFunctionPermission& p : merged) {
        p.Permissions = NormalizePermissions(p.Permissions);
        if (!p.Permissions.Empty()) result.push_back(std::move(p));
    }
    return result;
}

TFunctionPermissions MergeRolePermissions(const TUserRoles& roles, const TUserRoleIds& roleIds) {
    TFunctionPermissions result;
    for (const TUserRole& role : roles) {
        // Inactive roles and roles missing from roleIds add nothing. Each role's rights are united
        // with what earlier roles gave for the same code through SetFunctionPermissions, so codes
        // come out normalised and sets include view.
        if (!role.IsActive || !ContainsRoleId(roleIds, role.Id)) continue;
        for (const TFunctionPermission& p : role.Permissions)
            SetFunctionPermissions(result, p.FunctionCode,
                                   FunctionPermissionsOf(result, p.FunctionCode) + p.Permissions);
    }
    return result;
}

void AddFunctionPermission(TFunctionPermissions& list, const TFunctionPermission& item) {
    // Appended as given, without normalising or merging duplicates.
    list.push_back(item);
}

void ReplaceFunctionPermission(TFunctionPermissions& list, int index, const TFunctionPermission& item) {
    // CheckIndex raises ERangeError before the list is changed.
    CheckIndex(list, index);
    list[index] = item;
}

void DeleteFunctionPermission(TFunctionPermissions& list, int index) {
    CheckIndex(list, index);
    list.erase(list.begin() + index);
}

TUserRoleIds NormalizeRoleIds(const TUserRoleIds& ids) {
    TUserRoleIds result;
    // [3, 0, 1, 3, -2] becomes [1, 3]; TUser::Normalized also applies this to company ids.
    std::copy_if(ids.begin(), ids.end(), std::back_inserter(result), [](int32_t id) { return id > 0; });
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

TUserCompanyRoles NormalizeCompanyRoles(const TUserCompanyRoles& roles) {
    TUserCompanyRoles result;
    std::copy_if(roles.begin(), roles.end(), std::back_inserter(result),
                 [](const TUserCompanyRole& r) { return r.CompanyId > 0 && r.RoleId > 0; });
    // Sorting by company and then by role puts equal pairs side by side, which std::unique needs
    // in order to remove them.
    auto less = [](const TUserCompanyRole& a, const TUserCompanyRole& b) {
        return a.CompanyId != b.CompanyId ? a.CompanyId < b.CompanyId : a.RoleId < b.RoleId;
    };
    std::sort(result.begin(), result.end(), less);
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

void AddRoleId(TUserRoleIds& ids, int32_t id) {
    // Duplicates and non-positive ids are kept until NormalizeRoleIds runs.
    ids.push_back(id);
}

bool ContainsRoleId(const TUserRoleIds& ids, int32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void AddCompanyRole(TUserCompanyRoles& roles, int32_t companyId, int32_t roleId) {
    roles.push_back({companyId, roleId});
}

bool ContainsCompanyRole(const TUserCompanyRoles& roles, int32_t companyId, int32_t roleId) {
    return std::find(roles.begin(), roles.end(), TUserCompanyRole{companyId, roleId}) != roles.end();
}

void AddUser(TUsers& list, const TUser& user) {
    list.push_back(user);
}

void AddRole(TUserRoles& list, const TUserRole& role) {
    list.push_back(role);
}

int IndexOfUser(const TUsers& list, int32_t id) {
    return IndexWhere(list, [id](const TUser& u) { return u.Id == id; });
}

int IndexOfRole(const TUserRoles& list, int32_t id) {
    return IndexWhere(list, [id](const TUserRole& r) { return r.Id == id; });
}

int IndexOfUserLogin(const TUsers& list, std::string_view login) {
    // Both sides are trimmed, and PolishSameText then compares them ignoring case.
    const std::string wanted = Trim(login);
    return IndexWhere(list, [&](const TUser& u) { return PolishSameText(Trim(u.Login), wanted); });
}

int IndexOfRoleName(const TUserRoles& list, std::string_view name) {
    const std::string wanted = CollapseSpaces(name);
    return IndexWhere(list,
                      [&](const TUserRole& r) { return PolishSameText(CollapseSpaces(r.Name), wanted); });
}

void TUserRole::Clear() {
    *this = TUserRole{};
}

TUserRole TUserRole::Normalized() const {
    TUserRole r = *this;
    r.Name = CollapseSpaces(Name);
    r.Description = Trim(Description);
    r.Permissions = NormalizeFunctionPermissions(Permissions);
    return r;
}

void TUser::Clear() {
    *this = TUser{};
}

TUser TUser::Normalized() const {
    // Id, flags, dates and PermissionsCompanyId are copied unchanged.
    TUser u = *this;
    u.Login = Trim(Login);
    u.Email = Trim(Email);
    u.PasswordHash = Trim(PasswordHash);
    u.Notes = Trim(Notes);
    u.FullName = CollapseSpaces(FullName);
    // An unsupported scale such as 110 becomes 0, meaning not set.
    if (!IsValidWindowScale(WindowScale)) u.WindowScale = 0;
    u.Permissions = NormalizeFunctionPermissions(Permissions);
    u.RolePermissions = NormalizeFunctionPermissions(RolePermissions);
    u.RoleIds = NormalizeRoleIds(RoleIds);
    u.CompanyIds = NormalizeRoleIds(CompanyIds);
    u.CompanyRoles = NormalizeCompanyRoles(CompanyRoles);
    return u;
}

void TUser::SetPassword(std::string_view password) {
    std::string message;
    // The hash is assigned only after HashPassword returns, so a refusal or a failed derivation
    // leaves the old PasswordHash in place.
    if (!CheckPasswordRules(password, message)) throw EArgumentException(message);
    PasswordHash = HashPassword(password);
}

bool TUser::CheckPassword(std::string_view password) const {
    return VerifyPassword(password, PasswordHash);
}

bool TUser::HasPassword() const {
    return IsValidPasswordHash(PasswordHash);
}

TUserPermissions TUser::PermissionsFor(std::string_view functionCode) const {
    // The inactive check comes first, so an inactive administrator gets nothing.
    if (!IsActive) return {};
    const TUserPermissions available = AppFunctionAvailable(functionCode);
    // An administrator gets the whole offer without any grant.
    if (IsAdmin) return available;
    // RolePermissions is used as stored; it reflects the company of the last ApplyRoles, which
    // this method does not check.
    const TUserPermissions granted =
        NormalizePermissions(FunctionPermissionsOf(Permissions, functionCode) +
                             FunctionPermissionsOf(RolePermissions, functionCode));
    // A direct {upEdit} normalises to {upView, upEdit}, and against the default offer the result
    // stays {upView, upEdit}. A grant of {upView, upSend} on an unregistered code keeps only
    // {upView}.
    const TUserPermissions result = granted * available;
    // A function whose offer lacks view yields no rights at all.
    return result.Contains(upView) ? result : TUserPermissions{};
}

bool TUser::HasPermission(std::string_view functionCode, TUserPermission level) const {
    return PermissionsFor(functionCode).Contains(level);
}

bool TUser::HasCompany(int32_t companyId) const {
    // An empty CompanyIds list means every company.
    return IsAdmin || companyId == 0 || CompanyIds.empty() || ContainsRoleId(CompanyIds, companyId);
}

TUserRoleIds TUser::RoleIdsFor(int32_t companyId) const {
    TUserRoleIds ids = RoleIds;
    // Company 0 gets only the roles given regardless of company; any other company adds its own
    // roles, and normalising removes a role that was given both ways.
    if (companyId != 0)
        for (const TUserCompanyRole& r : CompanyRoles)
            if (r.CompanyId == companyId) ids.push_back(r.RoleId);
    return NormalizeRoleIds(ids);
}

void TUser::ApplyRoles(int32_t companyId, const TUserRoles& roles) {
    // The result replaces RolePermissions, and PermissionsCompanyId records the company it was
    // computed for.
    RolePermissions = MergeRolePermissions(roles, RoleIdsFor(companyId));
    PermissionsCompanyId = companyId;
}

std::string TUser::DisplayName() const {
    // FullName " A  B " with Login "ab" gives "A B (ab)".
    const std::string name = CollapseSpaces(FullName);
    const std::string login = Trim(Login);
    if (!name.empty() && !login.empty()) return Format("%s (%s)", name, login);
    return name.empty() ? login : name;
}

TUserValidationResult ValidateLogin(std::string_view login) {
    const std::string trimmed = Trim(login);
    if (trimmed.empty()) return TUserValidationResult::Fail(ufLogin, "Podaj login użytkownika.");
    // The length limit applies to the trimmed login; inner white space is refused separately.
    if (Utf16Length(trimmed) > MaxLoginLength)
        return TUserValidationResult::Fail(ufLogin,
                                           Format("Login może mieć najwyżej %d znaków.", MaxLoginLength));
    if (ContainsWhitespace(trimmed))
        return TUserValidationResult::Fail(ufLogin, "Login nie może zawierać spacji.");
    return {};
}

TUserValidationResult ValidatePassword(std::string_view password, std::string_view repeated) {
    std::string message;
    // The rules' message takes precedence over a mismatch between the two entries.
    if (!CheckPasswordRules(password, message)) return TUserValidationResult::Fail(ufPassword, message);
    if (password != repeated)
        return TUserValidationResult::Fail(ufPasswordConfirm, "Powtórzone hasło różni się od hasła.");
    return {};
}

namespace {

bool IsMalformedEmail(const std::string& email) {
    // Only the first '@' is looked at: it must exist and not stand at either end, and no white
    // space may appear, so "a@b" passes.
    const size_t at = email.find('@');
    return at == std::string::npos || at == 0 || at + 1 == email.size() || ContainsWhitespace(email);
}

}  // namespace

TUserValidationResult ValidateUser(const TUser& user) {
    using R = TUserValidationResult;
    // Checks run on a normalised copy, so surrounding spaces do not count toward the limits. The
    // first failure is returned in this order: login, password hash, full name, e-mail length,
    // e-mail form, notes, permission codes. RolePermissions is not checked.
    const TUser u = user.Normalized();
    if (R login = ValidateLogin(u.Login); login.HasError()) return login;
    if (!u.HasPassword()) return R::Fail(ufPassword, "Ustaw hasło użytkownika.");
    if (Utf16Length(u.FullName) > MaxFullNameLength)
        return R::Fail(ufFullName,
                       Format("Imię i nazwisko może mieć najwyżej %d znaków.", MaxFullNameLength));
    if (Utf16Length(u.Email) > MaxEmailLength)
        return R::Fail(ufEmail, Format("Adres e-mail może mieć najwyżej %d znaków.", MaxEmailLength));
    if (!u.Email.empty() && IsMalformedEmail(u.Email)) return R::Fail(ufEmail, "Nieprawidłowy adres e-mail.");
    if (Utf16Length(u.Notes) > MaxNotesLength)
        return R::Fail(ufNotes, Format("Uwagi mogą mieć najwyżej %d znaków.", MaxNotesLength));
    if (std::string message = LongPermissionCodeMessage(u.Permissions); !message.empty())
        return R::Fail(ufPermissions, message);
    return {};
}

std::string ValidateRole(const TUserRole& role) {
    // Validating the normalised copy means an all-space name counts as empty; the final call
    // yields empty text when every code fits, which marks the role as valid.
    const TUserRole r = role.Normalized();
    if (r.Name.empty()) return "Podaj nazwę roli.";
    if (Utf16Length(r.Name) > MaxRoleNameLength)
        return Format("Nazwa roli może mieć najwyżej %d znaków.", MaxRoleNameLength);
    if (Utf16Length(r.Description) > MaxRoleDescriptionLength)
        return Format("Opis roli może mieć najwyżej %d znaków.", MaxRoleDescriptionLength);
    return LongPermissionCodeMessage(r.Permissions);
}
