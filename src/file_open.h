#pragma once

// Opening a file named by the user; one implementation per platform.
#include <cstdio>
#include <string>

// Opens path (UTF-8; handed to Windows as UTF-16) for reading in binary
// mode. Null when it cannot be opened, also for a path that is not UTF-8 on
// a platform that must convert it.
std::FILE* open_for_reading(const std::string& path);
