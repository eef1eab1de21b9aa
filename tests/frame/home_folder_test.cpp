/*
 * Tests how the home folder is chosen. A non-empty HOME value wins; otherwise the user's password
 * database directory is used, and without either the result is an empty string. ChooseHomeFolder
 * is checked as a function of both inputs, while HomeFolder is checked against the real
 * environment, which the second test changes and then restores.
 */
#include "frame/home_folder.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace {

TEST(HomeFolder, HomeVariableWinsWhenNotEmptyElsePasswordEntry) {
  struct Case {
    const char* home;      // null: unset
    const char* database;  // null: no entry
    std::string expected;
  };
  const Case cases[] = {
      {"/home/a", "/home/b", "/home/a"},
      {"", "/home/b", "/home/b"},
      {nullptr, "/home/b", "/home/b"},
      {nullptr, nullptr, ""},
      {"", "", ""},
      {"/home/a", nullptr, "/home/a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.home ? c.home : "(unset)") + " / " + (c.database ? c.database : "(none)"));
    EXPECT_EQ(frame::ChooseHomeFolder(c.home, c.database), c.expected);
  }
}

TEST(HomeFolder, WithoutHomeTheUsersPasswordEntryIsUsed) {
  // HOME is saved so the process environment can be put back at the end, since later tests in the
  // same process read it.
  std::optional<std::string> saved;
  if (const char* home = std::getenv("HOME")) saved = home;
  const passwd* entry = ::getpwuid(::getuid());
  const std::string expected = entry && entry->pw_dir ? entry->pw_dir : "";

  ::setenv("HOME", "/somewhere/else", 1);
  EXPECT_EQ(frame::HomeFolder(), "/somewhere/else");
  ::setenv("HOME", "", 1);
  EXPECT_EQ(frame::HomeFolder(), expected);
  ::unsetenv("HOME");
  EXPECT_EQ(frame::HomeFolder(), expected);
  // An empty or unset HOME does not fall back to a temporary folder.
  EXPECT_NE(frame::HomeFolder(), "/tmp");

  if (saved)
    ::setenv("HOME", saved->c_str(), 1);
  else
    ::unsetenv("HOME");
}

}  // namespace
