/*
 * Turns a path or standard input into one read-only block of memory. Open settles on a descriptor,
 * sends whatever is not a regular file through Spool to get one that is, then maps that file
 * whole. The descriptor is needed only up to the mapping; from then on the object owns the mapping
 * and its destructor releases it, so spans from Bytes must not outlive the object.
 */
#include "input_bytes.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvel::exporter {
namespace {

// Copies everything `from` gives into an unlinked temporary file; returns
// its descriptor, or -1.
int Spool(int from, std::string &error) {
    const char *directory = std::getenv("TMPDIR");
    std::string name = std::string(directory != nullptr && *directory != '\0' ? directory : "/tmp") +
                       "/zorvel-export-input-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "no temporary file for standard input: " + std::string(std::strerror(errno));
        return -1;
    }
    ::unlink(name.c_str());
    std::vector<uint8_t> block(size_t{1} << 20);
    for (;;) {
        const ssize_t got = ::read(from, block.data(), block.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = std::strerror(errno);
            ::close(fd);
            return -1;
        }
        if (got == 0) {
            return fd;
        }
        // write may take fewer bytes than asked, so the rest of the block is offered again from
        // where it stopped.
        for (ssize_t done = 0; done < got;) {
            const ssize_t wrote = ::write(fd, block.data() + done, static_cast<size_t>(got - done));
            if (wrote < 0 && errno == EINTR) {
                continue;
            }
            if (wrote < 0) {
                error = "temporary copy of standard input: " + std::string(std::strerror(errno));
                ::close(fd);
                return -1;
            }
            done += wrote;
        }
    }
}

}  // namespace

std::unique_ptr<InputBytes> InputBytes::Open(const std::string &path, std::string &error) {
    int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        error = std::strerror(errno);
        if (fd != STDIN_FILENO) {
            ::close(fd);
        }
        return nullptr;
    }
    if (S_ISDIR(status.st_mode)) {
        error = std::strerror(EISDIR);
        ::close(fd);
        return nullptr;
    }
    // Kept before fd may be replaced by the spooled copy.
    const bool standardInput = fd == STDIN_FILENO;
    if (!S_ISREG(status.st_mode)) {
        const int spooled = Spool(fd, error);
        if (!standardInput) {
            ::close(fd);
        }
        if (spooled < 0) {
            return nullptr;
        }
        fd = spooled;
        // The earlier status describes the pipe or device; the size to map is the copy's.
        if (::fstat(fd, &status) != 0) {
            error = std::strerror(errno);
            ::close(fd);
            return nullptr;
        }
    }
    std::unique_ptr<InputBytes> input(new InputBytes);
    const auto size = static_cast<size_t>(status.st_size);
    // Standard input on a file starts where the file stands: what a reader
    // before the exporter took of it is not part of the input.
    const off_t at = fd == STDIN_FILENO ? ::lseek(fd, 0, SEEK_CUR) : 0;
    // An offset past the end is clamped to the size and gives an empty input. In a 1000-byte file
    // standing at 200, the input is the last 800 bytes; the file is still mapped from 0, because
    // mmap takes only page-aligned offsets.
    const size_t start = at > 0 ? std::min(static_cast<size_t>(at), size) : 0;
    // mmap refuses a length of 0, so an empty input skips it and keeps the members' null pointer
    // and size 0.
    if (size > start) {
        // Populated at once: one pass of the kernel instead of a fault a page.
        void *mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (mapped == MAP_FAILED) {
            error = std::strerror(errno);
            if (fd != STDIN_FILENO) {
                ::close(fd);
            }
            return nullptr;
        }
        ::madvise(mapped, size, MADV_SEQUENTIAL);
        input->mapping_ = mapped;
        input->mappingSize_ = size;
        input->data_ = static_cast<const uint8_t *>(mapped) + start;
        input->size_ = size - start;
    }
    if (fd == STDIN_FILENO) {
        ::lseek(fd, static_cast<off_t>(size), SEEK_SET);  // read to its end, as reading it would leave it
    }
    // The mapping stays valid without the descriptor; for a spooled copy it also keeps the
    // unlinked file's storage alive.
    if (fd != STDIN_FILENO) {
        ::close(fd);
    }
    return input;
}

InputBytes::~InputBytes() {
    if (mapping_ != nullptr) {
        ::munmap(mapping_, mappingSize_);
    }
}

}  // namespace zorvel::exporter
