// Keeping products running across the launcher's own restarts: recognising
// the products' processes an earlier launcher started, starting again the
// products that ran when it last ran, and the switches behind both (the
// product's "계속 실행 유지", the settings page's restore and sign-in start).
#include <algorithm>
#include <string>
#include <vector>

#include "launcher/app.h"
#include "launcher/controller/controller.h"
#include "launcher/installer/keep_running.h"
#include "launcher/installer/processes.h"
#include "launcher/run_settings.h"
#include "platform/platform.h"

namespace tavirel::launcher::controller {

namespace {

struct Known {
  std::string product;
  bool opens_page = false;
  bool multi = false;
};

struct Found {
  bool adopted = false;              // processes of an earlier launcher now count as running
  std::vector<std::string> stopped;  // products of the last running set that run no more
};

// Adopts what runs from the products' folders (watching it when the product is
// kept running) and compares with the last running set. On a worker.
Found adopt_and_compare(const std::vector<Known>& installed) {
  const std::vector<std::string> previous = run_settings::last_running();
  Found found;
  std::vector<std::string>& stopped = found.stopped;
  for (const Known& known : installed) {
    const std::vector<installer::ProcessHandle> adopted = installer::adopt_running(known.product);
    found.adopted = found.adopted || !adopted.empty();
    if (run_settings::keeps_running(known.product))
      for (const installer::ProcessHandle& process : adopted)
        installer::keep_watching(known.product, known.opens_page, known.multi, process);
    if (std::find(previous.begin(), previous.end(), known.product) != previous.end() &&
        !installer::is_running(known.product))
      stopped.push_back(known.product);
  }
  return found;
}

std::string saving_failed(std::string_view what) {
  return "'" + std::string(what) + "' 설정을 저장하지 못했습니다. 설치 폴더에 쓸 수 있는지 확인해 주세요.";
}

}  // namespace

void Controller::resume_previous_run() {
  std::vector<Known> installed;
  for (const std::string& product : state_.installed_products()) {
    if (state_.is_extension(product)) continue;
    const catalog::ProductDescription& description = state_.description(product);
    installed.push_back({product, description.is_local_web_app(), description.multi});
  }
  round_trip<Found>(
      "실행 상태 확인", [installed] { return adopt_and_compare(installed); },
      [](Controller& self, const Outcome&, std::optional<Found> found) {
        if (found && found->adopted) self.refresh_status();
        if (found && !found->stopped.empty()) self.restore(found->stopped);
        // From now on the set is this launcher's: what it did not restart is
        // not offered again at the next start.
        installer::write_running_set();
      });
}

void Controller::restore(const std::vector<std::string>& products) {
  if (!run_settings::restores_previous()) {
    if (run_settings::restore_asked()) return;
    std::string names;
    for (const std::string& product : products) names += (names.empty() ? "" : ", ") + state_.display_name(product);
    const bool yes = host_.ask_yes_no("지난번에 실행 중이던 프로그램이 꺼져 있습니다.\n" + names +
                                      "\n\n지금 다시 실행할까요?\n'예'를 고르면 다음부터는 묻지 않고 다시 "
                                      "실행합니다. (설정에서 바꿀 수 있습니다)");
    try {
      if (yes) run_settings::set_restores_previous(true);
      run_settings::set_restore_asked();
    } catch (const std::exception&) {
      host_.show_error(saving_failed(RESTORE_SETTING));
    }
    if (!yes) return;
  }
  for (const std::string& product : products)
    if (!installer::is_running(product) && !state_.jobs().has(product)) launch(product);
}

void Controller::set_keep_running(const std::string& product, bool on) {
  try {
    run_settings::set_keeps_running(product, on);
  } catch (const std::exception&) {
    host_.show_error(saving_failed(KEEP_RUNNING_SETTING));
    reselect();
    return;
  }
  state_.set_keeps_running(product, on);
  if (on) {
    const catalog::ProductDescription& description = state_.description(product);
    for (const installer::ProcessHandle& process : installer::live_processes(product))
      installer::keep_watching(product, description.is_local_web_app(), description.multi, process);
  } else {
    installer::cancel_restarts(product);
  }
  refresh_status();
}

bool Controller::restores_previous() const { return run_settings::restores_previous(); }

void Controller::set_restores_previous(bool on) {
  try {
    run_settings::set_restores_previous(on);
    run_settings::set_restore_asked();
  } catch (const std::exception&) {
    host_.show_error(saving_failed(RESTORE_SETTING));
    reselect();
  }
}

bool Controller::starts_at_sign_in() const { return platform::starts_at_sign_in(APP_NAME); }

void Controller::set_starts_at_sign_in(bool on) {
  const std::vector<std::string> command{platform::path_to_utf8(platform::self_executable()),
                                         std::string(AT_SIGN_IN_ARGUMENT)};
  if (const std::error_code error = platform::set_start_at_sign_in(APP_NAME, command, on)) {
    host_.show_error(std::string(on ? "로그인할 때 자동 시작을 켜지 못했습니다." : "로그인할 때 자동 시작을 끄지 못했습니다.") +
                     "\n" + platform::error_text(error));
    reselect();
  }
}

}  // namespace tavirel::launcher::controller
