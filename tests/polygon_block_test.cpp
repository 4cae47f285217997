// Zorvel_AllocatePolygonMotion and Zorvel_Free: where the TLV area is found,
// the entry block's layout, and what Zorvel_Free accepts.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define ZORVEL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZORVEL_TEST_ASAN 1
#endif
#endif
#ifdef ZORVEL_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "guarded_buffer.h"
#include "packet_builder.h"
#include "polygon_packets.h"
#include "zorvel.h"

namespace zorvel::test {
namespace {

using Guard = GuardedBuffer::Guard;

struct Allocation {
    int32_t status;
    PolygonMotionEntry *entries;
    uint32_t count;
};

Allocation Allocate(const GuardedBuffer &packet, uint32_t headerLength) {
    Allocation result{0, nullptr, 0xFFFF};
    result.status = Zorvel_AllocatePolygonMotion(packet.data(), headerLength, &result.entries,
                                                 &result.count);
    return result;
}

const PolygonBlockHeader &HeaderOf(const PolygonMotionEntry *entries) {
    return *reinterpret_cast<const PolygonBlockHeader *>(
        reinterpret_cast<const uint8_t *>(entries) - sizeof(PolygonBlockHeader));
}

// Windows with every bit set, so a cursor that lands inside the motion
// block meets non-zero bytes rather than an area that happens to work.
constexpr Window kBusyWindow{true, 127, {1023, 1023, 1023, 1023}};

// The legacy motion block for the windows of `mask` (bit k: window k), with
// the trailer bit set so that its last byte is never zero.
Bytes MotionBlock(unsigned mask) {
    PacketBuilder builder;
    unsigned present = 0;
    for (unsigned k = 0; k < 3; ++k) {
        if (mask & (1u << k)) {
            builder.Window(k, kBusyWindow);
            ++present;
        }
    }
    Bytes block = builder.TrailerBit(true).ExtensionArea();
    block.resize(1 + 6 * present);
    return block;
}

TEST(PolygonBlock, FindsTheAreaBehindEveryPatternOfWindows) {
    for (unsigned mask = 0; mask < 8; ++mask) {
        // The element right after the block, and after zero bytes to skip.
        for (size_t zeros : {0, 3}) {
            const Bytes extension = Concat({MotionBlock(mask), Bytes(zeros, 0), PolygonElement(2)});
            const Bytes bytes = PacketBuilder().Byte12(0x08).Extension(extension).Build();
            for (Guard guard : {Guard::After, Guard::Before}) {
                SCOPED_TRACE(testing::Message() << "windows mask " << mask << ", zeros " << zeros
                                                << ", guard before " << (guard == Guard::Before));
                const GuardedBuffer packet(bytes, guard);
                const Allocation got = Allocate(packet, packet.size32());
                ASSERT_EQ(got.status, ZORVEL_OK);
                ASSERT_EQ(got.count, 2u);
                EXPECT_EQ(ImageOf(got.entries[0]), NumberedImage(0));
                EXPECT_EQ(ImageOf(got.entries[1]), NumberedImage(1));
                EXPECT_EQ(Zorvel_Free(got.entries), ZORVEL_OK);

                uint32_t number = 0;
                EXPECT_EQ(Zorvel_GetPolygonMotionNumber(packet.data(), packet.size32(), &number),
                          ZORVEL_OK);
                EXPECT_EQ(number, 2u);
            }
        }
    }
}

// Headers that end inside or right behind the motion block. Each packet is
// cut to exactly headerLength bytes, so any read at or past it faults.
TEST(PolygonBlock, HeaderEndingAtOrInsideTheMotionBlockHoldsNoArea) {
    const Bytes full = PacketBuilder()
                           .Window(0, kBusyWindow)
                           .Window(1, kBusyWindow)
                           .Window(2, kBusyWindow)
                           .TrailerBit(true)
                           .Tlv(PolygonElement(1))
                           .Build();
    struct Row {
        uint32_t headerLength;
        const char *pins;
    };
    const Row rows[] = {
        {8, "fixed header cut short: no extension area"},
        {20, "fixed header only"},
        {21, "window 0 present, its 6 bytes not in the header"},
        {25, "window 0 one byte short"},
        {26, "window 0 fits, no byte left for window 1's presence bit"},
        {31, "window 1 one byte short"},
        {37, "window 2 one byte short"},
        {38, "all windows fit, no trailer byte"},
        {39, "trailer byte is the last header byte: empty area"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.pins);
        const GuardedBuffer packet(Bytes(full.begin(), full.begin() + row.headerLength));
        const Allocation got = Allocate(packet, row.headerLength);
        EXPECT_EQ(got.status, ZORVEL_OK);
        EXPECT_EQ(got.count, 0u);
        EXPECT_EQ(got.entries, nullptr);
        uint32_t number = 99;
        EXPECT_EQ(Zorvel_GetPolygonMotionNumber(packet.data(), row.headerLength, &number), ZORVEL_OK);
        EXPECT_EQ(number, 0u);
    }
}

TEST(PolygonBlock, DecodesEveryFieldOfARecord) {
    struct Row {
        Bytes record;
        uint8_t id;
        int32_t alert;
        uint8_t level;
        int16_t first, last;  // points[0] and points[7]
        const char *pins;
    };
    auto record = [](uint8_t id, uint8_t alertLevel, uint8_t b2, uint8_t b3, uint8_t b16, uint8_t b17) {
        Bytes r(kRecordBytes, 0);
        r[0] = id;
        r[1] = alertLevel;
        r[2] = b2, r[3] = b3, r[16] = b16, r[17] = b17;
        return r;
    };
    const std::vector<Row> rows = {
        {record(7, 0xFF, 0x01, 0x02, 0xFF, 0xFE), 7, 1, 127, 0x0102, -2, "alert and full level; negative point"},
        {record(255, 0x80, 0x80, 0x00, 0x7F, 0xFF), 255, 1, 0, -32768, 32767, "alert alone; extreme points"},
        {record(0, 0x7F, 0x00, 0xFF, 0x00, 0x00), 0, 0, 127, 0x00FF, 0, "level alone; low byte only"},
        {record(1, 0x00, 0x00, 0x00, 0x00, 0x01), 1, 0, 0, 0, 1, "all clear"},
    };
    Bytes value{static_cast<uint8_t>(rows.size())};
    for (const Row &row : rows) {
        value.insert(value.end(), row.record.begin(), row.record.end());
    }
    const GuardedBuffer packet(VideoPacket(TlvElementBytes(kTagPolygon, value)));
    const Allocation got = Allocate(packet, packet.size32());
    ASSERT_EQ(got.count, rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].pins);
        const PolygonMotionEntry &entry = got.entries[i];
        EXPECT_EQ(entry.polygonId, rows[i].id);
        EXPECT_EQ(entry.valid, 1);
        EXPECT_EQ(entry.alert, rows[i].alert);
        EXPECT_EQ(entry.level, rows[i].level);
        EXPECT_EQ(entry.points[0], rows[i].first);
        EXPECT_EQ(entry.points[7], rows[i].last);
        EXPECT_EQ(ImageOf(entry), ExpectedImage(rows[i].record.data()));  // padding zero too
    }
    EXPECT_EQ(Zorvel_Free(got.entries), ZORVEL_OK);
}

// The block is one allocation: header, then the entries without a gap. A
// count of 255 needs a header longer than 20 + 4 * 255 bytes can announce;
// the call takes headerLength as given.
TEST(PolygonBlock, BlockHoldsHeaderAndEntries) {
    for (unsigned n : {1u, 8u, 255u}) {
        SCOPED_TRACE(n);
        const GuardedBuffer packet(
            PacketBuilder().ExtensionWords(1).Tlv(PolygonElement(static_cast<uint8_t>(n))).Build());
        const Allocation got = Allocate(packet, packet.size32());
        ASSERT_EQ(got.status, ZORVEL_OK);
        ASSERT_EQ(got.count, n);
        const PolygonBlockHeader &header = HeaderOf(got.entries);
        EXPECT_EQ(header.magic, ZORVEL_BLOCK_MAGIC);
        EXPECT_EQ(header.blockSize, 24 + 32 * n);
        EXPECT_EQ(header.self, &header);
        EXPECT_EQ(header.entries, got.entries);
        for (unsigned i = 0; i < n; ++i) {
            ASSERT_EQ(ImageOf(got.entries[i]), NumberedImage(i)) << "entry " << i;
        }
        EXPECT_EQ(Zorvel_Free(got.entries), ZORVEL_OK);
    }
}

TEST(PolygonBlock, ArgumentErrorsAndOtherCodecsWriteNoEntries) {
    const Bytes video = VideoPacket(PolygonElement(2));
    struct Row {
        Bytes packet;
        bool nullPacket, nullEntries, nullCount;
        uint32_t headerLength;  // 0xFFFFFFFF: the packet's size
        int32_t status;
        bool countWritten;
        const char *pins;
    };
    constexpr uint32_t kWhole = 0xFFFFFFFF;
    const Row rows[] = {
        {video, true, false, false, kWhole, ZORVEL_E_ARGUMENT, false, "null packet"},
        {video, false, false, false, 0, ZORVEL_E_ARGUMENT, false, "header length 0"},
        {video, false, true, false, kWhole, ZORVEL_E_ARGUMENT, false, "null entries"},
        {video, false, false, true, kWhole, ZORVEL_E_ARGUMENT, false, "null count"},
        {VideoPacket(PolygonElement(2), "G711"), false, false, false, kWhole, ZORVEL_OK, true, "audio"},
        {VideoPacket(PolygonElement(2), "metx"), false, false, false, kWhole, ZORVEL_OK, true, "metadata"},
        {VideoPacket(PolygonElement(2), "H264"), false, false, false, kWhole, ZORVEL_OK, true, "no code"},
        {Bytes(video.begin(), video.begin() + 7), false, false, false, 7, ZORVEL_OK, true,
         "header too short for the code"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.pins);
        const GuardedBuffer packet(row.packet);
        auto *const untouched = reinterpret_cast<PolygonMotionEntry *>(uintptr_t{0x1234});
        PolygonMotionEntry *entries = untouched;
        uint32_t count = 77;
        const uint32_t headerLength = row.headerLength == kWhole ? packet.size32() : row.headerLength;
        EXPECT_EQ(Zorvel_AllocatePolygonMotion(row.nullPacket ? nullptr : packet.data(), headerLength,
                                               row.nullEntries ? nullptr : &entries,
                                               row.nullCount ? nullptr : &count),
                  row.status);
        EXPECT_EQ(entries, untouched);
        EXPECT_EQ(count, row.countWritten ? 0u : 77u);
    }
}

TEST(PolygonFree, AcceptsNullAndLibraryBlocksOnly) {
    EXPECT_EQ(Zorvel_Free(nullptr), ZORVEL_OK);

    const GuardedBuffer packet(VideoPacket(PolygonElement(3)));
    const Allocation got = Allocate(packet, packet.size32());
    ASSERT_EQ(got.count, 3u);
    // One entry in, the bytes before the pointer are entry data, not a header.
    EXPECT_EQ(Zorvel_Free(got.entries + 1), ZORVEL_ERROR);
    EXPECT_EQ(HeaderOf(got.entries).magic, ZORVEL_BLOCK_MAGIC);
    EXPECT_EQ(Zorvel_Free(got.entries), ZORVEL_OK);

    // A caller's buffer: a header-sized prefix without the magic. Releasing
    // it would abort in the heap, so returning is the proof it was left alone.
    alignas(8) uint8_t own[sizeof(PolygonBlockHeader) + sizeof(PolygonMotionEntry)];
    std::memset(own, 0xA5, sizeof own);
    const uint32_t swapped = __builtin_bswap32(ZORVEL_BLOCK_MAGIC);  // the magic, wrong byte order
    std::memcpy(own, &swapped, 4);
    const std::vector<uint8_t> before(own, own + sizeof own);
    EXPECT_EQ(Zorvel_Free(reinterpret_cast<PolygonMotionEntry *>(own + sizeof(PolygonBlockHeader))),
              ZORVEL_ERROR);
    EXPECT_EQ(std::vector<uint8_t>(own, own + sizeof own), before);
}

// Pointers whose header bytes cannot be read must give -1, not a fault.
TEST(PolygonFree, UnreadableHeaderGivesErrorInsteadOfFault) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    auto *pages = static_cast<uint8_t *>(
        mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(munmap(pages, page), 0);                            // page 0 unmapped
    ASSERT_EQ(mprotect(pages + page, page, PROT_NONE), 0);        // page 1 unreadable
    uint8_t *readable = pages + 2 * page;                         // page 2 readable

    struct Row {
        uintptr_t address;
        const char *pins;
    };
    const Row rows[] = {
        {reinterpret_cast<uintptr_t>(pages + page), "preceding page unmapped"},
        {reinterpret_cast<uintptr_t>(readable), "preceding page unreadable"},
        {reinterpret_cast<uintptr_t>(readable + 8), "header straddles the unreadable page"},
        {16, "address below the header size"},
        {4096 + 24, "address in the null page"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.pins);
        EXPECT_EQ(Zorvel_Free(reinterpret_cast<PolygonMotionEntry *>(row.address)), ZORVEL_ERROR);
    }

    // The same with the guard the tests put before their inputs.
    const GuardedBuffer guarded(Bytes(64, 0), Guard::Before);
    EXPECT_EQ(Zorvel_Free(reinterpret_cast<PolygonMotionEntry *>(guarded.data())), ZORVEL_ERROR);
    munmap(pages + page, 2 * page);
}

// Makes process_vm_readv fail with `error` for the rest of this process.
bool FilterProcessRead(int error) {
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_process_vm_readv, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// Runs in a child: refuses process_vm_readv with `error`, then releases a
// block and rejects an unreadable pointer. The exit code has a bit per slip.
int FreeWithProcessReadRefused(int error, const GuardedBuffer &packet) {
    if (!FilterProcessRead(error)) {
        return 0;  // no seccomp here: nothing to show
    }
    char probe = 0;
    iovec local{&probe, 1};
    iovec remote{&probe, 1};
    const bool refused = process_vm_readv(getpid(), &local, 1, &remote, 1, 0) < 0 && errno == error;
    const GuardedBuffer unreadable(Bytes(64, 0), Guard::Before);
    const Allocation got = Allocate(packet, packet.size32());
    const bool released = Zorvel_Free(got.entries) == ZORVEL_OK;
    const bool rejected =
        Zorvel_Free(reinterpret_cast<PolygonMotionEntry *>(unreadable.data())) == ZORVEL_ERROR;
    return (refused ? 0 : 1) | (released ? 0 : 2) | (rejected ? 0 : 4);
}

// Where a seccomp policy refuses process_vm_readv, Zorvel_Free still tells
// readable blocks from unreadable pointers (and does not leak every block).
TEST(PolygonFree, GuardHoldsWhereTheProcessReadIsRefused) {
    const GuardedBuffer packet(VideoPacket(PolygonElement(2)));
    for (int error : {EPERM, ENOSYS}) {
        SCOPED_TRACE(error);
        EXPECT_EXIT(std::_Exit(FreeWithProcessReadRefused(error, packet)), testing::ExitedWithCode(0), "");
    }
}

// Bytes of the heap handed out and not yet released, as the allocator in use
// counts them (the sanitizer's own allocator where one is linked in).
size_t HeapBytesInUse() {
#ifdef ZORVEL_TEST_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Uses up every file descriptor this process may open; true when a pipe can
// no longer be made.
bool ExhaustDescriptors() {
    const rlimit low{32, 32};
    if (setrlimit(RLIMIT_NOFILE, &low) != 0) {
        return false;
    }
    while (open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
    }
    int ends[2];
    return errno == EMFILE && pipe2(ends, O_CLOEXEC) != 0 && errno == EMFILE;
}

// Runs in a child: refuses process_vm_readv, uses up the descriptors (so
// that the pipe cannot stand in either), then releases a block. The exit
// code has a bit per slip.
int FreeWithNoProbe(const GuardedBuffer &packet) {
    if (!FilterProcessRead(EPERM)) {
        return 0;  // no seccomp here: nothing to show
    }
    // A block too large for the allocator's per-thread cache, so that its
    // release shows in the counts of every allocator.
    const Allocation got = Allocate(packet, packet.size32());
    if (got.count != 255 || !ExhaustDescriptors()) {
        return 1;
    }
    const size_t before = HeapBytesInUse();
    const bool released = Zorvel_Free(got.entries) == ZORVEL_OK;
    const size_t after = HeapBytesInUse();
    const size_t blockSize = sizeof(PolygonBlockHeader) + 255 * sizeof(PolygonMotionEntry);
    return (released ? 0 : 2) | (before >= after + blockSize ? 0 : 4);
}

// Where no probe can run, a block that the library handed out is released
// all the same (it used to be kept, and leaked, with ZORVEL_ERROR).
TEST(PolygonFree, BlockIsReleasedWhereNoProbeCanRun) {
    const GuardedBuffer packet(VideoPacket(PolygonElement(255)));
    EXPECT_EXIT(std::_Exit(FreeWithNoProbe(packet)), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zorvel::test
