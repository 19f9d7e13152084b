// Many whole runs in one process: each is the same, and none leaves memory behind.
//
// Memory is measured by counting the allocations still live through a replaced operator new,
// not by the resident set size: freed memory stays resident in the allocator's pools and pages
// come and go with the allocator's choices, so RSS can neither show a small leak nor stay exactly
// flat, while the live count and bytes of a program that frees what it takes are exactly equal
// after every run.
#include "display/machine.h"
#include "player/session/demo.h"

#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace {

std::atomic<std::size_t> live_allocations{0};
std::atomic<std::size_t> live_bytes{0};

// Keeps the size in front of each block so that delete knows how much it frees; 16 bytes keep
// the block as aligned as malloc made it. Not inlined: the compiler would then see a block from
// new reach free and an offset before the start of an object, and warn.
constexpr std::size_t header_bytes = 16;

} // namespace

[[gnu::noinline]] void* operator new(std::size_t size) {
    void* block = std::malloc(size + header_bytes);
    if (block == nullptr) throw std::bad_alloc();
    std::memcpy(block, &size, sizeof size);
    ++live_allocations;
    live_bytes += size;
    return static_cast<std::byte*>(block) + header_bytes;
}

[[gnu::noinline]] void operator delete(void* pointer) noexcept {
    if (pointer == nullptr) return;
    void* block = static_cast<std::byte*>(pointer) - header_bytes;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    --live_allocations;
    live_bytes -= size;
    std::free(block);
}

void operator delete(void* pointer, std::size_t /*size*/) noexcept {
    operator delete(pointer);
}

namespace {

constexpr int soak_runs = 200;
constexpr int settled_run = 10;

struct LiveMemory {
    std::size_t allocations = 0;
    std::size_t bytes = 0;
    friend bool operator==(const LiveMemory&, const LiveMemory&) = default;
};

LiveMemory live_memory() {
    return {live_allocations.load(), live_bytes.load()};
}

std::ostream& operator<<(std::ostream& stream, const LiveMemory& memory) {
    return stream << memory.allocations << " allocations of " << memory.bytes << " bytes";
}

// Not cryptographic, only quick: a run computes 64 MiB of pictures and each is hashed whole.
uint64_t hash_bytes(uint64_t hash, std::span<const std::byte> bytes) {
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, bytes.data() + i, 8);
        hash = std::rotl((hash ^ word) * 0x9E3779B97F4A7C15U, 27);
    }
    for (; i < bytes.size(); ++i)
        hash = std::rotl((hash ^ std::to_integer<uint64_t>(bytes[i])) * 0x9E3779B97F4A7C15U, 27);
    return hash;
}

// The whole state a boundary fixes: all of video memory and the palette.
uint64_t boundary_digest(const vga::Machine& machine) {
    const uint64_t hash = hash_bytes(0, std::as_bytes(std::span(machine.video_memory)));
    return hash_bytes(hash, std::as_bytes(std::span(machine.palette)));
}

struct RunRecord {
    std::vector<uint64_t> boundaries;
    uint64_t text_screen = 0;
    int exit_status = -1;
    LiveMemory at_end;   // machine and program still alive after the last boundary
    LiveMemory released; // after both are destroyed
};

// Reuses the record's storage, so that the measuring itself allocates nothing after run 1.
void record_run(const player::Demo& demo, RunRecord& record) {
    record.boundaries.clear();
    {
        const auto machine = std::make_unique<vga::Machine>();
        const auto program = demo.make(vga::fastest_code_path());
        while (program->advance(*machine)) record.boundaries.push_back(boundary_digest(*machine));
        record.text_screen = hash_bytes(0, std::as_bytes(std::span(machine->text_screen)));
        record.exit_status = machine->exit_status.value_or(0);
        record.at_end = live_memory();
    }
    record.released = live_memory();
}

void soak(const player::Demo& demo) {
    RunRecord first;
    record_run(demo, first);
    ASSERT_EQ(first.boundaries.size(), static_cast<std::size_t>(demo.boundary_count));

    RunRecord current;
    current.boundaries.reserve(first.boundaries.size());
    LiveMemory settled_at_end;
    LiveMemory settled_released;
    for (int run = 2; run <= soak_runs; ++run) {
        record_run(demo, current);
        SCOPED_TRACE("run " + std::to_string(run));
        ASSERT_EQ(current.boundaries.size(), first.boundaries.size());
        for (std::size_t i = 0; i < first.boundaries.size(); ++i)
            ASSERT_EQ(current.boundaries[i], first.boundaries[i]) << "boundary " << i + 1;
        ASSERT_EQ(current.text_screen, first.text_screen);
        ASSERT_EQ(current.exit_status, first.exit_status);
        if (run == settled_run) {
            settled_at_end = current.at_end;
            settled_released = current.released;
        }
    }
    EXPECT_EQ(current.at_end, settled_at_end) << "live at the end of run " << soak_runs;
    EXPECT_EQ(current.released, settled_released) << "live after run " << soak_runs;
}

TEST(Soak, IntroRunsIdenticalWithMemoryFlat) {
    soak(player::intro_demo);
}

TEST(Soak, BurnRunsIdenticalWithMemoryFlat) {
    soak(player::burn_demo);
}

} // namespace
