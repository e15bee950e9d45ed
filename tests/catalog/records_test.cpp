#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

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

// Offered a whole window, a field takes its text a vector at a time; it must take exactly what the
// byte-by-byte path takes from the same bytes.
template <std::size_t N>
void ExpectWindowAgreesWithBytewise() {
  using Field = FixedText<N>;
  for (std::size_t stopAt = 0; stopAt <= Field::kWindow; ++stopAt) {
    for (const char stop : {'\0', kForbiddenByte, 'z'}) {
      std::string window(Field::kWindow, 'x');
      for (std::size_t i = 0; i < window.size(); ++i) window[i] = static_cast<char>('A' + i % 26);
      if (stopAt < window.size()) window[stopAt] = stop;
      Field fast("previous text, longer");
      Field slow("previous");
      const std::size_t takenFast = fast.AssignPrefix(window);
      const std::size_t takenSlow = slow.AssignPrefix(std::string_view(window).substr(0, N + 1));
      SCOPED_TRACE(std::to_string(N) + " stop at " + std::to_string(stopAt));
      EXPECT_EQ(takenFast, takenSlow);
      EXPECT_EQ(fast, slow);  // the whole field, padding included
      const std::size_t end = std::min(window.find_first_of("\0\xFF"s), N);
      EXPECT_EQ(fast.view(), window.substr(0, end));
    }
  }
}

TEST(FixedText, WindowedAssignAgreesWithBytewise) {
  ExpectWindowAgreesWithBytewise<4>();
  ExpectWindowAgreesWithBytewise<12>();
  ExpectWindowAgreesWithBytewise<15>();
  ExpectWindowAgreesWithBytewise<16>();
  ExpectWindowAgreesWithBytewise<19>();
  ExpectWindowAgreesWithBytewise<50>();
}

// The description is kept out of the record but must take and give exactly what a 50-character
// field would.
TEST(FileDescription, BehavesLikeAFiftyCharacterField) {
  const std::string inputs[] = {"",
                                "x",
                                std::string(15, 'a'),
                                std::string(16, 'b'),
                                std::string(50, 'c'),
                                std::string(51, 'd'),
                                "ab\xFF"
                                "cd",
                                "\xFF",
                                "ab\0cd"s,
                                "\xFE\x80"};
  for (const auto& input : inputs) {
    SCOPED_TRACE(input);
    FixedText<50> field;
    FileDescription description("old text");
    EXPECT_EQ(description.Assign(input), field.Assign(input));
    EXPECT_EQ(description.view(), field.view());
    EXPECT_EQ(std::string(description.c_str()), std::string(field.c_str()));
    EXPECT_EQ(description.empty(), field.empty());
    EXPECT_EQ(description.empty(), description.blocks() == nullptr);
    if (const char* block = description.blocks()) {
      // Zero from the NUL to the end of its 16-byte block, which the search reads whole.
      const std::size_t end = (description.size() / 16 + 1) * 16;
      for (std::size_t i = description.size(); i < end; ++i) EXPECT_EQ(block[i], '\0') << i;
    }

    FixedText<50> strictField("old text");
    FileDescription strict("old text");
    EXPECT_EQ(strict.TryAssign(input), strictField.TryAssign(input));
    EXPECT_EQ(strict.view(), strictField.view());
    EXPECT_EQ(FileDescription::Fits(input), FixedText<50>::Fits(input));
  }
}

TEST(FileDescription, CopiesAreDeepAndMovesEmptyTheSource) {
  FileDescription a(std::string(40, 'a'));
  FileDescription b = a;
  b.Assign("short");  // reuses its own block, not a's
  EXPECT_EQ(a.view(), std::string(40, 'a'));
  EXPECT_EQ(std::string(b.c_str()), "short");
  b.Assign(std::string(50, 'b'));  // grows again
  EXPECT_EQ(b.view(), std::string(50, 'b'));

  FileDescription c = std::move(a);
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): moved-from is empty
  EXPECT_EQ(c.view(), std::string(40, 'a'));
  c = std::move(b);
  EXPECT_EQ(c.view(), std::string(50, 'b'));
  const FileDescription& same = c;
  c = same;
  EXPECT_EQ(c.view(), std::string(50, 'b'));
  c = FileDescription();
  EXPECT_TRUE(c.empty());
  EXPECT_STREQ(c.c_str(), "");
  EXPECT_EQ(c, FileDescription(""));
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
