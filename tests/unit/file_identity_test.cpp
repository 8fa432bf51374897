// Which file a path names: every spelling of one file is one identity.

#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "support/file_identity.h"
#include "temp_file.h"

namespace {

namespace fs = std::filesystem;
using qxd7::file_identity;

// Works on real files in a temporary folder, since links and folders have to exist for their
// identities to be compared.
class FileIdentityTest : public qxd7_test::TempFolderTest {
protected:
    FileIdentityTest() : TempFolderTest("qxd7_identity_") {}
};

TEST_F(FileIdentityTest, EverySpellingOfOneFileIsOneIdentityAndAnotherFileIsNot) {
    write_file("x.csv", "samples\n");
    write_file("copy.csv", "samples\n");
    // Needed for the path sub/../x.csv below: a POSIX system walks through sub and would not find
    // the file without it.
    fs::create_directory(path_ / "sub");
    auto x = file_identity(in_folder("x.csv"));
    // Ends the test when there is no identity, because the comparisons below mean something only
    // against a real one.
    ASSERT_TRUE(x);
    EXPECT_EQ(file_identity(in_folder("sub/../x.csv")), x);
    EXPECT_EQ(file_identity(in_folder("./x.csv")), x);
    EXPECT_NE(file_identity(in_folder("copy.csv")), x) << "same content, another file";
    EXPECT_NE(file_identity(in_folder("sub")), x);
}

TEST_F(FileIdentityTest, AHardLinkIsTheFileItself) {
    write_file("x.csv", "samples\n");
    std::error_code error;
    // The overload with an error code does not throw when the file system refuses the link, so the
    // test can skip instead of failing.
    fs::create_hard_link(path_ / "x.csv", path_ / "link.csv", error);
    if (error) {
        GTEST_SKIP() << "no hard links here: " << error.message();
    }
    EXPECT_EQ(file_identity(in_folder("link.csv")), file_identity(in_folder("x.csv")));
}

TEST_F(FileIdentityTest, ASymbolicLinkIsTheFileItPointsTo) {
    write_file("x.csv", "samples\n");
    std::error_code error;
    // Creating a symbolic link may need a privilege the user lacks, as on Windows; that too leads
    // to a skip.
    fs::create_symlink(path_ / "x.csv", path_ / "link.csv", error);
    if (error) {
        GTEST_SKIP() << "no symbolic links here: " << error.message();
    }
    EXPECT_EQ(file_identity(in_folder("link.csv")), file_identity(in_folder("x.csv")));
}

TEST_F(FileIdentityTest, NoFileHasNoIdentityNorKind) {
    // In the second path the folder is missing as well as the file; both must give an empty
    // result, not an exception.
    for (const std::string& path : {in_folder("missing.csv"), in_folder("missing/x.csv")}) {
        EXPECT_FALSE(file_identity(path)) << path;
        EXPECT_FALSE(qxd7::file_kind(path)) << path;
    }
}

TEST_F(FileIdentityTest, KindsOfFile) {
    write_file("x.csv", "samples\n");
    EXPECT_EQ(qxd7::file_kind(in_folder("x.csv")), qxd7::FileKind::regular);
    EXPECT_EQ(qxd7::file_kind(path()), qxd7::FileKind::folder);
    // The null device, as each system spells it.
    EXPECT_EQ(qxd7::file_kind(fs::exists("/dev/null") ? "/dev/null" : "NUL"), qxd7::FileKind::other);
}

}  // namespace
