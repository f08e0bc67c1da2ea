#pragma once
// The fixture of the leave administration tests: a leave database with one company, an approver
// repository on a fixed clock that can run a step once just before a write (each write reads the clock
// after its checks, right before its statement), and actors with chosen rights on the settings function.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "leave/LeaveTestDb.h"
#include "leave/uLeaveApproverRepository.h"
#include "leave/uLeaveRights.h"

namespace LeaveTest {

// The repository with its protected statement helpers in reach of the tests.
class TAdminRepository : public TLeaveApproverRepository {
public:
    using TLeaveApproverRepository::InsertSql;
    using TLeaveApproverRepository::TLeaveApproverRepository;
};

inline TFunctionPermission Right(std::string_view AFunction, TUserPermissions APermissions) {
    return {std::string(AFunction), APermissions};
}

class LeaveAdminTest : public ::testing::Test {
protected:
    // An active user with access to the company and the given rights on the settings function.
    int32_t SettingsActor(const std::string& ALogin, TUserPermissions APermissions) {
        return Db.AddUser(ALogin, "Kadry " + ALogin, true, false,
                          {Right(LeaveSettingsFunction, APermissions)}, {Company});
    }
    // Runs AStep once, the next time the repository reads its clock.
    void BeforeNextWrite(std::function<void()> AStep) { FPending = std::move(AStep); }
    int64_t Count(const std::string& ATable, const std::string& AWhere = "1 = 1") {
        return Db.Scalar("SELECT COUNT(*) FROM " + ATable + " WHERE " + AWhere);
    }

    TLeaveDb Db;
    TDateTime Now = EncodeDateTime(2025, 7, 1, 14, 30, 0, 0);
    TAdminRepository Repository{Db.Payroll, &Db.Users, [this] {
                                    if (auto step = std::exchange(FPending, {})) step();
                                    return Now;
                                }};
    int32_t Company = Db.AddCompany("Firma");
    int32_t Admin = Db.AddUser("admin", "Administrator", true, true);

private:
    std::function<void()> FPending;
};

}  // namespace LeaveTest
