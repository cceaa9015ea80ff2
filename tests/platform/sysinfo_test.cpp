/*
 * Checks the folder, version and machine queries against the running process and its environment.
 * The settings-folder case works in a temporary home and changes XDG_CONFIG_HOME between calls.
 */
#include "platform/sysinfo.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace platform;

namespace {

TEST(SysInfo, ProgramFolderEndsInSlash) {
    const std::string dir = programFolder();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    // Searching backwards from position 0 can match only at the start, so 0 means the program's
    // path begins with this folder.
    EXPECT_EQ(programPath().rfind(dir, 0), 0u);
}

TEST(SysInfo, AppDataFolderHonoursXdg) {
    testsupport::TempHome home;
    EXPECT_EQ(appDataFolder(), home.configHome());
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(appDataFolder(), home.home() + ".config/");
    // A relative value is not a valid base directory.
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(appDataFolder(), home.home() + ".config/");
}

TEST(SysInfo, VersionAndMachineFacts) {
    EXPECT_TRUE(fileVersion().known);
    EXPECT_FALSE(computerName().empty());
    EXPECT_FALSE(userName().empty());
    EXPECT_EQ(osVersionText().rfind("Linux ", 0), 0u);
    EXPECT_NE(osVersionText().find("(build:"), std::string::npos);
}

} // namespace
