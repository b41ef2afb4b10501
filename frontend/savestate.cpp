/*
 * Keeps save states as zip archives behind four stream calls: open, read, write and close. The
 * calls share one global buffer, so one stream can be in use at a time. Writes gather in memory
 * and reach the disk as an archive only at close, whose result therefore decides whether the save
 * worked. Reading inflates the whole first entry at open and then copies out of memory. A file
 * that does not begin like a zip is read straight through a FILE instead.
 */
#include "frontend/savestate.h"
#include "core/file_read.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "core/cart_load.h"
#include "core/file_write.h"

const FreezeStream port_zip_freeze_stream = {port_freeze_open, port_freeze_read, port_freeze_write,
                                             port_freeze_close};

namespace {

// State of the one open stream. Either file is used (zip_mode 0) or buffer is (zip_mode 1).
struct SnapshotBuffer {
    int zip_mode;
    FILE* file;
    int writing;
    u8* buffer;
    // When reading, the size of the inflated data and so the end of the stream; when writing, the
    // bytes allocated so far.
    u32 capacity;
    char file_name[256];
    // Stays at or below capacity, so that capacity - position cannot wrap round in the room
    // checks.
    u32 position;
    int failed;  // a write was refused: the archive is not written
};

SnapshotBuffer g_snapshot;

// Leaves file and zip_mode alone: port_freeze_open and port_freeze_close deal with those
// themselves.
void snapshot_clear() {
    free(g_snapshot.buffer);
    g_snapshot.buffer = nullptr;
    g_snapshot.file_name[0] = 0;
    g_snapshot.capacity = 0;
    g_snapshot.position = 0;
    g_snapshot.writing = 0;
    g_snapshot.failed = 0;
}

int snapshot_set_name(const char* path) {
    size_t n = strlen(path);
    // A cut name would write the state under another file's name.
    if (n >= sizeof g_snapshot.file_name) return 0;
    memcpy(g_snapshot.file_name, path, n + 1);
    return 1;
}

// Inflates the first entry into a fresh block and hands it to g_snapshot only after the size, the
// CRC and the close have all passed. Until then each failure frees the block, and the shared state
// is left as it was.
int open_zip_for_reading(const char* path) {
    unzFile uf = cart_zip_open(path);
    if (!uf) {
        printf("Failed to open archive\r\n");
        return 0;
    }
    unz_file_info info;
    u8* data = nullptr;
    if (unzGoToFirstFile(uf) != UNZ_OK) {
        printf("Failed to find first file in zip\r\n");
    } else if (unzGetCurrentFileInfo(uf, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        printf("Failed to zip info\r\n");
    } else if (unzOpenCurrentFile(uf) != UNZ_OK) {
        printf("Failed to read file\r\n");
    } else if (info.uncompressed_size > kSnapshotMaxBytes ||
               !(data = static_cast<u8*>(malloc(info.uncompressed_size ? info.uncompressed_size : 1)))) {
        printf("Failed to malloc zip buffer\r\n");
        unzCloseCurrentFile(uf);
    } else {
        // The cast loses nothing, since larger entries were refused just above.
        u32 size = static_cast<u32>(info.uncompressed_size);
        int got = unzReadCurrentFile(uf, data, size);
        if (got < 0 || static_cast<u32>(got) != size) {
            printf("File failed to uncompress fully\r\n");
            free(data);
            unzCloseCurrentFile(uf);
        } else if (unzCloseCurrentFile(uf) != UNZ_OK) {  // also the CRC check
            printf("Failed to close file in zip\r\n");
            free(data);
        } else if (unzClose(uf) != UNZ_OK) {
            printf("Failed to close zip\r\n");
            free(data);
            // Returns here because the handle has already been given to unzClose; falling through
            // would close it a second time.
            return 0;
        } else {
            snapshot_clear();
            g_snapshot.zip_mode = 1;
            g_snapshot.buffer = data;
            g_snapshot.capacity = size;
            g_snapshot.position = 0;
            // The result can be ignored: the name matters only to write_archive, which does not
            // run for a stream opened for reading.
            snapshot_set_name(path);
            return 1;
        }
    }
    unzClose(uf);
    return 0;
}

// Writes the archive beside the old slot file and renames it over only when
// complete, so a failed save never costs the previous state.
int write_archive() {
    char tmp[sizeof g_snapshot.file_name + 32];
    zipFile zf = nullptr;
    if (file_temp_beside(g_snapshot.file_name, tmp, sizeof tmp)) zf = zipOpen(tmp, APPEND_STATUS_CREATE);
    if (!zf) {
        printf("Failed to create zip\r\n");
        if (tmp[0]) file_commit_temp(tmp, g_snapshot.file_name, 0);
        return 0;
    }
    int ok = 0;
    // The entry gets exactly the position bytes written so far, not the whole capacity, at the
    // highest deflate level.
    if (zipOpenNewFileInZip(zf, "SNAPSHOT", nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9) != ZIP_OK) {
        printf("Failed to create file in zip\r\n");
        zipClose(zf, nullptr);
    } else if (zipWriteInFileInZip(zf, g_snapshot.buffer, g_snapshot.position) != ZIP_OK) {
        printf("Failed to write file in zip\r\n");
        zipCloseFileInZip(zf);
        zipClose(zf, nullptr);
    } else if (zipCloseFileInZip(zf) != ZIP_OK) {
        printf("Failed to close file in zip\r\n");
        zipClose(zf, nullptr);
    } else if (zipClose(zf, nullptr) != ZIP_OK) {
        printf("Failed to close zip\r\n");
    } else {
        ok = 1;
    }
    // ok is 1 only after the entry and the archive have both closed without error, since either
    // close may still have data to write out.
    return file_commit_temp(tmp, g_snapshot.file_name, ok);
}

}  // namespace

// Compares the first two bytes with "PK"; a file that is shorter or cannot be opened counts as no
// zip.
int port_is_zip_file(const char* path) {
    FILE* f = file_open_regular(path);
    if (!f) return 0;
    char magic[2];
    size_t n = fread(magic, 1, 2, f);
    fclose(f);
    return n == 2 && magic[0] == 'P' && magic[1] == 'K';
}

// Only the first letter of mode counts: 'r' reads, anything else starts a new archive in memory.
// Leftovers of an unfinished stream are dropped first, without being saved.
int port_freeze_open(const char* path, const char* mode) {
    if (g_snapshot.file) {  // one stream at a time
        fclose(g_snapshot.file);
        g_snapshot.file = nullptr;
    }
    snapshot_clear();
    if (mode[0] == 'r') {
        if (!port_is_zip_file(path)) {
            g_snapshot.zip_mode = 0;
            g_snapshot.file = file_open_regular(path);
            return g_snapshot.file != nullptr;
        }
        g_snapshot.zip_mode = 1;
        return open_zip_for_reading(path);
    }
    g_snapshot.zip_mode = 1;
    if (!snapshot_set_name(path)) return 0;
    // A small first block; port_freeze_write enlarges it as data arrives.
    g_snapshot.buffer = static_cast<u8*>(malloc(200));
    if (!g_snapshot.buffer) return 0;
    g_snapshot.writing = 1;
    g_snapshot.capacity = 200;
    g_snapshot.position = 0;
    return 1;
}

// From memory a read gives all or nothing: with 10 bytes left, a request for 20 returns 0 and does
// not move the position. A plain file may return a short count instead.
s32 port_freeze_read(void* buffer, s32 length) {
    if (length < 0) return 0;
    if (!g_snapshot.zip_mode) {
        if (!g_snapshot.file) return 0;
        return static_cast<s32>(fread(buffer, 1, static_cast<size_t>(length), g_snapshot.file));
    }
    u32 n = static_cast<u32>(length);
    if (!g_snapshot.buffer || g_snapshot.writing || n > g_snapshot.capacity - g_snapshot.position) return 0;
    memcpy(buffer, g_snapshot.buffer + g_snapshot.position, n);
    g_snapshot.position += n;
    return length;
}

s32 port_freeze_write(const void* data, s32 length) {
    if (length < 0) return 0;
    if (!g_snapshot.zip_mode) {
        if (!g_snapshot.file) return 0;
        return static_cast<s32>(fwrite(data, 1, static_cast<size_t>(length), g_snapshot.file));
    }
    if (!g_snapshot.buffer || !g_snapshot.writing) return 0;
    u32 n = static_cast<u32>(length);
    // Grows to exactly what is needed: at position 150 of 200, a write of 100 bytes exceeds the 50
    // left and makes the capacity 250.
    if (n > g_snapshot.capacity - g_snapshot.position) {
        printf("realloc\r\n");
        u8* grown = nullptr;
        // Compared by subtraction, so that a huge length cannot overflow the sum and slip under
        // the limit. If realloc fails, the old block stays valid and snapshot_clear frees it
        // later.
        if (n <= kSnapshotMaxBytes - g_snapshot.position)
            grown = static_cast<u8*>(realloc(g_snapshot.buffer, g_snapshot.position + n));
        if (!grown) {
            // The freeze code sees a short write and fails the save; the
            // slot's old file stays.
            g_snapshot.failed = 1;
            return 0;
        }
        g_snapshot.buffer = grown;
        g_snapshot.capacity = g_snapshot.position + n;
    }
    memcpy(g_snapshot.buffer + g_snapshot.position, data, n);
    g_snapshot.position += n;
    return length;
}

// A refused write sets failed, which makes this return 0 without creating an archive, even if
// later and smaller writes fitted. The buffer and the name are cleared last because write_archive
// needs both.
int port_freeze_close() {
    if (!g_snapshot.zip_mode) {
        int ok = 1;
        if (g_snapshot.file) ok = fclose(g_snapshot.file) == 0;
        g_snapshot.file = nullptr;
        return ok;
    }
    int ok = 1;
    if (g_snapshot.writing) ok = g_snapshot.buffer && !g_snapshot.failed && write_archive();
    snapshot_clear();
    return ok;
}

// Opening for writing empties an existing file at once, unlike the archive path, which keeps the
// old file until the new one is complete.
int port_open_plain_file(const char* path, int read, FILE** file) {
    *file = read ? file_open_regular(path) : fopen(path, "w+b");
    return *file != nullptr;
}

void port_close_plain_file(FILE* file) {
    if (file) fclose(file);
}
