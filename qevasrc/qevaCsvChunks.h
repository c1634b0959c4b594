// What the threaded passes of the aggregation and the join share: a CSV file cut at record
// boundaries into chunks, each read on a thread of its own, and the check that the chunks read as one
// pass would have.
//
// A chunk is any struct with the fields
//   int rc;               // the chunk's result, 0 when it read to its end
//   int32_t startState;   // the scanner state it started in
//   int32_t endState;     // the scanner state it ended in
// The chunks are whole only when each ended without failure and each started in the state the one
// before it ended in (a cut inside a quoted line break shows as a state that differs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

// The offset after the first LF at or after `from` (below `size`) of the open file `fd`, and whether
// a CR stands before that LF; -1 when there is none or the file cannot be read.
int64_t qevaCutAfterLineFeed(int fd, int64_t from, int64_t size, bool* crBefore);

// True when every chunk read as one pass would have (see above).
template <class Chunk>
bool qevaChunksWhole(const std::vector<std::unique_ptr<Chunk>>& chunks) {
    for (size_t k = 0; k < chunks.size(); ++k) {
        if (chunks[k]->rc != 0)
            return false;
        if (k > 0 && chunks[k]->startState != chunks[k - 1]->endState)
            return false;
    }
    return true;
}

// Reads every chunk, the first on the calling thread and the later ones on threads of their own,
// with `read(chunk, index)`; true when every thread could be started and every chunk read as one
// pass would have (see above). A thread that cannot be started gives the cut up: false.
template <class Chunk, class Read>
bool qevaReadChunksInOrder(std::vector<std::unique_ptr<Chunk>>& chunks, Read read) {
    std::vector<std::thread> running;
    running.reserve(chunks.size());
    bool started = true;
    for (size_t k = 1; k < chunks.size(); ++k) {
        try {
            running.emplace_back(read, chunks[k].get(), k);
        } catch (const std::system_error&) {
            started = false;
            break;
        }
    }
    if (started && !chunks.empty())
        read(chunks[0].get(), size_t{0});
    for (std::thread& t : running)
        t.join();
    return started && qevaChunksWhole(chunks);
}
