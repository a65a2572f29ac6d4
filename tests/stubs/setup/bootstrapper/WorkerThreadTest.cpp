// The job thread under the setup's background steps: results, waiting, and a
// time-out that never kills the job.
#include "stubs/setup/bootstrapper/WorkerThread.h"

#include <gtest/gtest.h>

namespace {

// Returns 7 once released; records its arguments.
class GatedJob : public SetupJob {
public:
    // A manual-reset event, unset at first: once released it stays set, so Release() may come
    // before the job starts.
    GatedJob() : release_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    int Execute(IBootstrapperProgress* progress, void* context) override {
        seenContext = context;
        seenProgress = progress;
        // Waits without limit, so a test that starts the job must release it.
        WaitForSingleObject(release_.Get(), INFINITE);
        return 7;
    }
    void Release() { SetEvent(release_.Get()); }

    void* seenContext = nullptr;
    IBootstrapperProgress* seenProgress = nullptr;

private:
    ScopedHandle release_;
};

TEST(WorkerThread, WaitingStartAnswersTheJobsResult) {
    GatedJob job;
    // Released beforehand because a waiting Start returns only when the job has ended; the gate
    // would otherwise block it forever.
    job.Release();
    WorkerThread worker(job);
    int context = 0;
    EXPECT_EQ(7, worker.Start(nullptr, &context, true));
    EXPECT_EQ(&context, job.seenContext);
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(7, worker.ExitCode());
    EXPECT_TRUE(worker.Close());
    EXPECT_EQ(7, worker.ExitCode()) << "kept after the handle is closed";
}

TEST(WorkerThread, ATimedOutCloseLeavesTheJobRunning) {
    GatedJob job;
    // Close() gives up after 50 ms, which the gated job is sure to outlast.
    WorkerThread worker(job, 50);
    EXPECT_EQ(0, worker.ExitCode()) << "no thread yet";
    ASSERT_EQ(0, worker.Start(nullptr, nullptr, false));
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_EQ(ERROR_BUSY, worker.Start(nullptr, nullptr, false));
    EXPECT_FALSE(worker.Close());
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_EQ(static_cast<int>(STILL_ACTIVE), worker.ExitCode()) << "never read as a result";
    job.Release();
    // Wait() is not bound by the 50 ms, so the job has surely ended before the second Close().
    worker.Wait();
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_TRUE(worker.Close());
    EXPECT_EQ(7, worker.ExitCode());
}

}  // namespace
