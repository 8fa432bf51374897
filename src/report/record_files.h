#pragma once

// The files a report reads: each path given that is a file, and every *.json
// file in and under each folder given, in name order within a folder.
#include <string>
#include <vector>

namespace report {

// Paths are UTF-8. Throws std::invalid_argument "找不到文件或文件夹：" + the
// path as given for one that does not exist.
std::vector<std::string> record_files(const std::vector<std::string>& given);

}  // namespace report
