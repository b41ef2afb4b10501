// Replacing a file the user keeps without ever losing the old one: the new
// contents go to a temporary file beside it, which is renamed over the old
// file only once it is complete on disk. The temporary's name is short and
// tied to the file it replaces, so it fits beside any name, and one that a
// killed write left is removed by the next write of the same file.
#pragma once
#include <stddef.h>

// 1 when `path` now holds exactly the bytes, 0 with the old file untouched.
int file_write_replace(const char* path, const void* data, size_t length);

// For writers that need a file name of their own (a zip library): creates
// an empty temporary file beside `path` and stores its name in `tmp`
// (room for `size` bytes). 1 on success.
int file_temp_beside(const char* path, char* tmp, size_t size);
// Flushes the finished temporary file and renames it over `path`; with
// `ok` 0, or on any failure, the temporary file is removed and 0 returned.
int file_commit_temp(const char* tmp, const char* path, int ok);
