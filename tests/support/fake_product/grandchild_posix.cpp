/*
 * Splits the running process in two: the parent returns at once, and the child never comes back
 * from the call.
 */
#include <unistd.h>

#include "grandchild.h"

void start_grandchild(const std::filesystem::path& folder, bool own_session) {
  if (::fork() != 0) return;
  if (own_session) ::setsid();
  be_grandchild(folder);
}
