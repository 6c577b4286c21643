// Background compression: every job gives exactly the bytes of a direct
// compression, whatever order the results are taken in, however many jobs
// wait, and failures and unknown tickets give no result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeflateQueue.h"
#include "UtilsCrypto.h"

namespace
{

// Bytes that compress somewhat, different for each seed.
std::vector<uint8_t> sample(size_t size, uint32_t seed)
{
    std::vector<uint8_t> v(size);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; i++)
    {
        x = x * 1103515245u + 12345u;
        v[i] = (i % 7 == 0) ? (uint8_t)(x >> 24) : (uint8_t)('a' + (x >> 28));
    }
    return v;
}

std::vector<uint8_t> direct(const std::vector<uint8_t> &data, int level)
{
    uint64_t size = 0;
    uint8_t dummy = 0;
    uint8_t *out = Utils::CompressZlib(data.empty() ? &dummy : data.data(), data.size(), &size, level);
    std::vector<uint8_t> v(out, out + size);
    delete[] out;
    return v;
}

std::vector<uint8_t> take(DeflateQueue &q, DeflateQueue::Ticket t)
{
    uint64_t size = 0;
    uint8_t *out = q.Take(t, &size);
    EXPECT_NE(out, nullptr);
    std::vector<uint8_t> v(out, out ? out + size : out);
    delete[] out;
    return v;
}

} // namespace

TEST(DeflateQueue, ResultsMatchDirectCompressionInAnyOrder)
{
    const size_t sizes[] = {0, 1, 5000, 3 << 20, 70000, 2};
    for (int level : {1, 9})
    {
        DeflateQueue q(level);
        std::vector<std::vector<uint8_t>> inputs;
        std::vector<DeflateQueue::Ticket> tickets;
        for (size_t i = 0; i < sizeof(sizes) / sizeof(sizes[0]); i++)
        {
            inputs.push_back(sample(sizes[i], (uint32_t)i));
            DeflateQueue::Ticket t = 0;
            uint8_t dummy = 0;
            ASSERT_TRUE(q.Start(inputs[i].empty() ? &dummy : inputs[i].data(), inputs[i].size(), &t));
            // The queue works on its own copy.
            std::fill(inputs[i].begin(), inputs[i].end(), 0);
            inputs[i] = sample(sizes[i], (uint32_t)i);
            tickets.push_back(t);
        }
        for (size_t i = tickets.size(); i-- > 0;)
            EXPECT_EQ(take(q, tickets[i]), direct(inputs[i], level)) << "size " << sizes[i] << " level " << level;
    }
}

TEST(DeflateQueue, MoreWaitingBytesThanTheAllowance)
{
    // 48 MiB in 1 MiB jobs: Start waits for threads to take jobs up, and
    // every result still arrives.
    DeflateQueue q(1);
    std::vector<DeflateQueue::Ticket> tickets;
    for (uint32_t i = 0; i < 48; i++)
    {
        std::vector<uint8_t> data = sample(1 << 20, i % 4);
        DeflateQueue::Ticket t = 0;
        ASSERT_TRUE(q.Start(data.data(), data.size(), &t));
        tickets.push_back(t);
    }
    for (uint32_t i = 0; i < 48; i++)
        EXPECT_EQ(take(q, tickets[i]), direct(sample(1 << 20, i % 4), 1)) << i;
}

TEST(DeflateQueue, NoResultForFailuresAndUnknownTickets)
{
    DeflateQueue q(9);
    std::vector<uint8_t> data = sample(1000, 1);
    DeflateQueue::Ticket t = 0;
    ASSERT_TRUE(q.Start(data.data(), data.size(), &t));
    uint64_t size = 77;
    EXPECT_EQ(q.Take(t + 1, &size), nullptr);
    EXPECT_EQ(take(q, t), direct(data, 9));
    EXPECT_EQ(q.Take(t, &size), nullptr);   // taken already

    // A level zlib refuses: the compression fails.
    DeflateQueue bad(10);
    ASSERT_TRUE(bad.Start(data.data(), data.size(), &t));
    EXPECT_EQ(bad.Take(t, &size), nullptr);

    DeflateQueue::FailCompressionsForTests(true);
    ASSERT_TRUE(q.Start(data.data(), data.size(), &t));
    EXPECT_EQ(q.Take(t, &size), nullptr);
    DeflateQueue::FailCompressionsForTests(false);
}

TEST(DeflateQueue, ResultsNeverTakenAreFreedWithTheQueue)
{
    // Leaks would show in the sanitizer run.
    DeflateQueue q(9);
    for (uint32_t i = 0; i < 20; i++)
    {
        std::vector<uint8_t> data = sample(200000, i);
        DeflateQueue::Ticket t;
        ASSERT_TRUE(q.Start(data.data(), data.size(), &t));
    }
}
