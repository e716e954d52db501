#pragma once

// Readers on several threads whose arrays have no room for a sample: each of their fetches takes
// the record at the head of a record queue (the data port's client, the DDS receiver) and puts it
// back. The queue must come out of it whole and in its order.

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace halqtest {

// `calls` caller-array fetches of one record on each of `threads` threads that start together, so
// that their takes and put-backs interleave; returns the records they delivered.
template <class Queue>
std::size_t RaceTooSmallFetches(Queue& queue, int threads, int calls) {
    std::atomic<std::size_t> taken{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < threads; ++t)
        readers.emplace_back([&] {
            ++ready;
            while (ready.load() < threads)
                std::this_thread::yield();
            for (int call = 0; call < calls; ++call) {
                double sample = 0, second = 0, fraction = 0;
                std::size_t sampleCount = 0, secondsSize = 1, fractionsSize = 1, namesSize = 0, contextSize = 0;
                bool doesNotFit = false;
                taken += queue.fetchRecordsToArrays(1, nullptr, &namesSize, &sample, &sampleCount, &second,
                                                    &secondsSize, &fraction, &fractionsSize, nullptr, &contextSize,
                                                    &doesNotFit);
            }
        });
    for (auto& reader : readers)
        reader.join();
    return taken.load();
}

}  // namespace halqtest
