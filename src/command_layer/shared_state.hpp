// The shared-state store: the process-wide registries, found by their type.
// Start-up puts each registry in once, in its fixed order; commands and the
// agent server take them from here instead of having them passed around.
// Areas below this one get what they need of it handed down as values.
#pragma once

#include <memory>
#include <mutex>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>

namespace command_layer {

class SharedState {
 public:
  template <class T>
  void put(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    items_[std::type_index(typeid(T))] = std::move(value);
  }

  // The registry of type T; a missing one is a programming error.
  template <class T>
  T& get() const {
    T* p = find<T>();
    if (!p) throw std::logic_error(std::string("shared state missing: ") + typeid(T).name());
    return *p;
  }

  template <class T>
  T* find() const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(std::type_index(typeid(T)));
    return it == items_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // The registry of type T, made empty on first use when start-up put none
  // (a registry that only its own area fills, such as the agent server's).
  template <class T>
  std::shared_ptr<T> share_or_make() {
    std::lock_guard lock(mutex_);
    auto& slot = items_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return std::static_pointer_cast<T>(slot);
  }

  template <class T>
  std::shared_ptr<T> share() const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(std::type_index(typeid(T)));
    return it == items_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> items_;
};

}  // namespace command_layer
