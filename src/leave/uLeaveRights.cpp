/*
 * Registers the leave module's four program functions, each with the permissions it allows, under
 * one group label. It also builds the employee role, which gets view, add and print on the
 * own-requests function only.
 */
#include "leave/uLeaveRights.h"

void RegisterLeaveRequestAppFunctions(std::string_view group) {
    RegisterAppFunction(LeaveOwnRequestsFunction, "Wnioski urlopowe - moje wnioski", group,
                        {upView, upAdd, upPrint});
    RegisterAppFunction(LeaveApprovalFunction, "Wnioski urlopowe - do akceptacji", group,
                        {upView, upEdit, upPrint});
    RegisterAppFunction(LeaveAllRequestsFunction, "Wnioski urlopowe - wszystkie wnioski", group,
                        {upView, upEdit, upPrint});
    RegisterAppFunction(LeaveSettingsFunction, "Wnioski urlopowe - akceptujący, zastępstwa, ustawienia",
                        group, {upView, upAdd, upEdit, upDelete});
}

TUserRole LeaveEmployeeRole() {
    TUserRole role;
    // Cleared first so that no permission except the ones set below remains on the role.
    role.Clear();
    role.Name = "Pracownik";
    role.Description =
        "Konto pracownika - tylko własne wnioski urlopowe (składanie, wycofanie, anulowanie, saldo urlopu)";
    SetFunctionPermissions(role.Permissions, LeaveOwnRequestsFunction, {upView, upAdd, upPrint});
    return role;
}
