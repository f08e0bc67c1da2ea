// The load-time registrations that are not schema steps.
#include <gtest/gtest.h>

#include "host/uModuleRegistration.h"
#include "payroll/repository/uPayrollRepository.h"

TEST(ModuleRegistration, FillsTheBonusPlaceOfThePayrollGrantBuilders) {
    RegisterAllModules();
    EXPECT_TRUE(TPayrollRepository::GrantBuilders().Bonus);
}
