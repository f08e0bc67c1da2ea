#pragma once
// What the indicator tests share: short constructors of days and values, the message of an expected
// error, a text hash for whole-list comparisons, and a connected SQLite file in a temporary folder.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "core/Money.h"
#include "payroll/model/uIndicators.h"

#include "foundation/uDbMigrator.h"
#include "payroll/model/uIndicatorRepository.h"

#include "platform/db/UniConnection.h"
#include "platform/db/UniQuery.h"

inline TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

inline TIndicatorValue Value(const char* code, TDate from, const char* amount, const char* act = "") {
    TIndicatorValue value;
    value.Code = code;
    value.ValidFrom = from;
    value.Value = Money::Parse(amount);
    value.LegalAct = act;
    return value;
}

// The message of the E the call raises, or "no error".
template <class E = EIndicatorError>
std::string ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const E& e) {
        return e.Message();
    }
    return "no error";
}

// 64-bit FNV-1a of the bytes.
inline uint64_t Fnv1a(const std::string& text) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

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
