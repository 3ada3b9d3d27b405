// SPDX-License-Identifier: MIT
// The chart: settings, ten series, labels and titles, the regions and value axis that
// Layout computes, and every operation of the library as one table of virtual
// operations. Internal callers go through that table too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "chart/chart_series.h"
#include "framework/cstring.h"
#include "framework/global_memory.h"
#include "framework/types.h"

namespace plotvane {

class CDC;
class CBitmap;
class CPalette;
class CFile;
class CPictureTarget;

inline constexpr int kSeriesCount = 10;

// The BMP file of a packed DIB: the 14-byte file header and how many of the block's
// bytes follow it in the file.
struct BmpLayout {
  std::array<std::uint8_t, 14> fileHeader;
  std::size_t dibBytes;
};

// Why the last SaveBitmap (or DrawDib) returned false.
enum class SaveFailure {
  kNone,
  kImageSize,   // the picture does not fit a BMP file's 32-bit sizes
  kNoMemory,    // the surface or the packed bitmap could not be allocated
  kCreateFile,  // the output file could not be created
  kWriteFile,   // the picture could not be written completely
  kScreenDepth, // the screen's pixel format is one the library cannot draw
};

class CChart {
 public:
  CChart();
  CChart(const CChart&) = delete;
  CChart& operator=(const CChart&) = delete;

  // ---- The table of operations, in slot order. ----
  /* 0 */ virtual bool SaveBitmap(const CString& path);
  /* 1 */ virtual bool SetLabelStep(int step);
  /* 2 */ virtual int GetLabelStep() const;
  /* 3 */ virtual bool SetLabel(int index, const CString& text);
  /* 4 */ virtual bool GetLabel(int index, CString& text) const;
  /* 5 */ virtual bool SetXAxisTitle(const CString& title);
  /* 6 */ virtual CString GetXAxisTitle() const;
  /* 7 */ virtual bool SetYAxisTitle(const CString& title);
  /* 8 */ virtual CString GetYAxisTitle() const;
  /* 9 */ virtual bool SetYStep(double step);
  /* 10 */ virtual double GetYStep() const;
  /* 11 */ virtual bool ShowYLabels(bool show);
  /* 12 */ virtual bool SetHGridCount(int count);
  /* 13 */ virtual int GetHGridCount() const;
  /* 14 */ virtual bool SetTitle(const CString& title);
  /* 15 */ virtual CString GetTitle() const;
  /* 16 */ virtual int GetChartType() const;
  /* 17 */ virtual bool SetChartType(int type);
  /* 18 */ virtual bool SetBackgroundColor(COLORREF color);
  /* 19 */ virtual bool ChooseBackgroundColor();
  /* 20 */ virtual COLORREF GetBackgroundColor() const;
  /* 21 */ virtual bool SetSeriesColor(int series, COLORREF color);
  /* 22 */ virtual bool GetSeriesColor(int series, COLORREF* color) const;
  /* 23 */ virtual bool SetSeriesWidth(int series, int width);
  /* 24 */ virtual bool GetSeriesWidth(int series, int* width) const;
  /* 25 */ virtual bool SetSeriesKind(int series, int kind);
  /* 26 */ virtual bool GetSeriesKind(int series, int* kind) const;
  /* 27 */ virtual bool SetSeriesMarker(int series, int marker);
  /* 28 */ virtual bool GetSeriesMarker(int series, int* marker) const;
  /* 29 */ virtual bool SetSeriesValue(int series, int index, double value);
  /* 30 */ virtual bool AddSeriesValue(int series, double value);
  /* 31 */ virtual bool GetSeriesValue(int series, int index, double* value) const;
  /* 32 */ virtual bool SetBounds(int top, int left, int right, int bottom);
  /* 33 */ virtual bool Layout();
  /* 34 */ virtual HGLOBAL CaptureDib(CBitmap* bitmap, std::uint32_t compression, CPalette* palette);
  /* 35 */ virtual std::unique_ptr<CBitmap> CreateBitmapFromDib(HGLOBAL block);
  // The header's bytes are read only within the span given.
  /* 36 */ virtual int DibColorTableSize(std::span<const std::uint8_t> header) const;
  /* 37 */ virtual int DibColorCount(std::span<const std::uint8_t> header) const;
  /* 38 */ virtual bool WriteBmpFile(HGLOBAL block, CFile& file);
  /* 39 */ virtual ~CChart();
  /* 40 */ virtual bool DrawBackground(CDC* dc);
  /* 41 */ virtual bool DrawTitle(CDC* dc);
  /* 42 */ virtual bool DrawGrid(CDC* dc);
  /* 43 */ virtual bool DrawAxes(CDC* dc);
  /* 44 */ virtual bool DrawHGrid(CDC* dc);
  /* 45 */ virtual bool DrawVGrid(CDC* dc);
  /* 46 */ virtual bool DrawZeroLine(CDC* dc);
  /* 47 */ virtual bool DrawXLabels(CDC* dc);
  /* 48 */ virtual bool DrawYLabels(CDC* dc);
  /* 49 */ virtual bool DrawSeries(CDC* dc, CChartSeries* series, int index);
  /* 50 */ virtual bool DrawAllSeries(CDC* dc);

  // The white outer edge, drawn last. Not part of the table.
  bool DrawBorder(CDC* dc);

  // What SaveBitmap does with its file given as `target`: the surface made, the
  // target opened, the picture drawn and captured, and its packed DIB handed to the
  // target. False with GetSaveFailure() telling why. Not part of the table.
  bool DrawDib(CPictureTarget& target);
  // The file header of a packed DIB's BMP file, the header's fields checked against
  // the block (and biSizeImage completed for uncompressed rows); nothing when the
  // block cannot be written as a BMP file. Not part of the table.
  std::optional<BmpLayout> LayOutBmpFile(std::span<std::uint8_t> dib) const;

  // Why the last SaveBitmap returned false (kNone after a success).
  SaveFailure GetSaveFailure() const { return m_eSaveFailure; }
  // Makes room for `count` values in a series up front, so that loading a large
  // dataset never holds a series twice while it grows. False for a bad index.
  bool ReserveSeriesValues(int series, std::size_t count);
  // The same for the category labels: `count` of them are coming (not part of the
  // table).
  void ReserveLabels(std::size_t count) { m_astrLabels.Reserve(count); }
  // What this class's SetLabel does, for a text not yet made a CString: for a loader
  // that knows the chart is no subclass whose SetLabel would have to see the call (not
  // part of the table).
  bool SetLabelText(int index, std::string_view text) {
    if (index < 0) return false;
    m_astrLabels.SetAtGrow(index, text);
    return true;
  }

  // Read access for the drawing and output code and for tests.
  int GetCategoryCount() const { return m_nCategoryCount; }
  double GetYMin() const { return m_dYMin; }
  double GetYMax() const { return m_dYMax; }
  int GetLabelCount() const { return m_astrLabels.GetSize(); }
  bool AreYLabelsShown() const { return m_bShowYLabels; }
  const CRect& GetFrameRect() const { return m_rcFrame; }
  const CRect& GetPlotRect() const { return m_rcPlot; }
  const CRect& GetChartRect() const { return m_rcChart; }
  const CRect& GetXLabelsRect() const { return m_rcXLabels; }
  const CRect& GetYLabelsRect() const { return m_rcYLabels; }
  const CRect& GetTitleRect() const { return m_rcTitle; }
  const CRect& GetImageRect() const { return m_rcImage; }
  CChartSeries* GetSeries(int series);
  const CChartSeries* GetSeries(int series) const;

 private:
  static bool IsSeriesIndex(int series) { return series >= 0 && series < kSeriesCount; }

  CStringArray m_astrLabels;
  int m_nLabelStep = 1;
  double m_dYStep = 10.0;
  bool m_bShowYLabels = true;
  int m_nHGridCount = 0;
  int m_nCategoryCount = 0;
  double m_dYMax = 0.0;
  double m_dYMin = 0.0;
  std::array<CChartSeries, kSeriesCount> m_aSeries;
  CString m_strTitle;
  CString m_strYAxisTitle;
  CString m_strXAxisTitle;
  CRect m_rcFrame;
  CRect m_rcPlot;
  CRect m_rcChart;
  CRect m_rcXLabels;
  CRect m_rcYLabels;
  CRect m_rcTitle;
  CRect m_rcImage;
  COLORREF m_crBackground = 0x00FFFFC8;
  int m_nChartType = 0;
  SaveFailure m_eSaveFailure = SaveFailure::kNone;
};

}  // namespace plotvane
