#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/Exception.h"
#include "core/IdentifierChecks.h"
#include "payroll/model/uPayroll.h"

namespace {

// Both checks are in scope together, as in the calculation units that use the payroll model beside the
// contract records: each name must reach its own check and report its own range.
using namespace CivilContract;

std::string RangeErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const ERangeError& e) {
        return e.Message();
    }
    return "(no error)";
}

TEST(IndexChecks, EachCheckReportsTheRangeItTakes) {
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        // By count: the last index is count - 1.
        {"below count 2, index 2", [] { CheckIndexBelowCount(2, 2); }, "Indeks 2 poza zakresem tablicy (0..1)."},
        {"below count 3, index -1", [] { CheckIndexBelowCount(-1, 3); }, "Indeks -1 poza zakresem tablicy (0..2)."},
        {"below count 0, index 0", [] { CheckIndexBelowCount(0, 0); }, "Indeks 0 poza zakresem tablicy (0..-1)."},
        {"below count 3, index 2", [] { CheckIndexBelowCount(2, 3); }, "(no error)"},
        // By highest index: the highest index itself is inside.
        {"highest 2, index 2", [] { CheckArrayIndex(2, 2); }, "(no error)"},
        {"highest 2, index 3", [] { CheckArrayIndex(3, 2); }, "Indeks 3 poza zakresem tablicy (0..2)."},
        {"highest -1, index 0", [] { CheckArrayIndex(0, -1); }, "Indeks 0 poza zakresem tablicy (0..-1)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RangeErrorOf(c.call), c.message);
    }
}

}  // namespace
