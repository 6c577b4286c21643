// Compresses byte buffers into zlib streams on background threads, so that
// the caller can go on with other work while they are compressed.
//
// Start copies the caller's bytes and returns at once with a ticket; Take
// waits for that ticket's job and hands over its zlib stream, exactly the
// bytes that Utils::CompressZlib gives at the same level. Jobs run side by
// side on up to eight threads (fewer on smaller machines), made on the
// first Start. Copies that no thread has taken up yet are held to a byte
// allowance: Start waits for a thread to take one up when a further copy
// would pass it (a lone copy may be of any size). When no thread can be
// made, Start compresses in the caller's thread.
//
// The queue is used from one thread; only its own threads work beside it.
// Results that were never taken are freed with the queue, which waits for
// the jobs under way.
#ifndef DEFLATEQUEUE_H
#define DEFLATEQUEUE_H

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class DeflateQueue
{
public:
    typedef uint64_t Ticket;

    explicit DeflateQueue(int level);
    ~DeflateQueue();
    DeflateQueue(const DeflateQueue &) = delete;
    DeflateQueue &operator=(const DeflateQueue &) = delete;

    // Starts compressing a copy of size bytes. False, with nothing started,
    // when the copy cannot be made.
    bool Start(const uint8_t *data, uint64_t size, Ticket *ticket);

    // Waits for the ticket's job and returns its zlib stream, a new[]
    // buffer that the caller releases, with its length in *out_size. Null
    // when the compression failed or the ticket is not one of this queue's
    // (or was taken already). A job that no thread has taken up yet is
    // compressed in the caller's thread rather than waited for.
    uint8_t *Take(Ticket ticket, uint64_t *out_size);

    // Tests only: while set, every compression that begins fails.
    static void FailCompressionsForTests(bool fail);

private:
    struct Job
    {
        std::unique_ptr<uint8_t[]> input;
        uint64_t size = 0;
        uint8_t *output = nullptr;
        uint64_t out_size = 0;
        bool started = false;
        bool done = false;
    };

    // Compresses the job's input into its output and frees the input.
    void Run(Job &job);
    // Takes a waiting job out of the line and runs it in this thread; the
    // lock is let go while it runs.
    void RunWaiting(std::unique_lock<std::mutex> &lock, Job *job);
    void Work();

    const int level;
    std::mutex mutex;
    std::condition_variable work_ready;   // a job is waiting, or the queue ends
    std::condition_variable changed;      // a job was taken up or ended
    std::deque<Job *> waiting;            // not taken up yet, oldest first
    uint64_t waiting_bytes = 0;
    std::map<Ticket, std::unique_ptr<Job>> jobs;   // every job not taken
    std::vector<std::thread> threads;
    bool threads_made = false;
    bool stopping = false;
    Ticket next_ticket = 1;
};

#endif
