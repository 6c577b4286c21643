/*
 * Runs zlib compression jobs on a pool of worker threads made on the first Start. Start copies the
 * input, files a Job under a fresh ticket in jobs and queues it in waiting. A Work thread or Take
 * pulls it out through RunWaiting, which marks it started and calls Run outside the lock. Take
 * then waits on changed until done and hands over the output. The one mutex guards all job flags,
 * the waiting line and its byte count.
 */
#include "DeflateQueue.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>

#include "UtilsCrypto.h"

namespace
{

const unsigned MAX_THREADS = 8;

// Copies waiting for a thread may hold this many bytes together.
const uint64_t WAITING_ALLOWANCE = 32ULL << 20;

std::atomic<bool> failing_for_tests{false};

} // namespace

DeflateQueue::DeflateQueue(int level) : level(level) {}

DeflateQueue::~DeflateQueue()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    // A thread that is compressing finishes its job before it sees stopping; jobs still waiting
    // are never run and keep a null output.
    work_ready.notify_all();
    for (std::thread &t : threads)
        t.join();
    for (auto &j : jobs)
        delete[] j.second->output;
}

void DeflateQueue::FailCompressionsForTests(bool fail)
{
    failing_for_tests = fail;
}

void DeflateQueue::Run(Job &job)
{
    uint64_t produced = 0;
    uint8_t *out = failing_for_tests ? nullptr : Utils::CompressZlib(job.input.get(), job.size, &produced, level);
    // The copy is freed as soon as it is compressed rather than held until Take.
    job.input.reset();
    job.output = out;
    job.out_size = out ? produced : 0;
}

void DeflateQueue::RunWaiting(std::unique_lock<std::mutex> &lock, Job *job)
{
    // Lowering waiting_bytes and notifying changed lets a Start blocked on the allowance go on.
    // started is set under the lock, so Take never runs the job a second time.
    waiting.erase(std::find(waiting.begin(), waiting.end(), job));
    waiting_bytes -= job->size;
    job->started = true;
    changed.notify_all();

    lock.unlock();
    Run(*job);
    lock.lock();
    job->done = true;
    changed.notify_all();
}

void DeflateQueue::Work()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;)
    {
        work_ready.wait(lock, [this] { return stopping || !waiting.empty(); });
        if (stopping)
            return;
        RunWaiting(lock, waiting.front());
    }
}

bool DeflateQueue::Start(const uint8_t *data, uint64_t size, Ticket *ticket)
{
    std::unique_ptr<Job> job(new (std::nothrow) Job);
    if (!job)
        return false;
    job->input.reset(new (std::nothrow) uint8_t[size ? size : 1]);
    if (!job->input)
        return false;
    std::copy(data, data + size, job->input.get());
    job->size = size;

    std::unique_lock<std::mutex> lock(mutex);
    if (!threads_made)
    {
        threads_made = true;
        unsigned n = std::thread::hardware_concurrency();
        // For example 16 reported cores give 8 threads, 4 give 4, and an unknown count (0) gives
        // 1.
        n = n == 0 ? 1 : n > MAX_THREADS ? MAX_THREADS : n;
        try
        {
            for (unsigned i = 0; i < n; i++)
                threads.emplace_back(&DeflateQueue::Work, this);
        }
        catch (const std::system_error &)
        {
            // The threads made so far serve; with none, jobs run here.
        }
    }

    Job *j = job.get();
    *ticket = next_ticket++;
    jobs.emplace(*ticket, std::move(job));
    if (threads.empty())
    {
        lock.unlock();
        Run(*j);
        j->started = j->done = true;
        return true;
    }

    // Example: with 20 MiB waiting, a 16 MiB copy waits until a thread takes one up (36 > 32 MiB).
    // With nothing waiting, a copy goes in at any size.
    changed.wait(lock, [this, j] { return waiting.empty() || waiting_bytes + j->size <= WAITING_ALLOWANCE; });
    waiting.push_back(j);
    waiting_bytes += j->size;
    work_ready.notify_one();
    return true;
}

uint8_t *DeflateQueue::Take(Ticket ticket, uint64_t *out_size)
{
    std::unique_lock<std::mutex> lock(mutex);
    auto it = jobs.find(ticket);
    if (it == jobs.end())
        return nullptr;
    Job *j = it->second.get();
    // Nobody works on it yet: doing it here is sooner than waiting.
    if (!j->started)
        RunWaiting(lock, j);
    changed.wait(lock, [j] { return j->done; });

    uint8_t *out = j->output;
    *out_size = j->out_size;
    jobs.erase(it);
    return out;
}
