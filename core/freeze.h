// Freeze files: a whole-machine snapshot written and read through the
// stream callbacks the front end installs.
#pragma once
#include "core/types.h"

// The front end's stream (a zip archive on the handheld, a plain file in the
// headless tool and the tests). read returns the bytes delivered; the freeze
// code treats anything but the length asked for as a damaged file.
struct FreezeStream {
    int (*open)(const char* path, const char* mode);  // nonzero on success
    s32 (*read)(void* buffer, s32 length);
    s32 (*write)(const void* data, s32 length);
    int (*close)();  // nonzero when the file is complete (reading: always)
};

extern FreezeStream g_freeze_stream;

// One named block: "NAM:000123:" followed by `length` payload bytes.
struct FreezeSection {
    char name[4];
    u32 length;
};

constexpr u32 kFreezeHeaderBytes = 11;
constexpr u32 kFreezeMagicBytes = 14;
constexpr u32 kFreezeNameBuffer = 512;

// Field kinds of a packed block.
enum FieldKind : u8 {
    FieldScalar = 0,  // one value of count bytes (1, 2, 4 or 8)
    FieldBytes = 1,   // count bytes
    FieldWords = 2,   // count 16-bit values
    FieldLongs = 3,   // count 32-bit values
};

struct FieldDescriptor {
    u32 offset;  // in the record
    u32 count;
    u8 kind;
};

// A packed block's layout. The declared length is fixed by the file format
// (the payload is padded to it), so files do not depend on the host's
// record layout.
struct FreezeLayout {
    const char* name;
    const FieldDescriptor* fields;
    u32 count;
    u32 declared_length;
};

extern const FreezeLayout freeze_cpu_layout;
extern const FreezeLayout freeze_reg_layout;
extern const FreezeLayout freeze_ppu_layout;
extern const FreezeLayout freeze_dma_layout;
extern const FreezeLayout freeze_apu_layout;
extern const FreezeLayout freeze_are_layout;
extern const FreezeLayout freeze_sou_layout;
extern const FreezeLayout freeze_sa1_layout;
extern const FreezeLayout freeze_sar_layout;

// Messages through port_message.
constexpr int kFreezeBadFormat = 13;
constexpr int kFreezeBadVersion = 14;
constexpr int kFreezeOtherImage = 19;

// 1 when written, 0 when the stream cannot be opened, a write falls short
// or the stream cannot finish the file.
int freeze_save(const char* path);
int freeze_save_file(const char* path);
// 1 when loaded, 0 on failure. The whole file is read and checked before
// anything is applied: a file that does not load leaves the machine as it was.
int freeze_load(const char* path);

// Block writers; 0 when the stream took fewer bytes.
int freeze_write_block(const char* name, const void* data, u32 length);
int freeze_write_struct(const char* name, const void* record, const FieldDescriptor* table, u32 count,
                        u32 declared_length);
// 1, or -1 when the next block is not `name`, is empty or is cut short. A
// block of another name stays unread for the next call. Longer blocks have
// their surplus skipped; shorter ones fill only the buffer's beginning.
int freeze_read_block(const char* name, void* buffer, u32 expected);
// Unpacks into `record`; fields past a short block keep their values.
int freeze_read_struct(const char* name, void* record, const FieldDescriptor* table, u32 count,
                       u32 declared_length);
u32 freeze_field_bytes(u32 count, u8 kind);
// Bytes the fields occupy in a payload.
u32 freeze_packed_bytes(const FieldDescriptor* table, u32 count);
