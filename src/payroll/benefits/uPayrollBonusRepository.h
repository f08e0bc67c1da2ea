#pragma once
// TPayrollBonusRepository: the store of bonus types, grants, jubilee awards and the sales register, over the
// payroll repository's connection.
#include "platform/db/UniConnection.h"

class TPayrollBonusRepository {
public:
    // Carries the older single reduction flag of bonus types (`zmniejszana` 1) over to the absence rule:
    // such a type with no absence kinds yet is reduced proportionally for every benefit absence kind.
    // Runs inside the schema step's transaction; a database error propagates.
    static void ConvertSicknessFlags(TUniConnection* AConnection);
};
