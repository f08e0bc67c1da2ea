// The load-time registrations that are not schema steps.
#include <gtest/gtest.h>

#include "host/uModuleRegistration.h"
#include "payroll/repository/uPayrollRepository.h"

// Both grant-builder places must be set after registration.
TEST(ModuleRegistration, FillsTheBonusAndHolidayPlacesOfThePayrollGrantBuilders) {
    RegisterAllModules();
    EXPECT_TRUE(TPayrollRepository::GrantBuilders().Bonus);
    EXPECT_TRUE(TPayrollRepository::GrantBuilders().HolidayBenefit);
}

// When both tests run, RegisterAllModules is called twice. A count of exactly one "zfss" provider
// shows that repeating the call adds no duplicate.
TEST(ModuleRegistration, FillsTheFundPlaceAndRegistersTheFundItemWarningOnce) {
    RegisterAllModules();
    EXPECT_TRUE(TPayrollRepository::GrantBuilders().SocialBenefit);
    int found = 0;
    for (const TPayrollItemWarningProviderItem& provider : TPayrollRepository::ItemWarningProviders())
        if (provider.Name == "zfss" && provider.Entry) ++found;
    EXPECT_EQ(found, 1);
}
