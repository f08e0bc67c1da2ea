// The background worker: mail goes out in the order it was handed over, and stopping waits only so
// long: what still waits is dropped (and told so), a send under way is cut short.
#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "platform/mail/CdoMail.h"
#include "platform/mail/MailWorker.h"
#include "platform/mail/SmtpTestServer.h"

using namespace Mail;

// Stop with no timeout lets all three jobs run, so the drop callback must never fire. The recorded
// thread ids show the jobs did not run on the test's thread.
TEST(MailWorker, RunsJobsFirstInFirstOutOnAnotherThread) {
    TMailWorker worker;
    std::mutex lock;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    for (int i = 1; i <= 3; ++i)
        worker.Post(
            [&, i] {
                // The vectors are written on the worker thread and read here after Stop.
                std::lock_guard guard(lock);
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            },
            [] { ADD_FAILURE() << "dropped"; });
    worker.Stop();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(threads.size(), 3u);
    EXPECT_NE(threads[0], std::this_thread::get_id());
}

TEST(MailWorker, StopGivingUpDropsWaitingJobsAndCutsTheSendUnderWay) {
    MailTest::TSmtpServer silent({"--mode", "silent"});
    TMailWorker worker;
    std::promise<void> started;
    std::string firstError;
    int dropped = 0;
    worker.Post(
        [&] {
            TCdoMessage m;
            m.Configuration.SmtpServer = "127.0.0.1";
            m.Configuration.SmtpServerPort = silent.Port();
            m.From = "firma@x.pl";
            m.To = "jan@x.pl";
            // Signalled before the send starts, so the zero-wait Stop below happens while this
            // send is under way.
            started.set_value();
            try {
                SendCdoMessage(m);
            } catch (const EMailTransportError& e) {
                firstError = e.Message();
            }
        },
        [&] { ++dropped; });
    worker.Post([] { ADD_FAILURE() << "ran after the stop"; }, [&] { ++dropped; });
    started.get_future().wait();
    // With no time to wait, the second job is dropped, which calls its drop callback once, and the
    // first job's send fails with the stop message.
    worker.Stop(std::chrono::milliseconds(0));
    EXPECT_EQ(firstError, "Wysyłkę przerwano, bo serwer jest zatrzymywany.");
    EXPECT_EQ(dropped, 1);

    // A job posted after Stop is dropped at once: the count has already risen when Post returns.
    worker.Post([] { ADD_FAILURE() << "ran after the stop"; }, [&] { ++dropped; });
    EXPECT_EQ(dropped, 2);
}
