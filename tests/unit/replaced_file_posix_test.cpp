// A pipe or a device at the path of a replaced file is written as it is: a
// rename would put a plain file in its place (run as root, even in place of
// /dev/null).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/replaced_file.h"
#include "temp_file.h"

namespace {

class ReplacedFilePosix : public qxd7_test::TempFolderTest {
protected:
    ReplacedFilePosix() : TempFolderTest("qxd7_replaced_posix_") {}
};

TEST_F(ReplacedFilePosix, APipeIsWrittenAsItIsNeverReplaced) {
    const std::string pipe = in_folder("page.html");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Held open for reading and writing here, so that opening it to write does not wait for a reader.
    int reader = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        qxd7::ReplacedFile file(pipe, "无法写入曲线文件：page.html");
        file.write("new page");
        file.commit();
    }
    char got[16] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 8);
    EXPECT_EQ(std::string(got), "new page");
    ::close(reader);
    EXPECT_EQ(std::filesystem::status(pipe).type(), std::filesystem::file_type::fifo);
    EXPECT_EQ(entries().size(), 1u);
}

}  // namespace
