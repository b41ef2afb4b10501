// Frame pacing while a game runs: by the sound ring (sound on) or by the
// process clock (sound off), with the frame-skip decisions and FPS text.
#pragma once
#include "core/types.h"

extern char fps_text[32];
extern volatile s32 leave_game_flag;
extern s32 frame_sample_count;

// Kept by the game loop across passes and resumes.
struct PacingState {
    s32 fill_index;      // ring slot the main thread fills next
    s32 drawn_frames;    // since the last FPS text
    u64 fps_mark;        // clock (sound) or tick (clock pass) of the last FPS text
    s32 skip_countdown;  // fixed frame skip
    u64 last_tick;       // clock pass only
};

// What a pass reads and drives; the game uses pacing_default_hooks.
struct PacingHooks {
    u64 (*clock_us)();              // monotonic, in microseconds
    s32 (*play_index)();            // the writer thread's slot
    s16* (*slot)(s32 index);        // ring slot storage
    void (*run_frame)(s16* slot, int draw);  // slot null: no sound
    bool (*writer_running)();
    void (*stop_sound)();
    void (*pause)();                // nothing to run yet: let the devices move on
};
extern const PacingHooks pacing_default_hooks;

// The slot that must stay untouched: the one before the writer's.
s32 pacing_ring_target(s32 play_index);
// Whether this frame is drawn (frameskip 0 automatic, else one in n);
// updates the fixed-skip countdown.
int pacing_draw_decision(PacingState* st, int frameskip, s32 advanced_fill, s32 target);
// FPS text update of the sound pass (microsecond clock) and the clock pass (ticks).
void pacing_fps_sound(PacingState* st, u64 now_us);
void pacing_fps_clock(PacingState* st, u64 now_tick, u32 frames_per_second);

// One sound-paced pass (up to ten frames); returns the frames run.
int pacing_sound_pass(PacingState* st, int frameskip, const PacingHooks* hooks);
// Starts the clock pass at a resume: from the tick of now, so the time
// spent in the menu runs no frames.
void pacing_clock_begin(PacingState* st, u32 frames_per_second, const PacingHooks* hooks);
// One step of the clock-paced loop; returns the frames run (0 when no tick passed).
int pacing_clock_step(PacingState* st, int frameskip, u32 frames_per_second,
                      const PacingHooks* hooks);
// Batch size of the clock pass for the ticks elapsed.
int pacing_clock_batch(int frameskip, s64 elapsed);

// Runs the game until both volume buttons end it (leave_game_flag, cleared
// on the way out). With sound, the ring paces it and the sound is stopped
// at the end; when no writer thread runs (the device could not be set up)
// the clock paces it instead, since nothing would free a slot.
void pacing_play_game(PacingState* st, int sound, int frameskip, u32 frames_per_second,
                      const PacingHooks* hooks);
