#pragma once
// How the social benefits fund learns the base wage of its yearly write-off. Declared here because the
// fund sits above the payroll model; the indicator payroll rates implement it.
#include <cstdint>
#include <memory>

#include "core/Money.h"

class ISocialFundBaseWageProvider {
public:
    virtual ~ISocialFundBaseWageProvider() = default;
    // The base wage of the year; 0 when none is known. Never raises.
    virtual Money SocialFundBaseWage(int32_t year) = 0;
};

using ISocialFundBaseWageProviderPtr = std::shared_ptr<ISocialFundBaseWageProvider>;
