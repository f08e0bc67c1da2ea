#pragma once
// Benefits of the company social benefits fund as pay components of payroll items, with the split of the
// exempt ones above what is left of the yearly PIT exemption once a previous program's use is recorded,
// and the "zfss" warning of an item whose net pay is negative. Reads only; database errors propagate to the
// item calculation.
#include <string>
#include <vector>

#include "core/Money.h"
#include "payroll/benefits/uSocialFund.h"
#include "payroll/model/uEmploymentContract.h"
#include "payroll/model/uPayroll.h"
#include "payroll/model/uPayrollItem.h"

class TPayrollRepository;

// The key of the item-warning provider.
inline constexpr const char* SocialBenefitWarningKey = "zfss";

// The components of the person's grants the item settles (AMain: the contract's main item of the month,
// which also settles the unbound grants of its pay month), one per grant above 0 in grant order, the exempt
// ones split at the limit left when a previous program's use is recorded for the payment year. Nothing
// unless the item's contract is the person's grant contract for the month. Fills the fund place of the
// payroll repository's grant builders.
std::vector<TPayComponent> SocialBenefitComponentsForItem(TPayrollRepository& ARepository,
                                                          const TPayrollItem& AItem,
                                                          const TEmploymentContract& AContract, bool AMain);

// One grant as a component: taxed, outside ZUS, named after its type ("Świadczenie z ZFŚS" without one; a
// form other than cash adds " (<form> - bez wypłaty)" and is not paid out), exempt unless a voucher.
TPayComponent SocialBenefitComponent(const TSocialBenefitGrant& AGrant);
// The components in order, the exempt ones kept whole while they fit in ALimit (below 0 counts as 0); the
// first that does not fit leaves its exempt part (when above 0) and an over-limit copy of the rest, taxed
// in full and named "<first 69 units> - ponad limit zwolnienia z PIT"; every later exempt one becomes such
// a copy of its whole amount.
std::vector<TPayComponent> SplitAboveExemptionLimit(const std::vector<TPayComponent>& AComponents,
                                                    Money ALimit);

// The warnings of an item with negative net pay: the long one naming what is not paid out when there is
// such a component, else the short one; none otherwise.
std::vector<std::string> SocialBenefitItemWarnings(const TPayrollItem& AItem);
