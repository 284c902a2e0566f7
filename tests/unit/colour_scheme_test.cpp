// Display facts and the two columns of the colour scheme.
#include "ui/colour_scheme.h"

#include <gtest/gtest.h>

#include "platform/screen_size.h"
#include "tests/unit/ui_test_support.h"

namespace refshift {
namespace {

// The flag is given directly, so the column is checked without starting a display. Both markers
// are 0 here, where the monochrome column has 16 and 17.
TEST(ColourSchemeTest, ColourColumn) {
  const ColourSchemeValues s = ColourSchemeFor(true);
  EXPECT_EQ(s.winBorder, 76);
  EXPECT_EQ(s.winBody, 79);
  EXPECT_EQ(s.winTitle, 78);
  EXPECT_EQ(s.winIcons, 67);
  EXPECT_EQ(s.menuBorder, 23);
  EXPECT_EQ(s.menuTitle, 30);
  EXPECT_EQ(s.menuIcons, 27);
  EXPECT_EQ(s.menuHotSelected, 78);
  EXPECT_EQ(s.selectedAttr, 79);
  EXPECT_EQ(s.menuHot, 30);
  EXPECT_EQ(s.itemAttr, 31);
  EXPECT_EQ(s.dimAttr, 23);
  EXPECT_EQ(s.leftMarker, 0);
  EXPECT_EQ(s.rightMarker, 0);
}

TEST(ColourSchemeTest, MonochromeColumn) {
  const ColourSchemeValues s = ColourSchemeFor(false);
  // Eight fields share one attribute in monochrome, so one loop covers them; a failure shows the
  // value but not which field had it.
  for (Attr a : {s.winBorder, s.winBody, s.winTitle, s.winIcons, s.menuBorder, s.menuTitle,
                 s.menuIcons, s.itemAttr})
    EXPECT_EQ(a, 112);
  EXPECT_EQ(s.menuHotSelected, 7);
  EXPECT_EQ(s.selectedAttr, 15);
  EXPECT_EQ(s.menuHot, 15);
  EXPECT_EQ(s.dimAttr, 8);
  EXPECT_EQ(s.leftMarker, 16);
  EXPECT_EQ(s.rightMarker, 17);
}

TEST(ColourSchemeTest, KeysAndTagMarksAreTheSameInBothColumns) {
  for (bool colour : {true, false}) {
    // The trace puts the flag into a failure message, which would otherwise read alike in both
    // rounds.
    SCOPED_TRACE(colour);
    const ColourSchemeValues s = ColourSchemeFor(colour);
    EXPECT_EQ(s.moveKey, key::kCtrlF5);
    EXPECT_EQ(s.stretchKey, key::kAltF5);
    EXPECT_EQ(s.zoomKey, key::kF5);
    EXPECT_EQ(s.endKey, key::kF10);
    EXPECT_EQ(s.cancelKey, key::kEsc);
    EXPECT_EQ(s.tagKey, key::kSpace);
    EXPECT_EQ(s.tagAllKey, key::kAltT);
    EXPECT_EQ(s.untagAllKey, key::kAltU);
    EXPECT_EQ(s.tagMark, 251);
    EXPECT_EQ(s.untagMark, 32);
  }
}

TEST(ColourSchemeTest, StartUpChoosesTheColumnByTheDisplay) {
  StartHeadlessUi(true);
  EXPECT_TRUE(IsColour());
  EXPECT_EQ(ColourScheme().winBorder, 76);
  EXPECT_EQ(ColourScheme().leftMarker, 0);

  // The second start has to replace the choice of the first, so the scheme is asked for again and
  // no value of the colour column may remain.
  StartHeadlessUi(false);
  EXPECT_FALSE(IsColour());
  EXPECT_EQ(ColourScheme().winBorder, 112);
  EXPECT_EQ(ColourScheme().selectedAttr, 15);
  EXPECT_EQ(ColourScheme().menuHotSelected, 7);
  EXPECT_EQ(ColourScheme().leftMarker, 16);
  EXPECT_EQ(ColourScheme().rightMarker, 17);
}

TEST(ColourSchemeTest, DisplayFacts) {
  StartHeadlessUi();
  EXPECT_EQ(DisplayCells(), ShownDisplay().Data());
  EXPECT_EQ(DescriptionAttr(), 0);
}

TEST(ColourSchemeTest, TheRowsInUseEndAtTheStatusRow) {
  StartHeadlessUi();
  EXPECT_EQ(UsableRows(), 25);
  EXPECT_EQ(StatusRow(), 25);
  // A terminal one row short: the status row moves up with the last row in use.
  ShownDisplay().UseRows(24);
  EXPECT_EQ(UsableRows(), 24);
  EXPECT_EQ(StatusRow(), 24);
  // Neither 0 nor 26 is accepted, and both give the full 25. The first round starts from 24, so
  // its 25 shows that such a count resets the rows and is not merely ignored.
  for (const int rows : {0, 26}) {
    ShownDisplay().UseRows(rows);
    EXPECT_EQ(UsableRows(), 25);
    EXPECT_EQ(StatusRow(), 25);
  }
  // The rows are the display's: a fresh terminal starts with all of them.
  ShownDisplay().UseRows(24);
  StartHeadlessUi();
  EXPECT_EQ(UsableRows(), 25);
}

TEST(ColourSchemeTest, AlertToneRingsForAHundredMilliseconds) {
  HeadlessBackend& backend = StartHeadlessUi();
  // The tone is measured as a difference on the backend's own clock, so the test does not depend
  // on where that clock starts.
  const auto before = backend.NowMs();
  AlertTone();
  EXPECT_EQ(backend.Bells(), 1);
  EXPECT_EQ(backend.NowMs(), before + 100);
}

}  // namespace
}  // namespace refshift
