/*
 * Gives checked access by index: a negative index, or one at or past Count(), throws.
 */
#include "forms/string_list.h"

#include "forms/exceptions.h"

namespace forms {

const std::string& StringList::Strings(int index) const {
  if (index < 0 || index >= Count())
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  return items_[static_cast<std::size_t>(index)];
}

}  // namespace forms
