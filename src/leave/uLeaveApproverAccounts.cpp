// The approver repository's employee accounts: links of persons to user accounts, login proposals, the
// employee role and the creation of an employee's account.
#include "leave/uLeaveApproverRepository.h"

#include "core/Format.h"
#include "core/Text.h"
#include "leave/uLeaveRights.h"

namespace {

// Leaves room for a numeric suffix within the 50 characters of a login.
constexpr int ProposedLoginLength = 46;

// Raised when an edited link cannot be found, has moved to another company, or matches no row on
// update.
constexpr const char* LinkGone = "Powiązanie pracownika z kontem nie istnieje - mogło zostać usunięte.";

[[noreturn]] void RaiseAlreadyLinked(const TContractPerson& APerson) {
    throw ELeaveRequestError(Format("Pracownik %s ma już konto użytkownika.", APerson.NameLastFirst()));
}

void RaiseIfInvalid(const TUserValidationResult& AResult) {
    if (AResult.HasError()) throw ELeaveRequestError(AResult.Message);
}

void FillUserNames(TLeaveEmployeeUsers& ALinks, const TUsers& AUsers) {
    for (TLeaveEmployeeUser& link : ALinks) link.UserName = UserDisplayNameOf(AUsers, link.UserId);
}

}  // namespace

// Lowercases first because the table holds only lowercase letters. Each accented letter maps to
// the plain letter at the same position in the second string, so the two strings must stay
// aligned. ASCII letters and digits are kept and everything else is dropped. Example: "Żółć-Nowak"
// becomes "zolcnowak".
std::string FoldLoginText(std::string_view AText) {
    static const std::u16string accented = u"ąćęłńóśźżäöüéèêáàâíìîúùûčšžřýěňťďç";
    static const std::u16string plain = u"acelnoszzaoueeeaaaiiiuuucszryentdc";
    std::string folded;
    for (const char16_t c : Utf8ToUtf16(PolishLowerCase(AText))) {
        const size_t at = accented.find(c);
        if (at != std::u16string::npos)
            folded += static_cast<char>(plain[at]);
        else if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            folded += static_cast<char>(c);
    }
    return folded;
}

TLeaveEmployeeUsers TLeaveApproverRepository::GetEmployeeUsers(int32_t ACompanyId) {
    TLeaveEmployeeUsers links = LoadLinks(ACompanyId, 0);
    FillUserNames(links, LoadUsers());
    return links;
}

// The output is reset before any return, so a false result always leaves a default link. An id of
// 0 or less needs no query.
bool TLeaveApproverRepository::FindEmployeeUser(int32_t AId, TLeaveEmployeeUser& ALink) {
    ALink = TLeaveEmployeeUser();
    if (AId <= 0) return false;
    TLeaveEmployeeUsers links = LoadLinks(0, AId);
    if (links.empty()) return false;
    FillUserNames(links, LoadUsers());
    ALink = links.front();
    return true;
}

// The method works on a copy and assigns ALink only at the end, so any raised error leaves the
// caller's record untouched.
void TLeaveApproverRepository::SaveEmployeeUser(TLeaveEmployeeUser& ALink, int32_t AActorUserId) {
    TLeaveEmployeeUser link = ALink;
    const TLeaveApproverAccess access = RequireAccess(link.CompanyId, AActorUserId);
    RequireSettingsPermission(access, link.Id != 0 ? upEdit : upAdd);
    if (link.Id != 0) {
        TLeaveEmployeeUser stored;
        // An edited link must still exist in the same company. Its creation audit fields come from
        // the stored row, so the caller cannot change them.
        if (!FindEmployeeUser(link.Id, stored) || stored.CompanyId != link.CompanyId)
            throw ELeaveRequestError(LinkGone);
        link.CreatedBy = stored.CreatedBy;
        link.CreatedAt = stored.CreatedAt;
    }
    const TContractPerson person = RequireEmployee(link.CompanyId, link.PersonId);
    const TUser user = RequireUser(link.CompanyId, link.UserId, "Konto pracownika", false);
    const TLeaveEmployeeUsers links = LoadLinks(link.CompanyId, 0);
    // Person duplicates are checked before user duplicates, so a link that clashes on both reports
    // the person. Comparing Id lets a record match itself when it is edited.
    for (const TLeaveEmployeeUser& other : links)
        if (other.Id != link.Id && other.PersonId == link.PersonId) RaiseAlreadyLinked(person);
    for (const TLeaveEmployeeUser& other : links)
        if (other.Id != link.Id && other.UserId == link.UserId)
            throw ELeaveRequestError(Format("Użytkownik %s jest już powiązany z pracownikiem %s.",
                                            user.DisplayName(), other.PersonName));
    WriteLink(link, access);
    link.PersonName = person.NameLastFirst();
    link.UserName = user.DisplayName();
    ALink = std::move(link);
}

void TLeaveApproverRepository::WriteLink(TLeaveEmployeeUser& ALink, const TLeaveApproverAccess& AAccess) {
    StampAudit(ALink, AAccess);
    const std::vector<StoreQuery::TParam> params =
        RowParams(ALink, {StoreQuery::Int("id_firma", ALink.CompanyId),
                          StoreQuery::Int("id_umowa_wykonawca", ALink.PersonId),
                          StoreQuery::Int("id_uzytkownik", ALink.UserId)});
    // Id 0 means insert, and the new id is written back into ALink. Otherwise the row is updated
    // by id, and zero changed rows means it vanished after the lookup.
    if (ALink.Id == 0) {
        ALink.Id = InsertedId(
            InsertSql(IsSqlServer(),
                      "mervish_pracownik_uzytkownik (id_firma, id_umowa_wykonawca, id_uzytkownik, utworzyl, "
                      "data_utworzenia)",
                      ":id_firma, :id_umowa_wykonawca, :id_uzytkownik, :utworzyl, :data_utworzenia"),
            params);
        return;
    }
    const int64_t changed = Exec(
        "UPDATE mervish_pracownik_uzytkownik SET id_umowa_wykonawca = :id_umowa_wykonawca, id_uzytkownik = "
        ":id_uzytkownik, zmienil = :zmienil, data_modyfikacji = :data_modyfikacji WHERE id = :id",
        params);
    if (changed == 0) throw ELeaveRequestError(LinkGone);
}

void TLeaveApproverRepository::DeleteEmployeeUser(int32_t AId, int32_t AActorUserId) {
    TLeaveEmployeeUser link;
    // A missing or non-positive id returns silently, before the permission check. Permission is
    // checked against the stored link's company.
    if (!FindEmployeeUser(AId, link)) return;
    const TLeaveApproverAccess access = RequireAccess(link.CompanyId, AActorUserId);
    RequireSettingsPermission(access, upDelete);
    Exec("DELETE FROM mervish_pracownik_uzytkownik WHERE id = :id", {StoreQuery::Int("id", link.Id)});
}

std::string TLeaveApproverRepository::ProposeLogin(std::string_view AFirstName, std::string_view ALastName) {
    const std::string first = FoldLoginText(AFirstName);
    const std::string last = FoldLoginText(ALastName);
    // Example: "Jan" "Kowalski" gives "jkowalski". With no last name the whole first name is used,
    // and with nothing usable in either name, "pracownik".
    std::string base = last.empty() ? first : first.substr(0, 1) + last;
    if (base.empty()) base = "pracownik";
    base.resize(std::min<size_t>(base.size(), ProposedLoginLength));  // folded texts are ASCII
    const TUsers users = LoadUsers();
    std::string proposal = base;
    // Suffixes start at 2 ("jkowalski2", "jkowalski3"…) and are checked against this single load
    // of users, not the live table.
    for (int suffix = 2; IndexOfUserLogin(users, proposal) >= 0; ++suffix)
        proposal = base + std::to_string(suffix);
    return proposal;
}

// Only a proposal for the form; nothing is saved or checked for permission here.
TLeaveEmployeeAccount TLeaveApproverRepository::NewEmployeeAccount(int32_t ACompanyId, int32_t APersonId) {
    const TContractPerson person = RequireEmployee(ACompanyId, APersonId);
    TLeaveEmployeeAccount account;
    account.CompanyId = ACompanyId;
    account.PersonId = APersonId;
    account.Login = ProposeLogin(person.FirstName, person.LastName);
    account.FullName = person.NameFirstLast();
    account.Email = Trim(person.Email);
    return account;
}

TUserRole TLeaveApproverRepository::EnsureEmployeeRole() {
    TUserRole role = LeaveEmployeeRole();
    const TUserRoles roles = Users().GetRoles(false);
    // The role is found by name, so an existing role with that name is reused as stored instead of
    // being overwritten.
    const int index = IndexOfRoleName(roles, role.Name);
    if (index >= 0) return roles[index];
    Users().SaveRole(role);
    return role;
}

TUser TLeaveApproverRepository::CreateEmployeeAccount(const TLeaveEmployeeAccount& AAccount,
                                                      int32_t AActorUserId) {
    const TLeaveApproverAccess access = RequireAccess(AAccount.CompanyId, AActorUserId);
    RequireSettingsPermission(access, upAdd);
    const TContractPerson person = RequireEmployee(AAccount.CompanyId, AAccount.PersonId);
    // Checked before the password or login, so an already linked employee is refused whatever else
    // was entered.
    if (UserOfPerson(AAccount.CompanyId, person.Id) > 0) RaiseAlreadyLinked(person);
    if (AAccount.Password.empty())
        throw ELeaveRequestError(
            "Podaj hasło początkowe konta pracownika (pracownik zmieni je przy pierwszym logowaniu).");
    std::string login = Trim(AAccount.Login);
    if (login.empty()) login = ProposeLogin(person.FirstName, person.LastName);
    RaiseIfInvalid(ValidateLogin(login));
    // The suggested alternative comes from the employee's names, not from the typed login.
    if (Users().LoginExists(login, 0))
        throw ELeaveRequestError(Format("Login „%s” ma już inny użytkownik - wybierz inny (np. %s).", login,
                                        ProposeLogin(person.FirstName, person.LastName)));

    TUser user;
    user.Clear();
    user.Login = login;
    user.FullName = Trim(AAccount.FullName);
    if (user.FullName.empty()) user.FullName = person.NameFirstLast();
    user.Email = Trim(AAccount.Email);
    user.SetPassword(AAccount.Password);
    // The account starts with a forced password change, which the password prompt above tells the
    // user.
    user.MustChangePassword = true;
    user.CompanyIds = {AAccount.CompanyId};
    user.Notes = Format("Konto pracownika (wnioski urlopowe) - %s, utworzone %s przez: %s.",
                        person.NameLastFirst(), LeaveDateText(Today()), access.UserName);
    // Validation runs before any write, so an invalid user touches no table.
    RaiseIfInvalid(ValidateUser(user));

    TLeaveEmployeeUser link = TLeaveEmployeeUser::Make(AAccount.CompanyId, person.Id, 0);
    try {
        // The role lookup, account save and link write run in one InTransaction call. The link
        // gets its UserId only after Save has given the user an id.
        InTransaction([&] {
            user.RoleIds = {EnsureEmployeeRole().Id};
            Users().Save(user);
            link.UserId = user.Id;
            WriteLink(link, access);
        });
    } catch (const EUserError& e) {
        // Such as a login taken meanwhile: the leave module's error, with the user module's sentence.
        throw ELeaveRequestError(e.what());
    }
    return user;
}
