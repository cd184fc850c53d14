// The console writer: a name the user gave goes into a file or pipe as the
// bytes the program holds, among the other bytes, in order.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/output.h"
#include "platform/platform.h"
#include "support/test_support.h"

using namespace trevik;

namespace {

TEST(StreamWriter, NameIntoAFileIsItsBytes) {
  test::TempDir dir;
  const std::string path = test::name_of(dir.path() / "out.txt");
  const std::unique_ptr<platform::WritableFile> file = platform::real_system().create_new_file(path, true);
  ASSERT_NE(file, nullptr);
  {
    StreamWriter out(*file);
    EXPECT_TRUE(out.write("Reading filelist '"));
    // UTF-8 (Windows) and bytes that are no UTF-8 (a POSIX name) alike.
    EXPECT_TRUE(out.write_name("файлы.lst \x8e\xff"));
    EXPECT_TRUE(out.write("' ...\n"));
    EXPECT_TRUE(out.flush());
  }
  EXPECT_TRUE(file->close());
  EXPECT_EQ(test::read_file(path), "Reading filelist '\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb\xd1\x8b.lst \x8e\xff' ...\n");
}

}  // namespace
