// Loading cda.plg, and making sure that the framework libraries in the
// process, the ones cda.plg is bound to, are the real build.
#pragma once

#include <string>

// The library at `path`, loaded; null with a message in `error` when it
// does not load.
void* load_library(const char* path, std::string& error);
void* library_symbol(void* library, const char* name);

// Empty when the format and codec libraries in the process are the real
// ones from the real framework's folder (each exports a function the
// stand-in has not) and `plugin` is bound to them; else what is wrong.
std::string check_real_framework(void* plugin);
