/*
 * Keeps at most one registry key open below a root key and reads and writes its values through the
 * ANSI registry functions. OpenKey chooses the key that the value methods then use. It closes the
 * previous key first, so a failed open leaves no key open at all. Without an open key ValueExists
 * gives false and ReadString the empty text, while ReadInteger and WriteString throw.
 */
#include "forms/registry.h"

#include <vector>

#include "forms/exceptions.h"

namespace forms {

bool Registry::OpenKey(const std::string& path, bool can_create) {
  CloseKey();
  HKEY key = nullptr;
  LONG result;
  if (can_create) {
    DWORD disposition = 0;
    result = RegCreateKeyExA(root_, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access_, nullptr, &key,
                             &disposition);
  } else {
    result = RegOpenKeyExA(root_, path.c_str(), 0, access_, &key);
  }
  if (result != ERROR_SUCCESS) return false;
  key_ = key;
  return true;
}

void Registry::CloseKey() {
  if (key_) {
    RegCloseKey(key_);
    key_ = nullptr;
  }
}

bool Registry::ValueExists(const std::string& name) const {
  DWORD type = 0, size = 0;
  return key_ && RegQueryValueExA(key_, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
}

std::string Registry::ReadString(const std::string& name) const {
  DWORD type = 0, size = 0;
  if (!key_ || RegQueryValueExA(key_, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size == 0)
    return std::string();
  // The first query gave only the size. If the value grows or is deleted before the second query,
  // that query fails and the exception below is raised.
  std::vector<char> data(size);
  if (RegQueryValueExA(key_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
      ERROR_SUCCESS)
    throw ERegistryException("Failed to get data for '" + name + "'");
  if (type != REG_SZ && type != REG_EXPAND_SZ) throw ERegistryException("Invalid data type for '" + name + "'");
  if (size > data.size()) size = static_cast<DWORD>(data.size());
  // Registry text may be stored without a terminating zero, so the scan is also bounded by size.
  std::size_t length = 0;
  while (length < size && data[length] != '\0') ++length;
  return std::string(data.data(), length);
}

void Registry::WriteString(const std::string& name, const std::string& value) {
  // With no open key, ERROR_INVALID_HANDLE takes the place of the call's result, so both failures
  // reach the same throw.
  const LONG result = key_ ? RegSetValueExA(key_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                            static_cast<DWORD>(value.size() + 1))
                           : ERROR_INVALID_HANDLE;
  if (result != ERROR_SUCCESS) throw ERegistryException("Failed to set data for '" + name + "'");
}

std::int32_t Registry::ReadInteger(const std::string& name) const {
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  if (!key_ || RegQueryValueExA(key_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
    throw ERegistryException("Failed to get data for '" + name + "'");
  if (type != REG_DWORD) throw ERegistryException("Invalid data type for '" + name + "'");
  return static_cast<std::int32_t>(value);
}

}  // namespace forms
