/*
 * Keeps the two options of one screensaver in the registry. Loading and saving both build the key
 * path from the package GUID, so they meet at the same key only when given the same GUID.
 */
#include "settings/settings.h"

#include <objbase.h>

#include "forms/registry.h"

namespace settings {

namespace {
constexpr char kMuteValue[] = "mute";
constexpr char kIgnoreValue[] = "ignore";
}  // namespace

std::string SettingsKeyPath(const GUID& package_guid) {
  std::string text;
  LPOLESTR wide = nullptr;
  if (SUCCEEDED(StringFromCLSID(package_guid, &wide)) && wide) {
    char narrow[64] = {};
    const int n = WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, sizeof narrow, nullptr, nullptr);
    // The returned length counts the terminating zero, which must not end up inside the path.
    if (n > 0) text.assign(narrow, static_cast<std::size_t>(n - 1));
    CoTaskMemFree(wide);
  }
  return "Software\\Tessaly\\Screensavers\\" + text + "\\";
}

SettingsTexts LoadSettings(const GUID& package_guid) {
  SettingsTexts texts;
  forms::Registry registry(KEY_ALL_ACCESS);
  // Passing true creates a missing key, so even a load can write to the registry.
  if (!registry.OpenKey(SettingsKeyPath(package_guid), true)) return texts;
  // A missing value is not read, which leaves the default "0" standing.
  if (registry.ValueExists(kMuteValue)) texts.mute = registry.ReadString(kMuteValue);
  if (registry.ValueExists(kIgnoreValue)) texts.ignore = registry.ReadString(kIgnoreValue);
  return texts;
}

void SaveSettings(const GUID& package_guid, bool mute, bool ignore) {
  forms::Registry registry(KEY_ALL_ACCESS);
  if (!registry.OpenKey(SettingsKeyPath(package_guid), true)) return;
  registry.WriteString(kMuteValue, mute ? "1" : "0");
  registry.WriteString(kIgnoreValue, ignore ? "1" : "0");
}

}  // namespace settings
