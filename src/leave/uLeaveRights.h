#pragma once
// The four program functions that guard the leave module, and the ready-made role of an employee who uses
// the portal only for his own leave.
#include <string_view>

#include "users/uUser.h"

// The employee's own requests and balance: view, file and withdraw (add), print.
constexpr std::string_view LeaveOwnRequestsFunction = "MERVISH_WNIOSKI_WLASNE";
// Approvers: view the requests to decide, decide them (edit).
constexpr std::string_view LeaveApprovalFunction = "MERVISH_WNIOSKI_AKCEPTACJA";
// HR staff: every request and balance of the company, file for anyone and decide any request (edit).
constexpr std::string_view LeaveAllRequestsFunction = "MERVISH_WNIOSKI_WSZYSTKIE";
// Approvers, substitutes, substitutions, employee accounts and the company's leave settings.
constexpr std::string_view LeaveSettingsFunction = "MERVISH_WNIOSKI_USTAWIENIA";

// Registers (or replaces) the four functions under the group label; once per start, before users load.
void RegisterLeaveRequestAppFunctions(std::string_view group);
// The role "Pracownik": view, add and print on the employee's own requests, nothing else. Not stored here.
TUserRole LeaveEmployeeRole();
