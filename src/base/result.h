#pragma once

#include <optional>
#include <utility>

// The outcome of a call that can fail: its value, or the failure `E` (which says what went wrong
// through its text()). Calls that give one never throw.
template <typename T, typename E>
class Result {
 public:
  Result(T value) : _value(std::move(value)) {}
  Result(E error) : _error(std::move(error)) {}

  bool ok() const { return _value.has_value(); }
  const T &value() const { return *_value; }
  const E &error() const { return _error; }

 private:
  std::optional<T> _value;
  E _error;
};

template <typename E>
class Result<void, E> {
 public:
  Result() = default;
  Result(E error) : _error(std::move(error)), _ok(false) {}

  bool ok() const { return _ok; }
  const E &error() const { return _error; }

 private:
  E _error;
  bool _ok = true;
};
