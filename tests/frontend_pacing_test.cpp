// Pacing decisions over the ring indices and the clock, with a scripted
// clock and writer instead of the device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/pacing.h"

namespace {

u64 g_clock;
s32 g_play;
s16 g_slot_store[8][4];
std::vector<int> g_draws;  // draw flag per frame run
std::vector<s16*> g_slots_run;
u32 g_clock_step;          // clock advance per frame run

u64 fake_clock() { return g_clock; }
s32 fake_play() { return g_play; }
s16* fake_slot(s32 i) { return g_slot_store[i]; }
void fake_run(s16* slot, int draw) {
    g_draws.push_back(draw);
    g_slots_run.push_back(slot);
    g_clock += g_clock_step;
}
bool g_writer = true;
int g_stops;
int g_leave_after;  // frames until both volume buttons are held, 0 never
bool fake_writer() { return g_writer; }
void fake_stop() { g_stops++; }
void tick_pause() { g_clock += 16666; }
void leaving_run(s16* slot, int draw) {
    fake_run(slot, draw);
    if (g_leave_after && (int)g_draws.size() >= g_leave_after) leave_game_flag = 1;
}
const PacingHooks kHooks = {fake_clock, fake_play, fake_slot, fake_run, fake_writer, fake_stop, nullptr};

void reset(u32 clock_step = 0) {
    g_clock = 0, g_play = 0, g_clock_step = clock_step;
    g_writer = true, g_stops = 0, g_leave_after = 0;
    leave_game_flag = 0;
    g_draws.clear();
    g_slots_run.clear();
    fps_text[0] = 0;
}

// The clock is 64 bits of microseconds: passing 2^32 (about 72 minutes)
// neither stops the frames nor runs a burst of them.
TEST(Pacing, ClockPassRunsOnAcrossThe32BitWrap) {
    reset();
    PacingState st = {};
    const u64 start = (1ull << 32) - 3 * 16666;
    g_clock = start;
    pacing_clock_begin(&st, 60, &kHooks);
    EXPECT_EQ(pacing_clock_step(&st, 0, 60, &kHooks), 0);  // no tick has passed since the resume
    for (int i = 1; i <= 6; i++) {
        g_clock = start + (u64)i * 16666;
        EXPECT_EQ(pacing_clock_step(&st, 0, 60, &kHooks), 1) << i;
    }
    // The FPS text goes on too.
    g_clock = start + 70ull * 16666;
    pacing_clock_step(&st, 0, 60, &kHooks);
    EXPECT_STREQ(fps_text, "Fps:  6");
}

TEST(Pacing, RingTarget) {
    EXPECT_EQ(pacing_ring_target(0), 7);
    for (int i = 1; i < 8; i++) EXPECT_EQ(pacing_ring_target(i), i - 1);
}

TEST(Pacing, AutomaticSkipFastEmulationDrawsEveryFrame) {
    reset();
    PacingState st = {};
    // First pass fills the free slots up to the target: only the last drawn.
    EXPECT_EQ(pacing_sound_pass(&st, 0, &kHooks), 7);
    EXPECT_EQ(st.fill_index, 7);
    EXPECT_EQ(g_draws, (std::vector<int>{0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(g_slots_run[0], g_slot_store[0]);
    // The ring is full: nothing runs until the writer moves.
    g_draws.clear();
    EXPECT_EQ(pacing_sound_pass(&st, 0, &kHooks), 0);
    // Keeping pace: each slot the writer frees is filled by one drawn frame.
    for (int i = 1; i <= 60; i++) {
        g_play = i & 7;
        g_clock = (u32)i * 16667;
        EXPECT_EQ(pacing_sound_pass(&st, 0, &kHooks), 1);
        EXPECT_EQ(g_draws.back(), 1);
    }
    // The second ended at the 60th pass: the first pass's frame and 59 more.
    EXPECT_EQ(std::string(fps_text), "Fps: 60");
}

TEST(Pacing, AutomaticSkipSlowEmulationJumpsToTheTarget) {
    reset();
    PacingState st = {};
    st.fill_index = 3;
    // The writer runs ahead as fast as frames are made: never a full ring.
    struct Chaser {
        static s32 play() { return (s32)((g_draws.size() + 2) & 7); }
    };
    PacingHooks hooks = kHooks;
    hooks.play_index = Chaser::play;
    EXPECT_EQ(pacing_sound_pass(&st, 0, &hooks), 10);
    for (int d : g_draws) EXPECT_EQ(d, 0);
    // The target seen by the tenth frame: the slots between are played again.
    EXPECT_EQ(st.fill_index, pacing_ring_target((9 + 2) & 7));
}

TEST(Pacing, FixedSkipDrawsOneFrameInN) {
    struct Case { int frameskip; std::vector<int> draws; } cases[] = {
        {1, {1, 1, 1, 1, 1, 1, 1}},
        {3, {1, 0, 0, 1, 0, 0, 1}},
        {6, {1, 0, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        reset();
        PacingState st = {};
        EXPECT_EQ(pacing_sound_pass(&st, c.frameskip, &kHooks), 7);
        EXPECT_EQ(g_draws, c.draws) << c.frameskip;
        int drawn = 0;
        for (int d : c.draws) drawn += d;
        EXPECT_EQ(st.drawn_frames, drawn);
    }
}

TEST(Pacing, ClockBatchSizes) {
    struct Case { int frameskip; s32 elapsed; int batch; } cases[] = {
        {0, 1, 1}, {0, 7, 7}, {0, 25, 10}, {1, 5, 1}, {4, 2, 2}, {4, 9, 4}, {7, 30, 7}};
    for (const Case& c : cases)
        EXPECT_EQ(pacing_clock_batch(c.frameskip, c.elapsed), c.batch) << c.frameskip << " " << c.elapsed;
}

TEST(Pacing, ClockPassRunsTheTicksElapsedDrawingTheLast) {
    reset();
    PacingState st = {};
    pacing_clock_begin(&st, 60, &kHooks);
    g_clock = 5 * 16666 + 3;
    EXPECT_EQ(pacing_clock_step(&st, 0, 60, &kHooks), 5);
    EXPECT_EQ(g_draws, (std::vector<int>{0, 0, 0, 0, 1}));
    EXPECT_EQ(pacing_clock_step(&st, 0, 60, &kHooks), 0);  // same tick
    // On time: one tick, one drawn frame, with a fixed setting too.
    for (int i = 6; i < 200; i++) {
        g_clock = (u32)i * 16666;
        g_draws.clear();
        EXPECT_EQ(pacing_clock_step(&st, 2, 60, &kHooks), 1);
        EXPECT_EQ(g_draws, (std::vector<int>{1}));
    }
    EXPECT_EQ(std::string(fps_text).substr(0, 5), "Fps: ");
    // Far behind with a fixed setting of n: never more than n frames.
    g_clock = 400 * 16666;
    g_draws.clear();
    EXPECT_EQ(pacing_clock_step(&st, 3, 60, &kHooks), 3);
    EXPECT_EQ(g_draws, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(st.last_tick, 400u);
    // PAL ticks are 20000 microseconds.
    g_clock = 0;
    pacing_clock_begin(&st, 50, &kHooks);
    g_clock = 3 * 20000;
    EXPECT_EQ(pacing_clock_step(&st, 0, 50, &kHooks), 3);
}

// The time spent in the menu is no time the game fell behind: the first
// frames after a resume come one per tick, not as a batch for the ticks
// since the start or since the game was left.
TEST(Pacing, ClockPassStartsAfreshAtEveryResume) {
    struct Case { u64 resume_at; int frameskip; } cases[] = {
        {5 * 16666, 0},             // a resume soon after the start
        {600ull * 16666 + 123, 0},  // after ten seconds in the menu
        {600ull * 16666 + 123, 4},  // a fixed skip would run four
    };
    for (const Case& c : cases) {
        reset();
        PacingState st = {};
        st.last_tick = 40;  // where the previous visit of the game stopped
        g_clock = c.resume_at;
        pacing_clock_begin(&st, 60, &kHooks);
        EXPECT_EQ(pacing_clock_step(&st, c.frameskip, 60, &kHooks), 0) << c.resume_at;
        g_clock = c.resume_at + 16666;
        EXPECT_EQ(pacing_clock_step(&st, c.frameskip, 60, &kHooks), 1) << c.resume_at;
        EXPECT_EQ(g_draws, (std::vector<int>{1})) << c.resume_at;
        // No FPS text for a second that began in the menu.
        EXPECT_STREQ(fps_text, "") << c.resume_at;
    }
}

TEST(Pacing, FpsCountsDrawnFramesOnly) {
    reset();
    PacingState st = {};
    pacing_clock_begin(&st, 60, &kHooks);
    // 61 ticks, each a batch of one drawn frame, then a jump past the second.
    for (int i = 1; i <= 61; i++) {
        g_clock = (u32)i * 16666;
        pacing_clock_step(&st, 0, 60, &kHooks);
    }
    EXPECT_EQ(std::string(fps_text), "Fps: 60");
    // Batches of three with one drawn: the frame of the printing tick and 20
    // more fall in the next second.
    for (int i = 1; i <= 21; i++) {
        g_clock = (u32)(61 + i * 3) * 16666;
        pacing_clock_step(&st, 0, 60, &kHooks);
    }
    EXPECT_EQ(std::string(fps_text), "Fps: 21");
}

TEST(Pacing, BothVolumeButtonsEndTheGameAfterTheCurrentFrame) {
    PacingHooks hooks = kHooks;
    hooks.run_frame = leaving_run;
    hooks.pause = tick_pause;
    struct Case { int sound; bool writer; u32 clock_step; bool stops; } cases[] = {
        {1, true, 0, true},        // ring pacing: the pass is cut short
        {0, false, 5 * 16666, false},  // clock pacing: a batch of five is cut short
        {1, false, 5 * 16666, true},   // no writer: the clock paces it, the sound still stops
    };
    for (const Case& c : cases) {
        reset(c.clock_step);
        g_writer = c.writer;
        g_leave_after = 3;
        g_clock = 5 * 16666;
        PacingState st = {};
        pacing_play_game(&st, c.sound, 0, 60, &hooks);
        EXPECT_EQ(g_draws.size(), 3u) << c.sound << c.writer;
        EXPECT_EQ(leave_game_flag, 0);
        EXPECT_EQ(g_stops, c.stops ? 1 : 0);
    }
}

}  // namespace
