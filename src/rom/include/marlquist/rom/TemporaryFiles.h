#pragma once

#include <string>

namespace marlquist {

// Temporary files that a process ended by a signal must not leave behind: the named temporary
// ROMs of FileOutput. Only the names are kept, in fixed memory, so that a signal handler can
// remove them without allocating.

// Notes path for removal on a signal; returns the slot to forget it by, or -1 when every slot is
// taken (the file is then not covered). Called only once the file exists.
int RegisterTemporaryFile(const std::string& path);
// Forgets a slot, once its file has been removed or renamed. -1 is ignored.
void ForgetTemporaryFile(int slot);

// Removes every registered file. Async-signal-safe.
void RemoveTemporaryFiles() noexcept;

// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove the registered files and then end
// the process by the same signal, as its default action would (so the parent sees the signal,
// not an exit code). A signal the process was started with ignored (nohup) stays ignored.
void RemoveTemporaryFilesOnSignals();

}  // namespace marlquist
