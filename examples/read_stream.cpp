// Reads a stream of packets and prints one line per packet: codec, UTC time,
// motion window alerts and polygon alerts.
//
//   read_stream [FILE]
//
// FILE (or standard input without one) holds packets back to back, as a
// camera sends them; samples/ has some. Damaged stretches are passed over
// and reported.
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <string>

#include <zorvel.hpp>

namespace {

// Seconds 1700000000 with 999 milliseconds give "2023-11-14T22:13:20.999Z". If gmtime_r cannot
// convert the time, the "?" stays in place of the date and the result is "?.999Z".
std::string UtcTime(uint32_t seconds, uint32_t milliseconds) {
    const std::time_t time = seconds;
    std::tm utc{};
    char text[32] = "?";
    if (gmtime_r(&time, &utc) != nullptr) {
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    }
    char withMilliseconds[48];
    // The remainder keeps the fraction at three digits; a value of 1000 prints as .000 and does
    // not carry into the seconds.
    std::snprintf(withMilliseconds, sizeof withMilliseconds, "%s.%03uZ", text,
                  static_cast<unsigned>(milliseconds % 1000));
    return withMilliseconds;
}

void PrintPacket(const zorvel::StreamEvent &event) {
    std::printf("%" PRIu64 ": ", event.offset);
    // The extended parse writes the settled time zone into the packet; the
    // reader's buffer is ours to write.
    const auto info = zorvel::parse_extended(event.packet);
    // Without a decoded record there are no fields to print, so the same bytes go to the diagnosis
    // for a reason, and that text ends the line begun with the offset.
    if (!info) {
        const int32_t reason = Zorvel_DiagnosePacket(event.packet.data(), event.packet.size());
        std::printf("does not decode: %s\n", Zorvel_ReasonText(reason));
        return;
    }
    const std::string_view codec = zorvel::codec_name(info->base.codecType);
    const zorvel::MediaClass media = zorvel::media_class(info->base.codecType);
    // A string_view need not end in a zero byte, so the precision bounds what printf reads.
    std::printf("%.*s, %s", static_cast<int>(codec.size()), codec.data(),
                UtcTime(info->utcTimestamp, info->base.milliseconds).c_str());
    // The motion fields are read for video and the frame count and rate for audio; any other class
    // prints just codec and time.
    if (media == zorvel::MediaClass::video) {
        const MotionWindowInfo &windows = info->base.motion;
        for (int w = 0; w < 3; ++w) {
            // A window is reported when it is both enabled and alerting; one that is enabled but
            // quiet prints nothing.
            if (windows.windowEnabled[w] != 0 && windows.windowAlert[w] != 0) {
                std::printf(", window %d alert (level %u)", w, windows.windowLevel[w]);
            }
        }
        if (const auto polygons = zorvel::polygons(*info)) {
            for (const PolygonMotionEntry &polygon : *polygons) {
                if (polygon.alert != 0) {
                    std::printf(", polygon %u alert (level %u)", polygon.polygonId, polygon.level);
                }
            }
        }
    } else if (media == zorvel::MediaClass::audio) {
        std::printf(", frames %u", info->base.frameCount);
        if (info->base.sampleRate != 0) {
            std::printf(", %u Hz", info->base.sampleRate);
        }
    }
    // For a prefix, event.packet holds fewer bytes than event.size, the packet's full size, so
    // both are printed.
    if (event.is_prefix()) {
        std::printf(" (first %zu of %" PRIu64 " bytes kept)", event.packet.size(), event.size);
    }
    std::printf("\n");
}

void Print(const zorvel::StreamEvent &event) {
    switch (event.kind) {
    case zorvel::StreamEvent::Kind::packet:
        PrintPacket(event);
        break;
    case zorvel::StreamEvent::Kind::skipped:
        std::printf("%" PRIu64 ": %" PRIu64 " bytes passed over\n", event.offset, event.size);
        break;
    case zorvel::StreamEvent::Kind::truncated:
        std::printf("%" PRIu64 ": stream ends inside a packet, %" PRIu64 " bytes missing\n",
                    event.offset, event.missing);
        break;
    // Here size is what the packet really covered and claimed is what it announced.
    case zorvel::StreamEvent::Kind::damaged:
        std::printf("%" PRIu64 ": the packet here covered only %" PRIu64 " of the %" PRIu64
                    " bytes it claimed\n",
                    event.offset, event.size, event.claimed);
        break;
    }
}

}  // namespace

int main(int argc, char **argv) {
    std::FILE *input = stdin;
    if (argc > 1) {
        input = std::fopen(argv[1], "rb");
        if (input == nullptr) {
            std::perror(argv[1]);
            return 1;
        }
    }
    zorvel::PacketReader reader;
    unsigned char chunk[1 << 16];
    size_t got;
    // fread returns short just at the end of input or on an error, so packets arriving through a
    // pipe are printed once 64 KiB has gathered or the input ends.
    while ((got = std::fread(chunk, 1, sizeof chunk, input)) > 0) {
        reader.feed(chunk, got);
        // One chunk can complete several packets or none, so the reader is emptied before the next
        // feed.
        while (auto event = reader.next()) {
            Print(*event);
        }
    }
    // A zero from fread means end or error alike; ferror tells them apart and must be asked before
    // fclose. Even after an error, the events still held are printed before the exit status
    // becomes 1.
    const bool failed = std::ferror(input) != 0;
    // Finishing tells the reader that no more bytes will come, which can release further events,
    // such as a truncated last packet; hence the second loop.
    reader.finish();
    while (auto event = reader.next()) {
        Print(*event);
    }
    if (input != stdin) {
        std::fclose(input);
    }
    return failed ? 1 : 0;
}
