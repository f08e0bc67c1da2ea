/*
 * Wires every module into the process-wide registries: schema steps into the global TDbMigrator,
 * three grant builders and the social-benefit item warning into TPayrollRepository.
 * RegisterAllModules does this at most once per process through a static call_once flag.
 * UnregisterAllModules removes the leave module and the warning provider but does not reset that
 * flag, so a later RegisterAllModules call in the same process registers nothing again.
 */
#include "host/uModuleRegistration.h"

#include <mutex>

#include "foundation/uDbMigrator.h"
#include "foundation/uProgramParameters.h"
#include "leave/uLeaveRequestSchema.h"
#include "payroll/benefits/uHolidayBenefit.h"
#include "payroll/benefits/uPayrollBonusRepository.h"
#include "payroll/benefits/uPayrollBonusSchema.h"
#include "payroll/benefits/uSocialBenefitPayroll.h"
#include "payroll/benefits/uSocialFundSchema.h"
#include "payroll/contracts/uCivilContractRepository.h"
#include "payroll/model/uIndicatorRepository.h"
#include "payroll/repository/uPayrollRepository.h"
#include "payroll/repository/uPayrollSchema.h"
#include "portal/uMervishPortalRepository.h"
#include "users/uCompanyRepository.h"
#include "users/uUserRepository.h"

void RegisterAllModules() {
    static std::once_flag once;
    // Concurrent first callers wait until one run finishes; if the lambda throws, the flag stays
    // unset and the next call runs it again.
    std::call_once(once, [] {
        TDbMigrator& migrator = TDbMigrator::Global();
        RegisterLogMigrations(migrator);
        RegisterCompanyMigrations(migrator);
        RegisterUserMigrations(migrator);
        RegisterProgramParameterMigrations(migrator);
        RegisterIndicatorMigrations(migrator);
        RegisterCivilContractMigrations(migrator);
        RegisterPayrollMigrations(migrator);
        RegisterPayrollBonusMigrations(migrator);
        RegisterSocialFundMigrations(migrator);
        RegisterHolidayBenefitMigrations(migrator);
        RegisterLeaveRequestModule(migrator);
        RegisterMervishPortalMigrations(migrator);
        // Starts from the builders already registered, so only these three slots change and any
        // other slot keeps its value.
        TPayrollGrantBuilders builders = TPayrollRepository::GrantBuilders();
        builders.Bonus = BonusComponentsForItem;
        builders.SocialBenefit = SocialBenefitComponentsForItem;
        builders.HolidayBenefit = HolidayBenefitComponentsForItem;
        TPayrollRepository::RegisterGrantBuilders(builders);
        TPayrollRepository::RegisterItemWarningProvider(
            SocialBenefitWarningKey,
            [](TPayrollRepository&, const TPayrollItem& AItem, const TEmploymentContract&) {
                return SocialBenefitItemWarnings(AItem);
            });
    });
}

void UnregisterAllModules() {
    UnregisterLeaveRequestModule();
    TPayrollRepository::UnregisterItemWarningProvider(SocialBenefitWarningKey);
}
