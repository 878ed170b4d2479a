// The start at sign-in: an autostart entry in a configuration folder of the
// test's own on POSIX, a value under the Run key of the test's Wine prefix (or
// the current user) on Windows. Nothing is left behind in either.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tavirel::platform {
namespace {

using test::ScopedEnv;
using test::TempDir;

// A name no real program uses, so that the test never touches another's entry.
constexpr const char* ENTRY = "Tavirel seam test 브리스코";

// A bad name is refused on all three paths: turning on, turning off and asking. The command is
// checked when turning on; turning off takes an empty one.
TEST(StartAtSignIn, RefusesNamesThatAreNoFileNameAndEmptyCommands) {
#ifndef _WIN32
  TempDir temp;
  // This folder is not created here, so the check at the end can tell from its mere absence that
  // no refused call got as far as writing.
  ScopedEnv config("XDG_CONFIG_HOME", path_to_utf8(temp / "config"));
#endif
  const auto invalid = std::make_error_code(std::errc::invalid_argument);
  // The explicit length 5 keeps the NUL inside the last name; built from the bare literal, the
  // string would stop after "nul" and be a valid name.
  for (const std::string& name :
       std::vector<std::string>{"", ".", "..", "a/b", "a\\b", "line\nbreak", std::string("nul\0x", 5)}) {
    EXPECT_EQ(set_start_at_sign_in(name, {"/bin/true"}, true), invalid) << name;
    // The same empty command is accepted further down under a valid name, so the error here can
    // come from the name alone.
    EXPECT_EQ(set_start_at_sign_in(name, {}, false), invalid) << name;
    EXPECT_FALSE(starts_at_sign_in(name)) << name;
  }
  // No program at all, an empty program, and an argument with a NUL inside. Their sizes 0, 1 and 2
  // are printed on failure and tell which one it was.
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{}, {""}, {"/bin/true", std::string("a\0b", 3)}})
    EXPECT_EQ(set_start_at_sign_in(ENTRY, command, true), invalid) << command.size();
  EXPECT_FALSE(starts_at_sign_in(ENTRY));
  EXPECT_FALSE(set_start_at_sign_in(ENTRY, {}, false)) << "a missing entry is no error to remove";
#ifndef _WIN32
  EXPECT_FALSE(fs::exists(temp / "config")) << "nothing was written";
#endif
}

#ifndef _WIN32
TEST(StartAtSignIn, WritesAnAutostartEntryWithTheArgumentsQuoted) {
  TempDir temp;
  ScopedEnv config("XDG_CONFIG_HOME", path_to_utf8(temp / "config"));
  const fs::path autostart = temp / "config" / "autostart";
  const fs::path entry = autostart / (std::string(ENTRY) + ".desktop");
  // A blank, quotes, '$', '%', a backslash, a backtick and an empty argument.
  const std::vector<std::string> command = {"/opt/브리스코 런처/tavirel", "--minimized", "say \"hi\"", "$HOME",
                                            "100%",  "50% off",     "a\\b",       "`x`",   ""};
  // The call returns an error code, which converts to false when there is no error, so
  // ASSERT_FALSE means success here and below.
  ASSERT_FALSE(set_start_at_sign_in(ENTRY, command, true));
  // Two layers of escaping meet in Exec. Quoting an argument puts a backslash before a quote, '$',
  // backtick or backslash, then each backslash is doubled for the file: $HOME becomes \$HOME and
  // then \\$HOME, and the one backslash of a\b ends as four. A percent sign is doubled whether
  // quoted or not, and the empty argument stays visible as "".
  EXPECT_EQ(test::read_file(entry),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Tavirel seam test 브리스코\n"
            R"(Exec="/opt/브리스코 런처/tavirel" --minimized "say \\"hi\\"" "\\$HOME" 100%% "50%% off" "a\\\\b" "\\`x\\`" "")"
            "\n"
            "X-GNOME-Autostart-enabled=true\n");
  EXPECT_TRUE(starts_at_sign_in(ENTRY));

  // Written again in place, with no temporary file left beside it.
  ASSERT_FALSE(set_start_at_sign_in(ENTRY, {"/opt/tavirel/tavirel"}, true));
  // The whole folder is compared, not just the entry, so a leftover under any other name fails the
  // test.
  EXPECT_EQ(test::names_in(autostart), std::vector<std::string>{std::string(ENTRY) + ".desktop"});
  // The newlines on both sides pin the complete line: a plain path is written without quotes, and
  // nothing of the longer first command remains after it.
  EXPECT_NE(test::read_file(entry).find("\nExec=/opt/tavirel/tavirel\n"), std::string::npos);

  ASSERT_FALSE(set_start_at_sign_in(ENTRY, {}, false));
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(starts_at_sign_in(ENTRY));
  EXPECT_FALSE(set_start_at_sign_in(ENTRY, {}, false)) << "removing it twice is no error";
}

// An entry the user turned off in the desktop's settings does not start.
TEST(StartAtSignIn, AnEntryTurnedOffDoesNotCount) {
  TempDir temp;
  ScopedEnv config("XDG_CONFIG_HOME", path_to_utf8(temp / "config"));
  const fs::path entry = temp / "config" / "autostart" / (std::string(ENTRY) + ".desktop");
  // The first case has neither switch and counts as on, so a missing key means enabled. In the
  // last one Exec stands under another group, which leaves the main group without a command.
  const struct {
    const char* text;
    bool starts;
  } cases[] = {
      {"[Desktop Entry]\nType=Application\nExec=/opt/tavirel/tavirel\n", true},
      {"[Desktop Entry]\nExec=/opt/tavirel/tavirel\nHidden=true\n", false},
      {"[Desktop Entry]\nExec=/opt/tavirel/tavirel\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nType=Application\nExec=\n", false},
      {"[Desktop Entry]\nType=Application\n[Desktop Action quit]\nExec=/opt/tavirel/tavirel\n", false},
  };
  for (const auto& c : cases) {
    // Each round replaces the text of the same entry, so the answer has to come from the file as
    // it is now, not from an earlier call.
    test::write_file(entry, c.text);
    EXPECT_EQ(starts_at_sign_in(ENTRY), c.starts) << c.text;
  }
}

// Without an absolute XDG_CONFIG_HOME the entry goes to ~/.config.
TEST(StartAtSignIn, FallsBackToTheHomeConfigFolder) {
  TempDir temp;
  // HOME points into the temporary folder, so the fallback cannot reach the real user's settings.
  ScopedEnv home("HOME", path_to_utf8(temp / "home"));
  // Unset, empty and relative all have to lead to the same fallback.
  for (const std::optional<std::string_view> config : {std::optional<std::string_view>{}, {""}, {"relative/config"}}) {
    ScopedEnv variable("XDG_CONFIG_HOME", config);
    ASSERT_FALSE(set_start_at_sign_in(ENTRY, {"/opt/tavirel/tavirel"}, true)) << config.value_or("(unset)");
    EXPECT_TRUE(fs::exists(temp / "home" / ".config" / "autostart" / (std::string(ENTRY) + ".desktop")));
    // Without this removal the entry of one round would satisfy the existence check of the next.
    ASSERT_FALSE(set_start_at_sign_in(ENTRY, {}, false));
  }
  // A relative value would resolve against the working directory, so that is where a stray folder
  // would show.
  EXPECT_FALSE(fs::exists("relative")) << "a relative folder is never used";
}
#else
// The Run value as the registry holds it, in UTF-8; empty optional when missing.
std::optional<std::string> run_value(const char* name) {
  const std::wstring value_name = fs::path(path_from_utf8(name)).native();
  const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  DWORD type = 0, bytes = 0;
  // The first call passes no buffer and just asks for the size. It accepts any type, so a value of
  // the wrong type is not mistaken for a missing one but fails the stricter read below.
  if (::RegGetValueW(HKEY_CURRENT_USER, key, value_name.c_str(), RRF_RT_ANY, &type, nullptr, &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  // One place more than the bytes need, so the text ends in a NUL even if the stored value has
  // none.
  std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
  EXPECT_EQ(::RegGetValueW(HKEY_CURRENT_USER, key, value_name.c_str(), RRF_RT_REG_SZ, &type, value.data(), &bytes),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // Cuts off the terminator and the spare place. A value of 22 characters stored with its
  // terminator has 46 bytes, which gives 24 places, cut back to 22; otherwise the comparisons
  // would see trailing NULs.
  value.resize(std::wcslen(value.c_str()));
  return path_to_utf8(fs::path(value));
}

TEST(StartAtSignIn, WritesTheRunValueAndRemovesIt) {
  // A failed ASSERT returns from the test at once, so the removal sits in a destructor that runs
  // on that path too. It also clears a value that was already there when the first check fails.
  struct Cleanup {
    ~Cleanup() { set_start_at_sign_in(ENTRY, {}, false); }
  } cleanup;
  ASSERT_EQ(run_value(ENTRY), std::nullopt);
  ASSERT_FALSE(set_start_at_sign_in(ENTRY, {"C:\\Program Files\\브리스코\\tavirel.exe", "--minimized", "say \"hi\"", "100%"},
                                    true));
  // Blanks and quotes bring quoting, and so does the percent sign, while --minimized stays bare.
  // Backslashes in the path stay single; just the inner quotes get one in front.
  EXPECT_EQ(run_value(ENTRY), R"("C:\Program Files\브리스코\tavirel.exe" --minimized "say \"hi\"" "100%")");
  EXPECT_TRUE(starts_at_sign_in(ENTRY));

  ASSERT_FALSE(set_start_at_sign_in(ENTRY, {"C:\\Tavirel\\tavirel.exe"}, true));
  EXPECT_EQ(run_value(ENTRY), "C:\\Tavirel\\tavirel.exe") << "replaced in place";

  ASSERT_FALSE(set_start_at_sign_in(ENTRY, {}, false));
  EXPECT_EQ(run_value(ENTRY), std::nullopt);
  EXPECT_FALSE(starts_at_sign_in(ENTRY));
  EXPECT_FALSE(set_start_at_sign_in(ENTRY, {}, false)) << "removing it twice is no error";
}
#endif

}  // namespace
}  // namespace tavirel::platform
