// SPDX-License-Identifier: MIT
// Selecting pens, brushes, fonts and bitmaps into a context: what SelectObject hands
// back, when a context counts as restored, and what happens when an object dies while
// it is still selected.
#include <gtest/gtest.h>

#include <memory>

#include "gdi/gdi.h"
#include "support/raster_canvas.h"

namespace plotvane {
namespace {

using testing::Canvas;
using testing::kPenColor;

class Selection : public ::testing::Test {
 protected:
  Selection() { m_dc.CreateCompatibleDC(nullptr); }
  CDC m_dc;
};

TEST_F(Selection, ReturnsTheStockObjectFirstThenTheOneItReplaced) {
  CPen pen(PS_SOLID, 3, kPenColor);
  CPen other(PS_SOLID, 1, 0);
  CPen* stock = m_dc.SelectObject(&pen);
  ASSERT_NE(stock, nullptr);
  EXPECT_NE(stock, &pen);
  // The stock pen is the black 1-pixel pen a new context draws with.
  EXPECT_EQ(stock->GetWidth(), 1);
  EXPECT_EQ(stock->GetColor(), RGB(0, 0, 0));
  EXPECT_EQ(m_dc.SelectObject(&other), &pen);
  EXPECT_EQ(m_dc.SelectObject(stock), &other);
  EXPECT_EQ(m_dc.GetCurrentPen(), stock);

  CBrush brush(RGB(1, 2, 3));
  CBrush* stockBrush = m_dc.SelectObject(&brush);
  ASSERT_NE(stockBrush, nullptr);
  EXPECT_EQ(stockBrush->GetColor(), RGB(255, 255, 255));
  EXPECT_EQ(m_dc.SelectObject(stockBrush), &brush);

  CFont font;
  font.CreateFont(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 4, 0x20, 2, 0, "Arial");
  CFont* stockFont = m_dc.SelectObject(&font);
  ASSERT_NE(stockFont, nullptr);
  EXPECT_EQ(m_dc.SelectObject(stockFont), &font);
}

TEST_F(Selection, SelectingNothingOrTheSameObjectChangesNothing) {
  CPen pen(PS_SOLID, 2, kPenColor);
  CPen* stock = m_dc.SelectObject(&pen);
  EXPECT_EQ(m_dc.SelectObject(static_cast<CPen*>(nullptr)), &pen);
  EXPECT_EQ(m_dc.SelectObject(&pen), &pen);
  EXPECT_EQ(m_dc.GetCurrentPen(), &pen);
  m_dc.SelectObject(stock);
}

TEST_F(Selection, IsRestoredOnlyOnceEveryStockObjectIsBack) {
  EXPECT_TRUE(m_dc.IsRestored());
  CPen pen(PS_SOLID, 1, kPenColor);
  CBrush brush(kPenColor);
  CFont font;
  CPen* oldPen = m_dc.SelectObject(&pen);
  CBrush* oldBrush = m_dc.SelectObject(&brush);
  CFont* oldFont = m_dc.SelectObject(&font);
  EXPECT_FALSE(m_dc.IsRestored());
  m_dc.SelectObject(oldPen);
  EXPECT_FALSE(m_dc.IsRestored());
  m_dc.SelectObject(oldBrush);
  EXPECT_FALSE(m_dc.IsRestored());
  m_dc.SelectObject(oldFont);
  EXPECT_TRUE(m_dc.IsRestored());
  // A bitmap is the surface, not a drawing tool: it does not count.
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(&m_dc, 4, 4);
  m_dc.SelectObject(&bitmap);
  EXPECT_TRUE(m_dc.IsRestored());
}

TEST_F(Selection, DestroyingASelectedObjectFallsBackToTheStockObject) {
  CPen* stockPen = nullptr;
  CBrush* stockBrush = nullptr;
  CFont* stockFont = nullptr;
  {
    CPen pen(PS_SOLID, 5, kPenColor);
    CBrush brush(kPenColor);
    CFont font;
    stockPen = m_dc.SelectObject(&pen);
    stockBrush = m_dc.SelectObject(&brush);
    stockFont = m_dc.SelectObject(&font);
  }
  EXPECT_EQ(m_dc.GetCurrentPen(), stockPen);
  EXPECT_EQ(m_dc.GetCurrentBrush(), stockBrush);
  EXPECT_EQ(m_dc.GetCurrentFont(), stockFont);
  EXPECT_TRUE(m_dc.IsRestored());
}

TEST(SelectionOfBitmaps, ADestroyedBitmapLeavesNothingToDrawInto) {
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  EXPECT_EQ(dc.SelectObject(static_cast<CBitmap*>(nullptr)), nullptr);
  {
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 8, 8));
    EXPECT_EQ(dc.SelectObject(&bitmap), nullptr);  // a new context holds none
    EXPECT_EQ(dc.GetCurrentBitmap(), &bitmap);
  }
  EXPECT_EQ(dc.GetCurrentBitmap(), nullptr);
  // Drawing now has no surface: it must not touch the freed pixels.
  dc.FillSpan(0, 0, 8, kPenColor);
  dc.Rectangle(0, 0, 8, 8);
  dc.MoveTo(0, 0);
  EXPECT_TRUE(dc.LineTo(7, 7));
}

TEST(SelectionAcrossContexts, AnObjectInTwoContextsLeavesBothWhenDestroyed) {
  CDC first;
  CDC second;
  CPen* firstStock = nullptr;
  CPen* secondStock = nullptr;
  {
    CPen pen(PS_SOLID, 2, kPenColor);
    firstStock = first.SelectObject(&pen);
    secondStock = second.SelectObject(&pen);
    EXPECT_NE(firstStock, secondStock);
  }
  EXPECT_EQ(first.GetCurrentPen(), firstStock);
  EXPECT_EQ(second.GetCurrentPen(), secondStock);
}

TEST(SelectionAcrossContexts, AContextMayDieBeforeTheObjectsSelectedIntoIt) {
  CPen pen(PS_SOLID, 2, kPenColor);
  CBrush brush(kPenColor);
  CBitmap bitmap;
  {
    auto dc = std::make_unique<CDC>();
    dc->CreateCompatibleDC(nullptr);
    bitmap.CreateCompatibleBitmap(dc.get(), 4, 4);
    dc->SelectObject(&pen);
    dc->SelectObject(&brush);
    dc->SelectObject(&bitmap);
  }
  // The objects must have forgotten the context: selecting them elsewhere and
  // destroying them afterwards touches only live contexts.
  CDC other;
  other.SelectObject(&pen);
  EXPECT_EQ(other.GetCurrentPen(), &pen);
}

// The pen is read at each call, so a pen changed while selected draws as changed.
TEST(SelectionAndDrawing, APenRecreatedWhileSelectedDrawsWithItsNewWidth) {
  Canvas canvas(12, 12);
  CPen pen(PS_SOLID, 1, kPenColor);
  CPen* old = canvas.Dc().SelectObject(&pen);
  pen.CreatePen(PS_SOLID, 5, kPenColor);
  canvas.Dc().MoveTo(6, 6);
  canvas.Dc().LineTo(6, 6);  // a dot only a wide pen draws
  canvas.Dc().SelectObject(old);
  EXPECT_EQ(canvas.Bitmap().GetPixel(6, 6), kPenColor);
}

}  // namespace
}  // namespace plotvane
