// Codec names, media classes and reason names through the exported
// interface: the one spelling that the tools and the C++ layer show.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "guarded_buffer.h"
#include "packet_builder.h"
#include "zorvel.h"

namespace zorvel::test {
namespace {

// Ties the four characters written into a packet to what the library must report for them. The
// code and the name differ in one row: PCMU shares the value of G711, and a value can have just
// one name.
struct CodecRow {
    const char *code;
    uint32_t value;
    const char *name;  // what Zorvel_CodecName gives for the value
    uint32_t mediaClass;
};

// Row order matters here, because the table test below compares row i with Zorvel_CodecAt(i). A
// codec added to the library needs its row at the same index, or the count and the rows after it
// stop matching.
const CodecRow kCodecs[] = {
    {"jpeg", CodecJpeg, "jpeg", ZORVEL_MEDIA_VIDEO},
    {"h263", CodecH263, "h263", ZORVEL_MEDIA_VIDEO},
    {"mp4v", CodecMp4v, "mp4v", ZORVEL_MEDIA_VIDEO},
    {"h264", CodecH264, "h264", ZORVEL_MEDIA_VIDEO},
    {"h265", CodecH265, "h265", ZORVEL_MEDIA_VIDEO},
    {"DMYV", CodecDmyv, "DMYV", ZORVEL_MEDIA_VIDEO},
    {"7221", Codec7221, "7221", ZORVEL_MEDIA_AUDIO},
    {"729A", Codec729a, "729A", ZORVEL_MEDIA_AUDIO},
    {"aac ", CodecAac, "aac ", ZORVEL_MEDIA_AUDIO},
    {"GAMR", CodecGamr, "GAMR", ZORVEL_MEDIA_AUDIO},
    {"SAMR", CodecSamr, "SAMR", ZORVEL_MEDIA_AUDIO},
    {"G711", CodecG711, "G711", ZORVEL_MEDIA_AUDIO},
    {"PCMU", CodecG711, "G711", ZORVEL_MEDIA_AUDIO},  // one value, one name
    {"PCMA", CodecPcma, "PCMA", ZORVEL_MEDIA_AUDIO},
    {"G726", CodecG726, "G726", ZORVEL_MEDIA_AUDIO},
    {"DMYA", CodecDmya, "DMYA", ZORVEL_MEDIA_AUDIO},
    {"metx", CodecMetx, "metx", ZORVEL_MEDIA_METADATA},
    {"metj", CodecMetj, "metj", ZORVEL_MEDIA_METADATA},
};

TEST(CodecName, NamesTheCodeOfEveryDecodedPacket) {
    for (const CodecRow &row : kCodecs) {
        SCOPED_TRACE(row.code);
        GuardedBuffer packet(PacketBuilder().Codec(row.code).Frames({8}).Build());
        PacketInfo info{};
        info.data = packet.data();
        // Asserted, since the lookups below are about the codecType that this call writes.
        ASSERT_EQ(Zorvel_Parse(&info), ZORVEL_OK);
        ASSERT_EQ(info.codecType, row.value);
        EXPECT_STREQ(Zorvel_CodecName(info.codecType), row.name);
        EXPECT_EQ(Zorvel_MediaClass(info.codecType), row.mediaClass);
    }
}

TEST(CodecName, ValuesThatAreNoCodecHaveNoNameAndNoClass) {
    // 0x3 and 0x20400 mix bits of two codecs; 0x10000 and 0x80000 are bits
    // no codec uses.
    for (uint32_t value : {0u, 0x3u, 0x20400u, 0x60000u, 0x10000u, 0x80000u, 0xFFFFFFFFu}) {
        // 0x60000 is 0x20000 and 0x40000 set together, and 0xFFFFFFFF has all bits set. A lookup
        // that tested bits instead of comparing whole values would find a name for such mixtures.
        SCOPED_TRACE(value);
        // EXPECT_STREQ tells a null pointer from an empty string, so this also pins that an
        // unknown value gives "" and not null.
        EXPECT_STREQ(Zorvel_CodecName(value), "");
        EXPECT_EQ(Zorvel_MediaClass(value), uint32_t{ZORVEL_MEDIA_UNKNOWN});
    }
}

// Every value of a single bit, and values a bit away from the codecs of
// several bits: a value names a codec exactly when the table holds it.
TEST(CodecName, EverySingleBitAndNearMissIsLookedUpExactly) {
    std::vector<uint32_t> values;
    for (int bit = 0; bit < 32; ++bit) {
        // The shifted 1 is unsigned, so that bit 31 is reached without overflowing a signed int.
        values.push_back(uint32_t{1} << bit);
    }
    // For example, 0xFE is 0xFF without bit 0, 0x1FF is 0xFF with bit 8 added, and 0x7F00 is
    // 0xFF00 without bit 15.
    for (uint32_t value : {0xFEu, 0x1FFu, 0xFF01u, 0xFFFFu, 0x7F00u, 0x60000u}) {
        values.push_back(value);
    }
    for (uint32_t value : values) {
        SCOPED_TRACE(value);
        const CodecRow *row = nullptr;
        for (const CodecRow &candidate : kCodecs) {
            // Keeps the first match. G711 and PCMU hold the same value, but also the same name and
            // class, so the expectation does not depend on which of them is found.
            if (candidate.value == value && row == nullptr) {
                row = &candidate;
            }
        }
        EXPECT_STREQ(Zorvel_CodecName(value), row != nullptr ? row->name : "");
        EXPECT_EQ(Zorvel_MediaClass(value), row != nullptr ? row->mediaClass : uint32_t{ZORVEL_MEDIA_UNKNOWN});
    }
}

// The table listed at run time is the one above, row for row, in its order:
// what tools and bindings show without a copy of their own.
TEST(CodecTable, ListsEveryCodeWithItsValueClassAndName) {
    // Asserted before the loop, which takes its indexes from the expected table and not from the
    // library's count.
    ASSERT_EQ(Zorvel_CodecCount(), std::size(kCodecs));
    for (size_t i = 0; i < std::size(kCodecs); ++i) {
        SCOPED_TRACE(kCodecs[i].code);
        ZorvelCodecInfo info{};
        // The caller states its record size before the call. A size below that of the record is
        // refused, as the next test shows.
        info.structSize = sizeof info;
        ASSERT_EQ(Zorvel_CodecAt(i, &info), ZORVEL_OK);
        // The table gives the code as packets carry it: row 12 reads "PCMU" here, while
        // Zorvel_CodecName gives "G711" for the same value.
        EXPECT_STREQ(info.name, kCodecs[i].code);
        EXPECT_EQ(info.codecType, kCodecs[i].value);
        EXPECT_EQ(info.mediaClass, kCodecs[i].mediaClass);
        EXPECT_EQ(info.reserved, 0u);
    }
}

TEST(CodecTable, RefusesAnIndexPastTheEndAndAShortRecord) {
    ZorvelCodecInfo info{};
    info.structSize = sizeof info;
    // A marker that stands for no result: if a refused call wrote to the record, the checks below
    // would see it change.
    info.codecType = 0xABCDu;
    EXPECT_EQ(Zorvel_CodecAt(std::size(kCodecs), &info), ZORVEL_ERROR);
    // SIZE_MAX + 1 wraps to 0, so a bound check written as index + 1 > count would let this index
    // through.
    EXPECT_EQ(Zorvel_CodecAt(SIZE_MAX, &info), ZORVEL_ERROR);
    EXPECT_EQ(info.codecType, 0xABCDu) << "a refused call leaves the record as it was";
    // Index 0 is valid, so the refusals from here on come from the record argument. They give
    // ZORVEL_E_ARGUMENT, where a bad index gives ZORVEL_ERROR.
    EXPECT_EQ(Zorvel_CodecAt(0, nullptr), ZORVEL_E_ARGUMENT);
    info.structSize = sizeof info - 1;
    EXPECT_EQ(Zorvel_CodecAt(0, &info), ZORVEL_E_ARGUMENT);
    EXPECT_EQ(info.codecType, 0xABCDu);
    // A newer caller's larger record keeps the fields this library does not know.
    struct Larger {
        // The known record has to come first: its address is what the call gets, and the later
        // field then lies behind the part the library knows.
        ZorvelCodecInfo info;
        uint64_t later;
    } larger{};
    larger.info.structSize = sizeof larger;
    larger.later = 0x1122334455667788u;
    EXPECT_EQ(Zorvel_CodecAt(0, &larger.info), ZORVEL_OK);
    EXPECT_STREQ(larger.info.name, "jpeg");
    EXPECT_EQ(larger.later, 0x1122334455667788u);
}

TEST(LibraryVersion, IsTheVersionOfTheHeaderItWasBuiltWith) {
    // The number packs the version as 1 * 10000 + 3 * 100 + 0. The number and the string are
    // literals, so a new version means changing both of them here, along with the C++ test of the
    // codec table.
    EXPECT_EQ(Zorvel_VersionNumber(), 10300u);
    EXPECT_EQ(Zorvel_VersionNumber(), uint32_t{ZORVEL_VERSION_NUMBER});
    EXPECT_STREQ(Zorvel_VersionString(), "1.3.0");
}

TEST(MediaClassName, NamesTheThreeClasses) {
    EXPECT_STREQ(Zorvel_MediaClassName(ZORVEL_MEDIA_VIDEO), "video");
    EXPECT_STREQ(Zorvel_MediaClassName(ZORVEL_MEDIA_AUDIO), "audio");
    EXPECT_STREQ(Zorvel_MediaClassName(ZORVEL_MEDIA_METADATA), "metadata");
    for (uint32_t other : {uint32_t{ZORVEL_MEDIA_UNKNOWN}, 4u, 0xFFFFFFFFu}) {
        EXPECT_STREQ(Zorvel_MediaClassName(other), "");
    }
}

TEST(ReasonName, EveryReasonHasItsNameAndOneText) {
    // Indexed by the reason's value, so the order of the names is part of what is tested.
    const char *const names[] = {"none",
                                 "short-buffer",
                                 "length-below-16",
                                 "extension-past-length",
                                 "unknown-codec",
                                 "motion-block-past-packet",
                                 "audio-block-past-packet",
                                 "tlv-area-empty"};
    // The array has eight names, for reasons 0 to 7. If the last reason moves, compilation stops
    // here, before the loop could index past the array.
    static_assert(ZORVEL_REASON_TLV_AREA_EMPTY == 7);
    std::set<std::string> texts;
    for (int32_t reason = 0; reason <= ZORVEL_REASON_TLV_AREA_EMPTY; ++reason) {
        SCOPED_TRACE(reason);
        EXPECT_STREQ(Zorvel_ReasonName(reason), names[reason]);
        const std::string text = Zorvel_ReasonText(reason);
        EXPECT_FALSE(text.empty());
        // insert reports false in second when the set already holds the text, which catches two
        // reasons sharing one description.
        EXPECT_TRUE(texts.insert(text).second) << "texts tell the reasons apart";
    }
    EXPECT_STREQ(Zorvel_ReasonText(ZORVEL_REASON_SHORT_BUFFER), "fewer bytes than the packet needs");
    // 8 is the first value past the last reason, and ZORVEL_E_ARGUMENT is a status that a caller
    // might pass by mistake.
    for (int32_t other : {-1, 8, INT32_MIN, INT32_MAX, ZORVEL_E_ARGUMENT}) {
        EXPECT_STREQ(Zorvel_ReasonName(other), "");
        EXPECT_STREQ(Zorvel_ReasonText(other), "");
    }
}

}  // namespace
}  // namespace zorvel::test
