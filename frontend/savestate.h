// Save-state streams: freeze data written as a zip archive holding one
// deflated entry "SNAPSHOT", read back from such an archive (its first
// entry, whatever its name) or from a plain freeze file.
#pragma once
#include <stdio.h>

#include "core/freeze.h"
#include "core/types.h"

// The stream `main` installs as g_freeze_stream.
extern const FreezeStream port_zip_freeze_stream;

int port_freeze_open(const char* path, const char* mode);
s32 port_freeze_read(void* buffer, s32 length);
s32 port_freeze_write(const void* data, s32 length);
// Nonzero when the file is complete (after writing: the archive is on disk).
int port_freeze_close();

int port_is_zip_file(const char* path);
int port_open_plain_file(const char* path, int read, FILE** file);
void port_close_plain_file(FILE* file);

// An archive entry larger than this is refused as damaged rather than
// inflated into memory.
constexpr u32 kSnapshotMaxBytes = 16u << 20;
