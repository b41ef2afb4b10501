// Where tests find the shared test material and their scratch space.
#pragma once
#include <string>

// ../shared (absolute); tests that need material skip when it is absent.
const std::string& shared_dir();
// Path under the shared test material.
std::string shared_path(const std::string& relative);
bool file_exists(const std::string& path);
// A fresh, empty directory for one test's files.
std::string make_scratch_dir(const std::string& name);
