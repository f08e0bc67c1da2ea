/*
 * Tests that the leave module adds four application functions with fixed codes, captions, group
 * and permissions, how a user's granted permissions are limited to what a function offers, and the
 * employee role that grants only the own-requests function.
 */
#include <gtest/gtest.h>

#include <string>

#include "leave/uLeaveRights.h"

namespace {

// The function registry is shared global state, so clearing it before and after each test keeps
// registrations from leaking between tests.
class LeaveRights : public ::testing::Test {
protected:
    void SetUp() override { ClearAppFunctions(); }
    void TearDown() override { ClearAppFunctions(); }
};

TEST_F(LeaveRights, FourFunctionsWithTheirCaptionsAndPermissions) {
    RegisterAppFunction("KADRY_LISTY", "Listy płac", "Kadry", {upView});
    RegisterLeaveRequestAppFunctions("Mervish");
    // A second registration with the same group replaces the four entries, so the list holds five,
    // not nine.
    RegisterLeaveRequestAppFunctions("Mervish");  // again: replaced, not added

    const std::vector<TAppFunction> list = AppFunctionList();
    ASSERT_EQ(list.size(), 5u);
    struct Expected {
        const char* code;
        const char* caption;
        TUserPermissions available;
    } expected[] = {
        {"MERVISH_WNIOSKI_WLASNE", "Wnioski urlopowe - moje wnioski", {upView, upAdd, upPrint}},
        {"MERVISH_WNIOSKI_AKCEPTACJA", "Wnioski urlopowe - do akceptacji", {upView, upEdit, upPrint}},
        {"MERVISH_WNIOSKI_WSZYSTKIE", "Wnioski urlopowe - wszystkie wnioski", {upView, upEdit, upPrint}},
        {"MERVISH_WNIOSKI_USTAWIENIA",
         "Wnioski urlopowe - akceptujący, zastępstwa, ustawienia",
         {upView, upAdd, upEdit, upDelete}},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].code);
        // The unrelated function registered first sits at index 0, so the leave functions start at
        // i + 1 in registration order.
        const TAppFunction& f = list[i + 1];
        EXPECT_EQ(f.Code, expected[i].code);
        EXPECT_EQ(f.Caption, expected[i].caption);
        EXPECT_EQ(f.Group, "Mervish");
        EXPECT_EQ(f.Available, expected[i].available);
    }

    // Granting delete on the own requests gives nothing beyond what the function offers.
    TUser user;
    user.Id = 3;
    // Granted permissions are cut to the function's available set: delete and edit are dropped,
    // view and add kept.
    SetFunctionPermissions(user.Permissions, LeaveOwnRequestsFunction, {upView, upAdd, upDelete, upEdit});
    EXPECT_EQ(user.PermissionsFor(LeaveOwnRequestsFunction), (TUserPermissions{upView, upAdd}));
    user.IsAdmin = true;
    // Admin status does not add permissions a function does not offer; the settings function
    // offers delete, so the admin has it there.
    EXPECT_FALSE(user.HasPermission(LeaveOwnRequestsFunction, upDelete));
    EXPECT_TRUE(user.HasPermission(LeaveSettingsFunction, upDelete));
}

TEST_F(LeaveRights, EmployeeRoleGrantsOnlyTheOwnRequests) {
    RegisterLeaveRequestAppFunctions("Mervish");
    TUserRole role = LeaveEmployeeRole();
    // The role comes unsaved: id and both timestamps are 0.
    EXPECT_EQ(role.Id, 0);
    EXPECT_EQ(role.Name, "Pracownik");
    EXPECT_EQ(
        role.Description,
        "Konto pracownika - tylko własne wnioski urlopowe (składanie, wycofanie, anulowanie, saldo urlopu)");
    EXPECT_TRUE(role.IsActive);
    EXPECT_EQ(role.CreatedAt, 0);
    EXPECT_EQ(role.ModifiedAt, 0);
    ASSERT_EQ(role.Permissions.size(), 1u);
    EXPECT_EQ(role.Permissions[0].FunctionCode, "MERVISH_WNIOSKI_WLASNE");
    EXPECT_EQ(role.Permissions[0].Permissions, (TUserPermissions{upView, upAdd, upPrint}));

    // A user holding only this role.
    role.Id = 7;
    TUser user;
    user.Id = 3;
    user.RoleIds = {7};
    // Only a role whose id is in RoleIds applies, hence id 7 set above before applying.
    user.ApplyRoles(2, {role});
    EXPECT_EQ(user.PermissionsFor(LeaveOwnRequestsFunction), (TUserPermissions{upView, upAdd, upPrint}));
    // Every other leave function stays empty for a user holding only this role.
    for (std::string_view other : {LeaveApprovalFunction, LeaveAllRequestsFunction, LeaveSettingsFunction}) {
        SCOPED_TRACE(std::string(other));
        EXPECT_TRUE(user.PermissionsFor(other).Empty());
    }
}

}  // namespace
