#include "core/file_write.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <zlib.h>

namespace {

bool write_all(int fd, const unsigned char* data, size_t length) {
    while (length) {
        ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

void sync_directory_of(const char* path) {
    std::string p(path);
    size_t slash = p.rfind('/');
    std::string dir = slash == std::string::npos ? "." : p.substr(0, slash ? slash : 1);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Our temporary files: ".emu-tmp-" and the CRC-32 of the target's name in
// eight hex digits, "-" and mkstemp's six characters. Short, so one fits in
// any folder whatever the target's name, and tied to the target, so the one
// a killed write left is known as ours and as that file's.
constexpr char kTempPrefix[] = ".emu-tmp-";
constexpr size_t kTempUnique = 6;

std::string temp_prefix(const char* name) {
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(name), static_cast<uInt>(strlen(name)));
    char prefix[32];
    snprintf(prefix, sizeof prefix, "%s%08lx-", kTempPrefix, crc & 0xFFFFFFFFul);
    return prefix;
}

bool unique_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Removes what an earlier write of the same file left: regular files of the
// player's own, named exactly as make_temp names that file's temporaries.
void remove_stale_temps(const std::string& dir, const std::string& prefix) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (strncmp(n, prefix.c_str(), prefix.size()) != 0 || strlen(n) != prefix.size() + kTempUnique) continue;
        bool ours = true;
        for (size_t i = prefix.size(); i < prefix.size() + kTempUnique; i++) ours = ours && unique_char(n[i]);
        struct stat st;
        const std::string path = (dir == "/" ? "" : dir) + "/" + n;
        if (ours && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid())
            unlink(path.c_str());
    }
    closedir(d);
}

// mkstemp makes the file 0600; the user's files get the usual permissions.
int make_temp(const char* path, std::string* tmp) {
    const char* slash = strrchr(path, '/');
    const std::string dir = slash ? std::string(path, slash == path ? 1 : static_cast<size_t>(slash - path)) : ".";
    const std::string prefix = temp_prefix(slash ? slash + 1 : path);
    remove_stale_temps(dir, prefix);
    *tmp = (dir == "/" ? "" : dir) + "/" + prefix + "XXXXXX";
    int fd = mkstemp(&(*tmp)[0]);
    if (fd < 0) return -1;
    mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) { /* keep the private mode */ }
    // Matters only when running set-user-ID: the file belongs to the player.
    if (fchown(fd, getuid(), getgid()) != 0) { /* keep the owner */ }
    return fd;
}

}  // namespace

int file_write_replace(const char* path, const void* data, size_t length) {
    std::string tmp;
    int fd = make_temp(path, &tmp);
    if (fd < 0) return 0;
    bool ok = write_all(fd, static_cast<const unsigned char*>(data), length) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(tmp.c_str(), path) == 0;
    if (!ok) {
        unlink(tmp.c_str());
        return 0;
    }
    sync_directory_of(path);
    return 1;
}

int file_temp_beside(const char* path, char* tmp, size_t size) {
    std::string name;
    if (size == 0) return 0;
    tmp[0] = 0;
    int fd = make_temp(path, &name);
    if (fd < 0) return 0;
    close(fd);
    if (name.size() + 1 > size) {
        unlink(name.c_str());
        return 0;
    }
    memcpy(tmp, name.c_str(), name.size() + 1);
    return 1;
}

int file_commit_temp(const char* tmp, const char* path, int ok) {
    if (ok) {
        int fd = open(tmp, O_RDONLY);
        ok = fd >= 0;
        if (ok) {
            ok = fsync(fd) == 0;
            close(fd);
        }
    }
    if (ok) ok = rename(tmp, path) == 0;
    if (!ok) {
        unlink(tmp);
        return 0;
    }
    sync_directory_of(path);
    return 1;
}
