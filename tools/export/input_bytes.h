// An input of zorvel-export in memory: a file mapped as it is, or standard
// input (a pipe, a terminal) first copied into an unlinked temporary file
// and mapped, since an export looks at the packets twice (what the tracks
// are, then their frames) and a stream cannot be read again.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace zorvel::exporter {

class InputBytes {
public:
    // `path`, or "-" for standard input (a file from where it stands, as
    // reading it would give it; left read to its end). Null with `error`
    // set when it cannot be opened or read.
    static std::unique_ptr<InputBytes> Open(const std::string &path, std::string &error);
    ~InputBytes();

    std::span<const uint8_t> Bytes() const { return {data_, size_}; }

private:
    InputBytes() = default;
    const uint8_t *data_ = nullptr;
    size_t size_ = 0;
    void *mapping_ = nullptr;  // the whole file, when mapped
    size_t mappingSize_ = 0;
};

}  // namespace zorvel::exporter
