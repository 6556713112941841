// The shared-state store: the process-wide registries, found by their type.
// Start-up puts each registry in once, in its fixed order; commands and the
// agent server take them from here instead of having them passed around.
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
