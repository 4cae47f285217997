/*
 * Builds the progress line's text with a whole percentage, rounded down; a total of zero counts as
 * 100%.
 */
#include "export_progress.h"

#include <unistd.h>

namespace zorvel::exporter {

Progress::Progress(std::FILE *out) : line_(out, out == stderr && ::isatty(STDERR_FILENO) == 1) {}

void Progress::Show(const std::string &what, uint64_t done, uint64_t total) {
    line_.Show("zorvel-export: " + what + " " + std::to_string(total == 0 ? 100 : done * 100 / total) + "%");
}

}  // namespace zorvel::exporter
