#pragma once
// A mark in the register of ZUS filings: that the form of one insurance event of a person was filed, on
// which day and by whom.
#include <cstdint>
#include <string>

#include "core/DateTime.h"

// The forms: registration for social and health insurance, for health insurance only, deregistration,
// and the monthly report of specific-work contracts, which the register does not keep.
enum TContractRegistrationKind : uint8_t { crkZua, crkZza, crkZwua, crkRud };

// Stored as ordinal + 1 (ZUA, ZZA and ZWUA only).
int32_t ContractRegistrationKindCode(TContractRegistrationKind kind);
// 2 is ZZA, 3 ZWUA, any other code ZUA: a stored code never fails a read.
TContractRegistrationKind ContractRegistrationKindFromCode(int32_t code);

struct TPayrollZusFiling {
    int32_t PersonId = 0;
    TContractRegistrationKind Kind = crkZua;
    TDate EventDate = 0;  // the start or end of the insurance
    std::string InsuranceCode;
    TDate FiledOn = 0;    // 0: not filed (saving removes the mark)
    std::string FiledBy;  // read only; a save records its user
};
