#pragma once
// Finds the ":name" parameters of an SQL text, outside string literals, quoted identifiers and comments.
// "::" is left as it stands. Names compare ignoring ASCII case; a name may repeat.
#include <string>
#include <string_view>
#include <vector>

struct TSqlParamScan {
    std::vector<std::string> Names;  // each name once, in order of first appearance
    std::string PositionalSql;       // the text with every ":name" replaced by "?"
    std::vector<int> Positions;      // for each "?" of PositionalSql, its index in Names
    int IndexOf(std::string_view name) const;
};

TSqlParamScan ScanSqlParams(std::string_view sql);
