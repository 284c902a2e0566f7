// The record writer: field order, trimming, the one-character rule, and the
// record cleared afterwards.

#include "convert/import_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "convert/conversion.h"

namespace refshift {
namespace {

class FlushRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/import_record_test.XXXXXX";
    dir_ = ::mkdtemp(pattern);
    ASSERT_EQ(writer_.Create(dir_ + "/OUT.TVA"), 0);
    state_.Output = &writer_;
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
  ImportRecord& r = state_.Record;
  r.A1 = "  Smith J";
  r.A2 = "\tJones A";
  r.T1 = "  Title kept as it is";
  r.T2 = " two";
  r.T3 = " three";
  r.PB = " Src";
  r.P2 = " rest";
  r.DE = " Blood-Pressure Rats";
  for (std::size_t i = 0; i < kAbstractFields; ++i) r.N[i] = "  line " + std::to_string(i + 1);
  state_.SubjectText = " S";
  FlushRecord(state_);
  EXPECT_EQ(Written(),
            "**\r\nA1: Smith J\r\nA2: Jones A\r\nT1:   Title kept as it is\r\nT2:  two\r\n"
            "T3:  three\r\nPB:  Src\r\nP2:  rest\r\nSU:  S\r\nDE: Blood-Pressure Rats\r\n"
            "N1: line 1\r\nN2: line 2\r\nN3: line 3\r\nN4: line 4\r\nN5: line 5\r\n"
            "N6: line 6\r\nN7: line 7\r\nN8: line 8\r\nN9: line 9\r\nN0: line 10\r\n");
}

TEST_F(FlushRecordTest, FieldsOfOneCharacterAreLeftOut) {
  ImportRecord& r = state_.Record;
  r.T1 = "X";
  r.A1 = " Y";  // two characters before trimming: written
  r.N[9] = "Z";
  state_.SubjectText = "Q";  // one character is enough for the subject
  FlushRecord(state_);
  EXPECT_EQ(Written(), "**\r\nA1: Y\r\nSU: Q\r\n");
}

TEST_F(FlushRecordTest, CountsClearsAndMarksTheBlockEnd) {
  ImportRecord& r = state_.Record;
  r.T1 = "Title";
  r.SourceRest = "rest";
  r.TitleLineSeen = r.TitleLine2Seen = r.TitleLine3Seen = true;
  r.AbstractLineTaken.fill(true);
  r.AbstractClosed = true;
  state_.LastTag = "TI";
  state_.RecordCount = INT32_MAX;  // counts on past 32 bits
  FlushRecord(state_);
  EXPECT_EQ(state_.RecordCount, std::int64_t{1} << 31);
  EXPECT_EQ(state_.LastTag, "DU");
  EXPECT_TRUE(r.T1.empty());
  EXPECT_TRUE(r.SourceRest.empty());
  EXPECT_FALSE(r.TitleLineSeen || r.TitleLine2Seen || r.TitleLine3Seen || r.AbstractClosed);
  for (bool taken : r.AbstractLineTaken) EXPECT_FALSE(taken);
  FlushRecord(state_);  // an empty record still makes its "**" line
  EXPECT_EQ(Written(), "**\r\nT1: Title\r\n**\r\n");
}

}  // namespace
}  // namespace refshift
