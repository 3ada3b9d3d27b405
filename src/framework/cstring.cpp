// SPDX-License-Identifier: MIT
#include "framework/cstring.h"

#include <cstdarg>
#include <cstdio>
#include <limits>

namespace plotvane {

void CString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  const int needed = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (needed < 0) {
    m_str.clear();
  } else {
    std::string out(static_cast<std::size_t>(needed) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(needed));
    m_str = std::move(out);
  }
  va_end(args);
}

int CString::GetLength() const {
  // Texts longer than an int can count are reported at the int limit.
  constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<int>::max());
  return static_cast<int>(m_str.size() > kMax ? kMax : m_str.size());
}

void CStringArray::SetAtGrow(int index, const CString& text) {
  const auto i = static_cast<std::size_t>(index);
  // Appending, as a chart's labels are set, copies the text once.
  if (i == m_items.size()) {
    m_items.push_back(text);
    return;
  }
  if (i > m_items.size()) m_items.resize(i + 1);
  m_items[i] = text;
}

}  // namespace plotvane
