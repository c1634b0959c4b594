/*
 * Keeps the open blocks in a vector of shared references, whose index gives the handle. AddHandle
 * fills a slot, FindHandle copies its reference and TakeHandle moves it out, all under the same
 * lock. A closed slot stays in the vector as null until AddHandle fills it again, so handle
 * numbers are reused.
 */
#include "lum_f_table.h"

#include <climits>
#include <mutex>
#include <new>
#include <vector>

namespace lumf {
namespace {

struct Table {
    std::mutex lock;
    std::vector<std::shared_ptr<Block>> slots;
};

// Never destroyed: a file closed from another static destructor at exit still finds the table.
Table& TheTable() {
    static Table* table = new Table;
    return *table;
}

// Needs a positive handle: 0 would wrap to the largest size_t.
std::size_t SlotOf(int handle) {
    return static_cast<std::size_t>(handle) - 1;
}

} // namespace

int AddHandle(BlockPointer block) {
    Table& table = TheTable();
    try {
        // If this throws, `block` still owns the memory and frees it on return.
        std::shared_ptr<Block> shared(std::move(block));
        std::lock_guard<std::mutex> guard(table.lock);
        for (std::size_t i = 0; i < table.slots.size(); ++i) {
            if (!table.slots[i]) {
                table.slots[i] = std::move(shared);
                return static_cast<int>(i) + 1;
            }
        }
        if (table.slots.size() >= static_cast<std::size_t>(INT_MAX)) {
            return 0;
        }
        table.slots.push_back(std::move(shared));
        return static_cast<int>(table.slots.size());
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

std::shared_ptr<Block> FindHandle(int handle) {
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    if (handle <= 0 || SlotOf(handle) >= table.slots.size()) {
        return nullptr;
    }
    return table.slots[SlotOf(handle)];
}

std::shared_ptr<Block> TakeHandle(int handle) {
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    if (handle <= 0 || SlotOf(handle) >= table.slots.size()) {
        return nullptr;
    }
    // The move leaves the slot null and so free; taking the same handle again gives null.
    return std::move(table.slots[SlotOf(handle)]);
}

} // namespace lumf
