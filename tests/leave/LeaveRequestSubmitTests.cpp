/*
 * Tests for filing leave requests through the workflow of TLeaveWorkflowDb. A fixed clock sets the
 * filing date, and stored request and history rows are read back with SQL. The notifier records
 * each call as text, so tests check its order and that no call runs inside the transaction. In
 * every refusal case, Check returns the same text that Submit throws, and nothing is stored or
 * notified.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "leave/LeaveWorkflowFixture.h"

namespace {

using LeaveTest::ErrorOf;
using LeaveTest::TLeaveWorkflowDb;
using LeaveTest::TSeedRequest;
using testing::ElementsAre;
using testing::EndsWith;

TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

// Inherits both gtest's Test and the workflow fixture, so test bodies use Now, FileAsJan, Db,
// Workflow and Notifier directly.
class LeaveRequestSubmit : public ::testing::Test, public TLeaveWorkflowDb {};

TEST_F(LeaveRequestSubmit, NumbersInTheYearOfFilingAndWritesTheFirstRowsWithUrgencyByTheProgram) {
    // Filed on 31 Dec 2025 for days in January 2026, the request is numbered in the filing year,
    // so it is WU/1/2025.
    Now = EncodeDateTime(2025, 12, 31, 8, 30, 0, 0);
    const TLeaveRequest january = FileAsJan(akLeave, D(2026, 1, 5), D(2026, 1, 9), " Narty ");
    EXPECT_EQ(january.Number, "WU/1/2025");
    EXPECT_EQ(january.Year, 2025);
    EXPECT_EQ(january.Sequence, 1);
    EXPECT_EQ(january.PersonName, "Kowalski Jan");
    EXPECT_EQ(january.SubmittedByName, "Kowalski Jan");
    EXPECT_EQ(january.WorkDays, 4);  // 6 January is a holiday
    // Four working days of 8 hours give 32 hours.
    EXPECT_EQ(january.WorkHours, Money::FromZloty(32));
    // The stored row has state code 1, version 0, decision basis 0, the trimmed note, and "name
    // (login)" as both creator and last changer.
    EXPECT_EQ(Db.Text("SELECT stan || '/' || wersja || '/' || decyzja_podstawa || '/' || uwagi || '/' || "
                      "utworzyl || '/' || zmienil || '/' || data_zlozenia FROM mervish_wniosek"),
              "1/0/0/Narty/Kowalski Jan (jan)/Kowalski Jan (jan)/2025-12-31 08:30:00");
    // The first history row is the submission by the employee; its description ends with the
    // trimmed note after " - ".
    EXPECT_EQ(
        Db.Text("SELECT zdarzenie || '/' || id_uzytkownik || '/' || autor || '/' || opis FROM "
                "mervish_wniosek_historia"),
        "1/" + std::to_string(Jan) +
            "/Kowalski Jan (jan)/Złożenie WU/1/2025: Urlop wypoczynkowy 2026-01-05 - 2026-01-09 - Narty");

    // Both are urgent at filing: on-demand leave by its kind, and a leave 2 days ahead under the
    // fixture's escalation limit.
    const TLeaveRequest onDemand = FileAsJan(akLeaveOnDemand, D(2025, 12, 31), D(2025, 12, 31));
    const TLeaveRequest soon = FileAsJan(akLeave, D(2026, 1, 2), D(2026, 1, 2));
    EXPECT_EQ(onDemand.Number, "WU/2/2025");
    // Reads one request's history in id order and joins the fields with '/'. A NULL user reads as
    // empty text, as in "3//program".
    const auto rows = [&](const TLeaveRequest& ARequest) {
        std::vector<std::string> result;
        auto query =
            StoreQuery::Open(&Db.Connection,
                             "SELECT zdarzenie, id_uzytkownik, autor, opis FROM mervish_wniosek_historia "
                             "WHERE id_mervish_wniosek = :id ORDER BY id",
                             {StoreQuery::Int("id", ARequest.Id)});
        for (; !query->Eof(); query->Next())
            result.push_back(StoreQuery::TextField(*query, "zdarzenie") + "/" +
                             StoreQuery::TextField(*query, "id_uzytkownik") + "/" +
                             StoreQuery::TextField(*query, "autor") + "/" +
                             StoreQuery::TextField(*query, "opis"));
        return result;
    };
    const std::string jan = std::to_string(Jan);
    EXPECT_THAT(
        rows(onDemand),
        ElementsAre("1/" + jan + "/Kowalski Jan (jan)/Złożenie WU/2/2025: Urlop na żądanie 2025-12-31",
                    "3//program/Wniosek pilny WU/2/2025: Urlop na żądanie 2025-12-31 - urlop na żądanie - "
                    "pilny od złożenia"));
    ASSERT_EQ(rows(soon).size(), 2u);
    // From 31 Dec to 2 Jan is 2 days, which the urgency reason states.
    EXPECT_THAT(rows(soon)[1], EndsWith(" - początek za 2 dni lub wcześniej"));

    // One submission call each; an urgent one is followed by the urgent notice.
    ASSERT_EQ(Notifier->Calls.size(), 5u);
    EXPECT_EQ(Notifier->Calls[0], "submitted WU/1/2025 1 1");
    EXPECT_THAT(Notifier->Calls[1], testing::StartsWith("submitted WU/2/2025 1 "));
    EXPECT_THAT(Notifier->Calls[2], testing::StartsWith("urgent WU/2/2025 1 "));
    EXPECT_THAT(Notifier->Calls[3], testing::StartsWith("submitted WU/3/2025 1 "));
    EXPECT_THAT(Notifier->Calls[4], testing::StartsWith("urgent WU/3/2025 1 "));
    // The notifier is never called while the filing transaction is open.
    EXPECT_FALSE(Notifier->CalledInTransaction);
}

TEST_F(LeaveRequestSubmit, TheSequenceRunsPerCompanyAndYear) {
    const TLeaveRequest first = FileAsJan(akLeave, D(2025, 7, 14), D(2025, 7, 14));
    // The 2026 request restarts at 1 in that year.
    Now = EncodeDateTime(2026, 1, 2, 9, 0, 0, 0);
    const TLeaveRequest next = FileAsJan(akLeave, D(2026, 1, 12), D(2026, 1, 12));
    const int32_t other = Db.AddCompany("Druga");
    // Moving the 2026 request to another company leaves Company with no request in 2026.
    Db.Exec("UPDATE mervish_wniosek SET id_firma = " + std::to_string(other) +
            " WHERE id = " + std::to_string(next.Id));
    const TLeaveRequest third = FileAsJan(akLeave, D(2026, 1, 13), D(2026, 1, 13));
    EXPECT_EQ(first.Number, "WU/1/2025");
    EXPECT_EQ(next.Number, "WU/1/2026");
    EXPECT_EQ(third.Number, "WU/1/2026");  // the first of this company in 2026
}

// One refusal case; Setup may be null, and Message is the exact text expected from Check and
// Submit.
struct TRefusal {
    const char* Name;
    TAbsenceKind Kind;
    TDate From, To;
    std::function<void(TLeaveWorkflowDb&)> Setup;
    std::string Message;
};

TEST(LeaveRequestSubmitRefusal, StoresNothingAndCheckAnswersTheSameText) {
    // Builds a setup that writes the used on-demand days and child-care hours into the person's
    // 2025 leave year.
    const auto leaveYear = [](int32_t AUsedOnDemand, Money AChildCare) {
        return [=](TLeaveWorkflowDb& d) {
            TLeaveYear& year = d.Db.Payroll->LeaveYears[{d.JanPerson, 2025}];
            year.OnDemandDays = AUsedOnDemand;
            year.ChildCareHours = AChildCare;
        };
    };
    const std::vector<TRefusal> cases = {
        {"weekend", akLeave, D(2025, 7, 5), D(2025, 7, 6), nullptr,
         "W okresie 05.07.2025 - 06.07.2025 pracownik nie ma dni pracy (harmonogram, kalendarz czasu pracy) "
         "- "
         "dni wolne nie są urlopem (art. 154¹ KP)."},
        {"annual limit", akLeave, D(2025, 7, 14), D(2025, 7, 16),
         [](TLeaveWorkflowDb& d) {
             // Allowance 208 hours, 192 used, and 8 pending from the seeded 21 July request leave
             // 8 hours (1 day). 14 to 16 July needs 3 days (24 hours).
             d.Db.Payroll->LeaveYears[{d.JanPerson, 2025}] = LeaveTest::YearWithHours(2025, 208, 192);
             d.AddRequest({d.JanPerson, D(2025, 7, 21), D(2025, 7, 21)});
         },
         "Urlop wypoczynkowy w 2025 r. przekracza wymiar: pozostało 1 dzień (8 godz.; wymiar 208 godz., "
         "zaległy 0 "
         "godz., korekty 0 godz., wykorzystano 192 godz., we wnioskach oczekujących 8 godz.), a wniosek "
         "obejmuje 3 "
         "dni (24 godz.)."},
        {"waiting beyond the remainder", akLeave, D(2025, 7, 14), D(2025, 7, 14),
         [](TLeaveWorkflowDb& d) {
             // 200 used plus 16 pending (21 and 22 July) leave -8 hours, so even one day is
             // refused.
             d.Db.Payroll->LeaveYears[{d.JanPerson, 2025}] = LeaveTest::YearWithHours(2025, 208, 200);
             d.AddRequest({d.JanPerson, D(2025, 7, 21), D(2025, 7, 22)});
         },
         "Urlop wypoczynkowy w 2025 r. przekracza wymiar: pozostało 0 dni (-8 godz.; wymiar 208 godz., "
         "zaległy 0 "
         "godz., korekty 0 godz., wykorzystano 200 godz., we wnioskach oczekujących 16 godz.), a wniosek "
         "obejmuje "
         "1 dzień (8 godz.)."},
        {"fifth on-demand day", akLeaveOnDemand, D(2025, 7, 1), D(2025, 7, 1), leaveYear(4, Money()),
         "Urlop na żądanie w 2025 r.: najwyżej 4 dni (art. 167² KP) - wykorzystano 4, we wnioskach "
         "oczekujących "
         "0, wniosek obejmuje 1."},
        {"on-demand across New Year", akLeaveOnDemand, D(2025, 12, 31), D(2026, 1, 2), leaveYear(4, Money()),
         "Urlop na żądanie w 2025 r.: najwyżej 4 dni (art. 167² KP) - wykorzystano 4, we wnioskach "
         "oczekujących "
         "0, wniosek obejmuje 1."},
        {"child care over 16 hours", akChildCare, D(2025, 7, 14), D(2025, 7, 14),
         leaveYear(0, Money::Parse("8,5")),
         "Opieka nad dzieckiem (art. 188 KP) w 2025 r.: najwyżej 2 dni albo 16 godz. - wykorzystano 8,5 "
         "godz., we "
         "wnioskach oczekujących 0 godz., wniosek obejmuje 8 godz.."},  // the hours text keeps its own point
        {"absence", akLeave, D(2025, 7, 14), D(2025, 7, 18),
         [](TLeaveWorkflowDb& d) { d.Db.Absence(d.Company, d.JanPerson, D(2025, 7, 15), D(2025, 7, 15)); },
         "Wniosek nakłada się na nieobecność pracownika (Urlop wypoczynkowy, 15.07.2025)."},
        {"sick leave", akLeave, D(2025, 7, 14), D(2025, 7, 18),
         [](TLeaveWorkflowDb& d) {
             TAbsence sick =
                 TAbsence::Make(d.Company, d.JanPerson, akSickness, D(2025, 7, 10), D(2025, 7, 16));
             d.Db.Payroll->SaveAbsence(sick, "kadry");
         },
         "W okresie wniosku pracownik jest niezdolny do pracy (Choroba (zwolnienie lekarskie), 10.07.2025 - "
         "16.07.2025) - urlopu nie udziela się w czasie zwolnienia lekarskiego."},
        {"waiting request", akLeave, D(2025, 7, 14), D(2025, 7, 18),
         [](TLeaveWorkflowDb& d) {
             d.AddRequest({d.JanPerson, D(2025, 7, 18), D(2025, 7, 22)});
         },
         "Wniosek nakłada się na wniosek WU/1/2025 (Urlop wypoczynkowy, 18.07.2025 - 22.07.2025) czekający "
         "na "
         "decyzję."},
        {"before the contract", akLeave, D(2025, 7, 7), D(2025, 7, 11),
         [](TLeaveWorkflowDb& d) { d.Db.Payroll->Contracts.front().StartDate = D(2025, 7, 8); },
         "Dzień 07.07.2025 jest poza okresem umowy o pracę pracownika - wniosek obejmuje tylko dni "
         "zatrudnienia."},
        {"dates reversed", akLeave, D(2025, 7, 14), D(2025, 7, 11), nullptr,
         "Data do jest wcześniejsza niż data od."},
    };
    for (const TRefusal& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh fixture per case, so one case's setup cannot affect the next.
        TLeaveWorkflowDb d;
        if (c.Setup) c.Setup(d);
        // Row counts are taken after the setup, so seeded rows are not counted as the refusal's
        // own.
        const int32_t requests = d.Rows("mervish_wniosek"), history = d.Rows("mervish_wniosek_historia");
        TLeaveRequest request = TLeaveRequest::Make(d.Company, d.JanPerson, c.Kind, c.From, c.To);
        EXPECT_EQ(d.Workflow.Check(request, d.User(d.Jan)), c.Message);
        EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { d.Workflow.Submit(request, d.User(d.Jan)); }), c.Message);
        EXPECT_EQ(d.Rows("mervish_wniosek"), requests);
        EXPECT_EQ(d.Rows("mervish_wniosek_historia"), history);
        EXPECT_TRUE(d.Notifier->Calls.empty());
    }
}

TEST_F(LeaveRequestSubmit, WhatStaysWithinTheRulesPasses) {
    // Three on-demand days used plus the one 2025 day of the New Year request make four, which is
    // allowed; 8 child-care hours plus 8 reach 16.
    TLeaveYear& year = Db.Payroll->LeaveYears[{JanPerson, 2025}];
    year.OnDemandDays = 3;
    year.ChildCareHours = Money::FromZloty(8);
    const TUser jan = User(Jan);
    // Unpaid leave needs no working day; child care reaches 16 hours exactly; on-demand leave across New
    // Year counts one day in each year.
    for (const auto& [kind, from, to] : {std::tuple{akUnpaidLeave, D(2025, 7, 5), D(2025, 7, 6)},
                                         std::tuple{akChildCare, D(2025, 7, 14), D(2025, 7, 14)},
                                         std::tuple{akLeaveOnDemand, D(2025, 12, 31), D(2026, 1, 2)}})
        EXPECT_EQ(Workflow.Check(TLeaveRequest::Make(Company, JanPerson, kind, from, to), jan), "");
    // Check stores nothing even when every request passes.
    EXPECT_EQ(Rows("mervish_wniosek"), 0);
}

TEST_F(LeaveRequestSubmit, OnlyANewLeaveOfOnesOwnIsFiled) {
    int32_t otherPerson = 0;
    Employee("ewa", "Nowak", otherPerson);
    Db.Payroll->LeaveYears[{otherPerson, 2025}] = LeaveTest::YearWithHours(2025, 208, 0);
    const TUser jan = User(Jan);
    TLeaveRequest forOther =
        TLeaveRequest::Make(Company, otherPerson, akLeave, D(2025, 7, 14), D(2025, 7, 14));
    const std::string forOtherText =
        "Wniosek składa się tylko za siebie - wniosek za innego pracownika składają mervish.";
    // Filing for another person is an access error, and Check returns the same text without
    // throwing.
    EXPECT_EQ(ErrorOf<ELeaveRequestAccessError>([&] { Workflow.Submit(forOther, jan); }), forOtherText);
    EXPECT_EQ(Workflow.Check(forOther, jan), forOtherText);

    TLeaveRequest noCompany = TLeaveRequest::Make(0, JanPerson, akLeave, D(2025, 7, 14), D(2025, 7, 14));
    EXPECT_EQ(Workflow.Check(noCompany, jan), "Wniosek urlopowy wymaga firmy.");

    TLeaveRequest cancellation =
        TLeaveRequest::Make(Company, JanPerson, akLeave, D(2025, 7, 14), D(2025, 7, 14));
    cancellation.Kind = lrkCancellation;
    // Submit's message names the action to use, while Check's message leaves it out.
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { Workflow.Submit(cancellation, jan); }),
              "Wniosek o anulowanie urlopu składa się do zaakceptowanego wniosku (Anuluj urlop).");
    EXPECT_EQ(Workflow.Check(cancellation, jan),
              "Wniosek o anulowanie urlopu składa się do zaakceptowanego wniosku.");

    // A stored request is never filed again; Check looks at it as a new one.
    TLeaveRequest stored = FileAsJan(akLeave, D(2025, 7, 14), D(2025, 7, 14));
    EXPECT_EQ(ErrorOf<ELeaveRequestError>([&] { Workflow.Submit(stored, jan); }),
              "Wniosek WU/1/2025 jest już złożony - zmiana terminu to wycofanie wniosku i nowy wniosek.");
    TLeaveRequest sameDays = stored;
    sameDays.Id = 0;
    // Check ignores the stored id, so the stored request overlaps itself just as a new copy would.
    EXPECT_EQ(Workflow.Check(stored, jan), Workflow.Check(sameDays, jan));
    EXPECT_THAT(Workflow.Check(stored, jan), testing::StartsWith("Wniosek nakłada się na wniosek WU/1/2025"));
    EXPECT_EQ(Rows("mervish_wniosek"), 1);

    // HR files for anybody of the company.
    TLeaveRequest byHr = TLeaveRequest::Make(Company, otherPerson, akLeave, D(2025, 7, 14), D(2025, 7, 14));
    // An HR user may file for another person of the company, and the submitter name is the HR
    // user's.
    Workflow.Submit(byHr, User(Halina));
    EXPECT_EQ(byHr.SubmittedByName, "Halina Kadrowa");
}

TEST_F(LeaveRequestSubmit, WithoutANotifierTheRequestIsStillStored) {
    // With no notifier the request is still numbered and stored, and the recording notifier gets
    // no calls.
    Workflow.SetNotifier(nullptr);
    const TLeaveRequest request = FileAsJan(akLeave, D(2025, 7, 14), D(2025, 7, 15));
    EXPECT_EQ(request.Number, "WU/1/2025");
    EXPECT_TRUE(Notifier->Calls.empty());
}

}  // namespace
