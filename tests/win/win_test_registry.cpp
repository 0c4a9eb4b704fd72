/*
 * Plants and inspects registry values under HKEY_CURRENT_USER as a type plus raw bytes.
 * Constructing a SettingsKey only works out its path from a GUID; Seed creates the key, and the
 * destructor removes it. The methods that need a handle open and close their own, so none stays
 * open between calls. VolatileVendorKey works higher up: it deletes the whole vendor tree before
 * recreating it and again at its end, taking the settings keys below with it.
 */
#include "win_test_registry.h"

#include <objbase.h>

#include <cstdio>

namespace wintest {

namespace {
std::string KeyPathOf(const GUID& g) {
  char text[64];
  std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return std::string("Software\\Tessaly\\Screensavers\\") + text;
}
}  // namespace

std::ostream& operator<<(std::ostream& os, const RawValue& v) {
  os << "type " << v.type << " data \"";
  // A NUL is shown as \0, so that a string with its terminator differs visibly from one without:
  // Sz("ab") prints ab\0.
  for (char c : v.data) os << (c == '\0' ? std::string("\\0") : std::string(1, c));
  return os << '"';
}

// The bytes are taken as they lie in memory, low byte first: 1 becomes 01 00 00 00.
RawValue Dword(DWORD v) { return {REG_DWORD, std::string(reinterpret_cast<const char*>(&v), 4)}; }

GUID NewGuid() {
  GUID g;
  CoCreateGuid(&g);
  return g;
}

SettingsKey::SettingsKey() : SettingsKey(NewGuid()) {}
SettingsKey::SettingsKey(const GUID& guid) : guid_(guid), path_(KeyPathOf(guid)) {}

bool SettingsKey::Exists() const {
  HKEY k;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

DWORD SettingsKey::ValueCount() const {
  HKEY k;
  DWORD count = 0xFFFF;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return count;
  RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                   nullptr);
  RegCloseKey(k);
  return count;
}

bool SettingsKey::Seed(const char* name, const RawValue& v) {
  HKEY k;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) !=
      ERROR_SUCCESS)
    return false;
  // The size comes from the data alone, so a test can also seed a string without its terminator.
  const bool ok = RegSetValueExA(k, name, 0, v.type, reinterpret_cast<const BYTE*>(v.data.data()),
                                 static_cast<DWORD>(v.data.size())) == ERROR_SUCCESS;
  RegCloseKey(k);
  return ok;
}

RawValue SettingsKey::Read(const char* name) const {
  HKEY k;
  RawValue v = Missing();
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return v;
  char data[256];
  DWORD size = sizeof data;
  DWORD type = 0;
  // On success size holds the bytes really stored, so embedded and trailing NULs are kept.
  if (RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS)
    v = RawValue{type, std::string(data, size)};
  RegCloseKey(k);
  return v;
}

void SettingsKey::Remove() { RegDeleteKeyA(HKEY_CURRENT_USER, path_.c_str()); }

namespace {

void DeleteTree(const std::string& path) {
  HKEY k;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return;
  char name[256];
  for (;;) {
    DWORD n = sizeof name;
    // Index 0 is asked for each time, because deleting a subkey moves the others down.
    if (RegEnumKeyExA(k, 0, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    DeleteTree(path + "\\" + name);
  }
  RegCloseKey(k);
  RegDeleteKeyA(HKEY_CURRENT_USER, path.c_str());
}

}  // namespace

VolatileVendorKey::VolatileVendorKey() {
  // An existing key must go first: creating it again would merely open it and ignore the volatile
  // option.
  DeleteTree("Software\\Tessaly");
  HKEY k;
  ok_ = RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tessaly", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &k, nullptr) == ERROR_SUCCESS;
  if (ok_) RegCloseKey(k);
}

VolatileVendorKey::~VolatileVendorKey() { DeleteTree("Software\\Tessaly"); }

}  // namespace wintest
