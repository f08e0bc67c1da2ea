// The load-time registrations that are not schema steps.
#include <gtest/gtest.h>

#include "host/uModuleRegistration.h"
#include "payroll/repository/uPayrollRepository.h"

TEST(ModuleRegistration, FillsTheBonusAndHolidayPlacesOfThePayrollGrantBuilders) {
    RegisterAllModules();
    EXPECT_TRUE(TPayrollRepository::GrantBuilders().Bonus);
    EXPECT_TRUE(TPayrollRepository::GrantBuilders().HolidayBenefit);
}
