/*
 * Builds the tail of a load failure message, telling where the library was looked for.
 */
#include "dynamic_library.h"

namespace qxd7::dynamic_library {

std::string not_found_text(const std::string& path, bool named) {
    return std::string("查找位置：") + (named ? "--dll 指定的 " : "程序所在文件夹中的 ") + path +
           "；请用 --dll 指定 PCAN-Basic 库";
}

}  // namespace qxd7::dynamic_library
