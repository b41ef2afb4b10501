// The handheld program's entry as a function: the tests run the program
// itself over the recording fake of its devices.
#define main emulator_main
#include "frontend/main.cpp"
