// The record writer: field order, trimming, the one-character rule, and the
// record cleared afterwards.

#include "convert/import_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion.h"

namespace refshift {
namespace {

class FlushRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/import_record_test.XXXXXX";
    dir_ = ::mkdtemp(pattern);
    ASSERT_TRUE(writer_.Create(dir_ + "/OUT.TVA").ok());
    state_.output = &writer_;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string Written() {
    writer_.Close();
    std::ifstream in(dir_ + "/OUT.TVA", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string dir_;
  TextWriter writer_;
  ConversionState state_;
};

TEST_F(FlushRecordTest, EveryFieldInItsOrder) {
  ImportRecord& r = state_.record;
  r.a1 = "  Smith J";
  r.a2 = "\tJones A";
  r.t1 = "  Title kept as it is";
  r.t2 = " two";
  r.t3 = " three";
  r.pb = " Src";
  r.p2 = " rest";
  r.de = " Blood-Pressure Rats";
  for (std::size_t i = 0; i < kAbstractFields; ++i) r.n[i] = "  line " + std::to_string(i + 1);
  state_.subjectText = " S";
  FlushRecord(state_);
  EXPECT_EQ(Written(),
            "**\r\nA1: Smith J\r\nA2: Jones A\r\nT1:   Title kept as it is\r\nT2:  two\r\n"
            "T3:  three\r\nPB:  Src\r\nP2:  rest\r\nSU:  S\r\nDE: Blood-Pressure Rats\r\n"
            "N1: line 1\r\nN2: line 2\r\nN3: line 3\r\nN4: line 4\r\nN5: line 5\r\n"
            "N6: line 6\r\nN7: line 7\r\nN8: line 8\r\nN9: line 9\r\nN0: line 10\r\n");
}

TEST_F(FlushRecordTest, FieldsOfOneCharacterAreLeftOut) {
  ImportRecord& r = state_.record;
  r.t1 = "X";
  r.a1 = " Y";  // two characters before trimming: written
  r.n[9] = "Z";
  state_.subjectText = "Q";  // one character is enough for the subject
  FlushRecord(state_);
  EXPECT_EQ(Written(), "**\r\nA1: Y\r\nSU: Q\r\n");
}

TEST_F(FlushRecordTest, CountsClearsAndMarksTheBlockEnd) {
  ImportRecord& r = state_.record;
  r.t1 = "Title";
  r.sourceRest = "rest";
  r.titleLineSeen = r.titleLine2Seen = r.titleLine3Seen = true;
  r.abstractLineTaken.fill(true);
  r.abstractClosed = true;
  state_.lastTag = "TI";
  state_.recordCount = INT32_MAX;  // counts on past 32 bits
  FlushRecord(state_);
  EXPECT_EQ(state_.recordCount, std::int64_t{1} << 31);
  EXPECT_EQ(state_.lastTag, "DU");
  EXPECT_TRUE(r.t1.empty());
  EXPECT_TRUE(r.sourceRest.empty());
  EXPECT_FALSE(r.titleLineSeen || r.titleLine2Seen || r.titleLine3Seen || r.abstractClosed);
  for (bool taken : r.abstractLineTaken) EXPECT_FALSE(taken);
  FlushRecord(state_);  // an empty record still makes its "**" line
  EXPECT_EQ(Written(), "**\r\nT1: Title\r\n**\r\n");
}

TEST_F(FlushRecordTest, CountsTheRecordsThatWereShortened) {
  state_.record.t1 = "One";
  state_.record.shortened = true;
  FlushRecord(state_);
  EXPECT_FALSE(state_.record.shortened);  // cleared with the record
  state_.record.t1 = "Two";
  FlushRecord(state_);
  EXPECT_EQ(state_.recordCount, 2);
  EXPECT_EQ(state_.shortenedCount, 1);
  EXPECT_EQ(ShortenedReportLine(state_), "        Records shortened to fit: 1");
  state_.shortenedCount = 0;
  EXPECT_EQ(ShortenedReportLine(state_), "");
}

// One whole abstract text into the free fields, each the first piece of what
// is left, wrapped at a blank within 70 characters.
TEST(FillAbstractTest, WrapsTheTextIntoTheFreeFields) {
  const std::string word69(69, 'a');
  struct Case {
    const char* name;
    std::size_t taken;  // fields taken before
    std::string text;
    std::vector<std::string> fields;  // from the first free one on
    bool shortened;
  };
  const std::string long70(70, 'b');
  std::string tenLines = word69;
  for (int i = 1; i < 10; ++i) tenLines += " " + word69;
  const Case cases[] = {
      {"short", 0, "We measured flow.", {"We measured flow."}, false},
      {"exactly 70", 0, long70, {long70}, false},
      {"wraps at the blank", 0, word69 + " cc dd", {word69, "cc dd"}, false},
      {"a word longer than 70 is cut",
       0,
       std::string(75, 'x'),
       {std::string(70, 'x'), "xxxxx"},
       false},
      {"after the abstract line", 1, "next", {"next"}, false},
      {"ten fields exactly", 0, tenLines, std::vector<std::string>(10, word69), false},
      {"past N0 is lost", 0, tenLines + " lost", std::vector<std::string>(10, word69), true},
      {"blanks past N0 are not", 0, tenLines + "   ", std::vector<std::string>(10, word69), false},
  };
  for (const Case& c : cases) {
    ImportRecord r;
    for (std::size_t i = 0; i < c.taken; ++i) {
      r.n[i] = "before";
      r.abstractLineTaken[i] = true;
    }
    FillAbstract(r, c.text);
    for (std::size_t i = 0; i < c.taken; ++i) EXPECT_EQ(r.n[i], "before") << c.name;
    for (std::size_t i = c.taken; i < kAbstractFields; ++i) {
      const std::size_t k = i - c.taken;
      EXPECT_EQ(r.n[i].view(), k < c.fields.size() ? c.fields[k] : "") << c.name << " " << i;
      EXPECT_EQ(r.abstractLineTaken[i], k < c.fields.size()) << c.name << " " << i;
    }
    EXPECT_EQ(r.shortened, c.shortened) << c.name;
    EXPECT_TRUE(r.abstractClosed) << c.name;
  }
}

// The carried text against a plain string through joins, kept tails (the
// way the abstract rules take a field's piece off its front), reassignments
// and the room limit: its start moves on without a copy and back to the front
// when it has gone far.
TEST(AbstractCarryTest, KeepsItsTextThroughJoinsAndKeptTails) {
  std::mt19937 rng(256);
  AbstractCarry carry;
  std::string want;
  for (int step = 0; step < 20000; ++step) {
    const unsigned pick = rng() % 10;
    if (pick < 5) {
      const std::string text(rng() % 300, static_cast<char>('a' + rng() % 26));
      const std::string_view lost = carry.Join(text);
      std::string joined = want;
      if (!joined.empty() && joined.size() < AbstractCarry::kRoom) joined += ' ';
      const std::size_t fit = std::min(text.size(), AbstractCarry::kRoom - joined.size());
      joined += text.substr(0, fit);
      ASSERT_EQ(lost, std::string_view(text).substr(fit)) << step;
      want = joined;
    } else if (pick < 9) {
      const std::size_t cut = want.empty() ? 0 : rng() % (want.size() + 1);
      // All of it taken: WrapSplit gives the rest as an empty view of nothing.
      if (cut == want.size() && rng() % 2 == 0) {
        carry.KeepTail(std::string_view());
      } else {
        carry.KeepTail(carry.view().substr(cut));
      }
      want.erase(0, cut);
    } else if (rng() % 4 == 0) {
      carry.Clear();
      want.clear();
    } else {
      const std::string text(rng() % 300, 'z');
      carry.Assign(text);
      want = text;
    }
    ASSERT_EQ(carry.view(), want) << step;
    ASSERT_EQ(carry.empty(), want.empty()) << step;
  }
}

}  // namespace
}  // namespace refshift
