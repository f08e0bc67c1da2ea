// Validation of logins, passwords, users and roles: order of the checks, fields and messages.
#include <gtest/gtest.h>

#include <functional>

#include "users/uUser.h"

namespace {

// 26 characters outside the BMP: 52 UTF-16 code units in 104 bytes.
std::string Astral(int count) {
    // Each appended code point takes four UTF-8 bytes but two UTF-16 code units. A count of 26
    // therefore measures 52 units, over the 50-unit login limit, while a count by code points
    // would let it through.
    std::string s;
    for (int i = 0; i < count; ++i) s += "\U0001D538";
    return s;
}

// Joins count copies of unit. Repeat("ł", 50) is 100 bytes but only 50 UTF-16 units, so it sits
// exactly at the login limit and must pass.
std::string Repeat(const std::string& unit, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += unit;
    return s;
}

// An empty expected message means the login passes and the field is ufNone. The 54-character case
// passes, which shows that surrounding whitespace is trimmed before the length check. The no-break
// space and line separator inside a login count as spaces.
TEST(UserValidation, ValidateLogin_EmptyLengthAndSpaces) {
    const std::string tooLong = "Login może mieć najwyżej 50 znaków.";
    const struct {
        std::string Login, Message;
    } cases[] = {
        {"", "Podaj login użytkownika."},
        {" \t ", "Podaj login użytkownika."},
        {"  " + std::string(50, 'a') + "  ", ""},
        {std::string(51, 'a'), tooLong},
        {Repeat("ł", 50), ""},  // lengths count UTF-16 code units, not bytes
        {Astral(26), tooLong},
        {"jan kowalski", "Login nie może zawierać spacji."},
        {"jan\u00A0k", "Login nie może zawierać spacji."},
        {"jan\u2028k", "Login nie może zawierać spacji."},
    };
    for (const auto& c : cases) {
        const TUserValidationResult r = ValidateLogin(c.Login);
        EXPECT_EQ(r.Message, c.Message) << c.Login;
        // The field follows from the message: ufLogin whenever an error is expected.
        EXPECT_EQ(r.Field, c.Message.empty() ? ufNone : ufLogin) << c.Login;
        EXPECT_EQ(r.HasError(), !c.Message.empty());
    }
}

// Any password is accepted, the empty one included. The comparison with the repetition is
// case-sensitive, so "Hasło" against "hasło" fails on the confirmation field.
TEST(UserValidation, ValidatePassword_AnyPasswordButTheRepetitionMustMatchExactly) {
    EXPECT_FALSE(ValidatePassword("", "").HasError());
    EXPECT_FALSE(ValidatePassword("x", "x").HasError());
    const TUserValidationResult r = ValidatePassword("Hasło", "hasło");
    EXPECT_EQ(r.Field, ufPasswordConfirm);
    EXPECT_EQ(r.Message, "Powtórzone hasło różni się od hasła.");

    // The message starts out non-empty to show that a passing check overwrites it with an empty
    // string rather than leaving it as it was.
    std::string message = "stale";
    EXPECT_TRUE(CheckPasswordRules("", message));
    EXPECT_EQ(message, "");
}

// A baseline record that passes ValidateUser, so each case below changes one field and sees only
// that field's check.
TUser ValidUser() {
    TUser u;
    u.Login = "jk";
    u.FullName = "Jan Kowalski";
    u.PasswordHash = "5f933566e6a228758725650790720349";
    return u;
}

// The first failing check wins: with both login and hash empty, only the login is reported.
// Lengths are measured after normalising. For example, "  " + 98 'n' + "   n  " collapses to 98
// 'n', a space and 'n', which is 100 characters and passes. An e-mail of 96 'e' plus "@x.pl" is
// 101 and fails. "jk@x@y" passes, so a second at-sign is not rejected.
TEST(UserValidation, ValidateUser_ChecksInOrderOnTheNormalisedRecord) {
    using Change = std::function<void(TUser&)>;
    const std::string code51(51, 'K');
    const struct {
        const char* Name;
        Change Apply;
        TUserField Field;
        std::string Message;
    } cases[] = {
        {"valid", [](TUser&) {}, ufNone, ""},
        {"login before password",
         [](TUser& u) {
             u.Login = "";
             u.PasswordHash = "";
         },
         ufLogin, "Podaj login użytkownika."},
        {"no hash", [](TUser& u) { u.PasswordHash = " "; }, ufPassword, "Ustaw hasło użytkownika."},
        {"unreadable hash", [](TUser& u) { u.PasswordHash = "pbkdf2-sha256$1$x$y"; }, ufPassword,
         "Ustaw hasło użytkownika."},
        {"full name 101", [](TUser& u) { u.FullName = std::string(101, 'n'); }, ufFullName,
         "Imię i nazwisko może mieć najwyżej 100 znaków."},
        {"full name 100 after collapsing",
         [](TUser& u) { u.FullName = "  " + std::string(98, 'n') + "   n  "; }, ufNone, ""},
        {"e-mail 101", [](TUser& u) { u.Email = std::string(96, 'e') + "@x.pl"; }, ufEmail,
         "Adres e-mail może mieć najwyżej 100 znaków."},
        {"e-mail without at-sign", [](TUser& u) { u.Email = "jk.x.pl"; }, ufEmail,
         "Nieprawidłowy adres e-mail."},
        {"e-mail starting with at-sign", [](TUser& u) { u.Email = "@x.pl"; }, ufEmail,
         "Nieprawidłowy adres e-mail."},
        {"e-mail ending with at-sign", [](TUser& u) { u.Email = "jk@"; }, ufEmail,
         "Nieprawidłowy adres e-mail."},
        {"e-mail with a space", [](TUser& u) { u.Email = "j k@x.pl"; }, ufEmail,
         "Nieprawidłowy adres e-mail."},
        {"e-mail with a second at-sign", [](TUser& u) { u.Email = "jk@x@y"; }, ufNone, ""},
        {"e-mail trimmed", [](TUser& u) { u.Email = "  jk@x  "; }, ufNone, ""},
        {"notes 1001", [](TUser& u) { u.Notes = std::string(1001, 'u'); }, ufNotes,
         "Uwagi mogą mieć najwyżej 1000 znaków."},
        {"long permission code",
         [&](TUser& u) {
             // Two codes are longer than 50, but the message names only code51, so a single
             // failing code is reported.
             u.Permissions = {{"OK", {upView}}, {code51, {upView}}, {code51 + "X", {upView}}};
         },
         ufPermissions, "Kod funkcji \"" + code51 + "\" jest dłuższy niż 50 znaków."},
    };
    for (const auto& c : cases) {
        TUser user = ValidUser();
        c.Apply(user);
        const TUserValidationResult r = ValidateUser(user);
        EXPECT_EQ(r.Field, c.Field) << c.Name;
        EXPECT_EQ(r.Message, c.Message) << c.Name;
    }
}

// A role's name may have 100 characters and its description 500, both measured after trimming. A
// name of spaces around a no-break space counts as empty.
TEST(UserValidation, ValidateRole_NameDescriptionAndCodes) {
    const std::string code51(51, 'K');
    const struct {
        std::string Name, Description;
        TFunctionPermissions Permissions;
        std::string Message;
    } cases[] = {
        {"Kadry", "", {{"A", {upView}}}, ""},
        {" \u00A0 ", "", {}, "Podaj nazwę roli."},
        {std::string(101, 'r'), "", {}, "Nazwa roli może mieć najwyżej 100 znaków."},
        {"  " + std::string(100, 'r') + " ", "", {}, ""},
        {"Kadry", std::string(501, 'o'), {}, "Opis roli może mieć najwyżej 500 znaków."},
        {"Kadry", " " + std::string(500, 'o') + " ", {}, ""},
        {"Kadry", "", {{code51, {upView}}}, "Kod funkcji \"" + code51 + "\" jest dłuższy niż 50 znaków."},
    };
    for (const auto& c : cases) {
        TUserRole role;
        role.Name = c.Name;
        role.Description = c.Description;
        role.Permissions = c.Permissions;
        EXPECT_EQ(ValidateRole(role), c.Message) << c.Name;
    }
}

TEST(UserValidation, RoleNormalizedAndClear) {
    TUserRole role;
    role.Id = 4;
    role.Name = "  Kadry \t i   płace ";
    role.Description = " opis ";
    role.IsActive = false;
    role.Permissions = {{"a", {upAdd}}, {"a", {upEdit}}};
    // Normalising collapses the tab and runs of spaces in the name, trims the description and
    // upper-cases the code "a". It merges the duplicate entries and adds upView to the add and
    // edit rights, while the Id is kept.
    const TUserRole n = role.Normalized();
    EXPECT_EQ(n.Name, "Kadry i płace");
    EXPECT_EQ(n.Description, "opis");
    EXPECT_EQ(n.Permissions, (TFunctionPermissions{{"A", {upView, upAdd, upEdit}}}));
    EXPECT_EQ(n.Id, 4);
    // Clear restores the defaults: Id 0, active, no permissions.
    role.Clear();
    EXPECT_EQ(role.Id, 0);
    EXPECT_TRUE(role.IsActive);
    EXPECT_TRUE(role.Permissions.empty());
}

}  // namespace
