// SPDX-License-Identifier: MIT
// The library's one exported function, and the internal entry it is made of.
//
// Loading the library runs nothing and registers nothing: there is no state of the
// library's own, each call builds, draws and destroys its own chart.
#include <new>
#include <stdexcept>

#include "chart/chart.h"
#include "entry/draw_chart.h"
#include "entry/load_chart.h"
#include "framework/file.h"
#include "plotvane/plotvane.h"

namespace plotvane {
namespace {

int ResultOf(SaveFailure failure) {
  switch (failure) {
    case SaveFailure::kNone: return PLOTVANE_OK;
    case SaveFailure::kImageSize: return PLOTVANE_E_IMAGE_SIZE;
    case SaveFailure::kNoMemory: return PLOTVANE_E_NO_MEMORY;
    case SaveFailure::kCreateFile: return PLOTVANE_E_CREATE_FILE;
    case SaveFailure::kWriteFile: return PLOTVANE_E_WRITE_FILE;
    case SaveFailure::kScreenDepth: return PLOTVANE_E_SCREEN_DEPTH;
  }
  return PLOTVANE_E_WRITE_FILE;
}

int LoadAndDraw(const double* data, const std::uint32_t* colors, const OutputArgs& output,
                const GridSize& grid, const ChartArgs& args, CPictureTarget& target) {
  CChart chart;
  const int loaded = LoadChart(chart, data, colors, output, grid, args);
  if (loaded != PLOTVANE_OK) return loaded;
  if (chart.DrawDib(target)) return PLOTVANE_OK;
  return ResultOf(chart.GetSaveFailure());
}

}  // namespace

std::int32_t DrawChart(const double* data, const std::uint32_t* colors, const OutputArgs& output,
                       const GridSize& grid, const ChartArgs& args, CPictureTarget& target) noexcept {
  // No exception may cross into a C caller.
  try {
    return LoadAndDraw(data, colors, output, grid, args, target);
  } catch (const CFileException&) {
    return PLOTVANE_E_WRITE_FILE;
  } catch (const std::bad_alloc&) {
    return PLOTVANE_E_NO_MEMORY;
  } catch (const std::length_error&) {
    return PLOTVANE_E_NO_MEMORY;
  } catch (...) {
    // Whatever failed, the picture was not written.
    return PLOTVANE_E_WRITE_FILE;
  }
}

}  // namespace plotvane

extern "C" int32_t PLOTVANE_CALL ChartToBmp(const double* data, const uint32_t* colors,
                                            const OutputArgs* output, const GridSize* grid,
                                            const ChartArgs* chart) {
  if (data == nullptr || colors == nullptr || output == nullptr || grid == nullptr ||
      chart == nullptr || output->path == nullptr) {
    return PLOTVANE_E_ARGUMENT;
  }
  // Only the path's copy can throw here; the target's file is closed, or its
  // temporary file removed, before the result returns.
  try {
    plotvane::CBmpFileTarget file{plotvane::CString(output->path)};
    return plotvane::DrawChart(data, colors, *output, *grid, *chart, file);
  } catch (const std::bad_alloc&) {
    return PLOTVANE_E_NO_MEMORY;
  } catch (...) {
    return PLOTVANE_E_WRITE_FILE;
  }
}
