// A shared library opened on first use rather than linked, with its entry points
// bound by name. The large libraries of the network and of archive checks stay out
// of the program's start this way, also the many starts that never need them.
#pragma once

#include <string>

namespace tavirel::launcher {

class SharedLibrary {
 public:
  // Opens the library for the rest of the process; throws std::runtime_error
  // naming it when the system cannot.
  explicit SharedLibrary(std::string name);

  // Points `slot` at the entry point `symbol`; throws std::runtime_error when the
  // library lacks it. `Function` is the entry point's declared pointer type.
  template <class Function>
  void bind(Function& slot, const char* symbol) const {
    slot = reinterpret_cast<Function>(address(symbol));
  }

  const std::string& name() const { return name_; }

 private:
  void* address(const char* symbol) const;

  std::string name_;
  void* handle_ = nullptr;
};

}  // namespace tavirel::launcher
