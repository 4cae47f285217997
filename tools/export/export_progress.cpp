/*
 * Draws and wipes a one-line percentage by returning to the line's start and erasing it.
 */
#include "export_progress.h"

#include <unistd.h>

namespace zorvel::exporter {

Progress::Progress(std::FILE *out) : out_(out), enabled_(out == stderr && ::isatty(STDERR_FILENO) == 1) {}

void Progress::Show(const std::string &what, uint64_t done, uint64_t total) {
    // A total of 0 shows as 100%, which also avoids a division by zero.
    std::fprintf(out_, "\r\033[Kzorvel-export: %s %llu%%", what.c_str(),
                 static_cast<unsigned long long>(total == 0 ? 100 : done * 100 / total));
    std::fflush(out_);
}

void Progress::Clear() {
    if (shown_) {
        std::fputs("\r\033[K", out_);
        std::fflush(out_);
        shown_ = false;
    }
}

}  // namespace zorvel::exporter
