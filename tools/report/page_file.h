// Where the report page goes: standard output for "-"; a regular file (or
// one to be made) appears whole or not at all: written beside it under a
// temporary name, then renamed over it (a link is followed to its file);
// a device or pipe is written in place. A signal that ends the run while
// the temporary file exists (SIGINT, SIGTERM, SIGHUP, SIGPIPE) removes it.
#pragma once

#include <string>

namespace zorvel::report {

class PageFile {
public:
    // Opens the temporary file at once, so that a path that cannot be
    // written is known before the inputs are read. Check Problem().
    explicit PageFile(std::string path);
    ~PageFile();  // removes the temporary file unless Commit succeeded
    PageFile(const PageFile &) = delete;
    PageFile &operator=(const PageFile &) = delete;

    // Why the page cannot be written, "" while it can.
    const std::string &Problem() const { return problem_; }
    // Writes the page and puts it under its name; false with Problem() set.
    bool Commit(const std::string &page);

private:
    std::string path_;
    std::string target_;     // the regular file the page goes to; empty when written in place
    std::string temporary_;
    int fd_ = -1;
    std::string problem_;
};

}  // namespace zorvel::report
