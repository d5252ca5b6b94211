#include "core/priority.h"

#include <algorithm>
#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

namespace vz::priority {

void run_behind() {
    // On Linux the nice value is each thread's own.
    const auto tid = static_cast<id_t>(::gettid());
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, tid);
    if (errno != 0) return;
    (void)setpriority(PRIO_PROCESS, tid, std::min(now + 10, 19));
}

}  // namespace vz::priority
