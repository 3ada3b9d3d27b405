// SPDX-License-Identifier: MIT
// Root of the platform's object classes: the chart series derive from it.
#pragma once

namespace plotvane {

class CObject {
 public:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
  virtual ~CObject() = default;

  // Archiving, diagnostics and run-time class information exist on the platform's
  // root class but nothing here uses them; they are kept as no-ops so that derived
  // classes keep the same table of operations.
  virtual void Serialize() {}
  virtual void AssertValid() const {}
  virtual void Dump() const {}
};

}  // namespace plotvane
