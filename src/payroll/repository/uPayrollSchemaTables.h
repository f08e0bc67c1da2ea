#pragma once
// The payroll schema as data (private to the schema unit): tables with every column tagged by the step that
// adds it, and each step's parts in the order it runs them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "payroll/model/uPayroll.h"

namespace PayrollSchema {

enum TColumnType : uint8_t { ctInt, ctSmall, ctDateTime, ctString, ctDecimal18, ctDecimal9, ctDecimal5 };

struct TColumnDef {
    const char* Name;
    TColumnType Type;
    int Length = 0;                  // of a string
    const char* Default = nullptr;   // written after " DEFAULT "
    bool NotNull = false;
    bool PrimaryKey = false;         // a key that is not an identity
    int Step = 0;                    // 0: created with the table
};

struct TTableDef {
    std::string Name;
    int CreatedIn;
    bool IdentityKey;  // an identity column id comes first
    std::vector<TColumnDef> Columns;
    std::vector<std::string> Constraints;  // each a name and its body
    std::vector<std::string> Indexes;
};

// What a part of a step does: create the table or add the step's columns to it, or widen the check on
// pay-component kinds (on SQLite by rebuilding the table, or by rewriting its stored definition).
enum TStepPartKind : uint8_t { spTable, spRebuildKinds, spRewriteKinds };

struct TStepPart {
    const char* Table;
    TStepPartKind Kind = spTable;
    int HighestKind = 0;
};
inline TStepPart Part(const char* ATable) {
    return {ATable, spTable, 0};
}

struct TStepDef {
    int Version;
    const char* Description;
    std::vector<TStepPart> Parts;
};

const std::vector<TTableDef>& Tables();
// Raises EPayrollError for a name not in Tables().
const TTableDef& Table(std::string_view AName);
const std::vector<TStepDef>& Steps();
// "ck_lista_plac_skladnik_rodzaj CHECK (rodzaj BETWEEN 1 AND <AHighest>)".
std::string PayComponentKindCheck(int AHighest);

}  // namespace PayrollSchema
