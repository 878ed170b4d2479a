// The home page's texts and the rules it applies to what the server sends:
// which addresses may be opened, notice colours and sub-lines, the NEW badge,
// cut news bodies, symbols split off their words, the summary lines and a
// job's percentage.
#include <gtest/gtest.h>

#include <cstdlib>

#include "launcher/ui/pages/home_activity.h"
#include "launcher/ui/pages/home_sections.h"
#include "launcher/ui/pages/home_summary.h"
#include "launcher/ui/pages/home_theme.h"
#include "launcher/ui/pages/job_text.h"
#include "launcher/ui/pages/web_address.h"

namespace tavirel::launcher::ui {
namespace {

TEST(WebAddressTest, OnlyHttpAndHttpsAddressesWithAHostAreOpened) {
  const struct {
    const char* url;
    bool web;
  } cases[] = {
      {"https://cafe.example.invalid/tavirel", true},
      {"HTTP://Example.invalid", true},
      {"http://127.0.0.1:8080/a?b=c#d", true},
      {"https://", false},
      {"https:///path", false},
      {"https://host name", false},
      {"https://host\n.invalid", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"C:\\Windows\\system32\\calc.exe", false},
      {"ftp://files.example.invalid", false},
      {"//example.invalid", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_web_address(c.url), c.web) << c.url;
  EXPECT_FALSE(is_web_address("https://a.invalid/" + std::string(2100, 'x')));
}

TEST(NoticeFieldsTest, ColoursAddressesAndSubLinesFallBackAsTheyShould) {
  // The notice as the release API hands it on (a record that is no object is none).
  const auto notice = [](const Json& record) { return api::notice_of(record).value_or(api::Notice{}); };
  const Color fallback = BANNER_COLORS[2];
  EXPECT_EQ(notice_color(notice(Json{{"color", "#112233"}}), fallback), Color("#112233"));
  EXPECT_EQ(notice_color(notice(Json{{"color", "#abc"}}), fallback), Color("#aabbcc"));
  for (const Json& bad : {Json{{"color", "#12345"}}, Json{{"color", "red"}}, Json{{"color", "transparent"}},
                          Json{{"color", 7}}, Json::object(), Json("not a notice")})
    EXPECT_EQ(notice_color(notice(bad), fallback), fallback) << bad.dump();

  EXPECT_EQ(banner_subline(notice(Json{{"body", "설명"}, {"url", "https://a.invalid"}})), "설명");
  EXPECT_EQ(banner_subline(notice(Json{{"url", "https://a.invalid"}})), "자세히 보기 →");
  EXPECT_EQ(banner_subline(notice(Json{{"url", "javascript:void(0)"}})), "") << "an address that is never opened";
  EXPECT_EQ(banner_subline(notice(Json{{"title", "제목"}})), "");
  EXPECT_EQ(notice_url(notice(Json{{"url", "https://a.invalid"}})), "https://a.invalid");
  EXPECT_EQ(notice_url(notice(Json{{"url", 5}})), std::nullopt);

  // Banner text is white where white reads better than the dark text, on the
  // fill darkened just enough; else dark on the fill as sent. Both lines reach
  // 4.5:1 (the titles are 14 px bold: not large text) on every fill.
  for (const Color& fill : BANNER_COLORS) {
    EXPECT_EQ(banner_text(fill).fill, fill) << "the palette's fills hold white as they are";
    EXPECT_EQ(banner_text(fill).title, WHITE);
    EXPECT_EQ(banner_text(fill).line, BANNER_LINE);
  }
  const BannerText blue = banner_text(Color("#2f6bff"));  // white reads 4.499:1 on it
  EXPECT_EQ(blue.title, WHITE);
  EXPECT_NE(blue.fill, Color("#2f6bff"));
  for (int channel = 0; channel < 3; ++channel) {
    const int shift = 16 - 8 * channel;
    EXPECT_LE(std::abs(static_cast<int>((blue.fill.light() >> shift) & 0xffU) -
                       static_cast<int>((0x2f6bffU >> shift) & 0xffU)), 3)
        << "the least darkening that reaches 4.5:1";
  }
  for (const char* light : {"#fafafa", "#f97316", "#12b886"}) {
    const BannerText text = banner_text(Color(light));
    EXPECT_EQ(text.fill, Color(light)) << light;
    EXPECT_EQ(text.title, text.line) << light;
    EXPECT_NE(text.title, WHITE) << light;
  }
  for (int r = 0; r < 256; r += 15) {
    for (int g = 0; g < 256; g += 15) {
      for (int b = 0; b < 256; b += 15) {
        const auto sent = static_cast<tk::Rgb>((r << 16) | (g << 8) | b);
        const BannerText text = banner_text(Color::rgb(sent));
        ASSERT_GE(tk::contrast_ratio(text.title.light(), text.fill.light()), 4.5) << tk::to_hex(sent);
        ASSERT_GE(tk::contrast_ratio(text.line.light(), text.fill.light()), 4.5) << tk::to_hex(sent);
      }
    }
  }
}

TEST(NewsTextTest, NewBadgeDateAndBody) {
  const std::int64_t now = 1'700'000'000;
  EXPECT_TRUE(is_new(now - 3600, now));
  EXPECT_TRUE(is_new(now - NEW_SECONDS + 1, now));
  EXPECT_FALSE(is_new(now - NEW_SECONDS, now));
  EXPECT_FALSE(is_new(0, now)) << "an entry without a time";
  EXPECT_EQ(news_date(0), "");
  EXPECT_EQ(news_date(now), fmt_date(static_cast<double>(now)));

  EXPECT_EQ(first_chars("짧은 글", 78), "짧은 글");
  std::string eighty;
  for (int i = 0; i < 80; ++i) eighty += "가";
  EXPECT_EQ(first_chars(eighty, 78).size(), 78U * 3) << "characters, not bytes";
  EXPECT_EQ(first_chars("abc가나", 4), "abc가");
}

TEST(SymbolTextTest, ALeadingSymbolIsSplitOffItsWords) {
  const SymbolText running = split_symbol("● 실행 중 · 1분", 12);
  EXPECT_EQ(running.icon, "●");
  EXPECT_EQ(running.text, "실행 중 · 1분");
  EXPECT_EQ(running.gap, 3);
  const SymbolText all = split_symbol("▶  모두 실행", 13);
  EXPECT_EQ(all.icon, "▶");
  EXPECT_EQ(all.text, "모두 실행");
  EXPECT_EQ(all.gap, 7);
  EXPECT_EQ(split_symbol("다운로드 중 50%", 12).icon, "") << "words first: nothing to split";
  EXPECT_EQ(split_symbol("다운로드 중 50%", 12).text, "다운로드 중 50%");
  EXPECT_EQ(split_symbol("■", 13).icon, "■");
}

TEST(SummaryTextTest, HeroCountsAndTheLastCheck) {
  EXPECT_EQ(hero_line(HomeFacts{.installed = 7, .running = 2, .outdated = 1}),
            "설치 7개  ·  실행 중 2개  ·  업데이트 1개");
  EXPECT_EQ(checked_text(0, 1'700'000'000), "마지막 확인 -");
  EXPECT_EQ(checked_text(1'700'000'000 - 59, 1'700'000'000), "마지막 확인 방금 전");
  EXPECT_EQ(checked_text(1'700'000'000 - 7200, 1'700'000'000), "마지막 확인 2시간 전");
}

TEST(JobTextTest, APercentageNeverPassesAHundred) {
  using controller::JobRecord;
  // The server stated a smaller size than the archive has.
  EXPECT_EQ(job_text(JobRecord{.stage = "다운로드 중", .done = 3 << 20, .total = 2 << 20}), "다운로드 중 100% (3MB/2MB)");
  EXPECT_EQ(job_text(JobRecord{.stage = "다운로드 중", .done = 1, .total = -5}), "다운로드 중...");
}

}  // namespace
}  // namespace tavirel::launcher::ui
