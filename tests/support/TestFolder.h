// A folder of the running test's own under the system's temporary folder, named after the test and
// the process: test programs that run at once (ctest's parallel runs, two builds on one machine)
// never share one.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

// The folder's path, Prefix + "-" + the process's number + "-" + the test's name; not made.
inline std::filesystem::path TestFolder(const std::string& Prefix) {
#ifdef _WIN32
    const int Process = _getpid();
#else
    const int Process = static_cast<int>(::getpid());
#endif
    const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::filesystem::temp_directory_path() /
           (Prefix + "-" + std::to_string(Process) + "-" + (Info != nullptr ? Info->name() : ""));
}
