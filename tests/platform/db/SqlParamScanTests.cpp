/*
 * Checks ScanSqlParams, which finds :name parameters in SQL text and rewrites the text for
 * positional binding. Each result gives Names, the distinct names in first-seen order;
 * PositionalSql, with every parameter replaced by ?; and Positions, which maps each ? in turn to
 * an index in Names. IndexOf looks a name up in Names.
 */
#include <gtest/gtest.h>

#include "platform/db/DbSqlParams.h"

namespace {

struct TScanCase {
    const char* Sql;
    std::vector<std::string> Names;
    const char* Positional;
    std::vector<int> Positions;
};

TEST(SqlParamScan, FindsNamesOutsideLiteralsAndComments) {
    // Names compare without case, so :A and :a are one parameter kept under its first spelling,
    // giving positions 0, 1, 0. Colons inside quotes, brackets, backticks and comments are text,
    // and a doubled quote or ]] stays inside its literal. ::text and a colon followed by a space
    // are not parameters, and a lone minus or slash starts no comment. An unterminated literal
    // hides everything after its quote.
    const TScanCase cases[] = {
        {"SELECT * FROM t WHERE id = :id", {"id"}, "SELECT * FROM t WHERE id = ?", {0}},
        {"UPDATE t SET a = :A, b = :b WHERE a = :a",
         {"A", "b"},
         "UPDATE t SET a = ?, b = ? WHERE a = ?",
         {0, 1, 0}},
        {"SELECT ':x', \":y\", [:z], `:w` FROM t WHERE c = :c",
         {"c"},
         "SELECT ':x', \":y\", [:z], `:w` FROM t WHERE c = ?",
         {0}},
        {"SELECT 'it''s :no' FROM t WHERE d = :d_1", {"d_1"}, "SELECT 'it''s :no' FROM t WHERE d = ?", {0}},
        {"SELECT 1 -- :comment\nFROM t /* :block */ WHERE e = :e",
         {"e"},
         "SELECT 1 -- :comment\nFROM t /* :block */ WHERE e = ?",
         {0}},
        {"SELECT CAST(x AS int)::text, a : b FROM t", {}, "SELECT CAST(x AS int)::text, a : b FROM t", {}},
        {"SELECT [a]]:b] FROM t WHERE f=:f", {"f"}, "SELECT [a]]:b] FROM t WHERE f=?", {0}},
        {"INSERT INTO t (a) OUTPUT INSERTED.id VALUES (:a)",
         {"a"},
         "INSERT INTO t (a) OUTPUT INSERTED.id VALUES (?)",
         {0}},
        {"SELECT 5 - 3 / 1 FROM t WHERE g = :g", {"g"}, "SELECT 5 - 3 / 1 FROM t WHERE g = ?", {0}},
        {"SELECT 'unterminated :x", {}, "SELECT 'unterminated :x", {}},
    };
    for (const TScanCase& c : cases) {
        SCOPED_TRACE(c.Sql);
        TSqlParamScan scan = ScanSqlParams(c.Sql);
        EXPECT_EQ(scan.Names, c.Names);
        EXPECT_EQ(scan.PositionalSql, c.Positional);
        EXPECT_EQ(scan.Positions, c.Positions);
    }
}

TEST(SqlParamScan, IndexOfIgnoresCase) {
    TSqlParamScan scan = ScanSqlParams("SELECT :Nazwa, :id");
    // IndexOf matches case-insensitively and returns -1 for a name the text does not hold.
    EXPECT_EQ(scan.IndexOf("NAZWA"), 0);
    EXPECT_EQ(scan.IndexOf("ID"), 1);
    EXPECT_EQ(scan.IndexOf("other"), -1);
}

}  // namespace
