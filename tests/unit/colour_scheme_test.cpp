// Display facts and the two columns of the colour scheme.
#include "ui/colour_scheme.h"

#include <gtest/gtest.h>

#include "platform/screen_size.h"
#include "tests/unit/ui_test_support.h"

namespace refshift {
namespace {

TEST(ColourSchemeTest, ColourColumn) {
  const ColourSchemeValues s = ColourSchemeFor(true);
  EXPECT_EQ(s.WinBorder, 76);
  EXPECT_EQ(s.WinBody, 79);
  EXPECT_EQ(s.WinTitle, 78);
  EXPECT_EQ(s.WinIcons, 67);
  EXPECT_EQ(s.MenuBorder, 23);
  EXPECT_EQ(s.MenuTitle, 30);
  EXPECT_EQ(s.MenuIcons, 27);
  EXPECT_EQ(s.MenuHotSelected, 78);
  EXPECT_EQ(s.SelectedAttr, 79);
  EXPECT_EQ(s.MenuHot, 30);
  EXPECT_EQ(s.ItemAttr, 31);
  EXPECT_EQ(s.DimAttr, 23);
  EXPECT_EQ(s.LeftMarker, 0);
  EXPECT_EQ(s.RightMarker, 0);
}

TEST(ColourSchemeTest, MonochromeColumn) {
  const ColourSchemeValues s = ColourSchemeFor(false);
  for (Attr a : {s.WinBorder, s.WinBody, s.WinTitle, s.WinIcons, s.MenuBorder, s.MenuTitle,
                 s.MenuIcons, s.ItemAttr})
    EXPECT_EQ(a, 112);
  EXPECT_EQ(s.MenuHotSelected, 7);
  EXPECT_EQ(s.SelectedAttr, 15);
  EXPECT_EQ(s.MenuHot, 15);
  EXPECT_EQ(s.DimAttr, 8);
  EXPECT_EQ(s.LeftMarker, 16);
  EXPECT_EQ(s.RightMarker, 17);
}

TEST(ColourSchemeTest, KeysAndTagMarksAreTheSameInBothColumns) {
  for (bool colour : {true, false}) {
    SCOPED_TRACE(colour);
    const ColourSchemeValues s = ColourSchemeFor(colour);
    EXPECT_EQ(s.MoveKey, key::kCtrlF5);
    EXPECT_EQ(s.StretchKey, key::kAltF5);
    EXPECT_EQ(s.ZoomKey, key::kF5);
    EXPECT_EQ(s.EndKey, key::kF10);
    EXPECT_EQ(s.CancelKey, key::kEsc);
    EXPECT_EQ(s.TagKey, key::kSpace);
    EXPECT_EQ(s.TagAllKey, key::kAltT);
    EXPECT_EQ(s.UntagAllKey, key::kAltU);
    EXPECT_EQ(s.TagMark, 251);
    EXPECT_EQ(s.UntagMark, 32);
  }
}

TEST(ColourSchemeTest, StartUpChoosesTheColumnByTheDisplay) {
  StartHeadlessUi(true);
  EXPECT_EQ(DisplayKind(), 8);
  EXPECT_TRUE(IsColour());
  EXPECT_EQ(ColourScheme().WinBorder, 76);
  EXPECT_EQ(ColourScheme().LeftMarker, 0);

  StartHeadlessUi(false);
  EXPECT_EQ(DisplayKind(), 7);
  EXPECT_FALSE(IsColour());
  EXPECT_EQ(ColourScheme().WinBorder, 112);
  EXPECT_EQ(ColourScheme().SelectedAttr, 15);
  EXPECT_EQ(ColourScheme().MenuHotSelected, 7);
  EXPECT_EQ(ColourScheme().LeftMarker, 16);
  EXPECT_EQ(ColourScheme().RightMarker, 17);
}

TEST(ColourSchemeTest, DisplayFacts) {
  StartHeadlessUi();
  EXPECT_EQ(DisplayCells(), Display().Data());
  EXPECT_EQ(DescriptionAttr(), 0);
}

TEST(ColourSchemeTest, TheRowsInUseEndAtTheStatusRow) {
  StartHeadlessUi();
  EXPECT_EQ(UsableRows(), 25);
  EXPECT_EQ(StatusRow(), 25);
  // A terminal one row short: the status row moves up with the last row in use.
  SetUsableRows(24);
  EXPECT_EQ(UsableRows(), 24);
  EXPECT_EQ(StatusRow(), 24);
  for (const int rows : {0, 26}) {
    SetUsableRows(rows);
    EXPECT_GE(UsableRows(), 1);
    EXPECT_LE(UsableRows(), 25);
  }
  SetUsableRows(25);
}

TEST(ColourSchemeTest, AlertToneRingsForAHundredMilliseconds) {
  HeadlessBackend& backend = StartHeadlessUi();
  const auto before = backend.NowMs();
  AlertTone();
  EXPECT_EQ(backend.Bells(), 1);
  EXPECT_EQ(backend.NowMs(), before + 100);
}

}  // namespace
}  // namespace refshift
