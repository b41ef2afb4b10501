/*
 * Joins the build's program directory, a name and an extension.
 */
#include "support/programs.h"

std::string program_path(const std::string& name) { return std::string(EMU_PROGRAM_DIR) + "/" + name + ".sfc"; }
