/*
 * Lists the size of each audio frame, read from the packet or copied from the first one.
 */
#include <cstddef>

#include "byte_view.h"
#include "header/audio_block.h"
#include "zorvel.h"

// Bounded by the packet's own length word: sizes whose bytes lie outside
// the packet read as 0.
extern "C" ZORVEL_API int32_t Zorvel_GetEveryAudioInfo(const uint8_t *packet,
                                                       uint32_t *frameSizes) {
    if (packet == nullptr || frameSizes == nullptr) {
        return ZORVEL_E_ARGUMENT;
    }
    uint8_t *bytes = const_cast<uint8_t *>(packet);  // read only
    const uint32_t lengthWord = zorvel::ByteView(bytes, 4).U32(0);
    const zorvel::ByteView view(bytes, size_t{4} + lengthWord);
    auto sizeAt = [&view](size_t offset) -> uint32_t {
        return view.Holds(offset, 2) ? view.U16(offset) : 0u;
    };

    // Written even for a count of 0, so the array needs one entry at least, 255 at most.
    frameSizes[0] = sizeAt(zorvel::kAudioFrameSizes);
    const uint32_t frames =
        view.Holds(zorvel::kAudioFlagsByte, 2) ? view.U8(zorvel::kAudioFrameCountByte) : 0u;
    if (frames <= 1) {
        return 0;
    }
    // A count above 1 means byte 20 is inside the view.
    const bool sameSize = view.U8(zorvel::kAudioFlagsByte) & zorvel::kAudioSameFrameSize;
    for (uint32_t k = 1; k < frames; ++k) {
        // With separate sizes, frame 2 is read at 22 + 4 = 26.
        frameSizes[k] = sameSize ? frameSizes[0] : sizeAt(zorvel::kAudioFrameSizes + 2 * size_t{k});
    }
    return 0;
}
