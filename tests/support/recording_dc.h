// SPDX-License-Identifier: MIT
// A device context that records every drawing call together with the state the call
// draws with, then forwards it to CDC so that the call still draws.
//
// Use it like any CDC: select a bitmap into it for pixels, or leave it without one to
// observe the calls alone. The queries at the bottom pick calls of one kind, and
// Lines() joins each LineTo with the position it started from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "gdi/gdi.h"

namespace plotvane::testing {

enum class DcOp {
  kSelectPen,
  kSelectBrush,
  kSelectFont,
  kMoveTo,
  kLineTo,
  kRectangle,
  kEllipse,
  kPolygon,
  kDrawText,
  kSetBkMode,
  kSetBkColor,
  kSetTextColor,
};

inline const char* DcOpName(DcOp op) {
  switch (op) {
    case DcOp::kSelectPen: return "SelectPen";
    case DcOp::kSelectBrush: return "SelectBrush";
    case DcOp::kSelectFont: return "SelectFont";
    case DcOp::kMoveTo: return "MoveTo";
    case DcOp::kLineTo: return "LineTo";
    case DcOp::kRectangle: return "Rectangle";
    case DcOp::kEllipse: return "Ellipse";
    case DcOp::kPolygon: return "Polygon";
    case DcOp::kDrawText: return "DrawText";
    case DcOp::kSetBkMode: return "SetBkMode";
    case DcOp::kSetBkColor: return "SetBkColor";
    case DcOp::kSetTextColor: return "SetTextColor";
  }
  return "?";
}

inline std::ostream& operator<<(std::ostream& os, DcOp op) { return os << DcOpName(op); }

// What was current when a call was made. For a SelectObject call it is the state after
// the selection.
struct DcState {
  int penWidth = 0;
  COLORREF penColor = 0;
  bool stockPen = false;
  COLORREF brushColor = 0;
  bool stockBrush = false;
  LOGFONT font;
  bool stockFont = false;
  int bkMode = 0;
  COLORREF bkColor = 0;
  COLORREF textColor = 0;
};

struct DcCall {
  DcOp op = DcOp::kMoveTo;
  DcState state;
  // MoveTo/LineTo: the point; LineTo also where it started (`from`).
  POINT point;
  POINT from;
  // Rectangle, Ellipse and DrawText: the box.
  RECT rect;
  // Polygon: the points.
  std::vector<POINT> points;
  // DrawText: the text and format.
  std::string text;
  unsigned format = 0;
  // SetBkMode, SetBkColor, SetTextColor: the argument. Select*: 1 when it selects the
  // surface's stock object back, else 0.
  std::uint32_t value = 0;
  // Select*: the object selected, for matching a selection with its undoing.
  const void* object = nullptr;
};

// A drawn 1-pixel-or-wider line segment: from the current position to a LineTo point.
struct RecordedLine {
  POINT from;
  POINT to;
  int penWidth = 0;
  COLORREF penColor = 0;
  bool stockPen = false;
};

inline bool operator==(const RecordedLine& a, const RecordedLine& b) {
  return a.from == b.from && a.to == b.to && a.penWidth == b.penWidth &&
         a.penColor == b.penColor && a.stockPen == b.stockPen;
}

inline std::ostream& operator<<(std::ostream& os, const POINT& p) {
  return os << "(" << p.x << ", " << p.y << ")";
}

inline std::ostream& operator<<(std::ostream& os, const RECT& r) {
  return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

inline std::ostream& operator<<(std::ostream& os, const RecordedLine& l) {
  return os << l.from << "->" << l.to << " pen " << l.penWidth << " #" << std::hex << l.penColor
            << std::dec << (l.stockPen ? " stock" : "");
}

class RecordingDC : public CDC {
 public:
  RecordingDC()
      : m_pStockPen(GetCurrentPen()),
        m_pStockBrush(GetCurrentBrush()),
        m_pStockFont(GetCurrentFont()) {}

  CPen* SelectObject(CPen* pen) override {
    CPen* previous = CDC::SelectObject(pen);
    Record(DcOp::kSelectPen).object = pen;
    m_calls.back().value = pen == m_pStockPen ? 1 : 0;
    return previous;
  }
  CBrush* SelectObject(CBrush* brush) override {
    CBrush* previous = CDC::SelectObject(brush);
    Record(DcOp::kSelectBrush).object = brush;
    m_calls.back().value = brush == m_pStockBrush ? 1 : 0;
    return previous;
  }
  CFont* SelectObject(CFont* font) override {
    CFont* previous = CDC::SelectObject(font);
    Record(DcOp::kSelectFont).object = font;
    m_calls.back().value = font == m_pStockFont ? 1 : 0;
    return previous;
  }
  using CDC::SelectObject;

  POINT MoveTo(int x, int y) override {
    Record(DcOp::kMoveTo).point = POINT{x, y};
    return CDC::MoveTo(x, y);
  }
  bool LineTo(int x, int y) override {
    DcCall& call = Record(DcOp::kLineTo);
    call.from = GetCurrentPosition();
    call.point = POINT{x, y};
    return CDC::LineTo(x, y);
  }
  bool Rectangle(int left, int top, int right, int bottom) override {
    Record(DcOp::kRectangle).rect = RECT{left, top, right, bottom};
    return CDC::Rectangle(left, top, right, bottom);
  }
  // Each box is recorded as the Rectangle call it stands for.
  void Rectangles(const RECT* boxes, std::size_t count) override {
    for (std::size_t i = 0; i < count; ++i) Rectangle(boxes[i].left, boxes[i].top, boxes[i].right, boxes[i].bottom);
  }
  // Each point is recorded as the LineTo call it stands for.
  void PolylineTo(const POINT* points, std::size_t count) override {
    for (std::size_t i = 0; i < count; ++i) LineTo(points[i].x, points[i].y);
  }
  // Each box is recorded as the Ellipse call it stands for.
  void Ellipses(const RECT* boxes, std::size_t count) override {
    for (std::size_t i = 0; i < count; ++i) Ellipse(boxes[i].left, boxes[i].top, boxes[i].right, boxes[i].bottom);
  }
  bool Ellipse(int left, int top, int right, int bottom) override {
    Record(DcOp::kEllipse).rect = RECT{left, top, right, bottom};
    return CDC::Ellipse(left, top, right, bottom);
  }
  // Each polygon is recorded as the Polygon call it stands for.
  void Polygons(const POINT* points, int pointsEach, std::size_t count) override {
    for (std::size_t i = 0; i < count; ++i) Polygon(points + i * static_cast<std::size_t>(pointsEach), pointsEach);
  }
  bool Polygon(const POINT* points, int count) override {
    DcCall& call = Record(DcOp::kPolygon);
    if (points != nullptr && count > 0) call.points.assign(points, points + count);
    return CDC::Polygon(points, count);
  }
  int DrawText(const char* text, int count, RECT* rect, unsigned format) override {
    DcCall& call = Record(DcOp::kDrawText);
    if (text != nullptr && count > 0) call.text.assign(text, static_cast<std::size_t>(count));
    if (rect != nullptr) call.rect = *rect;
    call.format = format;
    return CDC::DrawText(text, count, rect, format);
  }
  using CDC::DrawText;
  int SetBkMode(int mode) override {
    Record(DcOp::kSetBkMode).value = static_cast<std::uint32_t>(mode);
    return CDC::SetBkMode(mode);
  }
  COLORREF SetBkColor(COLORREF color) override {
    Record(DcOp::kSetBkColor).value = color;
    return CDC::SetBkColor(color);
  }
  COLORREF SetTextColor(COLORREF color) override {
    Record(DcOp::kSetTextColor).value = color;
    return CDC::SetTextColor(color);
  }

  // ---- Queries ----
  const std::vector<DcCall>& Calls() const { return m_calls; }
  void Clear() { m_calls.clear(); }

  std::vector<DcCall> Calls(DcOp op) const {
    std::vector<DcCall> out;
    for (const DcCall& call : m_calls) {
      if (call.op == op) out.push_back(call);
    }
    return out;
  }

  // The kinds of call in order, for checking a sequence.
  std::vector<DcOp> Ops() const {
    std::vector<DcOp> out;
    for (const DcCall& call : m_calls) out.push_back(call.op);
    return out;
  }

  // The drawing calls only (shapes, lines and text), without selections and settings.
  std::vector<DcCall> Drawings() const {
    std::vector<DcCall> out;
    for (const DcCall& call : m_calls) {
      switch (call.op) {
        case DcOp::kLineTo:
        case DcOp::kRectangle:
        case DcOp::kEllipse:
        case DcOp::kPolygon:
        case DcOp::kDrawText:
          out.push_back(call);
          break;
        default:
          break;
      }
    }
    return out;
  }

  std::vector<RecordedLine> Lines() const {
    std::vector<RecordedLine> out;
    for (const DcCall& call : m_calls) {
      if (call.op != DcOp::kLineTo) continue;
      out.push_back(RecordedLine{call.from, call.point, call.state.penWidth, call.state.penColor,
                                 call.state.stockPen});
    }
    return out;
  }

  std::vector<RECT> Rects(DcOp op) const {
    std::vector<RECT> out;
    for (const DcCall& call : m_calls) {
      if (call.op == op) out.push_back(call.rect);
    }
    return out;
  }

  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const DcCall& call : m_calls) {
      if (call.op == DcOp::kDrawText) out.push_back(call.text);
    }
    return out;
  }

  // True when the recorded selections nest: every pen, brush and font selected was
  // selected away again by putting back what it had replaced, innermost first, and the
  // stock objects are current at the end.
  bool SelectionsBalanced() const {
    const std::pair<DcOp, const void*> kinds[] = {{DcOp::kSelectPen, m_pStockPen},
                                                  {DcOp::kSelectBrush, m_pStockBrush},
                                                  {DcOp::kSelectFont, m_pStockFont}};
    for (const auto& [op, stock] : kinds) {
      std::vector<const void*> selected{stock};
      for (const DcCall& call : m_calls) {
        if (call.op != op) continue;
        if (selected.size() >= 2 && selected[selected.size() - 2] == call.object) {
          selected.pop_back();
        } else {
          selected.push_back(call.object);
        }
      }
      if (selected.size() != 1) return false;
    }
    return IsRestored();
  }

 private:
  DcCall& Record(DcOp op) {
    DcCall call;
    call.op = op;
    const CPen* pen = GetCurrentPen();
    call.state.penWidth = pen->GetWidth();
    call.state.penColor = pen->GetColor();
    call.state.stockPen = pen == m_pStockPen;
    const CBrush* brush = GetCurrentBrush();
    call.state.brushColor = brush->GetColor();
    call.state.stockBrush = brush == m_pStockBrush;
    call.state.font = GetCurrentFont()->GetLogFont();
    call.state.stockFont = GetCurrentFont() == m_pStockFont;
    call.state.bkMode = GetBkMode();
    call.state.bkColor = GetBkColor();
    call.state.textColor = GetTextColor();
    m_calls.push_back(std::move(call));
    return m_calls.back();
  }

  const CPen* m_pStockPen;
  const CBrush* m_pStockBrush;
  const CFont* m_pStockFont;
  std::vector<DcCall> m_calls;
};

}  // namespace plotvane::testing
