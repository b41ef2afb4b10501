// Opening the files the program reads (images, patches, saves, states,
// pictures, option files): only regular files. A FIFO or a device named like
// one would wait in open for a writer, or never end.
#pragma once
#include <stdio.h>

// The file opened for reading ("rb"), or null; then `why` (when given) holds
// the reason as a sentence about "the file".
FILE* file_open_regular(const char* path, const char** why = nullptr);
// 1 when `path` names a regular file (a link followed), without opening it.
int file_is_regular(const char* path);
// 1 when something other than a regular file (a FIFO, a device, a folder)
// holds `path`; 0 for a regular file and for nothing there.
int file_is_irregular(const char* path);
