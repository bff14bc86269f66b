// One copy per user session: an exclusive lock on a named file in the
// user's runtime directory, held until the process ends.
#pragma once

#include <string>

namespace app {

enum class GuardResult {
    Acquired,        // this process is the one copy
    AlreadyRunning,  // another process holds the guard
    Unavailable,     // the guard could not be created or locked
};

// Opens (creating, mode 0600) `directory`/`name` without following a
// symbolic link and takes the lock without waiting. The descriptor is
// close-on-exec, so child processes never carry the lock, and is kept
// open for the life of the process.
GuardResult AcquireInstanceGuard(const std::string& directory, const std::string& name);

}  // namespace app
