#pragma once
// The leave workflow over a real SQLite file: an employee with a supervisor, an HR user and a bystander
// approver, a notifier that records what it is told (and whether a transaction was open then), and a
// payroll seam around the fake that keeps the absences it is asked to save and can run a step of the
// test at a chosen moment.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "leave/LeaveRequestRepositoryDb.h"

namespace LeaveTest {

// Each call as "<event> <number> <state code>[ <deciders>]".
class TRecordingNotifier : public ILeaveNotifier {
public:
    explicit TRecordingNotifier(TUniConnection* AConnection) : FConnection(AConnection) {}

    void RequestSubmitted(const TLeaveRequest& r, const TLeaveDeciders& d) override {
        Note("submitted", r, &d);
    }
    void RequestUrgent(const TLeaveRequest& r, const TLeaveDeciders& d) override { Note("urgent", r, &d); }
    void RequestsForwarded(const TLeaveDecider&, const TLeaveRequests&) override {
        Calls.push_back("forwarded");
    }
    void RequestDecided(const TLeaveRequest& r) override { Note("decided", r, nullptr); }
    void RequestWithdrawn(const TLeaveRequest& r, const TLeaveDeciders& d) override {
        Note("withdrawn", r, &d);
    }
    void RequestCancelled(const TLeaveRequest& r) override { Note("cancelled", r, nullptr); }

    std::vector<std::string> Calls;
    bool CalledInTransaction = false;

private:
    void Note(const char* AEvent, const TLeaveRequest& r, const TLeaveDeciders* d) {
        CalledInTransaction = CalledInTransaction || FConnection->InTransaction();
        std::string call =
            std::string(AEvent) + " " + r.Number + " " + std::to_string(LeaveRequestStateCode(r.State));
        if (d) call += " " + std::to_string(d->size());
        Calls.push_back(call);
    }
    TUniConnection* FConnection;
};

// Forwards to the fake; keeps the absences it saved (with their ids), can raise before a write, and runs
// BeforeLeaveYear once at the next leave-year read (the last read of the fitting checks).
class TLeavePayrollProbe : public ILeavePayroll {
public:
    explicit TLeavePayrollProbe(std::shared_ptr<TLeavePayrollFake> AFake) : Fake(std::move(AFake)) {}

    TUniConnection* Connection() override { return Fake->Connection(); }
    bool FindPerson(int32_t id, TContractPerson& person) override { return Fake->FindPerson(id, person); }
    std::vector<TEmploymentContract> GetContracts(int32_t c, int32_t p) override {
        return Fake->GetContracts(c, p);
    }
    std::vector<TEmploymentChange> GetChanges(int32_t id) override { return Fake->GetChanges(id); }
    std::vector<TScheduleDay> GetSchedule(int32_t p, TDateTime f, TDateTime t) override {
        return Fake->GetSchedule(p, f, t);
    }
    std::vector<TAbsence> GetAbsences(int32_t c, int32_t p, TDateTime f, TDateTime t) override {
        return Fake->GetAbsences(c, p, f, t);
    }
    void SaveAbsence(TAbsence& absence, std::string_view user) override {
        if (RaiseBeforeWrite) RaiseBeforeWrite();
        Fake->SaveAbsence(absence, user);
        Saved.push_back(absence);
        SavedBy.emplace_back(user);
    }
    void DeleteAbsence(int32_t id) override {
        if (RaiseBeforeWrite) RaiseBeforeWrite();
        Fake->DeleteAbsence(id);
    }
    TLeaveYear LeaveYear(int32_t personId, int32_t year) override {
        if (BeforeLeaveYear) std::exchange(BeforeLeaveYear, nullptr)();
        return Fake->LeaveYear(personId, year);
    }
    TContractPersons GetEmployees(int32_t c, bool inactive) override {
        return Fake->GetEmployees(c, inactive);
    }

    std::shared_ptr<TLeavePayrollFake> Fake;
    std::vector<TAbsence> Saved;
    std::vector<std::string> SavedBy;
    std::function<void()> RaiseBeforeWrite;
    std::function<void()> BeforeLeaveYear;
};

inline TLeaveYear YearWithHours(int32_t AYear, int64_t AEntitlement, int64_t AUsed) {
    TLeaveYear year;
    year.Year = AYear;
    year.Employed = true;
    year.EntitlementHours = Money::FromZloty(AEntitlement);
    year.UsedHours = Money::FromZloty(AUsed);
    return year;
}

class TLeaveWorkflowDb : public TLeaveRequestsDb {
public:
    TLeaveWorkflowDb() {
        Workflow.SetNotifier(Notifier);
        Db.Supervisor(Company, JanPerson, Stefan, EncodeDate(2020, 1, 1));
        for (int32_t year : {2025, 2026})
            Db.Payroll->LeaveYears[{JanPerson, year}] = YearWithHours(year, 208, 0);
    }

    int32_t Rows(const std::string& ATable) {
        return static_cast<int32_t>(Db.Scalar("SELECT COUNT(*) FROM " + ATable));
    }
    // A request Jan files himself through the workflow.
    TLeaveRequest FileAsJan(TAbsenceKind AKind, TDate AFrom, TDate ATo, const std::string& ANotes = "") {
        TLeaveRequest request = TLeaveRequest::Make(Company, JanPerson, AKind, AFrom, ATo);
        request.Notes = ANotes;
        Workflow.Submit(request, User(Jan));
        return request;
    }

    int32_t JanPerson = 0;
    int32_t Jan = Employee("jan", "Kowalski", JanPerson);
    int32_t Stefan =
        Db.AddUser("szef", "Stefan Szef", true, false, {Right(LeaveApprovalFunction, {upView, upEdit})});
    int32_t Piotr =
        Db.AddUser("piotr", "Piotr Inny", true, false, {Right(LeaveApprovalFunction, {upView, upEdit})});
    int32_t Halina = Db.AddUser("kadry", "Halina Kadrowa", true, false,
                                {Right(LeaveAllRequestsFunction, {upView, upAdd, upEdit})});
    std::shared_ptr<TLeavePayrollProbe> Seam = std::make_shared<TLeavePayrollProbe>(Db.Payroll);
    std::shared_ptr<TRecordingNotifier> Notifier = std::make_shared<TRecordingNotifier>(&Db.Connection);
    TLeaveRequestRepository Workflow{Seam, Approvers.Resolver(), Clock};
};

}  // namespace LeaveTest
