// Naming what a server sent where an archive was expected, when it is plainly
// not one: nothing at all, a web page (a network's sign-in page, a security
// program's blocking page) or a JSON error message. Said in place of "damaged",
// which would send the user looking at the wrong thing.
// Pure; any thread. Never throws but std::bad_alloc.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavirel::launcher::installer {

// The message for a download whose digest did not match because a web page came
// instead of the archive (an HTML start, or a reply said to be text/html).
inline constexpr std::string_view WEB_PAGE_INSTEAD_OF_FILE =
    "프로그램 파일 대신 웹 페이지를 받았습니다. 회사·학교·공용 와이파이 네트워크의 로그인 페이지, 보안 "
    "프로그램의 차단 페이지이거나 다운로드 주소가 잘못되었을 수 있습니다. 브라우저에서 아무 사이트나 열어 "
    "로그인이나 차단 안내가 나오는지 확인하고, 보안 프로그램에서 Tavirel을 허용한 뒤 다시 시도해 주세요.";
inline constexpr std::string_view EMPTY_REPLY_INSTEAD_OF_FILE =
    "프로그램 파일 대신 빈 응답을 받았습니다. 잠시 후 다시 시도해 주세요.";
inline constexpr std::string_view SERVER_ERROR_INSTEAD_OF_FILE = "프로그램 파일 대신 서버의 오류 메시지를 받았습니다";

// How much of the start of a reply the judgement reads.
inline constexpr std::size_t NOT_THE_FILE_HEAD = 65536;

// The message for what arrived, when it is not an archive; empty when it may
// be one. `head`: the reply's first bytes (up to NOT_THE_FILE_HEAD); `whole`:
// `head` is all of it (a JSON text is judged whole only); `said_html`: the
// reply's Content-Type named a page.
std::optional<std::string> not_the_file(std::string_view head, bool whole, bool said_html);

}  // namespace tavirel::launcher::installer
