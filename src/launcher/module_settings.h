// A module's settings: the values it takes from the build rather than from its
// caller (waits, time-outs, server addresses). Each module keeps one immutable
// value in force for the whole process and reads it with get(). Tests and
// benchmarks put another value in force for one scope with ScopedSettings,
// before they start work; the shipped program never replaces it.
//
// Threads: get() and the guard may be used from any thread; a reader keeps the
// value it got even while a guard replaces it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace tavirel::launcher {

template <typename T>
class ModuleSettings {
 public:
  explicit ModuleSettings(T builtin) : value_(std::make_shared<const T>(std::move(builtin))) {}
  ModuleSettings(const ModuleSettings&) = delete;
  ModuleSettings& operator=(const ModuleSettings&) = delete;

  std::shared_ptr<const T> get() const {
    std::lock_guard guard(lock_);
    return value_;
  }

 private:
  template <typename U>
  friend class ScopedSettings;

  std::shared_ptr<const T> exchange(std::shared_ptr<const T> next) {
    std::lock_guard guard(lock_);
    std::swap(value_, next);
    return next;
  }

  mutable std::mutex lock_;
  std::shared_ptr<const T> value_;
};

// Puts changed copies of a module's settings in force until the end of the
// scope, then the value that was in force when the guard was made.
template <typename T>
class ScopedSettings {
 public:
  using Change = std::type_identity_t<std::function<void(T&)>>;

  explicit ScopedSettings(ModuleSettings<T>& settings) : settings_(settings), saved_(settings.get()) {}
  ScopedSettings(ModuleSettings<T>& settings, const Change& first) : ScopedSettings(settings) { change(first); }
  ~ScopedSettings() { settings_.exchange(std::move(saved_)); }

  // Puts a changed copy of the value in force now in force; changes add up.
  void change(const Change& change) {
    T changed = *settings_.get();
    change(changed);
    settings_.exchange(std::make_shared<const T>(std::move(changed)));
  }

  ScopedSettings(const ScopedSettings&) = delete;
  ScopedSettings& operator=(const ScopedSettings&) = delete;

 private:
  ModuleSettings<T>& settings_;
  std::shared_ptr<const T> saved_;
};

}  // namespace tavirel::launcher
