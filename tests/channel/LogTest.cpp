// The exchange log: its line formats and its attached line list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "channel/uLog.h"
#include "support/ScriptedPort.h"

using namespace kv;  // the program's names

using ::testing::ElementsAre;

namespace {

// Checks TLog by attaching a recording line list and comparing what each write adds to it.
// WriteStamped takes the time from the caller, so its lines are compared exactly, while WriteData
// stamps the current time and is matched by pattern. Lines is a plain pointer that starts null;
// writes made before it is set are dropped, not kept for later.
TEST(LogTest, WritesBeforeALineListIsAttachedLeaveNothing) {
    TLog Log;
    EXPECT_EQ(Log.Lines, nullptr);
    EXPECT_NO_THROW(Log.WriteText("lost"));
    EXPECT_NO_THROW(Log.WriteData("\x06", ldReceived));
    EXPECT_NO_THROW(Log.WriteStamped(TSystemTime{1, 2, 3, 4}, ldSent, "lost"));
    TRecordedLines Lines;
    Log.Lines = &Lines;
    Log.WriteText("first");
    EXPECT_THAT(Lines.Lines, ElementsAre("first"));
}

TEST(LogTest, WriteStampedFormatsTimeMarkAndText) {
    TRecordedLines Lines;
    TLog Log;
    Log.Lines = &Lines;
    // Hours, minutes and seconds are padded to two digits and milliseconds to three, so {9, 5, 3,
    // 7} gives 09:05:03:007.
    Log.WriteStamped(TSystemTime{9, 5, 3, 7}, ldSent, "7F 01 0A FF");
    Log.WriteStamped(TSystemTime{23, 59, 59, 999}, ldReceived, "06");
    Log.WriteStamped(TSystemTime{0, 0, 0, 0}, ldIncomplete, "");
    // A direction value of 3 gets the same "::" mark as ldIncomplete.
    Log.WriteStamped(TSystemTime{14, 3, 7, 45}, static_cast<TLogDirection>(3), "x");
    EXPECT_THAT(Lines.Lines, ElementsAre("09:05:03:007 >> 7F 01 0A FF", "23:59:59:999 << 06",
                                         "00:00:00:000 :: ", "14:03:07:045 :: x"));
}

TEST(LogTest, WriteDataStampsTheLocalTimeAndHexBytes) {
    TRecordedLines Lines;
    TLog Log;
    Log.Lines = &Lines;
    Log.WriteData(TBytes("\x7F\x01\x0A\xFF", 4), ldSent);
    Log.WriteData("", ldIncomplete);
    // The explicit length is needed: without it the string would end at the zero byte and be
    // empty.
    Log.WriteData(TBytes("\x00", 1), ldReceived);
    ASSERT_EQ(Lines.Lines.size(), 3u);
    const std::regex Line(R"(([01]\d|2[0-3]):[0-5]\d:[0-5]\d:\d{3} (.*))");
    std::smatch M;
    // Must stop the test on a mismatch, since group 2, the mark and bytes after the time, is read
    // next.
    ASSERT_TRUE(std::regex_match(Lines.Lines[0], M, Line)) << Lines.Lines[0];
    EXPECT_EQ(M[2].str(), ">> 7F 01 0A FF");
    ASSERT_TRUE(std::regex_match(Lines.Lines[1], M, Line)) << Lines.Lines[1];
    EXPECT_EQ(M[2].str(), ":: ");
    ASSERT_TRUE(std::regex_match(Lines.Lines[2], M, Line)) << Lines.Lines[2];
    EXPECT_EQ(M[2].str(), "<< 00");
}

TEST(LogTest, WriteTextAppendsTheTextUnchanged) {
    TRecordedLines Lines;
    TLog Log;
    Log.Lines = &Lines;
    Log.WriteText("");
    Log.WriteText("Обмен  ");
    EXPECT_THAT(Lines.Lines, ElementsAre("", "Обмен  "));
}

TEST(LogTest, LineListErrorsReachTheCaller) {
    TRecordedLines Lines;
    // The first line is stored and the second add throws; the log passes the exception on.
    Lines.FailOnAdd = 2;
    TLog Log;
    Log.Lines = &Lines;
    Log.WriteText("");
    EXPECT_THROW(Log.WriteData("\x06", ldReceived), std::runtime_error);
    EXPECT_THAT(Lines.Lines, ElementsAre(""));
}

}  // namespace
