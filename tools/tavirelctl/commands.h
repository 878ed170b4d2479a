// The commands of tavirelctl, grouped by job: products.cpp (list, install,
// update-all, uninstall, rollback), running.cpp (launch, history, report, keep), doctor.cpp.
// Each prints through `out` and returns the exit status; the core's errors that
// end a whole command propagate to main, which prints them.
//
// Threads: the main thread.
#pragma once

#include "arguments.h"
#include "output.h"

namespace tavirel::tavirelctl {

int run_list(const Invocation& invocation, const Output& out);
int run_install(const Invocation& invocation, const Output& out);
int run_update_all(const Invocation& invocation, const Output& out);
int run_uninstall(const Invocation& invocation, const Output& out);
// Points the product at the version its last update replaced ("이전 버전으로 되돌리기").
int run_rollback(const Invocation& invocation, const Output& out);

int run_launch(const Invocation& invocation, const Output& out);
int run_history(const Invocation& invocation, const Output& out);
int run_report(const Invocation& invocation, const Output& out);
// The settings that keep products running and the set the launcher last had running.
int run_keep(const Invocation& invocation, const Output& out);

int run_doctor(const Invocation& invocation, const Output& out);

}  // namespace tavirel::tavirelctl
