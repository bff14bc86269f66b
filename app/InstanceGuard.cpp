/*
 * Takes a non-blocking exclusive flock on a file the caller names and parks the descriptor in a
 * file-level variable, since closing it would drop the lock.
 */
#include "app/InstanceGuard.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace app {

namespace {
int guardDescriptor = -1;  // never closed: the system releases it with the process
}

GuardResult AcquireInstanceGuard(const std::string& directory, const std::string& name)
{
    const std::string path = directory + "/" + name;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return GuardResult::Unavailable;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close, which may overwrite errno and blur the two failures.
        const int error = errno;
        close(fd);
        return error == EWOULDBLOCK ? GuardResult::AlreadyRunning : GuardResult::Unavailable;
    }
    guardDescriptor = fd;
    return GuardResult::Acquired;
}

}  // namespace app
