// Subcommands of the headless test driver. Each returns the process status.
#pragma once

struct HeadlessCommand {
    const char* name;
    const char* usage;
    int (*run)(int argc, char** argv);  // argv[0] is the subcommand name
};

// The table lives in main.cpp; add a line there for a new subcommand.
extern const HeadlessCommand kHeadlessCommands[];

int cmd_info(int argc, char** argv);
int cmd_run(int argc, char** argv);
int cmd_vram(int argc, char** argv);
