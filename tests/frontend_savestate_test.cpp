// Save-state streams: zip archives written and read back, plain freeze
// files, foreign and damaged archives, and a whole freeze through the zip.
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <string.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "core/cart_load.h"
#include "core/cpu_sched.h"
#include "core/file_write.h"
#include "core/freeze.h"
#include "core/state.h"
#include "frontend/savestate.h"
#include "host_port.h"
#include "render/gfx.h"
#include "support/cart_fixture.h"
#include "support/machine.h"
#include "support/paths.h"

namespace {

Bytes pattern(size_t n, u32 seed) {
    Bytes out(n);
    for (size_t i = 0; i < n; i++) {
        seed = seed * 1103515245u + 12345u;
        out[i] = static_cast<u8>(i % 7 == 0 ? seed >> 16 : i & 0x0F);  // compressible, not trivial
    }
    return out;
}

struct Entry {
    std::string name;
    int method = -1;
    Bytes data;
};

// The archive's first entry, read with minizip directly.
Entry first_entry(const std::string& path) {
    Entry e;
    unzFile uf = unzOpen(path.c_str());
    if (!uf) return e;
    unz_file_info info;
    char name[256];
    if (unzGoToFirstFile(uf) == UNZ_OK &&
        unzGetCurrentFileInfo(uf, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK &&
        unzOpenCurrentFile(uf) == UNZ_OK) {
        e.name = name;
        e.method = static_cast<int>(info.compression_method);
        e.data.resize(info.uncompressed_size);
        unzReadCurrentFile(uf, e.data.data(), static_cast<unsigned>(e.data.size()));
        unzCloseCurrentFile(uf);
    }
    unzClose(uf);
    return e;
}

void make_zip(const std::string& path, const char* entry, const Bytes& data) {
    zipFile zf = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_TRUE(zf);
    ASSERT_EQ(zipOpenNewFileInZip(zf, entry, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6), ZIP_OK);
    zipWriteInFileInZip(zf, data.data(), static_cast<unsigned>(data.size()));
    zipCloseFileInZip(zf);
    zipClose(zf, nullptr);
}

// Reads the whole stream in pieces of `step`; the final short piece fails.
Bytes read_stream(const std::string& path, size_t total, s32 step) {
    Bytes out;
    if (!port_freeze_open(path.c_str(), "rb")) return out;
    std::vector<u8> piece(static_cast<size_t>(step));
    while (out.size() + static_cast<size_t>(step) <= total) {
        if (port_freeze_read(piece.data(), step) != step) break;
        out.insert(out.end(), piece.begin(), piece.end());
    }
    port_freeze_close();
    return out;
}

class SaveStateStreams : public ::testing::Test {
protected:
    void SetUp() override { dir = make_scratch_dir("frontend_savestate"); }
    std::string path(const char* name) const { return dir + "/" + name; }
    std::string dir;
};

TEST_F(SaveStateStreams, WrittenArchiveHoldsExactlyTheBytes) {
    const Bytes data = pattern(5000, 1);
    const std::string slot = path("game.sv0");
    testing::internal::CaptureStdout();
    ASSERT_EQ(port_freeze_open(slot.c_str(), "wb"), 1);
    EXPECT_FALSE(file_exists(slot));  // nothing on disk before close
    // 50 writes of 100 bytes: the first two fit the initial 200 bytes.
    for (size_t at = 0; at < data.size(); at += 100) ASSERT_EQ(port_freeze_write(&data[at], 100), 100);
    EXPECT_EQ(port_freeze_close(), 1);  // the archive is on disk
    std::string out = testing::internal::GetCapturedStdout();
    size_t reallocs = 0;
    for (size_t p = out.find("realloc\r\n"); p != std::string::npos; p = out.find("realloc\r\n", p + 1)) reallocs++;
    EXPECT_EQ(reallocs, 48u);

    ASSERT_TRUE(port_is_zip_file(slot.c_str()));
    Entry e = first_entry(slot);
    EXPECT_EQ(e.name, "SNAPSHOT");
    EXPECT_EQ(e.method, Z_DEFLATED);
    EXPECT_EQ(e.data, data);

    EXPECT_EQ(read_stream(slot, data.size(), 250), data);
    // A read past the end delivers nothing.
    ASSERT_EQ(port_freeze_open(slot.c_str(), "rb"), 1);
    std::vector<u8> all(data.size() + 1);
    EXPECT_EQ(port_freeze_read(all.data(), static_cast<s32>(data.size()) + 1), 0);
    EXPECT_EQ(port_freeze_read(all.data(), static_cast<s32>(data.size())), static_cast<s32>(data.size()));
    EXPECT_EQ(port_freeze_read(all.data(), 1), 0);
    port_freeze_close();

    // Saving again replaces the archive whole.
    const Bytes second = pattern(300, 2);
    ASSERT_EQ(port_freeze_open(slot.c_str(), "wb"), 1);
    port_freeze_write(second.data(), static_cast<s32>(second.size()));
    port_freeze_close();
    EXPECT_EQ(first_entry(slot).data, second);
}

// A save killed while the archive was written leaves its temporary file
// beside the slot (and the slot as it was); the next save of that slot
// removes it, and leaves the other slots' alone.
TEST_F(SaveStateStreams, TemporaryOfAKilledSaveGoesAtTheNextSaveOfTheSlot) {
    const std::string slot = path("game.sv2"), other = path("game.sv3");
    char stale[4096], kept[4096];
    ASSERT_EQ(file_temp_beside(slot.c_str(), stale, sizeof stale), 1);
    ASSERT_EQ(file_temp_beside(other.c_str(), kept, sizeof kept), 1);
    const Bytes data = pattern(700, 3);
    testing::internal::CaptureStdout();
    ASSERT_EQ(port_freeze_open(slot.c_str(), "wb"), 1);
    port_freeze_write(data.data(), static_cast<s32>(data.size()));
    EXPECT_EQ(port_freeze_close(), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(file_exists(stale));
    EXPECT_TRUE(file_exists(kept));
    EXPECT_EQ(first_entry(slot).data, data);
}

TEST_F(SaveStateStreams, PlainFilesAndForeignArchivesAreRead) {
    const Bytes data = pattern(1000, 3);
    write_file(path("plain.sv1"), data);
    EXPECT_FALSE(port_is_zip_file(path("plain.sv1").c_str()));
    EXPECT_EQ(read_stream(path("plain.sv1"), data.size(), 100), data);

    make_zip(path("other.sv2"), "state.frz", data);
    EXPECT_EQ(read_stream(path("other.sv2"), data.size(), 100), data);

    EXPECT_FALSE(port_is_zip_file(path("absent.sv3").c_str()));
    EXPECT_EQ(port_freeze_open(path("absent.sv3").c_str(), "rb"), 0);
    port_freeze_close();

    FILE* f = nullptr;
    EXPECT_EQ(port_open_plain_file(path("plain.sv1").c_str(), 1, &f), 1);
    port_close_plain_file(f);
}

TEST_F(SaveStateStreams, DamagedArchivesFailTheOpen) {
    const Bytes data = pattern(4000, 4);
    make_zip(path("good.sv0"), "SNAPSHOT", data);
    Bytes zip = read_file(path("good.sv0"));

    struct Case {
        const char* name;
        const char* message;
        Bytes bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"junk", "Failed to open archive\r\n", Bytes{'P', 'K', 1, 2, 3, 4}});
    {
        // Both headers claim a huge entry.
        Bytes b = zip;
        for (size_t i = 0; i + 28 <= b.size(); i++) {
            if (b[i] != 'P' || b[i + 1] != 'K') continue;
            size_t at = b[i + 2] == 1 && b[i + 3] == 2 ? i + 24 : b[i + 2] == 3 && b[i + 3] == 4 ? i + 22 : 0;
            if (!at) continue;
            b[at] = b[at + 1] = b[at + 2] = 0xFF;
            b[at + 3] = 0x7F;
        }
        cases.push_back({"huge", "Failed to malloc zip buffer\r\n", b});
    }
    {
        // Compressed data damaged: the inflate or the CRC check fails.
        Bytes b = zip;
        for (size_t i = 60; i < 90 && i < b.size(); i++) b[i] ^= 0x5A;
        cases.push_back({"corrupt", "", b});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(path("bad.sv0"), c.bytes);
        testing::internal::CaptureStdout();
        EXPECT_EQ(port_freeze_open(path("bad.sv0").c_str(), "rb"), 0);
        u8 byte;
        EXPECT_EQ(port_freeze_read(&byte, 1), 0);
        port_freeze_close();
        std::string out = testing::internal::GetCapturedStdout();
        if (c.message[0]) EXPECT_EQ(out, c.message);
        else EXPECT_FALSE(out.empty());
    }
}

TEST_F(SaveStateStreams, RefusedWriteKeepsTheOldSlot) {
    const Bytes old_data = pattern(100, 5);
    const std::string slot = path("keep.sv0");
    make_zip(slot, "SNAPSHOT", old_data);
    ASSERT_EQ(port_freeze_open(slot.c_str(), "wb"), 1);
    port_freeze_write(old_data.data(), 50);
    testing::internal::CaptureStdout();
    EXPECT_EQ(port_freeze_write(old_data.data(), static_cast<s32>(kSnapshotMaxBytes)), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(port_freeze_close(), 0);  // the close reports what the write lost
    EXPECT_EQ(first_entry(slot).data, old_data);

    // A slot whose directory is missing: nothing is written, no crash.
    std::string missing = dir + "/no/such/x.sv0";
    ASSERT_EQ(port_freeze_open(missing.c_str(), "wb"), 1);
    port_freeze_write(old_data.data(), 10);
    testing::internal::CaptureStdout();
    EXPECT_EQ(port_freeze_close(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to create zip\r\n");
    EXPECT_FALSE(file_exists(missing));

    // A name too long for the stream is refused rather than cut.
    std::string long_name = dir + "/" + std::string(300, 'a');
    EXPECT_EQ(port_freeze_open(long_name.c_str(), "wb"), 0);
    port_freeze_close();
}

TEST_F(SaveStateStreams, FreezeThroughTheZipMatchesThePlainFile) {
    test_machine_init();
    host_port_reset();
    g_host.quiet = true;
    ASSERT_TRUE(gfx_init());
    FixtureHeader header;
    Bytes image = fixture_image(0x40000, header);
    const u8 program[] = {0x18, 0xFB, 0xE6, 0x10, 0x80, 0xFC};  // CLC XCE, INC $10, BRA
    memcpy(image.data(), program, sizeof program);
    write_file(path("game.sfc"), image);
    ASSERT_TRUE(cart_load(&g_mem, path("game.sfc").c_str()));
    for (int f = 0; f < 3; f++) cpu_run_frame();

    const FreezeStream plain = g_freeze_stream;
    ASSERT_EQ(freeze_save(path("plain.frz").c_str()), 1);
    g_freeze_stream = port_zip_freeze_stream;
    testing::internal::CaptureStdout();
    ASSERT_EQ(freeze_save(path("game.sv0").c_str()), 1);
    testing::internal::GetCapturedStdout();
    const Bytes frozen = read_file(path("plain.frz"));
    EXPECT_EQ(first_entry(path("game.sv0")).data, frozen);

    // Loading the archive restores the machine: a fresh freeze of it is the
    // same file again.
    for (int f = 0; f < 2; f++) cpu_run_frame();
    EXPECT_EQ(freeze_load(path("game.sv0").c_str()), 1);
    g_freeze_stream = plain;
    ASSERT_EQ(freeze_save(path("again.frz").c_str()), 1);
    EXPECT_EQ(read_file(path("again.frz")), frozen);
    // The plain file loads through the zip stream too.
    g_freeze_stream = port_zip_freeze_stream;
    cpu_run_frame();
    EXPECT_EQ(freeze_load(path("plain.frz").c_str()), 1);
    g_freeze_stream = plain;
}

}  // namespace
