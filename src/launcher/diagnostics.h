// The exception log (logs/launcher.log, one older generation kept in
// logs/launcher.previous.log): failures nobody caught, written as text records.
// Called from the main (interface) thread; takes no lock.
// Failures: never throws because of the file system; a record that cannot be
// written is lost, and the log path is returned all the same.
#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavirel::launcher::diagnostics {

namespace fs = std::filesystem;

// One failure as it is reported: the failures it arose from come first
// (innermost first), each with its type name and message.
struct ExceptionReport {
  struct Failure {
    std::string type_name;
    std::string message;
  };
  std::vector<Failure> causes;
  Failure failure;
  std::vector<std::string> trace;  // calls that led to it, innermost first
};

inline constexpr std::uintmax_t ROTATE_AFTER_BYTES = 1'048'576;

fs::path log_file();

// Describes a caught exception, following std::nested_exception to its causes.
ExceptionReport describe(std::exception_ptr error, std::vector<std::string> trace = {});

// Appends one record with the given context word ("process", "tk-callback" or
// "unhandled") and returns the log path.
fs::path log_exception(const ExceptionReport& report, std::string_view context = "unhandled");
fs::path log_exception(std::exception_ptr error, std::vector<std::string> trace = {},
                       std::string_view context = "unhandled");

// Replaces the terminate handler with one that logs the uncaught exception with
// context "process" and then calls the handler installed before.
void install_excepthook();

// The end of a start that failed before the interface could report anything
// itself (no display, a data folder that cannot be made): logs the failure with
// context "process", writes what happened and what to do on the standard error
// stream and, where there is no terminal to read it, in a system message box,
// and returns the exit status 1. An uncaught exception would end the process
// with an abort instead: a crash report for what is the machine's state.
int report_startup_failure(std::exception_ptr failure) noexcept;

}  // namespace tavirel::launcher::diagnostics
