#pragma once
// The dated statutory values delivered with the program: 121 entries given one by one and 64 interest
// entries derived from the NBP reference and lombard rates. The catalogue update writes the ones the
// store lacks; lookups never read this list.
#include <string_view>

#include "payroll/model/uIndicators.h"

// A new list of the 185 built-in values in their fixed order, every one a catalogue value (Id 0, no
// EnteredBy, EnteredAt 0).
TIndicatorValues BuiltInIndicatorValues();

// The entries derived from one NBP rate valid from `validFrom`. The legal act is the rate text ("Stopa
// referencyjna NBP 5,75%" or "Stopa lombardowa NBP 6,25%"), preceded by `textBefore` and "; " when given.
// Statutory and maximum interest from the reference rate: rate + 3.5, rate + 5.5 and twice each.
void AddReferenceRateInterest(TIndicatorValues& values, TDate validFrom, Money rate,
                              std::string_view textBefore);
// Commercial-transaction interest from the reference rate on the half-year's first day: rate + 10, rate + 8.
void AddCommercialInterest(TIndicatorValues& values, TDate validFrom, Money rate,
                           std::string_view textBefore);
// Tax-arrears interest from the lombard rate: basic 2 × rate + 2 but at least 8, half of it, 1.5 times it.
void AddTaxArrearsInterest(TIndicatorValues& values, TDate validFrom, Money lombardRate,
                           std::string_view textBefore);
