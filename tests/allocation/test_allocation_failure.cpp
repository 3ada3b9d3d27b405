// SPDX-License-Identifier: MIT
// Every allocation of one whole ChartToBmp call failed in turn, through a counting
// operator new: whichever fails, the call returns (it never ends its caller), reports
// the lack of memory, and leaves no file behind and an earlier picture as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "gdi/gdi.h"
#include "plotvane/plotvane.h"
#include "render/drawing_scope.h"
#include "support/test_files.h"
#include "entry/test_reliability_support.h"

namespace {

// Only the thread that armed the counter sees failures, so the test framework's own
// allocations and other threads are never affected.
thread_local bool t_bCounting = false;
thread_local std::int64_t t_nCount = 0;
thread_local std::int64_t t_nFailAt = -1;
// The allocation being failed, for the message of a call that ends the process.
std::int64_t g_nFailing = -1;

bool NextAllocationFails() {
  if (!t_bCounting) return false;
  return t_nCount++ == t_nFailAt;
}

void* Allocate(std::size_t size, std::size_t alignment) {
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  if (NextAllocationFails()) throw std::bad_alloc();
  void* block = Allocate(size, alignment);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* AllocateOrNull(std::size_t size, std::size_t alignment) noexcept {
  if (NextAllocationFails()) return nullptr;
  return Allocate(size, alignment);
}

// Counts the allocations made while alive and fails the one at `failAt` (none: -1).
class CountedAllocations {
 public:
  explicit CountedAllocations(std::int64_t failAt) {
    t_nCount = 0;
    t_nFailAt = failAt;
    g_nFailing = failAt;
    t_bCounting = true;
  }
  ~CountedAllocations() {
    t_bCounting = false;
    t_nFailAt = -1;
  }
  CountedAllocations(const CountedAllocations&) = delete;
  CountedAllocations& operator=(const CountedAllocations&) = delete;

  std::int64_t Count() const { return t_nCount; }
};

}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size, 0); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) {
  return AllocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return AllocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size, 0);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace plotvane {
namespace {

using reliability::ChartCall;
using reliability::FullChart;
using reliability::PreviousPicture;
using test_support::IsCompleteBmp;
using test_support::ReadBytes;
using test_support::ScratchDir;
using test_support::TreeEntries;
using test_support::WriteBytes;

[[noreturn]] void ReportTermination() {
  std::fprintf(stderr, "the call ended the process when allocation %lld failed\n",
               static_cast<long long>(g_nFailing));
  std::abort();
}

struct Case {
  const char* name;
  ChartCall call;
  bool replacing;  // an earlier picture is at the path
};

ChartCall Marked(std::int32_t type, std::int32_t marker) {
  ChartCall call = FullChart(type);
  call.marker = marker;
  return call;
}

class EveryAllocationFails : public ::testing::TestWithParam<Case> {};

TEST_P(EveryAllocationFails, ReportsNoMemoryAndLeavesNoFile) {
  const std::terminate_handler previous = std::set_terminate(ReportTermination);
  const Case& c = GetParam();
  ScratchDir dir;
  const std::string path = dir.File("chart.bmp");
  const std::vector<std::uint8_t> earlier = PreviousPicture();

  // A first call makes whatever a process might keep for every later one.
  ASSERT_EQ(c.call.Run(path), PLOTVANE_OK);
  ASSERT_TRUE(IsCompleteBmp(ReadBytes(path), c.call.ImageWidth(), c.call.ImageHeight()));
  std::int64_t allocations = 0;
  {
    CountedAllocations counted(-1);
    ASSERT_EQ(c.call.Run(path), PLOTVANE_OK);
    allocations = counted.Count();
  }
  ASSERT_GT(allocations, 0);

  const std::set<std::string> before =
      c.replacing ? std::set<std::string>{"chart.bmp"} : std::set<std::string>{};
  for (std::int64_t k = 0; k < allocations; ++k) {
    for (const std::string& name : TreeEntries(dir.Path())) {
      std::filesystem::remove(dir.Path() / name);
    }
    if (c.replacing) WriteBytes(path, earlier);
    std::int32_t result = 0;
    {
      CountedAllocations counted(k);
      result = c.call.Run(path);
    }
    const std::string at = "allocation " + std::to_string(k) + " of " + std::to_string(allocations);
    const std::set<std::string> entries = TreeEntries(dir.Path());
    EXPECT_EQ(result, PLOTVANE_E_NO_MEMORY) << at;
    EXPECT_EQ(entries, before) << at;
    if (c.replacing) {
      EXPECT_TRUE(ReadBytes(path) == earlier) << at << " changed the earlier file";
    }
  }
  std::set_terminate(previous);
}

// Restoring runs in destructors while an exception may be passing: selecting, putting
// back and destroying a selected object must not allocate, in one context or several.
TEST(SelectionAllocates, NothingToSelectRestoreOrForget) {
  CDC first;
  CDC second;
  first.CreateCompatibleDC(nullptr);
  second.CreateCompatibleDC(nullptr);
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&first, 4, 4));
  CPalette palette;
  ASSERT_TRUE(palette.CreatePalette(0x300, {PALETTEENTRY{}}));
  CountedAllocations counted(-1);
  {
    CPen pen(PS_SOLID, 3, 0x0000FF);
    CBrush brush(0x00FF00);
    CFont font;
    CreateChartFont(font, kLabelFontHeight, 0);
    ScopedSelect<CPen> firstPen(first, pen);
    ScopedSelect<CPen> secondPen(second, pen);
    ScopedSelect<CBrush> firstBrush(first, brush);
    ScopedSelect<CFont> firstFont(first, font);
    ScopedSelect<CFont> secondFont(second, font);
    first.SelectObject(&bitmap);
    first.SelectPalette(&palette, false);
    {
      CPen inner(PS_SOLID, 1, 0);
      ScopedSelect<CPen> innerPen(first, inner);
    }
    EXPECT_EQ(first.GetCurrentPen(), &pen);
  }
  EXPECT_TRUE(first.IsRestored());
  EXPECT_TRUE(second.IsRestored());
  {
    // Destroyed while selected: both contexts go back to their stock objects.
    CPen pen(PS_SOLID, 2, 0);
    first.SelectObject(&pen);
    second.SelectObject(&pen);
  }
  EXPECT_TRUE(first.IsRestored());
  EXPECT_TRUE(second.IsRestored());
  EXPECT_EQ(counted.Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Charts, EveryAllocationFails,
    ::testing::Values(
        Case{"overlap_new_file", Marked(PLOTVANE_TYPE_OVERLAP, PLOTVANE_MARKER_DIAMOND), false},
        Case{"overlap_replacing", Marked(PLOTVANE_TYPE_OVERLAP, PLOTVANE_MARKER_CIRCLE), true},
        Case{"side_by_side", FullChart(PLOTVANE_TYPE_SIDE_BY_SIDE), false},
        Case{"stacked", FullChart(PLOTVANE_TYPE_STACKED), true}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace plotvane
