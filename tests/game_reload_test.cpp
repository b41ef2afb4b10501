// Loading a game after another must give the machine a fresh start gives:
// for each pair, the picture, state and sound hashes of the second game
// after some frames equal those of the same game loaded first in a new
// process (a forked child, before this process has loaded anything).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "audio_out.h"
#include "core/cart_load.h"
#include "core/memory.h"
#include "core/state.h"
#include "host_port.h"
#include "render/gfx.h"
#include "session.h"
#include "sound/native_spc.h"
#include "support/cart_fixture.h"
#include "support/paths.h"
#include "support/programs.h"

namespace {

struct Hashes {
    u64 picture, state, audio;
};

struct Image {
    const char* name;  // our program's name, a path under the shared directory, or "hirom"
    bool shared;
};

const Image kSprites{"bench_sprites", false};
const Image kSa1{"bench_sa1", false};
const Image kSuperFx{"bench_superfx", false};
const Image kMode7{"bench_mode7", false};
const Image kPong{"testroms/demos/SNES_07/SNES_07.sfc", true};
const Image kMusic{"testroms/demos/SNES_14_SNESMOD/SNES_14.sfc", true};
const Image kHiRom{"hirom", false};  // the pong demo laid out as a HiROM image

struct Pair {
    Image first, second;
    const char* shows;
};

const Pair kPairs[] = {
    {kSprites, kSa1, "SA-1 after a plain game"},
    {kSa1, kSprites, "a plain game after the SA-1"},
    {kSa1, kSa1, "the SA-1 game loaded again"},
    {kMode7, kSuperFx, "Super FX after a plain game"},
    {kSuperFx, kMode7, "a plain game after the Super FX"},
    {kSa1, kSuperFx, "Super FX after the SA-1"},
    {kSuperFx, kSa1, "SA-1 after the Super FX"},
    {kMusic, kPong, "LoROM after LoROM with music"},
    {kPong, kHiRom, "HiROM after LoROM"},
    {kHiRom, kSa1, "SA-1 after HiROM"},
    {kSa1, kHiRom, "HiROM after the SA-1"},
};

constexpr long kFirstFrames = 120;
constexpr long kSecondFrames = 120;

std::string g_hirom_path;

// The LoROM demo's 32 KB blocks in the upper halves of 64 KB banks, as a
// HiROM cartridge sees them at $00-$3F:8000, with the header moved along.
bool make_hirom(const std::string& lorom, const std::string& out) {
    if (!file_exists(lorom)) return false;
    Bytes src = read_file(lorom);
    if (src.size() < 0x8000 || src.size() % 0x8000) return false;
    Bytes image(src.size() * 2);
    for (size_t b = 0; b < src.size() / 0x8000; b++)
        for (size_t i = 0; i < 0x8000; i++)
            image[b * 0x10000 + 0x8000 + i] = src[b * 0x8000 + i];
    u8* h = image.data() + 0xFFC0;
    h[0x15] = 0x21;
    u32 code = 0;
    while ((1024u << code) < image.size()) code++;
    h[0x17] = static_cast<u8>(code);
    h[0x1C] = 0xFF, h[0x1D] = 0xFF, h[0x1E] = 0, h[0x1F] = 0;
    u16 sum = fixture_checksum(image);
    h[0x1C] = static_cast<u8>(~sum), h[0x1D] = static_cast<u8>(~sum >> 8);
    h[0x1E] = static_cast<u8>(sum), h[0x1F] = static_cast<u8>(sum >> 8);
    write_file(out, image);
    return true;
}

std::string path_of(const Image& im) {
    if (std::string(im.name) == "hirom") return g_hirom_path;
    return im.shared ? shared_path(im.name) : program_path(im.name);
}

// As the program loads a game: settings as headless sets them, the image,
// then the save RAM (no file here, so the fill byte).
bool load_game(const std::string& path) {
    if (!headless_load(path.c_str())) return false;
    cart_load_sram(&g_mem, "/nonexistent/reload.srm");
    return true;
}

Hashes run(long frames) {
    headless_audio_begin(32000, true);
    g_headless_after_frame = headless_audio_frame;
    headless_run_frames(frames, {}, false);
    g_headless_after_frame = nullptr;
    return {host_frame_hash(), headless_state_hash(), headless_audio_hash()};
}

// The game alone in a fresh process.
bool run_fresh(const std::string& path, Hashes* out) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        close(fds[0]);
        Hashes h{};
        int rc = 1;
        if (load_game(path)) {
            h = run(kSecondFrames);
            rc = write(fds[1], &h, sizeof h) == static_cast<ssize_t>(sizeof h) ? 0 : 1;
        }
        _exit(rc);
    }
    close(fds[1]);
    ssize_t got = read(fds[0], out, sizeof *out);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return got == static_cast<ssize_t>(sizeof *out) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(GameReload, SecondGameRunsAsWhenLoadedFirst) {
    g_hirom_path = make_scratch_dir("game_reload") + "/hirom.sfc";
    if (!make_hirom(path_of(kPong), g_hirom_path)) g_hirom_path.clear();
    auto present = [](const Image& im) {
        std::string p = path_of(im);
        return !p.empty() && file_exists(p);
    };

    // Every fresh run first, while this process has loaded nothing.
    std::map<std::string, Hashes> fresh;
    for (const Pair& p : kPairs) {
        if (!present(p.first) || !present(p.second)) continue;
        std::string path = path_of(p.second);
        if (fresh.count(path)) continue;
        Hashes h{};
        ASSERT_TRUE(run_fresh(path, &h)) << "fresh run of " << path;
        fresh[path] = h;
    }
    if (fresh.empty()) GTEST_SKIP() << "neither the benchmark programs (ca65 missing) nor the shared demos are present";

    for (const Pair& p : kPairs) {
        if (!present(p.first) || !present(p.second)) continue;
        SCOPED_TRACE(std::string(p.shows) + ": " + p.first.name + " then " + p.second.name);
        ASSERT_TRUE(load_game(path_of(p.first)));
        run(kFirstFrames);
        ASSERT_TRUE(load_game(path_of(p.second)));
        Hashes got = run(kSecondFrames);
        const Hashes& want = fresh[path_of(p.second)];
        EXPECT_EQ(got.picture, want.picture) << "picture";
        EXPECT_EQ(got.state, want.state) << "state";
        EXPECT_EQ(got.audio, want.audio) << "sound";
    }
}

}  // namespace
