// Which program this copy of the core is built into. The fast build
// (emulator-fast: native main-CPU core, no SA-1) compiles the same sources
// with EMU_FAST_BUILD; each function that differs there tests this once.
#pragma once

#if defined(EMU_FAST_BUILD)
constexpr bool kFastBuild = true;
#else
constexpr bool kFastBuild = false;
#endif

// NativeFlagWord bits that register handlers OR into
// MainCpuState.native_flags_shadow during a native-core register read.
constexpr unsigned kNativeIdleArmed = 0x200000;
constexpr unsigned kNativeBranchSkip = 0x400000;
