// The settings key of one screensaver in the real registry, for tests: seeded with values of
// any type, read back raw, removed at the end.
#pragma once

#include <windows.h>

#include <ostream>
#include <string>

namespace wintest {

// One value as seeded or as read back: its type and its raw bytes.
struct RawValue {
  DWORD type;
  std::string data;
  bool operator==(const RawValue& o) const { return type == o.type && data == o.data; }
};
std::ostream& operator<<(std::ostream& os, const RawValue& v);

inline RawValue Sz(const std::string& text) { return {REG_SZ, text + '\0'}; }
RawValue Dword(DWORD v);
// What Read gives for a value that does not exist.
inline RawValue Missing() { return {REG_NONE, "<missing>"}; }

GUID NewGuid();

// HKCU\Software\Tessaly\Screensavers\{GUID}\ of a fresh GUID (or a given one).
class SettingsKey {
 public:
  SettingsKey();
  explicit SettingsKey(const GUID& guid);
  ~SettingsKey() { Remove(); }
  SettingsKey(const SettingsKey&) = delete;
  SettingsKey& operator=(const SettingsKey&) = delete;

  const GUID& Guid() const { return guid_; }
  const std::string& Path() const { return path_; }
  bool Exists() const;
  DWORD ValueCount() const;  // 0xFFFF when the key does not exist
  bool Seed(const char* name, const RawValue& value);
  RawValue Read(const char* name) const;
  void Remove();

 private:
  GUID guid_;
  std::string path_;
};

// The Tessaly key made volatile for one test: no non-volatile key can be created below it then,
// which is the one way to have a settings key that can be neither opened nor created.
class VolatileVendorKey {
 public:
  VolatileVendorKey();
  ~VolatileVendorKey();
  bool Ok() const { return ok_; }

 private:
  bool ok_ = false;
};

}  // namespace wintest
