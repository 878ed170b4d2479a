// The window's settings file and the rule that reopens the window where it was.
#include "launcher/ui_settings.h"

#include <gtest/gtest.h>

#include "launcher/json_file.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tavirel::launcher::ui_settings {
namespace {

TEST(UiSettingsRestoreTest, GeometryRuleTable) {
  const Screen one{0, 0, 1920, 1080};
  const struct {
    Json stored;
    Screen screen;
    const char* opened;
  } cases[] = {
      {"1000x700+100+100", one, "1000x700+100+100"},
      {"800x500+100+100", one, "940x620+100+100"},
      {"1000x700+1720+100", one, "1000x700+1720+100"},
      {"1000x700+1721+100", one, "1000x700"},  // more than width - 200: off screen
      {"1000x700+1800+100", one, "1000x700"},
      {"1000x700+-20+-20", one, "1000x700+-20+-20"},
      {"1000x700+-21+0", one, "1000x700"},
      {"1000x700+0+960", one, "1000x700+0+960"},
      {"1000x700+0+961", one, "1000x700"},
      {"1000x700", one, "1000x700"},  // a bare size keeps its size
      {"500x300", one, "940x620"},
      {"1280x800+abc+0", one, "1280x800"},
      {"1280x800+10", one, "1280x800"},
      {"1280x800++10+10", one, "1280x800"},
      {"axb+0+0", one, "1280x800"},
      {"", one, "1280x800"},
      {42, one, "1280x800"},
      {nullptr, one, "1280x800"},
      // A window left on a second monitor to the right reopens there.
      {"1000x700+2500+100", Screen{0, 0, 3840, 1080}, "1000x700+2500+100"},
      // ... and on one to the left, whose desktop starts at a negative x.
      {"1000x700+-1500+100", Screen{-1920, 0, 3840, 1080}, "1000x700+-1500+100"},
  };
  for (const auto& c : cases) EXPECT_EQ(restore_geometry(c.stored, c.screen), c.opened) << c.stored.dump();
}

TEST(UiSettingsRestoreTest, SizeFitsTheScreenButNeverBelowTheMinimum) {
  const struct {
    const char* geometry;
    Screen screen;
    const char* fitted;
  } cases[] = {
      {"1280x800", Screen{0, 0, 1920, 1080}, "1280x800"},
      {"1280x800", Screen{0, 0, 1280, 720}, "1280x640"},  // 1920x1080 pixels at 150 %
      {"1600x900+-10+5", Screen{0, 0, 1366, 768}, "1366x688+-10+5"},
      {"1280x800+0+0", Screen{0, 0, 900, 540}, "940x620+0+0"},  // the minimum wins
      {"1000x700+2500+100", Screen{0, 0, 3840, 1080}, "1000x700+2500+100"},
  };
  for (const auto& c : cases) EXPECT_EQ(fit_to_screen(c.geometry, c.screen), c.fitted) << c.geometry;
}

TEST(UiSettingsFileTest, WritersKeepOthersMembersAndOddFilesReadAsEmpty) {
  test::TempDir home;
  test::ScopedEnv env("TAVIREL_HOME", (home.path() / "not-yet").string());
  EXPECT_TRUE(load().empty());
  update([](Json& s) { s["appearance"] = "dark"; });
  update([](Json& s) {
    s["geometry"] = "1000x700+5+5";
    s["maximized"] = true;
  });
  const Json settings = load();
  EXPECT_EQ(settings["appearance"], "dark");
  EXPECT_EQ(settings["maximized"], true);
  EXPECT_EQ(test::read_file(file()).find('\n'), std::string::npos);  // compact

  for (const char* odd : {"[1,2]", "\"text\"", "{", "", "\xff\xfe"}) {
    test::write_file(file(), odd);
    EXPECT_EQ(load(), Json::object()) << odd;
    update([](Json& s) { s["appearance"] = "light"; });
    EXPECT_EQ(load(), (Json{{"appearance", "light"}})) << odd;  // replaced whole
  }
  save(Json{{"geometry", "한글"}});
  EXPECT_NE(test::read_file(file()).find("\\ud55c"), std::string::npos);  // non-ASCII escaped
}

}  // namespace
}  // namespace tavirel::launcher::ui_settings
