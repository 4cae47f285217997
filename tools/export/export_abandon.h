// A second stop signal abandons an export at once: the files still under
// temporary names (the output's, a document's) are removed and the process
// ends by that signal, so nothing is left under a final name. The first
// signal is the shared stop (media/stop_signals.h): the export ends as if
// its input ended there.
#pragma once

#include <string>

namespace zorvel::exporter {

// Installs the stop signals and, behind their handlers, the abandoning on
// the second; signals ignored at the start stay ignored. Once a process.
void InstallStopAndAbandon();

// A file a second signal removes (a temporary file being written); returns
// its slot, or -1 when every slot is taken.
int AddPendingFile(const std::string &path);
void RemovePendingFile(int slot);

}  // namespace zorvel::exporter
