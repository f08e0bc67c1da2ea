// Effective rights, the program-function registry, rights lists and the normalised user record.
#include <gtest/gtest.h>

#include "users/uUser.h"

void PrintTo(const TUserPermissions& set, std::ostream* os) {
    *os << "{";
    for (int p = 0; p < UserPermissionCount; ++p)
        if (set.Contains(TUserPermission(p))) *os << " " << UserPermissionColumn(TUserPermission(p));
    *os << " }";
}

namespace {

const TUserPermissions None{};

TUserRole MakeRole(int32_t id, const char* name, bool active, TFunctionPermissions permissions) {
    TUserRole role;
    role.Id = id;
    role.Name = name;
    role.IsActive = active;
    role.Permissions = std::move(permissions);
    return role;
}
const TUserPermissions All5 = DefaultAvailablePermissions;

class UserRightsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearAppFunctions();
        RegisterAppFunction("LEAVE_X", "Wnioski", "Urlopy", {upView, upAdd, upPrint});
        RegisterAppFunction("FIN", "", "", {upEdit, upSend});  // view implied by registration
        RegisterAppFunction("NOTHING", "", "", {});
    }
    void TearDown() override { ClearAppFunctions(); }

    static TUserRoles Roles() {
        TUserRole active = MakeRole(1, "Kadry", true, {{"LEAVE_X", {upAdd}}});
        TUserRole inactive = MakeRole(2, "Stara", false, {{"LEAVE_X", {upPrint}}});
        TUserRole perCompany = MakeRole(3, "Ksiegowa", true, {{"fin", {upSend}}});
        return {active, inactive, perCompany};
    }
};

struct RightsCase {
    const char* Name;
    bool Admin;
    bool Active;
    TFunctionPermissions Direct;
    TUserRoleIds RoleIds;
    TUserCompanyRoles CompanyRoles;
    int32_t Company;  // the company ApplyRoles runs for
    const char* Code;
    TUserPermissions Expected;
};

TEST_F(UserRightsTest, EffectiveRights_CombineDirectRolesCompanyRolesAdminAndActiveFlag) {
    const RightsCase cases[] = {
        {"admin, unregistered code", true, true, {}, {}, {}, 0, "OTHER", All5},
        {"admin, registered code", true, true, {}, {}, {}, 0, "leave_x", {upView, upAdd, upPrint}},
        {"admin, function offering nothing", true, true, {}, {}, {}, 0, "NOTHING", None},
        {"inactive admin", true, false, {}, {}, {}, 0, "OTHER", None},
        {"inactive user with rights",
         false,
         false,
         {{"LEAVE_X", {upView, upAdd}}},
         {1},
         {},
         0,
         "LEAVE_X",
         None},
        {"add implies view", false, true, {{"LEAVE_X", {upAdd}}}, {}, {}, 0, "LEAVE_X", {upView, upAdd}},
        {"level not offered", false, true, {{"LEAVE_X", {upSend}}}, {}, {}, 0, "LEAVE_X", {upView}},
        {"unregistered code keeps default set",
         false,
         true,
         {{"misc", {upSend, upDelete}}},
         {},
         {},
         0,
         "MISC",
         {upView, upDelete}},
        {"code matched trimmed and ignoring case",
         false,
         true,
         {{" Leave_x ", {upPrint}}},
         {},
         {},
         0,
         "LEAVE_X",
         {upView, upPrint}},
        {"function offering nothing", false, true, {{"NOTHING", {upView}}}, {}, {}, 0, "NOTHING", None},
        {"no grant", false, true, {}, {}, {}, 0, "LEAVE_X", None},
        {"active role", false, true, {}, {1}, {}, 0, "LEAVE_X", {upView, upAdd}},
        {"inactive role", false, true, {}, {2}, {}, 0, "LEAVE_X", None},
        {"direct and role united",
         false,
         true,
         {{"LEAVE_X", {upPrint}}},
         {1, 2},
         {},
         0,
         "LEAVE_X",
         {upView, upAdd, upPrint}},
        {"company role in its company", false, true, {}, {}, {{5, 3}}, 5, "FIN", {upView, upSend}},
        {"company role without company", false, true, {}, {}, {{5, 3}}, 0, "FIN", None},
        {"company role in another company", false, true, {}, {}, {{5, 3}}, 6, "FIN", None},
    };
    for (const RightsCase& c : cases) {
        TUser user;
        user.IsAdmin = c.Admin;
        user.IsActive = c.Active;
        user.Permissions = c.Direct;
        user.RoleIds = c.RoleIds;
        user.CompanyRoles = c.CompanyRoles;
        user.ApplyRoles(c.Company, Roles());
        EXPECT_EQ(user.PermissionsFor(c.Code), c.Expected) << c.Name;
        EXPECT_EQ(user.PermissionsCompanyId, c.Company) << c.Name;
        for (int p = 0; p < UserPermissionCount; ++p)
            EXPECT_EQ(user.HasPermission(c.Code, TUserPermission(p)), c.Expected.Contains(TUserPermission(p)))
                << c.Name << " level " << p;
    }
}

TEST_F(UserRightsTest, RoleIdsFor_AddsTheCompanysRolesNormalised) {
    TUser user;
    user.RoleIds = {4, 1};
    user.CompanyRoles = {{5, 3}, {6, 9}, {5, 1}};
    EXPECT_EQ(user.RoleIdsFor(0), (TUserRoleIds{1, 4}));
    EXPECT_EQ(user.RoleIdsFor(5), (TUserRoleIds{1, 3, 4}));
    EXPECT_EQ(user.RoleIdsFor(6), (TUserRoleIds{1, 4, 9}));
}

TEST(UserCompanies, HasCompany_AdminsCompanyZeroAndEmptyListsAllowEverything) {
    struct Case {
        bool Admin, Active;
        TUserRoleIds Companies;
        int32_t Company;
        bool Expected;
    } cases[] = {
        {false, true, {3, 7}, 3, true}, {false, true, {3, 7}, 4, false}, {false, true, {3, 7}, 0, true},
        {false, true, {}, 42, true},    {true, true, {3}, 4, true},      {true, false, {3}, 4, true},
        {false, false, {3}, 3, true},
    };
    for (const Case& c : cases) {
        TUser user;
        user.IsAdmin = c.Admin;
        user.IsActive = c.Active;
        user.CompanyIds = c.Companies;
        EXPECT_EQ(user.HasCompany(c.Company), c.Expected) << "company " << c.Company << " admin " << c.Admin;
    }
}

TEST_F(UserRightsTest, Registry_NormalisesAndReplacesInPlace) {
    RegisterAppFunction(" leave_y ", "  ", " Grupa ", {upPrint});
    TAppFunction entry;
    ASSERT_TRUE(FindAppFunction("Leave_Y", entry));
    EXPECT_EQ(entry.Code, "LEAVE_Y");
    EXPECT_EQ(entry.Caption, "LEAVE_Y");
    EXPECT_EQ(entry.Group, "Grupa");
    EXPECT_EQ(entry.Available, (TUserPermissions{upView, upPrint}));

    RegisterAppFunction("leave_x", "Nowe", "G", {upView});
    const std::vector<TAppFunction> list = AppFunctionList();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].Code, "LEAVE_X");
    EXPECT_EQ(list[0].Caption, "Nowe");
    EXPECT_EQ(list[3].Code, "LEAVE_Y");
    EXPECT_EQ(AppFunctionAvailable("LEAVE_X"), TUserPermissions{upView});
    EXPECT_EQ(AppFunctionAvailable("unknown"), All5);

    EXPECT_FALSE(FindAppFunction("unknown", entry));
    EXPECT_TRUE(entry.Code.empty());
}

TEST_F(UserRightsTest, Registry_RefusesBadCodesAndStaysUnchanged) {
    const std::string longCode(51, 'A');
    const struct {
        std::string Code, Message;
    } cases[] = {
        {"   ", "Kod funkcji programu nie może być pusty."},
        {longCode, "Kod funkcji programu \"" + longCode + "\" jest dłuższy niż 50 znaków."},
        {"leave x", "Kod funkcji programu \"LEAVE X\" nie może zawierać spacji."},
        {"A\u00A0B", "Kod funkcji programu \"A\u00A0B\" nie może zawierać spacji."},
    };
    for (const auto& c : cases) {
        try {
            RegisterAppFunction(c.Code, "x", "y", {upView});
            ADD_FAILURE() << c.Code;
        } catch (const EArgumentException& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
        EXPECT_EQ(AppFunctionList().size(), 3u);
    }
    RegisterAppFunction(std::string(50, 'B'), "", "", {upView});  // the limit itself is fine
}

TEST(FunctionPermissionLists, SetFunctionPermissions_NormalisesReplacesAndRemoves) {
    TFunctionPermissions list{{"A", {upView}}, {"LEAVE_X", {upView, upAdd}}, {"B", {upView}}};
    SetFunctionPermissions(list, " leave_x ", {upPrint});
    EXPECT_EQ(list, (TFunctionPermissions{{"A", {upView}}, {"LEAVE_X", {upView, upPrint}}, {"B", {upView}}}));
    SetFunctionPermissions(list, "c", {upEdit});
    EXPECT_EQ(list.back(), (TFunctionPermission{"C", {upView, upEdit}}));
    SetFunctionPermissions(list, "Leave_X", {});
    EXPECT_EQ(list, (TFunctionPermissions{{"A", {upView}}, {"B", {upView}}, {"C", {upView, upEdit}}}));
    SetFunctionPermissions(list, "missing", {});
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(FunctionPermissionsOf(list, " c"), (TUserPermissions{upView, upEdit}));
    EXPECT_EQ(FunctionPermissionsOf(list, "D"), None);
}

TEST(FunctionPermissionLists, Normalize_MergesDuplicatesDropsBlankAndEmpty) {
    const TFunctionPermissions list{
        {" a ", {upAdd}}, {"", {upView}}, {"b", {}}, {"c", {upView}}, {"A", {upPrint}},
    };
    EXPECT_EQ(NormalizeFunctionPermissions(list),
              (TFunctionPermissions{{"A", {upView, upAdd, upPrint}}, {"C", {upView}}}));
}

TEST(FunctionPermissionLists, IndexOutsideTheListRaisesRangeError) {
    TFunctionPermissions list{{"A", {upView}}};
    EXPECT_THROW(DeleteFunctionPermission(list, 1), ERangeError);
    EXPECT_THROW(ReplaceFunctionPermission(list, -1, {"B", {upView}}), ERangeError);
    ReplaceFunctionPermission(list, 0, {"B", {upView}});
    DeleteFunctionPermission(list, 0);
    EXPECT_TRUE(list.empty());
}

TEST(UserRecord, Normalized_TrimsCollapsesAndSortsIds) {
    TUser user;
    user.Login = "  jk\t";
    user.FullName = " Jan \u2003  Kowalski\n";
    user.Email = " jk@x.pl ";
    user.PasswordHash = " hash\r\n";
    user.Notes = " uwagi ";
    user.WindowScale = 120;
    user.RoleIds = {3, 0, 3, -1, 2};
    user.CompanyIds = {9, 9, 1};
    user.CompanyRoles = {{2, 5}, {1, 7}, {2, 5}, {0, 1}, {3, -2}};
    user.Permissions = {{"a", {upAdd}}};
    user.RolePermissions = {{"b", {upEdit}}, {"B", {upPrint}}};
    user.LastLoginAt = 45000.5;
    const TUser n = user.Normalized();
    EXPECT_EQ(n.Login, "jk");
    EXPECT_EQ(n.FullName, "Jan Kowalski");
    EXPECT_EQ(n.Email, "jk@x.pl");
    EXPECT_EQ(n.PasswordHash, "hash");
    EXPECT_EQ(n.Notes, "uwagi");
    EXPECT_EQ(n.WindowScale, 0);
    EXPECT_EQ(n.RoleIds, (TUserRoleIds{2, 3}));
    EXPECT_EQ(n.CompanyIds, (TUserRoleIds{1, 9}));
    EXPECT_EQ(n.CompanyRoles, (TUserCompanyRoles{{1, 7}, {2, 5}}));
    EXPECT_EQ(n.Permissions, (TFunctionPermissions{{"A", {upView, upAdd}}}));
    EXPECT_EQ(n.RolePermissions, (TFunctionPermissions{{"B", {upView, upEdit, upPrint}}}));
    EXPECT_EQ(n.LastLoginAt, 45000.5);

    for (int scale : {100, 125, 150}) {
        user.WindowScale = scale;
        EXPECT_EQ(user.Normalized().WindowScale, scale);
    }
}

TEST(UserRecord, ClearLeavesAnEmptyActiveUser) {
    TUser user;
    user.Login = "x";
    user.IsActive = false;
    user.RoleIds = {1};
    user.Clear();
    EXPECT_EQ(user.Login, "");
    EXPECT_TRUE(user.IsActive);
    EXPECT_TRUE(user.RoleIds.empty());
}

TEST(UserRecord, DisplayName_NameAndLoginOrWhicheverExists) {
    const struct {
        const char *FullName, *Login, *Expected;
    } cases[] = {
        {"  Jan   Kowalski ", " jk ", "Jan Kowalski (jk)"},
        {"", "jk", "jk"},
        {"Jan", "  ", "Jan"},
        {" ", "", ""},
    };
    for (const auto& c : cases) {
        TUser user;
        user.FullName = c.FullName;
        user.Login = c.Login;
        EXPECT_EQ(user.DisplayName(), c.Expected);
    }
}

TEST(UserTexts, WhitespaceCoversUnicodeSeparatorsAndControls) {
    EXPECT_EQ(CollapseSpaces("\u00A0 Ala\u2003\t ma\u3000\u2028kota\u0085\n"), "Ala ma kota");
    EXPECT_EQ(CollapseSpaces("bez"), "bez");
    for (const char* text :
         {"a b", "a\tb", "a\u0085b", "a\u00A0b", "a\u2009b", "a\u2029b", "a\u007Fb", "a\u3000b"})
        EXPECT_TRUE(ContainsWhitespace(text)) << text;
    for (const char* text : {"ab", "zażółć", "a\u200Bb"}) EXPECT_FALSE(ContainsWhitespace(text)) << text;
}

TEST(UserTexts, PermissionCaptionsColumnsAndDeniedText) {
    EXPECT_EQ(UserPermissionText(upSend), "Wysyłka");
    EXPECT_EQ(UserPermissionColumn(upSend), "wysylanie");
    EXPECT_EQ(UserPermissionColumn(upReceive), "pobieranie");
    EXPECT_EQ(
        UserPermissionDeniedText(upEdit),
        "Brak uprawnienia „Edycja” do tej funkcji - nadaje je administrator w oknie użytkownika (zakładka "
        "„Uprawnienia”) albo w roli.");
    EXPECT_EQ(NormalizePermissions({}), None);
    EXPECT_EQ(NormalizePermissions({upReceive}), (TUserPermissions{upView, upReceive}));
}

TEST(UserLists, FindByIdLoginAndRoleName) {
    TUsers users;
    TUser a, b;
    a.Id = 7;
    a.Login = " ŁUKASZ ";
    b.Id = 9;
    b.Login = "ewa";
    AddUser(users, a);
    AddUser(users, b);
    EXPECT_EQ(IndexOfUser(users, 9), 1);
    EXPECT_EQ(IndexOfUser(users, 8), -1);
    EXPECT_EQ(IndexOfUserLogin(users, "łukasz"), 0);
    EXPECT_EQ(IndexOfUserLogin(users, "lukasz"), -1);

    TUserRoles roles;
    AddRole(roles, MakeRole(3, "Kadry  i  płace", true, {}));
    EXPECT_EQ(IndexOfRole(roles, 3), 0);
    EXPECT_EQ(IndexOfRoleName(roles, " KADRY I PŁACE "), 0);
    EXPECT_EQ(IndexOfRoleName(roles, "Kadry"), -1);
}

}  // namespace
