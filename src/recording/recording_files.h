#pragma once

// The files one program run records to. Each must be a file of its own:
// two recordings into one file would overwrite or interleave each other.
#include <string>
#include <vector>


// One file a run writes: the option that names it ("--trace", "--csv",
// "--plot", …) and its path as the user gave it.
struct RecordingFile {
    std::string option;
    std::string path;
};

// Throws std::invalid_argument "同一个文件不能用于两种记录：" + the path of the
// later entry when two entries name one file on disk, however spelled (two
// spellings, links, letter case where the system ignores it). A path with no
// file yet is created for the comparison and removed again. A path that
// cannot be looked at or created is passed over, and so is a folder: the
// recorder that opens it reports it in its own words. A device or a pipe
// (a terminal, /dev/null) may take several recordings. A path with "{sn}" or
// "{utc}" is passed over too: it never takes the place of a file
// (support/record_path.h).
void check_distinct_files(const std::vector<RecordingFile>& files);

// Throws std::runtime_error, the option's file message ("无法写入结果文件：",
// "无法写入曲线文件：", …) + the path + "；" + the system's reason, unless
// the fixed folder of each path with placeholders can be written.
void check_record_folders(const std::vector<RecordingFile>& files);
