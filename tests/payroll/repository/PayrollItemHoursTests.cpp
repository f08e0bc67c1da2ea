// The working-time inputs of a payroll item from the person's schedule and monthly card.
#include "PayrollWriteDb.h"

namespace {

class ItemHours : public PayrollWriteDb {
protected:
    // Fills only the four keys FillScheduleHours is given here. Every other field keeps
    // TPayrollItem's defaults, so each test's result comes from the schedule, the card and the
    // stored contract alone.
    TPayrollItem Item(int person, int contract, int year, int month) {
        TPayrollItem item;
        item.PersonId = person;
        item.ContractId = contract;
        item.Year = year;
        item.Month = month;
        return item;
    }
};

}  // namespace

TEST_F(ItemHours, MinutesBecomeHoursToTheGrosz) {
    const struct {
        int minutes;
        const char* hours;
    } cases[] = {{95, "1.58"}, {50, "0.83"}, {20, "0.33"}, {30, "0.5"}, {0, "0"}, {10560, "176"}};
    // Each case converts minutes to hours held to two decimals. For example, 95 / 60 = 1.5833
    // gives 1.58, and 10560 / 60 is exactly 176. Streaming the minutes names the failing case.
    for (const auto& c : cases) EXPECT_EQ(TPayrollReads::MinutesToHours(c.minutes), Amount(c.hours)) << c.minutes;
}

TEST_F(ItemHours, ContractFromTheSixteenthCountsItsPartOfTheScheduledMonth) {
    const int person = Person();
    const int contract = EmploymentContract(person, {D(2025, 4, 16)});
    FullMonthSchedule(person, 2025, 4);
    TPayrollPrepareInput input;
    Reads->FillScheduleHours(input, Item(person, contract, 2025, 4), StoredContract(contract), {});
    EXPECT_TRUE(input.HasSchedule);
    // The month total counts both halves of April at eight hours a day. Only the days from the
    // contract's start on the 16th count towards the period hours and the work days.
    const int firstHalf = WorkingDaysBetween(D(2025, 4, 1), D(2025, 4, 15));
    const int secondHalf = WorkingDaysBetween(D(2025, 4, 16), D(2025, 4, 30));
    EXPECT_EQ(input.ScheduleMonthHours, Money((firstHalf + secondHalf) * 8));
    EXPECT_EQ(input.SchedulePeriodHours, Money(secondHalf * 8));
    EXPECT_EQ(input.ScheduleWorkDays, secondHalf);
}

TEST_F(ItemHours, OvertimeAndNightHoursComeFromTheCard) {
    const int person = Person();
    const int contract = EmploymentContract(person, {D(2025, 1, 1)});
    FullMonthSchedule(person, 2025, 3);
    // The card day runs 95 minutes over the scheduled 480. It reaches the item through the same
    // minute-to-hour step as the first test, so 95 minutes become 1.58 hours.
    WorkRecord(person, D(2025, 3, 4), 480, 480 + 95);  // 95 minutes past the scheduled day
    TPayrollPrepareInput input;
    Reads->FillScheduleHours(input, Item(person, contract, 2025, 3), StoredContract(contract), {});
    // All the excess lands at the 50% rate. Nothing goes to the 100% rate or to night hours.
    EXPECT_EQ(input.Overtime50, Amount("1.58"));
    EXPECT_EQ(input.Overtime100, Money());
    EXPECT_EQ(input.NightHours, Money());
}

TEST_F(ItemHours, DaysOffOnlyGiveAScheduleOfZeroHours) {
    const int person = Person();
    const int contract = EmploymentContract(person, {D(2025, 1, 1)});
    // Only a free day and a Sunday or holiday are scheduled. The schedule still counts as present,
    // because having one depends on its days and not on their hours.
    ScheduleDay(person, D(2025, 5, 3), sdkFree);
    ScheduleDay(person, D(2025, 5, 4), sdkSundayHoliday);
    TPayrollPrepareInput input;
    Reads->FillScheduleHours(input, Item(person, contract, 2025, 5), StoredContract(contract), {});
    EXPECT_TRUE(input.HasSchedule);
    EXPECT_EQ(input.ScheduleMonthHours, Money());
    EXPECT_EQ(input.SchedulePeriodHours, Money());
    EXPECT_EQ(input.ScheduleWorkDays, 0);
}

TEST_F(ItemHours, NothingIsFilledWithoutAScheduleOrOutsideTheContract) {
    const int person = Person();
    const int ended = EmploymentContract(person, {D(2025, 1, 1), D(2025, 2, 28)});
    FullMonthSchedule(person, 2025, 3);
    TPayrollPrepareInput input;
    // This preset value shows that a call finding no schedule leaves the caller's fields as they
    // were.
    input.ScheduleMonthHours = Money(7);  // what the caller set stays
    // March has a schedule but falls after the contract's end on 28 February, so nothing is taken.
    Reads->FillScheduleHours(input, Item(person, ended, 2025, 3), StoredContract(ended), {});
    EXPECT_FALSE(input.HasSchedule);
    EXPECT_EQ(input.ScheduleMonthHours, Money(7));

    // February lies inside the contract, but the schedule was made only for March.
    Reads->FillScheduleHours(input, Item(person, ended, 2025, 2), StoredContract(ended), {});
    EXPECT_FALSE(input.HasSchedule) << "February has no schedule day";
    EXPECT_EQ(input.ScheduleWorkDays, 0);
}
