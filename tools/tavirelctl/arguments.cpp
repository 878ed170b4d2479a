#include "arguments.h"

#include <charconv>
#include <cstdint>

namespace tavirel::tavirelctl {

namespace {

struct CommandShape {
  std::string_view name;
  std::size_t min_args;
  std::size_t max_args;
};

constexpr CommandShape COMMANDS[] = {
    {"list", 0, 0},       {"install", 1, SIZE_MAX}, {"update-all", 0, 0}, {"uninstall", 1, SIZE_MAX},
    {"launch", 1, 1},     {"history", 0, 1},        {"report", 0, 0},     {"doctor", 0, 0},
    {"rollback", 1, 1},   {"keep", 0, 0},
};

const CommandShape* find_command(std::string_view name) {
  for (const CommandShape& shape : COMMANDS)
    if (shape.name == name) return &shape;
  return nullptr;
}

std::optional<std::size_t> positive_number(std::string_view text) {
  std::size_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || value == 0) return std::nullopt;
  return value;
}

}  // namespace

Invocation parse_arguments(std::span<const std::string> args) {
  Invocation invocation;
  std::vector<std::string> words;
  for (const std::string& arg : args) {
    if (arg == "--json") {
      invocation.json = true;
    } else if (arg == "--help" || arg == "-h") {
      invocation.help = true;
    } else if (arg.size() > 1 && arg.starts_with('-')) {
      throw UsageError("알 수 없는 옵션입니다: " + arg);
    } else {
      words.push_back(arg);
    }
  }
  if (invocation.help) return invocation;
  if (words.empty()) throw UsageError("명령을 지정해 주세요.");

  invocation.command = words.front();
  invocation.args.assign(words.begin() + 1, words.end());
  const CommandShape* shape = find_command(invocation.command);
  if (!shape) throw UsageError("알 수 없는 명령입니다: " + invocation.command);
  const std::size_t count = invocation.args.size();
  if (count < shape->min_args) throw UsageError(invocation.command + ": 제품 코드를 지정해 주세요.");
  if (count > shape->max_args) throw UsageError(invocation.command + ": 인자가 너무 많습니다.");

  if (invocation.command == "history" && count == 1) {
    const auto rows = positive_number(invocation.args.front());
    if (!rows) throw UsageError("history: 줄 수는 1 이상의 정수여야 합니다: " + invocation.args.front());
    invocation.history_rows = *rows;
  }
  return invocation;
}

std::string_view usage_text() {
  return "사용법: tavirelctl 명령 [인자] [--json]\n"
         "\n"
         "  list                 제품 목록과 상태 (not_installed, outdated, current, unlisted)\n"
         "  install 코드...      제품을 차례로 설치하거나 업데이트\n"
         "  update-all           업데이트가 있는 제품을 모두 설치\n"
         "  uninstall 코드...    제품 삭제\n"
         "  rollback 코드        시작하지 못한 업데이트를 되돌려 이전 버전으로 복구\n"
         "  launch 코드          제품 실행, 시작 구간을 넘길 때까지 대기 (실패하면 종료 상태 1)\n"
         "  history [N]          최근 실행 기록 N줄 (기본 20)\n"
         "  report               설치된 제품의 오늘 작업 현황\n"
         "  doctor               이 PC의 설치 상태 점검\n"
         "  keep                 계속 실행 유지, 다시 실행, 로그인할 때 자동 시작 설정과 지난번 실행 목록\n"
         "\n"
         "  --json               사람이 읽는 글 대신 JSON 문서 하나를 출력\n"
         "\n"
         "데이터 폴더는 TAVIREL_HOME, 릴리스 서버는 TAVIREL_SERVER로 바꿀 수 있습니다.\n"
         "종료 상태: 0 성공, 1 실패, 2 잘못된 사용법\n";
}

}  // namespace tavirel::tavirelctl
