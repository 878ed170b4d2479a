/*
 * Turns an exception into a text record and appends it to the launcher's log. An exception pointer
 * is unwound into a report holding the failure, its nested causes and a call trace; the report is
 * rendered as one string and written in a single append, after an oversized log has been moved
 * aside. The terminate handler and the failed-start path both go through these steps. The only
 * state kept between calls is the terminate handler that was in place before this one.
 */
#include "launcher/diagnostics.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <typeinfo>

#include "launcher/paths.h"
#include "platform/platform.h"

namespace tavirel::launcher::diagnostics {

namespace {

std::string demangle(const char* mangled) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, so free must release it. If demangling fails,
  // the raw name is used.
  std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                       &std::free);
  std::string name = status == 0 && readable ? std::string(readable.get()) : std::string(mangled);
  // std::throw_with_nested wraps the thrown type; the log names the type the code threw.
  constexpr std::string_view wrapper = "std::_Nested_exception<";
  // For "std::_Nested_exception<std::runtime_error>", 42 characters long, this drops the 23 of the
  // prefix and the closing bracket, leaving the 18 of "std::runtime_error".
  if (name.starts_with(wrapper) && name.ends_with('>')) name = name.substr(wrapper.size(), name.size() - wrapper.size() - 1);
  return name;
}

// The type name and message of the exception being handled right now.
ExceptionReport::Failure current_failure() {
  try {
    // A bare throw with no exception in flight ends the process, so this function may be called
    // only from inside a catch block, as failure_of does.
    throw;
  } catch (const std::exception& error) {
    return {demangle(typeid(error).name()), error.what()};
  } catch (...) {
    // Something thrown that is not a std::exception, such as an int, still gets its type name but
    // has no message.
    const std::type_info* type = abi::__cxa_current_exception_type();
    return {type ? demangle(type->name()) : std::string("unknown exception"), ""};
  }
}

// The exception that `error` was thrown from, when it carries one.
std::exception_ptr nested_cause(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::nested_exception& nested) {
    // This pointer is null when the nested_exception was created while nothing was being handled;
    // the loop in describe then stops.
    return nested.nested_ptr();
  } catch (...) {
    return nullptr;
  }
}

ExceptionReport::Failure failure_of(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (...) {
    return current_failure();
  }
}

std::string format_record(const ExceptionReport& report, std::string_view context) {
  const std::string_view eol = platform::text_line_end();
  const std::tm now = platform::local_time(std::time(nullptr));
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &now);

  std::string text;
  text += eol;
  text += "[";
  text += stamp;
  text += "] ";
  text += context;
  text += eol;
  // The oldest cause is printed first and the linking sentence follows each one, so the text reads
  // down to the final failure.
  for (const auto& cause : report.causes) {
    text += cause.type_name + ": " + cause.message;
    text += eol;
    text += eol;
    text += "The above exception was the direct cause of the following exception:";
    text += eol;
    text += eol;
  }
  if (!report.trace.empty()) {
    text += "Call trace (innermost first):";
    text += eol;
    for (const std::string& line : report.trace) {
      text += "  " + line;
      text += eol;
    }
  }
  text += report.failure.type_name + ": " + report.failure.message;
  text += eol;
  return text;
}

std::terminate_handler previous_handler = nullptr;

[[noreturn]] void log_then_terminate() {
  // There is no current exception when terminate was called for another reason, and then nothing
  // is logged.
  if (std::exception_ptr error = std::current_exception()) {
    try {
      log_exception(error, platform::call_trace(1), "process");
    } catch (...) {
      // Nothing may stop the earlier handler from running.
    }
  }
  // A terminate handler must not return; abort covers a missing earlier handler and one that does
  // return.
  if (previous_handler) previous_handler();
  std::abort();
}

}  // namespace

fs::path log_file() { return paths::root() / "logs" / "launcher.log"; }

ExceptionReport describe(std::exception_ptr error, std::vector<std::string> trace) {
  ExceptionReport report;
  report.trace = std::move(trace);
  // Rethrowing a null pointer is undefined, so it is answered before failure_of can see it.
  if (!error) {
    report.failure = {"unknown exception", ""};
    return report;
  }
  report.failure = failure_of(error);
  // Each deeper cause goes in at the front: if C led to B and B led to A, causes becomes C, B and
  // failure is A.
  for (std::exception_ptr cause = nested_cause(error); cause; cause = nested_cause(cause))
    report.causes.insert(report.causes.begin(), failure_of(cause));
  return report;
}

fs::path log_exception(const ExceptionReport& report, std::string_view context) {
  // Declared outside the try so that the path can be returned even when writing fails; it is empty
  // if log_file itself threw.
  fs::path path;
  try {
    path = log_file();
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return path;
    // file_size returns the largest possible value on error, which would pass the size test, hence
    // the check of ec after it. A log of exactly 1,048,576 bytes is not yet moved.
    if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) > ROTATE_AFTER_BYTES && !ec) {
      const fs::path previous = path.parent_path() / "launcher.previous.log";
      fs::remove(previous, ec);
      fs::rename(path, previous, ec);
      if (ec) return path;
    }
    const std::string record = format_record(report, context);
    // Binary mode keeps the line ends exactly as format_record wrote them.
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(record.data(), static_cast<std::streamsize>(record.size()));
  } catch (...) {
    // The log is best effort: a record that cannot be written is lost.
  }
  return path;
}

fs::path log_exception(std::exception_ptr error, std::vector<std::string> trace, std::string_view context) {
  return log_exception(describe(std::move(error), std::move(trace)), context);
}

void install_excepthook() {
  std::terminate_handler previous = std::set_terminate(&log_then_terminate);
  // A second call gets log_then_terminate back from set_terminate; storing it would make the
  // handler call itself without end.
  if (previous != &log_then_terminate) previous_handler = previous;
}

int report_startup_failure(std::exception_ptr failure) noexcept {
  try {
    const ExceptionReport report = describe(failure);
    const fs::path log = log_exception(report, "process");
    const std::string text = "Tavirel를 시작하지 못했습니다.\n잠시 후 다시 실행해 주세요. 같은 일이 계속되면 아래 "
                             "오류 기록을 보내 주세요.\n\n오류 기록: " + platform::path_to_utf8(log);
    // The type and message go to the standard error stream only; the text handed to the platform
    // has just the advice and the log path.
    std::fprintf(stderr, "%s\n(%s: %s)\n", text.c_str(), report.failure.type_name.c_str(),
                 report.failure.message.c_str());
    std::fflush(stderr);
    platform::show_startup_failure("Tavirel", text);
  } catch (...) {
    // Nothing more can be said; the status still tells the failure.
  }
  return 1;
}

}  // namespace tavirel::launcher::diagnostics
