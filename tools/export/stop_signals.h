// SIGINT, SIGTERM and SIGHUP during an export: the first one asks the export
// to stop as if its input ended there (what was taken in is written, the
// file finished and named); a second one abandons it at once, removing the
// files still under temporary names, and ends the process by that signal.
// A signal ignored when the tool started (nohup) stays ignored.
#pragma once

#include <string>

namespace zorvel::exporter {

// Installs the handlers; once a process.
void InstallStopSignals();
// The signal that asked to stop, or 0.
int StopSignal();
// "SIGINT" for SIGINT, ...
const char *StopSignalName(int signal);

// A file a second signal removes (a temporary file being written); returns
// its slot, or -1 when every slot is taken.
int AddPendingFile(const std::string &path);
void RemovePendingFile(int slot);

}  // namespace zorvel::exporter
