#pragma once

// Loading the adapter library at run time; one implementation per platform.
#include <string>

namespace qxd7::dynamic_library {

using Handle = void*;
using Symbol = void (*)();  // generic entry point, cast to its real type by the caller

// Loads the PCAN-Basic library: from the program's own directory when path is
// empty, else from path (UTF-8, used unchanged). Throws std::invalid_argument
// for a path that is not UTF-8 and std::runtime_error when the program's
// directory cannot be found or the library cannot be loaded:
// "无法加载与程序位数一致的 PCANBasic.dll；Windows 错误码：N（the system's text）"
// on Windows, "无法加载与程序位数一致的 libpcanbasic.so；" + the loader's reason
// on POSIX. A library that is not there (Windows error 126; on POSIX a path
// with a "/" that names no file, then "系统错误码：2（…）" is the reason) gets
// not_found_text(…) after one more "；".
Handle load_adapter_library(const std::string& path);

// Where the program looked for a library it did not find, and what to do:
// "查找位置：程序所在文件夹中的 " + path when none was named (path: the file
// beside the program), "查找位置：--dll 指定的 " + path as given when named;
// then "；请用 --dll 指定 PCAN-Basic 库".
std::string not_found_text(const std::string& path, bool named);

// The entry point of that exact name, or null.
Symbol find(Handle library, const char* name);

void unload(Handle library);

}  // namespace qxd7::dynamic_library
