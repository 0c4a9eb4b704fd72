// A list of 8-bit strings whose indexed access is checked: an index past the end raises
// EStringListError "List index out of bounds (N)".
#pragma once

#include <string>
#include <vector>

namespace forms {

class StringList {
 public:
  void Add(std::string text) { items_.push_back(std::move(text)); }
  void Assign(std::vector<std::string> items) { items_ = std::move(items); }
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& Strings(int index) const;

 private:
  std::vector<std::string> items_;
};

}  // namespace forms
