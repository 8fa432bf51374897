#pragma once

// Sets one environment variable of this process, for the stand-in adapter
// library's settings (QXD7_SIM), which it reads when it is loaded.
#include <cstdlib>
#include <string>

namespace qxd7_test {

inline void set_environment(const char* name, const std::string& value) {
#if defined(_WIN32)
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

}  // namespace qxd7_test
