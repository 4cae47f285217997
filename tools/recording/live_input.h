// One input of a tool, read as its bytes come: a path or "-" (standard
// input, from where it stands), a regular file, a pipe, a FIFO or a socket.
//
//   - Read() hands out the next bytes with plain reads into the caller's
//     buffer: nothing maps the whole file, so memory and disk stay bounded
//     whatever the input's length.
//   - A pipe, FIFO or socket ends when its writer closes it. While waiting,
//     a stop (the wake descriptor readable, or stopRequested) ends it.
//   - A regular file without `follow` ends at its end. When its bytes end
//     before the size it had when it was opened, it was cut shorter while
//     being read: Read() says so (cut_short), naming the offset.
//   - With `follow`, a regular file is read on as it grows (woken by inotify,
//     and looked at every 100 ms in any case). It is followed by name, as
//     `tail -F` does: when the name comes to stand for another file (renamed
//     and replaced), the old file is read to its end and the new one from
//     its start, as one stream, and a notice says so. A file cut shorter
//     than what was read of it is cut_short. The input ends after
//     `idleSeconds` without a new byte (never when 0).
//   - Offsets are stream offsets: 0 is where reading began (for "-", where
//     the descriptor stood), and they run on across a rotation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zorvel::recording {

struct LiveInputOptions {
    bool follow = false;
    double idleSeconds = 0;  // with follow, or on a pipe: end after this long without a byte; 0: never
    // Readable when waiting must stop (StopSignals::WakeDescriptor()); -1: none.
    int wakeDescriptor = -1;
    // Asked before each read and after each wake that was not the input's
    // (EINTR, a timeout): true ends reading with `stopped`.
    std::function<bool()> stopRequested;
    // A line for standard error about the input (a rotation followed); the
    // tool puts its name in front. Empty: nothing is said.
    std::function<void(const std::string &)> notice;
};

class LiveInput {
public:
    enum class Kind {
        bytes,      // `size` bytes were written into the buffer
        end,        // the input ended (end of file, the writer closed)
        idle,       // with follow: idleSeconds passed without a byte
        stopped,    // a stop was asked for
        cut_short,  // the file was cut shorter while read; `message` says where
        failed,     // a read failed; `message` says why
    };
    struct Result {
        Kind kind = Kind::end;
        size_t size = 0;
        std::string message;  // for cut_short and failed: "NAME: ..." without the tool's name
    };

    // Opens `path` ("-": standard input), named `name` in messages (the path
    // when empty). Null with `error` set ("NAME: No such file or directory").
    static std::unique_ptr<LiveInput> Open(const std::string &path, const std::string &name,
                                           LiveInputOptions options, std::string &error);
    // The same for a descriptor opened already (closed with the input when
    // `owned`); `path` is the name followed (empty or "-": none).
    static std::unique_ptr<LiveInput> Adopt(int fd, bool owned, const std::string &path, const std::string &name,
                                            LiveInputOptions options, std::string &error);
    ~LiveInput();
    LiveInput(const LiveInput &) = delete;
    LiveInput &operator=(const LiveInput &) = delete;

    // Reads the next bytes into buffer[0 .. capacity - 1], waiting for them
    // where the input is live.
    Result Read(uint8_t *buffer, size_t capacity);

    // Copies up to `count` bytes from stream offset `at` of the file being
    // read, without moving Offset() (pread: any thread may call it, also
    // while another reads). Fewer where the file ends, 0 where the bytes
    // cannot be had (a pipe, an earlier file of a rotation).
    size_t ReadAt(uint64_t at, uint8_t *out, size_t count) const;
    // ReadAt() limited to bytes already handed out (before Offset()).
    size_t Reread(uint64_t at, uint8_t *out, size_t count) const;
    // "NAME: the file was cut shorter while it was read: its bytes ended at
    // offset N", for a caller that met the end through ReadAt().
    std::string CutShortMessage(uint64_t at) const;

    // The stream offset of the next byte Read() hands out.
    uint64_t Offset() const { return offset_; }
    // A regular file, whose size at opening is known.
    bool IsFile() const { return isFile_; }
    // For a regular file: the stream bytes it held when opened (from where
    // reading began to its end); 0 otherwise.
    uint64_t SizeAtOpen() const { return sizeAtOpen_; }
    const std::string &Name() const { return name_; }

private:
    LiveInput() = default;
    Result ReadFile(uint8_t *buffer, size_t capacity);
    Result ReadStream(uint8_t *buffer, size_t capacity);
    bool StopAsked() const;
    bool FollowName();
    void Watch();
    // Waits up to `milliseconds` for the input (`fd` >= 0), a file change or a stop.
    void Wait(int fd, int milliseconds);
    Result CutShort(uint64_t fileSize) const;
    Result Failed(int error) const;

    std::string path_, name_;
    LiveInputOptions options_;
    int fd_ = -1;
    bool ownsFd_ = false;
    bool isFile_ = false;
    uint64_t sizeAtOpen_ = 0;
    uint64_t fileStart_ = 0;    // file offset of the file's first stream byte
    uint64_t fileBase_ = 0;     // stream offset of the current file's fileStart_
    uint64_t offset_ = 0;
    uint64_t device_ = 0, inode_ = 0;
    int inotify_ = -1, watch_ = -1;
    bool nameGone_ = false;
    double lastByteTime_ = 0;
};

}  // namespace zorvel::recording
