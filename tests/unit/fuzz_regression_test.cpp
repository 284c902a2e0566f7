// Inputs that the fuzz targets found faults with, kept as cases. Most of the
// faults were undefined behaviour that only a sanitizer build stops on, so
// these tests matter most in that build; they check the results too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "convert/conversion.h"
#include "convert/medline_parser.h"
#include "platform/text_file.h"
#include "test_files.h"

namespace refshift {
namespace {

namespace fs = std::filesystem;

class FuzzRegressionTest : public ::testing::Test {
 protected:
  void SetUp() override {}

  // Converts input as both programs do, with small buffers so that lines
  // straddle refills; the import file.
  std::string Convert(const std::string& input, std::size_t buffer) {
    const fs::path in = dir_ / "in.txt", out = dir_ / "out.tva";
    std::ofstream(in, std::ios::binary) << input;
    TextReader reader(buffer);
    TextWriter writer(buffer);
    EXPECT_TRUE(reader.Open(in.string()).ok());
    EXPECT_TRUE(writer.Create(out.string()).ok());
    ConversionState state;
    state.inputType = "MEDLINE";
    state.input = &reader;
    state.output = &writer;
    ConvertLines(state);
    FinishImportFile(state);
    writer.Close();
    reader.Close();
    return ReadAll(out);
  }

  TempDir dir_{"fuzzreg"};
};

// Lines written from views that hold no data at all (a default view is a
// null pointer and a size of 0): every line without a tag, such as "**",
// took the tag from one.
TEST_F(FuzzRegressionTest, WriterTakesEmptyViewsWithoutData) {
  for (const std::size_t buffer :
       {std::size_t{2}, std::size_t{64}, TextWriter::kDefaultBufferSize}) {
    SCOPED_TRACE(buffer);
    const fs::path out = dir_ / "w.txt";
    TextWriter writer(buffer);
    ASSERT_TRUE(writer.Create(out.string()).ok());
    writer.WriteLine(std::string_view());
    writer.WriteLine(std::string_view(), std::string_view());
    writer.WriteLine(std::string_view(), "**");
    writer.WriteLine("T1: ", std::string_view());
    writer.WriteLine("**");
    writer.Close();
    EXPECT_EQ(ReadAll(out), "\r\n\r\n**\r\nT1: \r\n**\r\n");
  }
}

// convert_fuzz: an author line of exactly its six-character tag, whose
// name is empty. The record it leaves holds nothing worth writing.
TEST_F(FuzzRegressionTest, AuthorLineWithoutAName) {
  const std::string found(
      "\x01"
      "AU  -\n\x01\x00"
      "bP\x0b)`\x1b",
      15);
  for (const std::size_t buffer : {std::size_t{1}, std::size_t{7}, TextReader::kDefaultBufferSize})
    EXPECT_EQ(Convert(found, buffer), "**\r\n") << buffer;
  // A1 is still empty after it: the next name stands alone.
  EXPECT_EQ(Convert("AU  -\r\nAU  - Smith J\r\nTI  - Heart\r\n\r\n", 64),
            "**\r\nA1: Smith J\r\nT1: Heart\r\n**\r\n");
}

// ParseLine copies the line first; an empty view without data included.
TEST_F(FuzzRegressionTest, ParseLineTakesAnEmptyViewWithoutData) {
  const fs::path in = dir_ / "in.txt";
  std::ofstream(in, std::ios::binary) << "x\r\n";
  TextReader reader;
  ASSERT_TRUE(reader.Open(in.string()).ok());
  ConversionState state;
  state.inputType = "MEDLINE";
  state.input = &reader;
  ParseLine(state, state.inputType.view(), std::string_view());
  EXPECT_TRUE(state.record.a1.empty());
  EXPECT_EQ(state.recordCount, 0);
}

}  // namespace
}  // namespace refshift
