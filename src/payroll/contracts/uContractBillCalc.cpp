#include "payroll/contracts/uContractBillCalc.h"

Money TContractRates::MonthlyReducingAmount(TPit2Fraction fraction) const {
    const int32_t divisor = Pit2Divisor(fraction);
    if (divisor == 0) return Money();
    return RoundMoneyToGrosz(AnnualReducingAmount / divisor);
}
