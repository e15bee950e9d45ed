#include <gtest/gtest.h>

#include <string>

#include "catalog/fixed_text.h"
#include "catalog/records.h"

namespace torvik {
namespace {

using namespace std::string_literals;

struct AssignCase {
  std::string input;
  std::string stored;  // what the field holds afterwards
  bool whole;          // Assign's answer: nothing dropped
  bool accepted;       // TryAssign's answer on an empty field
};

// A 4-character field, the size of the attribute letters.
TEST(FixedText, LenientAssignTruncatesAndStrictAssignRefuses) {
  const AssignCase cases[] = {
      {"", "", true, true},
      {"shra", "shra", true, true},
      {"shrax", "shra", false, false},  // one byte too many
      {"ab\xFF"
       "cd",
       "ab", false, false},  // byte 255 ends the text
      {"\xFF", "", false, false},
      {"ab\0cd"s, "ab", false, false},       // an inner NUL as well
      {"\xFE\x80", "\xFE\x80", true, true},  // other high bytes are ordinary text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    FixedText<4> lenient;
    EXPECT_EQ(lenient.Assign(c.input), c.whole);
    EXPECT_EQ(lenient.view(), c.stored);
    EXPECT_LE(lenient.size(), 4u);

    FixedText<4> strict("old");
    EXPECT_EQ(strict.TryAssign(c.input), c.accepted);
    EXPECT_EQ(strict.view(), c.accepted ? c.stored : "old");
    EXPECT_EQ(FixedText<4>::Fits(c.input), c.accepted);
  }
}

TEST(FixedText, ShorterTextAfterLongerLeavesNoOldBytes) {
  FixedText<11> a("LONGLABEL12");
  a.Assign("AB");
  EXPECT_EQ(a, FixedText<11>("AB"));  // equality compares the whole field
  EXPECT_EQ(std::string(a.c_str()), "AB");
}

TEST(Records, FloppyTextsAndIcons) {
  const struct {
    FloppyClass cls;
    std::string_view text;
    int icon;
  } cases[] = {{0, "2.8M", 5013}, {1, "1.4M", 5013}, {2, "1.2M", 5014}, {3, "720k", 5013},
               {4, "360k", 5014}, {5, "", 0},        {-1, "", 0},       {32767, "", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(FloppyText(c.cls), c.text) << c.cls;
    EXPECT_EQ(FloppyIcon(c.cls), c.icon) << c.cls;
  }
}

TEST(Records, NewRecordsAreZeroFilled) {
  const FileEntry f;
  EXPECT_TRUE(f.name.empty() && f.description.empty() && f.attributes.empty());
  EXPECT_EQ(f.size, 0u);
  EXPECT_EQ(f.date, CatalogDate{});
  const VolumeEntry v;
  EXPECT_TRUE(v.label.empty() && v.fileList.empty());
  EXPECT_EQ(v.files + v.used + v.free, 0u);
  EXPECT_EQ(v.floppyClass, 0);
}

}  // namespace
}  // namespace torvik
