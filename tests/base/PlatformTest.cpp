#include "base/Platform.h"

#include <QFile>
#include <QRegularExpression>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

std::optional<double> ResidentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("VmRSS:\\s+(\\d+) kB"))
                                              .match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? std::optional<double>(match.captured(1).toDouble() / 1024.0) : std::nullopt;
}

} // namespace

// A list built on a loader thread and freed after a large answer was: what it held goes back to
// the system, though glibc keeps the top of another thread's heap once a large block was freed.
TEST(PlatformTest, ALargeListFreedGoesBackToTheSystem)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator keeps freed memory in quarantine";
#endif
    const std::optional<double> before = ResidentMB();
    if (!before)
        GTEST_SKIP() << "no resident size to read here";
    ReturnFreeMemorySoon();
    // glibc raises its thresholds after freeing a block of up to 32 MB that had memory of its own.
    constexpr size_t AnswerBytes = size_t(30) << 20;
    char *answer = static_cast<char *>(std::malloc(AnswerBytes));
    ASSERT_NE(answer, nullptr);
    std::memset(answer, 1, AnswerBytes);
    std::free(answer);

    // 40 MB each, below the raised thresholds: records of a user's size, and blocks as small as a
    // short text's, which glibc would keep aside in fast bins.
    for (const auto &[bytes, count] : {std::pair<size_t, size_t>{800, 50000}, {40, 800000}}) {
        std::vector<std::unique_ptr<char[]>> records(count);
        std::thread([&, bytes = bytes] {
            for (auto &record : records) {
                record = std::make_unique<char[]>(bytes);
                std::memset(record.get(), 1, bytes);
            }
        }).join();
        const double loaded = *ResidentMB();
        std::vector<std::unique_ptr<char[]>>().swap(records);
        ReturnFreeMemory();
        const double freed = *ResidentMB();
        EXPECT_GT(loaded - *before, 30) << bytes;
        EXPECT_LT(freed - *before, 15)
            << bytes << " bytes: loaded " << loaded << " MB, freed " << freed << " MB";
    }
}

// The caller replaces its freeing with the next at once, while the free before still runs: the
// next waits for it on its own thread, and the two end in order.
TEST(PlatformTest, AFreeAsideWaitsForTheOneBeforeItOnItsOwnThread)
{
    struct TFreed
    {
        std::shared_future<void> release; // the first free ends only once released
        std::vector<int> &order;
        int number;
        ~TFreed()
        {
            if (release.valid() && release.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
                order.push_back(-number); // the caller held the release back: it waited here
            order.push_back(number);
        }
    };
    std::vector<int> order; // written by one free at a time
    std::promise<void> release;
    std::future<void> freeing = FreeAside(
        std::unique_ptr<TFreed>(new TFreed{release.get_future().share(), order, 1}), std::future<void>());
    freeing = FreeAside(std::unique_ptr<TFreed>(new TFreed{{}, order, 2}), std::move(freeing));
    release.set_value();
    ASSERT_EQ(freeing.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}
