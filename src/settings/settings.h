// The per-screensaver options in the registry: "mute" and "ignore", each the text "1" or "0",
// under HKEY_CURRENT_USER\Software\Tessaly\Screensavers\{GUID}\, the key named by the package
// GUID so that every screensaver made from the program has options of its own.
#pragma once

#include <windows.h>

#include <string>

namespace settings {

// "Software\Tessaly\Screensavers\" + the GUID as StringFromCLSID writes it + "\".
std::string SettingsKeyPath(const GUID& package_guid);

// The two texts as stored; each "0" when its value is missing or the key cannot be had.
struct SettingsTexts {
  std::string mute = "0";
  std::string ignore = "0";
};

// Opens (creating it when missing) the key with full access and reads both values. A value of
// another type than a string raises "Invalid data type for 'NAME'" and no texts are delivered.
SettingsTexts LoadSettings(const GUID& package_guid);

// Writes "mute" then "ignore" as REG_SZ "1" or "0". "Failed to set data for 'NAME'" when a set
// fails ("ignore" is not written after "mute" failed). A key that can be neither opened nor
// created writes nothing and reports nothing.
void SaveSettings(const GUID& package_guid, bool mute, bool ignore);

// How a text is read. The dialog (both boxes) and the player (mute) take a text as on only
// when it is exactly "1"; the player takes "ignore" as on for every text but "0". The rules
// agree on everything the program writes.
inline bool IsOn(const std::string& text) { return text == "1"; }
inline bool PlayerIgnoresMouse(const std::string& ignore_text) { return ignore_text != "0"; }

}  // namespace settings
