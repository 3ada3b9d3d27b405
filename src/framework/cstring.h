// SPDX-License-Identifier: MIT
// The platform's text type: an 8-bit (ANSI) string with printf-style formatting.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plotvane {

class CString {
 public:
  CString() = default;
  // A null pointer is an empty text.
  CString(const char* psz) : m_str(psz ? psz : "") {}  // NOLINT(google-explicit-constructor)
  explicit CString(std::string str) : m_str(std::move(str)) {}
  explicit CString(std::string_view text) : m_str(text) {}

  // Replaces the contents with the C runtime's formatting of the arguments.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

  int GetLength() const;
  bool IsEmpty() const { return m_str.empty(); }
  const char* c_str() const { return m_str.c_str(); }
  operator const char*() const { return m_str.c_str(); }  // NOLINT(google-explicit-constructor)
  const std::string& str() const { return m_str; }

  friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
  friend bool operator==(const CString& a, const char* b) { return a.m_str == (b ? b : ""); }

 private:
  std::string m_str;
};

// A growable array of texts, indexed from 0.
class CStringArray {
 public:
  int GetSize() const { return static_cast<int>(m_items.size()); }
  // Grows with empty texts up to index when needed. index must be >= 0.
  void SetAtGrow(int index, const CString& text);
  // The same for a text not yet held in a CString: appending makes it in place.
  void SetAtGrow(int index, std::string_view text) {
    const auto i = static_cast<std::size_t>(index);
    if (i == m_items.size()) {
      m_items.emplace_back(text);
    } else {
      SetAtGrow(index, CString(text));
    }
  }
  const CString& GetAt(int index) const { return m_items[static_cast<std::size_t>(index)]; }
  void SetSize(int size) { m_items.resize(static_cast<std::size_t>(size < 0 ? 0 : size)); }
  void RemoveAll() { m_items.clear(); }
  // Room for `count` texts without regrowth (not an operation of the platform's array).
  void Reserve(std::size_t count) { m_items.reserve(count); }

 private:
  std::vector<CString> m_items;
};

}  // namespace plotvane
