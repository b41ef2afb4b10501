/*
 * Opens a path for reading only when it leads to a regular file, testing the type by name first
 * and again on the open descriptor. A failure yields null and a reason text, which tells a
 * dangling link from a missing file.
 */
#include "core/file_read.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* missing_reason(const char* path) {
    struct stat st;
    // stat follows links and lstat does not, so a link found here after ENOENT has lost its
    // target.
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) return "The file is a link to a file that does not exist";
    return "The file does not exist";
}

}  // namespace

int file_is_regular(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

int file_is_irregular(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && !S_ISREG(st.st_mode);
}

FILE* file_open_regular(const char* path, const char** why) {
    const char* reason = nullptr;
    FILE* f = nullptr;
    struct stat st;
    // Looked at before the open, so a device is not even opened; the open
    // itself never waits, and the opened file is checked again.
    if (stat(path, &st) != 0) {
        reason = errno == ENOENT ? missing_reason(path) : strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        reason = "The file is not a regular file";
    } else {
        const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            reason = errno == ENOENT ? missing_reason(path) : strerror(errno);
        } else if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            reason = "The file is not a regular file";
            close(fd);
        } else {
            const int flags = fcntl(fd, F_GETFL);
            // O_NONBLOCK was for the open alone; later reads go through a blocking descriptor.
            if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
            f = fdopen(fd, "rb");
            if (!f) {
                // Taken before close, which may change errno; a failed fdopen leaves fd ours to
                // close.
                reason = strerror(errno);
                close(fd);
            }
        }
    }
    // Success stores an empty string, never null.
    if (why) *why = reason ? reason : "";
    return f;
}
