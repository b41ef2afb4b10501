/*
 * Runs emulated frames at the right rate, either keeping an eight-slot sound ring filled ahead of
 * the writer thread or counting clock ticks. pacing_play_game picks one way and repeats its pass
 * until leave_game_flag is set. Both ways reach the clock, sound and emulation through PacingHooks
 * and keep their progress in PacingState, whose fps_mark holds microseconds in one and ticks in
 * the other.
 */
#include "frontend/pacing.h"

#include <cstdio>

#include "core/cpu_sched.h"
#include "platform/audio.h"
#include "platform/sys.h"
#include "render/frame_state.h"
#include "sound/dsp.h"

char fps_text[32];
// The passes only read this; pacing_play_game clears it on the way out, so the next run does not
// end at once.
volatile s32 leave_game_flag;
s32 frame_sample_count;

namespace {

const int kPassBudget = 10;

u64 default_clock() { return g_sys->clock_us(); }
void default_pause() { g_sys->poll(1000); }
s32 default_play_index() { return g_audio.audio_play_index.load(); }
s16* default_slot(s32 index) { return g_audio.slots[index & 7]; }
// The samples are mixed after the frame has run; the clock pass hands in a null slot and so skips
// the mix.
void default_run_frame(s16* slot, int draw) {
    g_frame.render_frame = (u8)draw;
    cpu_run_frame();
    if (slot) sdsp_mix_frame(slot, frame_sample_count);
}

void set_fps_text(s32 count) { snprintf(fps_text, sizeof fps_text, "Fps: %2d", (int)count); }

bool default_writer_running() { return g_audio.thread_started; }

}  // namespace

// Initialized by position, so the order must follow the members of PacingHooks.
const PacingHooks pacing_default_hooks = {default_clock,     default_play_index,
                                          default_slot,      default_run_frame,
                                          default_writer_running, audio_stop,
                                          default_pause};

s32 pacing_ring_target(s32 play_index) { return play_index == 0 ? 7 : (play_index - 1) & 7; }

int pacing_draw_decision(PacingState* st, int frameskip, s32 advanced_fill, s32 target) {
    int draw;
    if (frameskip == 0) {
        // Automatic skip draws only the frame that fills the ring up to the target; the catch-up
        // frames before it stay undrawn.
        draw = advanced_fill == target;
    } else if (st->skip_countdown != 0) {
        st->skip_countdown--;
        draw = 0;
    } else {
        // With frameskip 3 the countdown becomes 2: one frame drawn, two skipped, then drawn
        // again.
        st->skip_countdown = frameskip - 1;
        draw = 1;
    }
    if (draw) st->drawn_frames++;
    return draw;
}

void pacing_fps_sound(PacingState* st, u64 now_us) {
    if (now_us > st->fps_mark && now_us - st->fps_mark > 1000000u) {
        set_fps_text(st->drawn_frames);
        st->fps_mark = now_us;
        // A mark at or ahead of the clock is pulled back to now, which also keeps the unsigned
        // subtraction from wrapping.
        st->drawn_frames = 0;
    } else if (st->fps_mark >= now_us) {
        st->fps_mark = now_us;
    }
}

void pacing_fps_clock(PacingState* st, u64 now_tick, u32 frames_per_second) {
    // Strictly more than one second of ticks: at 60 frames per second the text changes after 61.
    if (now_tick > st->fps_mark && now_tick - st->fps_mark > frames_per_second) {
        set_fps_text(st->drawn_frames);
        st->fps_mark = now_tick;
        st->drawn_frames = 0;
    } else if (st->fps_mark >= now_tick) {
        st->fps_mark = now_tick;
    }
}

int pacing_sound_pass(PacingState* st, int frameskip, const PacingHooks* hooks) {
    int budget = kPassBudget, frames = 0;
    for (;;) {
        pacing_fps_sound(st, hooks->clock_us());
        // Read again for each frame because the writer moves on meanwhile. With the writer at 5
        // the target is 4: from fill_index 2, slots 2 and 3 are filled and slot 4 is left alone.
        s32 target = pacing_ring_target(hooks->play_index());
        if (st->fill_index == target) {
            if (frames == 0 && hooks->pause) hooks->pause();
            return frames;
        }
        s16* slot = hooks->slot(st->fill_index);
        // Advanced before the draw decision, which compares the next slot with the target.
        st->fill_index = (st->fill_index + 1) & 7;
        int draw = pacing_draw_decision(st, frameskip, st->fill_index, target);
        hooks->run_frame(slot, draw);
        frames++;
        // Both volume buttons end the game after the current frame.
        if (st->fill_index == target || leave_game_flag) return frames;
        if (--budget == 0) {
            // Too slow for real time: the slots not refilled play again.
            st->fill_index = target;
            return frames;
        }
    }
}

void pacing_clock_begin(PacingState* st, u32 frames_per_second, const PacingHooks* hooks) {
    const u64 now = frames_per_second ? hooks->clock_us() / (1000000u / frames_per_second) : 0;
    st->last_tick = now;
    st->fps_mark = now;
    st->drawn_frames = 0;
}

int pacing_clock_batch(int frameskip, s64 elapsed) {
    // A fixed skip of n caps the batch at n, so 5 elapsed ticks with frameskip 2 run 2 frames.
    int limit = frameskip == 0 ? kPassBudget : frameskip;
    return elapsed < limit ? (int)elapsed : limit;
}

int pacing_clock_step(PacingState* st, int frameskip, u32 frames_per_second,
                      const PacingHooks* hooks) {
    if (frames_per_second == 0) return 0;
    // Must match the division in pacing_clock_begin, or last_tick would count in another unit.
    u64 tick_length = 1000000u / frames_per_second;
    u64 now = hooks->clock_us() / tick_length;
    pacing_fps_clock(st, now, frames_per_second);
    if (now <= st->last_tick) {
        if (hooks->pause) hooks->pause();
        return 0;
    }
    s64 elapsed = (s64)(now - st->last_tick);
    int batch = pacing_clock_batch(frameskip, elapsed);
    for (int i = 0; i < batch; i++) {
        // Only the last frame of a batch is drawn; skip_countdown plays no part here.
        int draw = i == batch - 1;
        if (draw) st->drawn_frames++;
        hooks->run_frame(nullptr, draw);
        if (leave_game_flag) return i + 1;
    }
    // Jumps to now even when the batch was capped, so the ticks beyond it are dropped and not
    // caught up later.
    st->last_tick = now;
    return batch;
}

void pacing_play_game(PacingState* st, int sound, int frameskip, u32 frames_per_second,
                      const PacingHooks* hooks) {
    if (sound && hooks->writer_running()) {
        while (!leave_game_flag) pacing_sound_pass(st, frameskip, hooks);
        leave_game_flag = 0;
        hooks->stop_sound();
        return;
    }
    pacing_clock_begin(st, frames_per_second, hooks);
    while (!leave_game_flag) pacing_clock_step(st, frameskip, frames_per_second, hooks);
    leave_game_flag = 0;
    if (sound) hooks->stop_sound();
}
