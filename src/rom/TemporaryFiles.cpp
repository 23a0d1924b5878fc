#include "marlquist/rom/TemporaryFiles.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

namespace marlquist {

namespace {

// A slot's name is read by the handler only while the slot is Ready, and written only while
// it is Filling: the handler never sees half a name.
enum SlotState : int { Free, Filling, Ready };

struct Slot {
    std::atomic<int> state{Free};
    char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler must not wait on a lock");

// A build has one output at a time; a few more cover a window that starts a second build
// before the first has ended.
std::array<Slot, 4> gSlots;

void OnSignal(int signal) {
    const int savedErrno = errno;
    RemoveTemporaryFiles();
    // SA_RESETHAND has put the default action back and SA_NODEFER leaves the signal unblocked,
    // so raising it again ends the process here.
    ::raise(signal);
    errno = savedErrno;
}

}  // namespace

int RegisterTemporaryFile(const std::string& path) {
    if (path.size() >= PATH_MAX) {
        return -1;
    }
    for (std::size_t i = 0; i < gSlots.size(); ++i) {
        int expected = Free;
        if (gSlots[i].state.compare_exchange_strong(expected, Filling)) {
            std::memcpy(gSlots[i].path, path.c_str(), path.size() + 1);
            gSlots[i].state.store(Ready);
            return static_cast<int>(i);
        }
    }
    return -1;
}

void ForgetTemporaryFile(int slot) {
    if (slot >= 0 && static_cast<std::size_t>(slot) < gSlots.size()) {
        gSlots[static_cast<std::size_t>(slot)].state.store(Free);
    }
}

void RemoveTemporaryFiles() noexcept {
    for (Slot& slot : gSlots) {
        if (slot.state.load() == Ready) {
            ::unlink(slot.path);
        }
    }
}

void RemoveTemporaryFilesOnSignals() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace marlquist
