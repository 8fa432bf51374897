// A file written whole at the end: the old one stays until the new one is
// complete and in place, and nothing is left behind on any failure.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "support/replaced_file.h"
#include "temp_file.h"
#include "thrown.h"

namespace {

namespace fs = std::filesystem;
using qxd7::ReplacedFile;
using qxd7_test::thrown_message;
using Names = std::vector<std::string>;

// One text is expected for every way a replacement can fail: a refused path, a failed rename and a
// write after a failure.
const char kFailure[] = "无法写入曲线文件：page.html";

class ReplacedFileTest : public qxd7_test::TempFolderTest {
protected:
    ReplacedFileTest() : TempFolderTest("qxd7_replaced_") {}
};

TEST_F(ReplacedFileTest, TheOldFileStaysUntilTheNewOneIsCommittedOverIt) {
    write_file("page.html", "old page");
    {
        // The inner scope ends the object's life before the folder is listed, so the final check
        // also covers what the destructor leaves behind.
        ReplacedFile file(in_folder("page.html"), kFailure);
        EXPECT_EQ(file.path(), in_folder("page.html"));
        EXPECT_EQ(entries().size(), 2u) << "a temporary file beside it";
        file.write("new ");
        file.write("page");
        // Both writes have gone to the temporary file; a reader of the real path sees the whole
        // old page until commit().
        EXPECT_EQ(read_file("page.html"), "old page");
        file.commit();
    }
    EXPECT_EQ(read_file("page.html"), "new page");
    EXPECT_EQ(entries(), Names{"page.html"});
}

TEST_F(ReplacedFileTest, WithoutACommitNothingChangesAndNothingIsLeft) {
    write_file("page.html", "old page");
    {
        ReplacedFile file(in_folder("page.html"), kFailure);
        file.write("half a pa");
    }
    EXPECT_EQ(read_file("page.html"), "old page");
    EXPECT_EQ(entries(), Names{"page.html"});

    {
        // Nothing is written or committed here, so even a path that did not exist before must stay
        // absent.
        ReplacedFile file(in_folder("new.html"), kFailure);
    }
    EXPECT_EQ(entries(), Names{"page.html"}) << "no new file either";
}

TEST_F(ReplacedFileTest, ANewFileNeverTakesThePlaceOfOne) {
    write_file("r.json", "another run's record");
    write_file("r-2.json", "a third run's");
    std::string written[2];
    for (std::string& path : written) {
        ReplacedFile file(in_folder("r.json"), kFailure);
        file.write("new record");
        // commit_new() returns the path it really used, which may differ from the one asked for.
        // With r.json and r-2.json taken, the first pass gets r-3.json; that file then counts as
        // taken too, so the second gets r-4.json.
        path = file.commit_new();
    }
    EXPECT_EQ(written[0], in_folder("r-3.json"));
    EXPECT_EQ(written[1], in_folder("r-4.json"));
    EXPECT_EQ(read_file("r.json"), "another run's record");
    EXPECT_EQ(read_file("r-2.json"), "a third run's");
    EXPECT_EQ(read_file("r-4.json"), "new record");
    // '-' sorts before '.', so r.json is last in the list.
    EXPECT_EQ(entries(), (Names{"r-2.json", "r-3.json", "r-4.json", "r.json"}));
}

TEST_F(ReplacedFileTest, ACommitThatCannotRenameLeavesWhatWasThereAndRemovesTheTemporaryFile) {
    ReplacedFile file(in_folder("page.html"), kFailure);
    file.write("new page");
    // A folder took the path meanwhile: a file cannot be renamed over it.
    fs::create_directory(path_ / "page.html");
    write_file("page.html/inside", "kept");
    EXPECT_EQ(thrown_message<std::runtime_error>([&] { file.commit(); }), kFailure);
    // The object is still alive at this point, so it is the failed commit() that removed the
    // temporary file, not the destructor.
    EXPECT_EQ(entries(), Names{"page.html"});
    EXPECT_EQ(read_file("page.html/inside"), "kept");
    EXPECT_EQ(thrown_message<std::runtime_error>([&] { file.write("more"); }), kFailure) << "and stays failed";
}

TEST_F(ReplacedFileTest, APathThatCannotBeReplacedIsRefusedAtOnce) {
    fs::create_directory(path_ / "folder");
    // The first name has no parent folder to hold a temporary file; the second is itself a folder.
    // Both fail in the constructor, before any content is produced.
    for (const char* name : {"missing/page.html", "folder"}) {
        EXPECT_EQ(thrown_message<std::runtime_error>([&] { ReplacedFile file(in_folder(name), kFailure); }), kFailure)
            << name;
    }
    EXPECT_EQ(entries(), Names{"folder"});
}

TEST_F(ReplacedFileTest, ASymbolicLinkStaysAndTheFileItPointsToIsReplaced) {
    write_file("page.html", "old page");
    std::error_code error;
    // The link's target is relative and resolved from the link's own folder. The error code form
    // does not throw, so a system that refuses links skips the test instead of failing it.
    fs::create_symlink("page.html", path_ / "latest.html", error);
    if (error) {
        GTEST_SKIP() << "no symbolic links here: " << error.message();
    }
    ReplacedFile file(in_folder("latest.html"), kFailure);
    file.write("new page");
    // Renaming over the link itself would turn latest.html into a plain file and leave page.html
    // old, so the link has to be followed first.
    file.commit();
    EXPECT_TRUE(fs::is_symlink(path_ / "latest.html"));
    EXPECT_EQ(read_file("page.html"), "new page");
    EXPECT_EQ(entries(), (Names{"latest.html", "page.html"}));
}

}  // namespace
