// How the work of a worker ended, as the interface thread is told: done, or
// failed, with the kind of failure and the Korean message the user reads. The
// controller's decisions read the kind (a failure to reach the server asks for
// the list again); the message is shown as it stands. Every worker's failure is
// worded here, by outcome_of, from what its work threw: the modules' own Korean
// messages unchanged, and for a failure no module names a Korean sentence of
// this module, while the failure's own English words go to the error log.
//
// Threads: any; the controller calls outcome_of on the interface thread, so
// the error log (diagnostics.h) is written there.
// Failures: none.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace tavirel::launcher::controller {

struct Outcome {
  enum class Kind : std::uint8_t {
    done,
    connection,       // the release server or a download's address could not be reached, or the transfer broke off
    server,           // the release server answered with an error
    reply,            // the release server answered, but not with what was asked for
    refused,          // the work would not go on, for a reason its message names (installer::InstallerError)
    chrome_required,  // the product to run needs Chrome and none is installed
    unexpected,       // a failure no module names; its own words are in the error log
  };

  Kind kind = Kind::done;
  std::string message;  // Korean; empty when done

  static Outcome failed(Kind kind, std::string message) { return {kind, std::move(message)}; }
  bool ok() const noexcept { return kind == Kind::done; }
  bool operator==(const Outcome&) const = default;
};

// The outcome of `failure`, which ended the work of `doing` ("설치", "중지", ...;
// the message of a failure no module names says what was being done).
Outcome outcome_of(std::exception_ptr failure, std::string_view doing);

// The text of a worker failure that no module names (a file system refusal, a
// process the system would not create, an unexpected library failure), in
// Korean only; the failure itself, its own English words included, goes to
// the error log (diagnostics.h). Call it from the handler of `failure`.
std::string unexpected_failure_text(std::string_view doing, const std::exception& failure);

}  // namespace tavirel::launcher::controller
