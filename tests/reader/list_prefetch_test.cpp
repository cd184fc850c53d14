// The list's image read ahead of time: handed over only while the file is
// as it was when it was read.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "reader/list_prefetch.h"
#include "support/test_support.h"

using namespace trevik;

namespace {

const std::string LIST = "ALPHA.ZIP  100  first\nBETA.ZIP  200  second\n";

// Turns a missing image into visible text, so a null `bytes` is never read and a mismatch prints
// both sides; an image with bytes but size 0 would give "" instead.
std::string image_text(const ListImage& image) {
  return image.bytes == nullptr ? std::string("(none)") : std::string(image.bytes.get(), image.size);
}

class ListPrefetchTest : public ::testing::Test {
 protected:
  // Declared before `path_`, whose initializer already writes into this directory; members are
  // initialized in declaration order.
  test::TempDir dir_;
  std::string path_ = dir_.write("list.txt", LIST);
};

TEST_F(ListPrefetchTest, HandsOverTheImageOfAnUnchangedFile) {
  for (const bool beside : {true, false}) {
    SCOPED_TRACE(beside ? "read beside" : "read at once");
    ListImagePrefetch prefetch;
    // The limit equals the file's 44 bytes, so a file of exactly the allowed size must still be
    // read.
    prefetch.start(path_, LIST.size(), beside);
    const ListImage image = prefetch.take(path_);
    EXPECT_TRUE(image.holds(path_));
    EXPECT_EQ(image_text(image), LIST);
    EXPECT_EQ(image_text(prefetch.take(path_)), "(none)") << "handed over once only";
  }
}

// Each change after the reading makes the image useless.
TEST_F(ListPrefetchTest, GivesNothingForAFileThatChangedOrWentAway) {
  struct Case {
    const char* what;
    // A plain function pointer is enough: the lambdas capture nothing, since `LIST` has namespace
    // scope.
    void (*change)(const std::string& path);
  };
  const Case cases[] = {
      {"shortened", [](const std::string& path) { std::filesystem::resize_file(path, 10); }},
      {"grown", [](const std::string& path) { test::write_file(path, LIST + "GAMMA.ZIP  300\n"); }},
      {"rewritten, same size",
       [](const std::string& path) {
         const auto written = std::filesystem::last_write_time(path);
         test::write_file(path, std::string(LIST.size(), 'x'));
         // The size stays at 44 bytes, so only the write time can give the change away. Setting it
         // a second past the old one keeps a coarse file clock from hiding the rewrite.
         std::filesystem::last_write_time(path, written + std::chrono::seconds(1));
       }},
      {"removed", [](const std::string& path) { std::filesystem::remove(path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Restores the file that the previous case altered or removed.
    test::write_file(path_, LIST);
    ListImagePrefetch prefetch;
    prefetch.start(path_, LIST.size(), false);  // read before the change
    EXPECT_TRUE(std::filesystem::exists(path_));
    c.change(path_);
    EXPECT_EQ(image_text(prefetch.take(path_)), "(none)");
  }
}

TEST_F(ListPrefetchTest, ReadsNothingTooLargeOrOtherThanARegularFile) {
  {
    ListImagePrefetch prefetch;
    // One byte under the file's size: 43 allowed, 44 present.
    prefetch.start(path_, LIST.size() - 1);
    EXPECT_EQ(image_text(prefetch.take(path_)), "(none)");
  }
  {
    ListImagePrefetch prefetch;
    prefetch.start(dir_.path().string(), LIST.size());
    // Asks for the same path that was started, so a differing name cannot be what yields nothing.
    EXPECT_EQ(image_text(prefetch.take(dir_.path().string())), "(none)");
  }
  {
    ListImagePrefetch prefetch;
    prefetch.start(path_, LIST.size());
    EXPECT_EQ(image_text(prefetch.take(path_ + ".other")), "(none)") << "an image of another file";
  }
  {
    ListImagePrefetch never_started;
    EXPECT_EQ(image_text(never_started.take(path_)), "(none)");
  }
}

}  // namespace
