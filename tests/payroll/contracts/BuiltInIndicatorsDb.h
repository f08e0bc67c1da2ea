#pragma once
// The indicator module beside a test database, filled with the built-in values, so that stores compute with
// the real payroll and contract rates.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "foundation/uDbMigrator.h"
#include "foundation/uLogger.h"
#include "payroll/model/uIndicatorRates.h"
#include "payroll/model/uIndicatorRepository.h"
#include "payroll/model/uIndicatorService.h"

// Registers the module once per test program, creates its tables on the connection and fills them.
inline void OpenBuiltInIndicators(TUniConnection& ADb, std::unique_ptr<TIndicatorRepository>& AIndicators,
                                  std::unique_ptr<TIndicatorService>& AService) {
    static std::once_flag once;
    std::call_once(once, [] { RegisterIndicatorMigrations(TDbMigrator::Global()); });
    SetLogToDatabase(false);
    AIndicators = std::make_unique<TIndicatorRepository>(&ADb);
    AIndicators->CreateSchema();
    AService = std::make_unique<TIndicatorService>(AIndicators.get());
    ASSERT_EQ(AService->UpdateFromCatalog().Error, "");
}
