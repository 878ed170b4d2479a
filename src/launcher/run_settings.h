// How the launcher keeps products running, as the user set it: which products
// are started again when they end by themselves ("계속 실행 유지"), whether the
// products that ran when the launcher last ran are started again at its next
// start ("지난번 실행 중이던 프로그램 다시 실행") and whether the user has been
// asked that once. One JSON object in run_settings.json in the data root,
// changed member by member under the file's lock (json_file.h), so a second
// launcher or tavirelctl changing another member loses nothing.
//
// Also the set of products the launcher has running, in running.json beside
// it: written on the background writer whenever it changes, read at the next
// start.
//
// Threads: any. Failures: readers never fail (a missing, unreadable or
// malformed file reads as every switch off and no products); the setters throw
// std::filesystem::filesystem_error when the file cannot be written, leaving
// the old one whole.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavirel::launcher::run_settings {

std::filesystem::path file();
std::filesystem::path running_file();

bool keeps_running(std::string_view product);
// The products whose switch is on, in the order they were switched on.
std::vector<std::string> kept_running();
void set_keeps_running(std::string_view product, bool on);

bool restores_previous();
void set_restores_previous(bool on);
// Whether the user has answered the question about restoring once.
bool restore_asked();
void set_restore_asked();

// The products the launcher had running when it last wrote the set.
std::vector<std::string> last_running();
// Hands the set to the background writer; the newest set handed over wins.
void save_running(const std::vector<std::string>& products) noexcept;

}  // namespace tavirel::launcher::run_settings
