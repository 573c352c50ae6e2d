#pragma once

#include <memory>
#include <utility>

// A value held through a shared pointer and copied on write: copies of an entry share it until
// one of them changes it (edit()). Server entries hold their connection parameters so: a
// subscription's thousands of entries mostly have equal ones, and then share one.
template <typename T>
class SharedValue {
 public:
  SharedValue() : _value(std::make_shared<const T>()) {}
  SharedValue(T value) : _value(std::make_shared<const T>(std::move(value))) {}
  explicit SharedValue(std::shared_ptr<const T> value) : _value(std::move(value)) {}

  const T &operator*() const { return *_value; }
  const T *operator->() const { return _value.get(); }
  // The value to change, first copied when another holder shares it.
  T &edit() {
    if (_value.use_count() > 1) _value = std::make_shared<const T>(*_value);
    return const_cast<T &>(*_value);
  }
  // The shared value itself, for another holder to hold too.
  const std::shared_ptr<const T> &shared() const { return _value; }

 private:
  std::shared_ptr<const T> _value;
};
