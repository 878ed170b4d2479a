// Brisko Relay, sample: a product that always ends right after it starts, with
// exit status 3, as a program with a broken configuration would. The launcher
// restarts it silently three times, then records the failure, shows an error
// row in the run history and an alert on its dashboard.
#include <chrono>
#include <iostream>
#include <thread>

#include "common/sample.h"

int main() {
  using namespace tavirel::samples;
  log_line(program_folder() / "relay.log", "설정 파일(relay.ini)을 읽지 못해 종료합니다");
  std::cerr << "relay: relay.ini is missing\n";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  return 3;
}
