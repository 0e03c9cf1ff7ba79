/*
 * Tests ReplaceFile on real files in a directory made for each test and removed after it. Each
 * test calls it once or twice, then looks at the text, the permissions or the error, and at the
 * list of names in the directory, which would show any temporary file left behind.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "replace_file.h"

namespace kelv::workbench {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart; what an earlier process
    // of the same id left is removed first.
    directory_ = fs::temp_directory_path() /
                 ("replace_file_test." + std::to_string(::getpid()));
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  std::string contents(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Every name in the directory: nothing temporary may be left.
  std::vector<std::string> names() const {
    std::vector<std::string> list;
    for (const auto& entry : fs::directory_iterator(directory_)) {
      list.push_back(entry.path().filename().string());
    }
    // Directory iteration has no set order, so the names are sorted to compare with a fixed list.
    std::sort(list.begin(), list.end());
    return list;
  }

  fs::path directory_;
};

TEST_F(ReplaceFileTest, ReplacesTheFileThroughALinkKeepingItsPermissions) {
  const fs::path file = directory_ / "job.json";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // replacement. A tail of it would show if the file were overwritten in place without being cut.
  std::ofstream(file) << "old text, longer than the new";
  fs::permissions(file, fs::perms(0640));
  // The relative target is resolved from the link's own directory.
  fs::create_symlink("job.json", directory_ / "link.json");
  std::string error;
  ASSERT_TRUE(ReplaceFile((directory_ / "link.json").string(), "new", error))
      << error;
  EXPECT_EQ(contents(file), "new");
  EXPECT_TRUE(fs::is_symlink(directory_ / "link.json"));
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
  EXPECT_EQ(names(), (std::vector<std::string>{"job.json", "link.json"}));
}

TEST_F(ReplaceFileTest, ANewFileIsWrittenWhole) {
  const fs::path file = directory_ / "report.xml";
  std::string error;
  ASSERT_TRUE(ReplaceFile(file.string(), std::string(100000, 'x'), error));
  EXPECT_EQ(contents(file).size(), 100000U);
  EXPECT_EQ(names(), std::vector<std::string>{"report.xml"});
}

TEST_F(ReplaceFileTest, AFailureSaysWhyAndLeavesNothing) {
  std::string error;
  EXPECT_FALSE(
      ReplaceFile((directory_ / "no" / "f.json").string(), "x", error));
  EXPECT_THAT(error, HasSubstr("No such file or directory"));
  // A directory cannot be replaced by a file.
  fs::create_directory(directory_ / "d");
  EXPECT_FALSE(ReplaceFile((directory_ / "d").string(), "x", error));
  EXPECT_THAT(error, HasSubstr("cannot write"));
  EXPECT_EQ(names(), std::vector<std::string>{"d"});
}

}  // namespace
}  // namespace kelv::workbench
