#pragma once

// Loading the adapter library at run time; one implementation per platform.
#include <string>

namespace qxd7::dynamic_library {

using Handle = void*;
using Symbol = void (*)();  // generic entry point, cast to its real type by the caller

// Loads the PCAN-Basic library: from the program's own directory when path is
// empty, else from path (UTF-8, used unchanged). Throws std::invalid_argument
// for a path that is not UTF-8 and std::runtime_error when the program's
// directory cannot be found or the library cannot be loaded.
Handle load_adapter_library(const std::string& path);

// The entry point of that exact name, or null.
Symbol find(Handle library, const char* name);

void unload(Handle library);

}  // namespace qxd7::dynamic_library
