#pragma once
// The column kinds of the bonus, jubilee and social fund tables on one connection: the key, the text and the
// date-time types differ by dialect; money columns read the same in both.
#include <string>
#include <vector>

#include "foundation/uDbMigrations.h"
#include "platform/db/UniConnection.h"

class TBenefitColumns {
public:
    explicit TBenefitColumns(const TUniConnection* AConnection) : FConnection(AConnection) {}
    TSqlColumn Key() const { return {"id", SqlIdentityPrimaryKey(FConnection, false), ""}; }
    TSqlColumn Int(const char* AName, const char* ATail = "NOT NULL") const {
        return {AName, SqlIntegerType(FConnection), ATail};
    }
    TSqlColumn Small(const char* AName, const char* ATail = "NOT NULL") const {
        return {AName, SqlSmallIntType(FConnection), ATail};
    }
    TSqlColumn Date(const char* AName, const char* ATail = "") const {
        return {AName, SqlDateTimeType(FConnection), ATail};
    }
    TSqlColumn Text(const char* AName, int ALength, const char* ATail = "") const {
        return {AName, SqlStringType(FConnection, ALength), ATail};
    }
    static TSqlColumn Money(const char* AName) { return {AName, "DECIMAL(18,2)", "DEFAULT 0 NOT NULL"}; }
    // Who created and changed the row, when, and its version.
    std::vector<TSqlColumn> Audit() const {
        return {Text("utworzyl", 100), Date("data_utworzenia"), Text("zmienil", 100),
                Date("data_modyfikacji"), Int("wersja", "DEFAULT 0 NOT NULL")};
    }

private:
    const TUniConnection* FConnection;
};
