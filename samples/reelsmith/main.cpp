// Brisko Reelsmith, sample: the video maker that is a local web page. It serves
// its page on the first free port from 7860 to 7869 of 127.0.0.1, answering
// with the Server header "reelsmith-ui/..." by which the launcher tells its page
// from any other local server, and it uses the shared ffmpeg runtime that the
// launcher places at windows/ffmpeg/bin. Started through Tavirel_실행.sh, so
// stopping it ends a whole process tree.
//
// When the launcher starts it (TAVIREL_LAUNCHER_OPENS_UI=1) the launcher opens
// the page; otherwise the address is printed. It runs until stopped.
#include <httplib.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "common/sample.h"

namespace {

using namespace tavirel::samples;

constexpr int FIRST_PORT = 7860;
constexpr int LAST_PORT = 7869;
constexpr const char* SERVER_HEADER = "reelsmith-ui/0.9.2";

struct PipeCloser {
  void operator()(FILE* pipe) const { pclose(pipe); }
};

// The first line "ffmpeg -version" prints, or why there is none.
std::string ffmpeg_version(const fs::path& program) {
  std::error_code error;
  if (!fs::exists(program, error)) return "ffmpeg 구성요소가 없습니다 (" + program.string() + ")";
  const std::string command = "'" + program.string() + "' -version 2>&1";
  std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
  if (!pipe) return "ffmpeg를 실행하지 못했습니다";
  char line[256] = {};
  if (!std::fgets(line, sizeof line, pipe.get())) return "ffmpeg가 아무것도 출력하지 않았습니다";
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else out += c;
  }
  return out;
}

std::string page(const std::string& ffmpeg, int port) {
  return R"(<!doctype html>
<html lang="ko"><head><meta charset="utf-8"><title>Brisko Reelsmith</title>
<style>
body{font-family:"Noto Sans CJK KR","Malgun Gothic",sans-serif;background:#fff7ed;color:#1f2937;margin:0}
header{background:#f97316;color:#fff;padding:18px 32px;font-size:22px;font-weight:700}
main{max-width:760px;margin:28px auto;padding:0 24px}
section{background:#fff;border-radius:14px;padding:20px 24px;margin-bottom:18px;box-shadow:0 1px 4px #0001}
textarea{width:100%;height:110px;border:1px solid #fdba74;border-radius:10px;padding:10px;font:inherit}
button{background:#f97316;color:#fff;border:0;border-radius:10px;padding:10px 18px;font:inherit;font-weight:700}
.muted{color:#6b7280;font-size:14px}
code{background:#ffedd5;padding:2px 6px;border-radius:6px}
</style></head><body>
<header>Brisko Reelsmith · 숏폼 영상 만들기</header>
<main>
<section><h3>1. 대본</h3>
<textarea>가을 제주, 꼭 가 봐야 할 오름 세 곳을 60초로 소개합니다.</textarea></section>
<section><h3>2. 음성 · 자막 · 편집</h3>
<p>목소리: 차분한 여성 · 자막 글꼴: 나눔스퀘어 · 배경 음악 볼륨 30%</p>
<button type="button">영상 만들기 (데모)</button></section>
<section><h3>구성요소</h3>
<p>ffmpeg: <code>)" + escaped(ffmpeg) + R"(</code></p>
<p class="muted">이 화면은 Tavirel 데모의 견본 제품이 127.0.0.1:)" + std::to_string(port) +
         R"( 에서 보여 주는 페이지입니다.</p></section>
</main></body></html>
)";
}

}  // namespace

int main() {
  install_stop_handler();
  const fs::path folder = program_folder();
  const std::string ffmpeg = ffmpeg_version(folder / "windows" / "ffmpeg" / "bin" / "ffmpeg");
  log_line(folder / "reelsmith.log", ffmpeg);

  httplib::Server server;
  server.set_post_routing_handler(
      [](const httplib::Request&, httplib::Response& response) { response.set_header("Server", SERVER_HEADER); });
  int port = 0;
  for (int candidate = FIRST_PORT; candidate <= LAST_PORT && port == 0; ++candidate)
    if (server.bind_to_port("127.0.0.1", candidate)) port = candidate;
  if (port == 0) {
    log_line(folder / "reelsmith.log", "7860~7869 포트가 모두 사용 중입니다");
    return 5;
  }
  const std::string html = page(ffmpeg, port);
  server.Get("/", [&html](const httplib::Request&, httplib::Response& response) {
    response.set_content(html, "text/html; charset=utf-8");
  });

  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/";
  log_line(folder / "reelsmith.log", "화면 주소: " + address);
  const char* opened_by_launcher = std::getenv("TAVIREL_LAUNCHER_OPENS_UI");
  if (!opened_by_launcher || std::string(opened_by_launcher) != "1") std::cout << address << std::endl;

  std::thread stopper([&server] {
    while (!wait_or_stop(std::chrono::seconds(1))) {
    }
    server.stop();
  });
  server.listen_after_bind();
  stopper.join();
  return 0;
}
