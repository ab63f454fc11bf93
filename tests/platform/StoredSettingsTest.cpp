// The settings the window and the command-line tool share: one reading with one set of defaults.
#include <gtest/gtest.h>

#include "platform/uSettingsStore.h"
#include "platform/uStoredSettings.h"
#include "support/SettingsSandbox.h"

namespace kv {
namespace {

TEST(StoredSettings, NothingStoredGivesTheDefaults) {
    TSettingsSandbox Sandbox;
    const TStoredSettings S = ReadStoredSettings();
    EXPECT_EQ(S, TStoredSettings{});
    EXPECT_EQ(S.Port, "");
    EXPECT_TRUE(S.OtherPorts.empty());
    EXPECT_EQ(S.TimeoutMs, 400);
    EXPECT_FALSE(S.Echo);
    EXPECT_TRUE(S.Verify);
    EXPECT_TRUE(S.Backup);
}

TEST(StoredSettings, WhatIsWrittenIsReadBackAndTheLineStaysWhenLeftOut) {
    TSettingsSandbox Sandbox;
    TStoredSettings S;
    S.Port = "/dev/ttyUSB1";
    S.OtherPorts = {"/dev/pts/7", "/dev/serial/by-id/usb-FTDI"};
    S.TimeoutMs = 1500;
    S.Echo = true;
    S.Verify = false;
    S.Backup = false;
    ASSERT_TRUE(WriteStoredSettings(S));
    EXPECT_EQ(ReadStoredSettings(), S);

    // Without the line (the channel away with a command) the time-out and echo stay as stored.
    TStoredSettings Later = S;
    Later.Port = "COM3";
    Later.TimeoutMs = 10;
    Later.Echo = false;
    Later.Verify = true;
    ASSERT_TRUE(WriteStoredSettings(Later, false));
    TStoredSettings Expected = Later;
    Expected.TimeoutMs = 1500;
    Expected.Echo = true;
    EXPECT_EQ(ReadStoredSettings(), Expected);
}

// A value of the wrong type is taken as not stored: its default holds, the others are read.
TEST(StoredSettings, AValueOfTheWrongTypeKeepsItsDefault) {
    TSettingsSandbox Sandbox;
    {
        auto Key = OpenSettingsKey(true);
        ASSERT_NE(Key, nullptr);
        ASSERT_TRUE(Key->WriteString(kSettingVerify, "нет"));
        ASSERT_TRUE(Key->WriteString(kSettingTimeout, "долго"));
        ASSERT_TRUE(Key->WriteDword(kSettingBackup, 0));
    }
    const TStoredSettings S = ReadStoredSettings();
    EXPECT_TRUE(S.Verify);
    EXPECT_EQ(S.TimeoutMs, 400);
    EXPECT_FALSE(S.Backup);
}

}  // namespace
}  // namespace kv
