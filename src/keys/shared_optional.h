#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

// An optional value held through a shared pointer: in a server entry, one pointer instead of the
// value's own room (most entries have none of their rare parameters, and those that have them share
// equal ones), with std::optional's reading. A value is never changed in place: a new one is set.
template <typename T>
class SharedOptional {
 public:
  SharedOptional() = default;
  SharedOptional(std::nullopt_t) {}
  SharedOptional(T value) : _value(std::make_shared<const T>(std::move(value))) {}
  SharedOptional(std::optional<T> value) {
    if (value) _value = std::make_shared<const T>(std::move(*value));
  }
  explicit SharedOptional(std::shared_ptr<const T> value) : _value(std::move(value)) {}

  bool has_value() const { return bool(_value); }
  explicit operator bool() const { return bool(_value); }
  const T &operator*() const { return *_value; }
  const T *operator->() const { return _value.get(); }
  const T &value() const {
    if (!_value) throw std::bad_optional_access();
    return *_value;
  }
  T value_or(T other) const { return _value ? *_value : std::move(other); }
  void reset() { _value.reset(); }
  // The shared value itself, for another entry to hold too.
  const std::shared_ptr<const T> &shared() const { return _value; }

  friend bool operator==(const SharedOptional &a, const SharedOptional &b) {
    return a._value == b._value || (a._value && b._value && *a._value == *b._value);
  }
  friend bool operator==(const SharedOptional &a, std::nullopt_t) { return !a._value; }

 private:
  std::shared_ptr<const T> _value;
};
