// The per-screensaver settings in the real registry of the Wine prefix.
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <vector>

#include "forms/exceptions.h"
#include "forms/registry.h"
#include "win_test_registry.h"

namespace {

using settings::LoadSettings;
using settings::SaveSettings;
using wintest::VolatileVendorKey;
using settings::SettingsKeyPath;
using wintest::Dword;
using wintest::NewGuid;
using wintest::RawValue;
using wintest::SettingsKey;
using wintest::Sz;

// Unlike the result of SettingsKeyPath, this parent path has no trailing backslash. The
// volatile-key test opens it to see that no part of the path below the vendor key was made.
constexpr char kScreensaversKey[] = "Software\\Tessaly\\Screensavers";

TEST(SettingsKeyPath, IsTheGuidInRegistryFormBelowTheScreensaversKey) {
  // In-memory layout: a little-endian 32-bit field, two 16-bit fields, then eight bytes.
  const GUID g = {0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}};
  const std::string path = SettingsKeyPath(g);
  // The first three fields are printed as numbers, so their little-endian storage does not show,
  // while the eight bytes keep their order and split into two and six. Hex letters come out in
  // upper case.
  EXPECT_EQ(path, "Software\\Tessaly\\Screensavers\\{00112233-4455-6677-8899-AABBCCDDEEFF}\\");
  // 30 characters up to the brace, 38 for the braced GUID and 1 for the closing backslash.
  EXPECT_EQ(path.size(), 69u);
  EXPECT_EQ(SettingsKeyPath(GUID{}), "Software\\Tessaly\\Screensavers\\{00000000-0000-0000-0000-000000000000}\\");
}

TEST(LoadSettings, WithoutAKeyGivesTheDefaultsAndLeavesTheKeyEmpty) {
  SettingsKey key;
  // The key has to be absent before the load, or its presence afterwards would prove nothing.
  ASSERT_FALSE(key.Exists());
  const auto texts = LoadSettings(key.Guid());
  EXPECT_EQ(texts.mute, "0");
  EXPECT_EQ(texts.ignore, "0");
  // Loading creates the key as a side effect but writes no defaults into it, so the "0" texts come
  // from LoadSettings and not from stored values.
  EXPECT_TRUE(key.Exists());
  EXPECT_EQ(key.ValueCount(), 0u);
}

// A stored state, what LoadSettings gives for it, and how the dialog and the player read it.
struct StoredState {
  const char* name;
  // Values listed here are seeded in order; a name left out stays missing and has to load as "0".
  std::vector<std::pair<const char*, RawValue>> values;
  const char* error;  // "" when LoadSettings delivers texts
  const char* mute;
  const char* ignore;
  // The dialog and the player read mute alike but ignore differently. An empty ignore text is off
  // for the dialog, yet the player ignores the mouse.
  bool dialog_mute, dialog_ignore, player_mute, player_ignore;
};

class StoredSettings : public testing::TestWithParam<StoredState> {};

TEST_P(StoredSettings, LoadAsTextsReadByTheirRules) {
  const StoredState& c = GetParam();
  SettingsKey key;
  // A failed seed must stop the test, since the missing value would otherwise load as a default
  // and be blamed on LoadSettings.
  for (const auto& v : c.values) ASSERT_TRUE(key.Seed(v.first, v.second));
  settings::SettingsTexts texts;
  // Stays empty when nothing is thrown, so the one comparison after the try block catches both an
  // unexpected exception and an expected one that never came.
  std::string error;
  try {
    texts = LoadSettings(key.Guid());
  } catch (const forms::ERegistryException& e) {
    error = e.Message();
  }
  ASSERT_EQ(error, c.error);
  // After an expected error texts was never assigned, so the remaining columns of such a row are
  // fillers and are not compared.
  if (*c.error) return;
  EXPECT_EQ(texts.mute, c.mute);
  EXPECT_EQ(texts.ignore, c.ignore);
  EXPECT_EQ(settings::IsOn(texts.mute), c.dialog_mute);
  EXPECT_EQ(settings::IsOn(texts.ignore), c.dialog_ignore);
  EXPECT_EQ(settings::IsOn(texts.mute), c.player_mute);
  // In the table only "0" lets the mouse count for the player: "", " 0", "00" and "yes" all give
  // true here, while IsOn needs exactly "1".
  EXPECT_EQ(settings::PlayerIgnoresMouse(texts.ignore), c.player_ignore);
}

// Byte strings with inner or closing zeros carry an explicit length, because a std::string built
// from a bare literal stops at the first zero. The rows also separate a missing value, which loads
// as "0", from a zero-length one, which loads as "" whatever its type. A type error arises only
// when there is data: REG_DWORD with four bytes fails, REG_DWORD with none does not. The row name
// becomes part of the test name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredSettings,
    testing::Values(
        StoredState{"BothOn", {{"mute", Sz("1")}, {"ignore", Sz("1")}}, "", "1", "1", true, true, true, true},
        StoredState{"BothOff", {{"mute", Sz("0")}, {"ignore", Sz("0")}}, "", "0", "0", false, false, false, false},
        StoredState{"OnlyIgnore", {{"mute", Sz("0")}, {"ignore", Sz("1")}}, "", "0", "1", false, true, false, true},
        StoredState{"OnlyMuteStored", {{"mute", Sz("1")}}, "", "1", "0", true, false, true, false},
        StoredState{"EmptyStrings", {{"mute", Sz("")}, {"ignore", Sz("")}}, "", "", "", false, false, false, true},
        StoredState{"OtherTexts", {{"mute", Sz("yes")}, {"ignore", Sz(" 0")}}, "", "yes", " 0", false, false, false,
                    true},
        StoredState{"CaseAndBlanksCount", {{"mute", Sz("1 ")}, {"ignore", Sz("00")}}, "", "1 ", "00", false, false,
                    false, true},
        StoredState{"ExpandableOne", {{"mute", {REG_EXPAND_SZ, std::string("1\0", 2)}}}, "", "1", "0", true, false,
                    true, false},
        StoredState{"ExpandableTakenLiterally", {{"mute", {REG_EXPAND_SZ, std::string("%PATH%\0", 7)}}}, "", "%PATH%",
                    "0", false, false, false, false},
        StoredState{"TextEndsAtTheFirstZero", {{"ignore", {REG_SZ, std::string("1\0more\0", 7)}}}, "", "0", "1",
                    false, true, false, true},
        StoredState{"StringWithoutTerminator", {{"mute", {REG_SZ, "1"}}}, "", "1", "0", true, false, true, false},
        StoredState{"MuteAsNumber", {{"mute", Dword(1)}, {"ignore", Sz("1")}}, "Invalid data type for 'mute'", "", "",
                    false, false, false, false},
        StoredState{"MuteIsReportedBeforeIgnore", {{"mute", Dword(1)}, {"ignore", Dword(1)}},
                    "Invalid data type for 'mute'", "", "", false, false, false, false},
        StoredState{"IgnoreAsBytes", {{"mute", Sz("1")}, {"ignore", {REG_BINARY, "1"}}},
                    "Invalid data type for 'ignore'", "", "", false, false, false, false},
        StoredState{"IgnoreAsStringList", {{"ignore", {REG_MULTI_SZ, std::string("1\0\0", 3)}}},
                    "Invalid data type for 'ignore'", "", "", false, false, false, false},
        StoredState{"ZeroLengthValuesOfAnyType",
                    {{"mute", {REG_DWORD, ""}}, {"ignore", {REG_BINARY, ""}}},
                    "", "", "", false, false, false, true},
        StoredState{"ZeroLengthString", {{"mute", {REG_SZ, ""}}, {"ignore", {REG_NONE, ""}}}, "", "", "", false, false,
                    false, true},
        StoredState{"OtherValuesAreIgnored", {{"Mute ", Sz("1")}, {"volume", Dword(3)}}, "", "0", "0", false, false,
                    false, false}),
    [](const testing::TestParamInfo<StoredState>& info) { return std::string(info.param.name); });

class SaveOverStoredType : public testing::TestWithParam<RawValue> {};

TEST_P(SaveOverStoredType, WritesBothAsTwoByteStrings) {
  SettingsKey key;
  // Both values start with the same foreign content, so the save has to replace the type as well
  // as the data.
  ASSERT_TRUE(key.Seed("mute", GetParam()));
  ASSERT_TRUE(key.Seed("ignore", GetParam()));
  SaveSettings(key.Guid(), true, false);
  // The stored size counts the terminator: the character and one zero byte.
  EXPECT_EQ(key.Read("mute"), (RawValue{REG_SZ, std::string("1\0", 2)}));
  EXPECT_EQ(key.Read("ignore"), (RawValue{REG_SZ, std::string("0\0", 2)}));
  // The second save swaps the flags. Each value thus takes both "1" and "0", and exchanged
  // arguments or names would show.
  SaveSettings(key.Guid(), false, true);
  EXPECT_EQ(key.Read("mute"), (RawValue{REG_SZ, std::string("0\0", 2)}));
  EXPECT_EQ(key.Read("ignore"), (RawValue{REG_SZ, std::string("1\0", 2)}));
  // Seeds such as Dword(7) would make this load throw if the save had kept their type.
  const auto texts = LoadSettings(key.Guid());
  EXPECT_EQ(texts.mute, "0");
  EXPECT_EQ(texts.ignore, "1");
}

// The seeds cover types that LoadSettings rejects, types it accepts, and a string of zero length.
INSTANTIATE_TEST_SUITE_P(Types, SaveOverStoredType,
                         testing::Values(Dword(7), RawValue{REG_BINARY, "\x01\x02"},
                                         RawValue{REG_MULTI_SZ, std::string("a\0b\0\0", 5)},
                                         RawValue{REG_EXPAND_SZ, std::string("%X%\0", 4)}, Sz("yes"),
                                         RawValue{REG_SZ, ""}));

TEST(SaveSettings, CreatesTheKeyWhenMissing) {
  SettingsKey key;
  // No Seed call comes first, so the save itself has to make the key.
  SaveSettings(key.Guid(), false, false);
  EXPECT_EQ(key.Read("mute"), Sz("0"));
  EXPECT_EQ(key.Read("ignore"), Sz("0"));
}

TEST(Settings, TwoGuidsNeverShareOptions) {
  SettingsKey a, b;
  SaveSettings(a.Guid(), true, true);
  // Loaded before anything is saved for b, so a "1" here could only have come from a.
  const auto texts = LoadSettings(b.Guid());
  EXPECT_EQ(texts.mute, "0");
  EXPECT_EQ(texts.ignore, "0");
  SaveSettings(b.Guid(), false, true);
  EXPECT_EQ(LoadSettings(a.Guid()).ignore, "1");
  // Mute is the option that tells the two apart: b has just been saved with it off, and a must
  // still have it on.
  EXPECT_EQ(LoadSettings(a.Guid()).mute, "1");
  EXPECT_EQ(LoadSettings(b.Guid()).mute, "0");
}

TEST(Settings, AKeyThatCannotBeCreatedGivesDefaultsAndSavesNothingSilently) {
  // Must stay alive for the whole test, because the refusal of new keys below it depends on it.
  VolatileVendorKey vendor;
  ASSERT_TRUE(vendor.Ok());
  const GUID g = NewGuid();
  HKEY probe;
  // Checks the precondition directly: Windows refuses a non-volatile key below a volatile one.
  // Were the key created here, the checks below would no longer exercise the failure path.
  ASSERT_NE(RegCreateKeyExA(HKEY_CURRENT_USER, SettingsKeyPath(g).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &probe, nullptr),
            ERROR_SUCCESS)
      << "the registry let a non-volatile key be made below a volatile one";
  // The failed save is not reported to the caller; the loads that follow show that nothing was
  // kept.
  EXPECT_NO_THROW(SaveSettings(g, true, true));
  const auto texts = LoadSettings(g);
  EXPECT_EQ(texts.mute, "0");
  EXPECT_EQ(texts.ignore, "0");
  HKEY k;
  // Not even the intermediate key may be left behind by the failed attempts.
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, kScreensaversKey, 0, KEY_READ, &k), ERROR_SUCCESS);
}

// ---- the registry class -----------------------------------------------------------------------

TEST(Registry, ASetThatFailsNamesTheValue) {
  SettingsKey key;
  // Seeding makes the key exist, which the open below needs because it does not create.
  ASSERT_TRUE(key.Seed("mute", Sz("0")));
  // KEY_READ lacks the right to set values, so the open succeeds and the write is what fails.
  forms::Registry registry(KEY_READ);
  ASSERT_TRUE(registry.OpenKey(SettingsKeyPath(key.Guid()), false));
  try {
    registry.WriteString("ignore", "1");
    // FAIL returns from the test and throws no ERegistryException, so the handler below cannot
    // swallow it.
    FAIL() << "a key opened for reading took a value";
  } catch (const forms::ERegistryException& e) {
    EXPECT_EQ(e.Message(), "Failed to set data for 'ignore'");
    // The default error report adds no full stop after a quote mark.
    EXPECT_EQ(forms::WithFullStop(e.Message()), "Failed to set data for 'ignore'");
  }
  // The refused write must leave no value behind, not even an empty one.
  EXPECT_EQ(key.Read("ignore"), wintest::Missing());
}

TEST(Registry, OpenWithoutCreationFailsForAMissingKey) {
  SettingsKey key;
  forms::Registry registry;
  // The second argument decides whether a missing key is created.
  EXPECT_FALSE(registry.OpenKey(SettingsKeyPath(key.Guid()), false));
  // Has to be checked before the creating open below, which would hide a key made by mistake.
  EXPECT_FALSE(key.Exists());
  EXPECT_TRUE(registry.OpenKey(SettingsKeyPath(key.Guid()), true));
  EXPECT_TRUE(key.Exists());
}

}  // namespace
