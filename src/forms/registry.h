// Registry access: one open key at a time below a root key, string values read and written
// with the rules the program's settings rely on. Failures of value operations raise
// ERegistryException; a key that cannot be opened is reported by OpenKey's result.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace forms {

class Registry {
 public:
  // Keys are opened below HKEY_CURRENT_USER with `access`.
  explicit Registry(REGSAM access = KEY_ALL_ACCESS) : access_(access) {}
  ~Registry() { CloseKey(); }
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  void SetRootKey(HKEY root) {
    CloseKey();
    root_ = root;
  }
  // Opens `path` below the root key; with `can_create` the key and any missing key above it
  // are created (non-volatile). False when it can be neither opened nor created.
  bool OpenKey(const std::string& path, bool can_create);
  void CloseKey();
  HKEY CurrentKey() const { return key_; }

  // Whether the value exists: a query of its type and size, without its data, succeeds.
  bool ValueExists(const std::string& name) const;
  // The value as text. A value whose size is 0, or whose size cannot be queried, is the empty
  // text whatever its type. Otherwise its data is fetched ("Failed to get data for 'NAME'"
  // when that fails) and must be REG_SZ or REG_EXPAND_SZ, taken literally ("Invalid data type
  // for 'NAME'" otherwise); the text ends at the first zero byte.
  std::string ReadString(const std::string& name) const;
  // The value as a 32-bit integer: its data is queried into a 4-byte buffer. "Failed to get
  // data for 'NAME'" when that fails (missing, or more than 4 bytes); "Invalid data type for
  // 'NAME'" when it is not REG_DWORD.
  std::int32_t ReadInteger(const std::string& name) const;
  // Sets the value as REG_SZ with its terminating zero; "Failed to set data for 'NAME'".
  void WriteString(const std::string& name, const std::string& value);

 private:
  REGSAM access_;
  HKEY root_ = HKEY_CURRENT_USER;
  HKEY key_ = nullptr;
};

}  // namespace forms
