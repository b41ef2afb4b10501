// headless run IMAGE FRAMES ... and headless vram IMAGE FRAMES ADDR COUNT:
// frames without a screen or a sound device.
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "commands.h"
#include "core/cpu_sched.h"
#include "core/state.h"
#include "audio_out.h"
#include "host_port.h"
#include "session.h"

namespace {

// Outputs that later work provides are refused rather than faked.
bool outputs_available(const RunOptions& o) {
    // on_frame computes n % png_every, so a zero here would divide by zero there.
    if (o.png_dir && o.png_every <= 0) {
        fprintf(stderr, "headless: --png-every needs a frame count above 0\n");
        return false;
    }
    if ((o.wav_out || o.audio_hash) && o.rate != 22050 && o.rate != 32000 && o.rate != 44100) {
        fprintf(stderr, "headless: --rate: 22050, 32000 or 44100\n");
        return false;
    }
    return true;
}

// Common start of both commands: options, image, frame count, script.
bool start(int argc, char** argv, size_t positional, const char* usage, RunOptions* o, long* frames,
           std::vector<PadEvent>* script) {
    // The positional count is tested before FRAMES is parsed, so positional[1] exists when it is
    // read.
    if (!parse_run_options(argc, argv, o) || o->positional.size() != positional ||
        !headless_number("FRAMES", o->positional[1], 0, LONG_MAX, frames)) {
        fprintf(stderr, "usage: headless %s\n", usage);
        return false;
    }
    if (!outputs_available(*o)) return false;
    if (o->input_script && !load_pad_script(o->input_script, script)) return false;
    // The image loads last, after the options and the script have been accepted. Both commands
    // turn a false from here into exit status 2.
    return headless_load(o->positional[0]);
}

// Copy of the options for on_frame, which takes no arguments. cmd_run fills it before installing
// the hook.
RunOptions g_run;

// After each drawn picture: its hash and, every Nth, its PNG.
void on_frame() {
    long n = g_host.frames_presented;
    if (g_run.frame_hash)
        printf("frame %ld picture %016llx\n", n, static_cast<unsigned long long>(host_frame_hash()));
    // With N = 60 this writes pictures 60, 120 and so on, the first as frame00060.png.
    if (g_run.png_dir && n % g_run.png_every == 0) {
        char path[4096];
        snprintf(path, sizeof path, "%s/frame%05ld.png", g_run.png_dir, n);
        if (!host_write_png(path)) {
            fprintf(stderr, "headless: cannot write %s\n", path);
            // A failed write does not stop the run; cmd_run turns the flag into exit status 1 at
            // the end.
            g_headless_write_failed = true;
        }
    }
}

}  // namespace

int cmd_run(int argc, char** argv) {
    RunOptions o;
    long frames;
    std::vector<PadEvent> script;
    if (!start(argc, argv, 2,
               "run IMAGE FRAMES [--input SCRIPT] [--png OUT] [--png-every N DIR] [--frame-hash] [--wav OUT] "
               "[--rate R] [--mono] [--audio-hash] [--state-hash] [--sound-sync instruction|line] "
               "[--native-spc|--portable-spc] [--native-cpu] [--freeze-at FRAME FILE] [--thaw FILE]",
               &o, &frames, &script))
        return 2;
    if (o.freeze_path && o.freeze_at < 0) {
        fprintf(stderr, "headless: --freeze-at needs a frame count of 0 or more\n");
        return 2;
    }
    // The thaw needs the image that start has loaded, and comes before the first frame so that the
    // run continues from the thawed state.
    if (o.thaw_path && !headless_thaw(o.thaw_path)) return 1;
    // The path decides whether a freeze was asked for; without one the frame is set to -1, which
    // the check above rejects as a real request.
    g_headless_freeze_at = o.freeze_path ? o.freeze_at : -1;
    g_headless_freeze_path = o.freeze_path;
    // Cleared so that the NMI and IRQ totals printed below count from here.
    g_sched_counters = SchedulerCounters{};
    g_run = o;
    if (o.frame_hash || o.png_dir) g_host.frame_hook = on_frame;
    if (o.wav_out || o.audio_hash) {
        // Audio capture is set up before the per-frame callback is installed and before any frame
        // runs. The hash and the WAV file share it, so either option turns it on.
        headless_audio_begin(static_cast<s32>(o.rate), !o.mono);
        g_headless_after_frame = headless_audio_frame;
    }
    u64 lines = headless_run_frames(frames, script, o.state_hash);
    g_host.frame_hook = nullptr;
    // Writes the picture left after the last frame, unlike the per-frame pictures from on_frame.
    if (o.png_out && !host_write_png(o.png_out)) {
        fprintf(stderr, "headless: cannot write %s (no picture drawn?)\n", o.png_out);
        return 1;
    }
    printf("frames: %ld\n", frames);
    printf("lines per frame: %llu\n", static_cast<unsigned long long>(lines));
    if (g_headless_native_cpu) {
        // The native core's dispatch takes interrupts without counting them.
        printf("nmis: not counted by the native core\n");
        printf("irqs: not counted by the native core\n");
    } else {
        printf("nmis: %llu\n", static_cast<unsigned long long>(g_sched_counters.nmis_taken));
        printf("irqs: %llu\n", static_cast<unsigned long long>(g_sched_counters.irqs_taken));
    }
    printf("hash: %016llx\n", static_cast<unsigned long long>(headless_state_hash()));
    if (o.audio_hash) printf("audio hash: %016llx\n", static_cast<unsigned long long>(headless_audio_hash()));
    // Written after the hashes are printed, so a failed write still leaves them in the output.
    if (o.wav_out && !headless_audio_write_wav(o.wav_out)) return 1;
    return g_headless_write_failed ? 1 : 0;
}

int cmd_vram(int argc, char** argv) {
    RunOptions o;
    long frames;
    std::vector<PadEvent> script;
    const char* usage = "vram IMAGE FRAMES ADDR COUNT [--input SCRIPT]";
    if (!start(argc, argv, 4, usage, &o, &frames, &script)) return 2;
    long addr, count;
    if (!headless_number("ADDR", o.positional[2], 0, LONG_MAX, &addr, 0) ||
        !headless_number("COUNT", o.positional[3], 0, LONG_MAX, &count, 0)) {
        fprintf(stderr, "usage: headless %s\n", usage);
        return 2;
    }
    headless_run_frames(frames, script, false);
    for (long i = 0; i < count; i++) {
        // The address counts 16-bit words and wraps at 0x8000: ADDR 0x7FFF with COUNT 2 reads
        // words 0x7FFF and 0.
        u32 word = static_cast<u32>(addr + i) & 0x7FFF;
        // A word is stored low byte first at twice its word address.
        u16 value = static_cast<u16>(g_mem.vram[word * 2] | g_mem.vram[word * 2 + 1] << 8);
        // Sixteen words to a line, and a newline after the last one: COUNT 20 prints 16 and then
        // 4. COUNT 0 prints nothing.
        printf("%04x%c", value, (i % 16 == 15 || i + 1 == count) ? '\n' : ' ');
    }
    return 0;
}
