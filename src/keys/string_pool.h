#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <memory>
#include <typeindex>
#include <unordered_map>

// Equal texts (and parameter groups) shared by the entries of one extraction. A subscription's
// thousands of links mostly repeat the same user id, server name, keys and parameters; sharing them
// (Qt's strings are
// implicitly shared) saves most of the allocations of a large parse and of its clean-up. A small
// direct-mapped cache is enough for that and costs one comparison per text: a text that misses
// (or collides) is simply copied, as it would be without the pool.
class StringPool {
 public:
  QString intern(QStringView text) {
    if (text.isEmpty()) return text.toString();
    QString &slot = slotFor(text);
    if (slot.size() != text.size() || slot != text) slot = text.toString();
    return slot;
  }
  // A value equal to one of the last few of its type shared through here is that one: a
  // subscription's entries repeat a handful of parameter sets, often in turn.
  template <typename T>
  std::shared_ptr<const T> share(T value) {
    Recent &recent = _shared[std::type_index(typeid(T))];
    for (const std::shared_ptr<const void> &held : recent.values) {
      auto last = std::static_pointer_cast<const T>(held);
      if (last && *last == value) return last;
    }
    auto made = std::make_shared<const T>(std::move(value));
    recent.values[recent.next] = made;
    recent.next = (recent.next + 1) % recent.values.size();
    return made;
  }
  // The same for a text made already: kept as it is when it misses.
  QString intern(const QString &text) {
    if (text.isEmpty()) return text;
    QString &slot = slotFor(text);
    if (slot.size() != text.size() || slot != text) slot = text;
    return slot;
  }

 private:
  QString &slotFor(QStringView text) {
    const qsizetype n = text.size();
    size_t h = size_t(n);
    h = h * 131 + text[0].unicode();
    h = h * 131 + text[n / 2].unicode();
    h = h * 131 + text[n - 1].unicode();
    h ^= h >> 9;
    return _slots[h % kSlots];
  }

  static constexpr size_t kSlots = 509;
  std::array<QString, kSlots> _slots;
  struct Recent {
    std::array<std::shared_ptr<const void>, 8> values;
    size_t next = 0;
  };
  std::unordered_map<std::type_index, Recent> _shared;
};
