#pragma once
// A connected SQLite file in a temporary folder, removed with the object, for the indicator store tests.
#include <stdlib.h>

#include <filesystem>
#include <mutex>
#include <string>

#include "foundation/uDbMigrator.h"
#include "payroll/model/uIndicatorRepository.h"

#include "platform/db/UniConnection.h"
#include "platform/db/UniQuery.h"

// The indicator schema steps in the process-wide registry, registered once per test program.
inline void RegisterIndicatorModuleOnce() {
    static std::once_flag once;
    std::call_once(once, [] { RegisterIndicatorMigrations(TDbMigrator::Global()); });
}

class TIndicatorTestDb {
public:
    TIndicatorTestDb() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quill-ind-XXXXXX").string();
        Folder = mkdtemp(pattern.data());
        Connection.SetProviderName("SQLite");
        Connection.SetDatabase(Folder + "/indicators.db");
        Connection.SpecificOptions().SetValue("SQLite.ForceCreateDatabase", "True");
        Connection.Connect();
    }
    ~TIndicatorTestDb() {
        Connection.Disconnect();
        std::error_code ec;
        std::filesystem::remove_all(Folder, ec);
    }

    // The first column of the first row of a query, as text ("" for NULL or no row).
    std::string Scalar(const std::string& sql) {
        TUniQuery query(&Connection);
        query.SetSQL(sql);
        query.Open();
        return query.Eof() ? std::string() : query.Fields(0).AsString();
    }

    std::string Folder;
    TUniConnection Connection;
};
