// OpaqueVector<T>: a vector of a type that this library only names.
//
// The installed-package record holds the virtual machine's value cells and the
// library's open ZIP archives, whose types live in layers above this one. OpaqueVector
// lets the record own, copy and destroy such a vector while T is only declared here:
// the element type must be complete only where the elements are used (get(), ->, *),
// that is in the code that defines T. Copying deep-copies the elements. An OpaqueVector
// that was never accessed holds nothing and reads as empty.
#pragma once

#include <memory>
#include <utility>
#include <vector>

template <class T>
class OpaqueVector {
 public:
  OpaqueVector() = default;
  OpaqueVector(const OpaqueVector& other)
      : storage_(other.storage_ ? other.ops_->clone(other.storage_.get()) : nullptr,
                 other.storage_ ? other.ops_->destroy : nullptr),
        ops_(other.ops_) {}
  OpaqueVector(OpaqueVector&&) noexcept = default;
  OpaqueVector& operator=(const OpaqueVector& other) {
    if (this != &other) {
      OpaqueVector copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  OpaqueVector& operator=(OpaqueVector&&) noexcept = default;
  ~OpaqueVector() = default;

  // The vector itself, created empty on first use.
  std::vector<T>& get() {
    if (!storage_) {
      storage_ = Storage(new std::vector<T>(), ops_for<T>.destroy);
      ops_ = &ops_for<T>;
    }
    return *static_cast<std::vector<T>*>(storage_.get());
  }
  const std::vector<T>& get() const {
    // Shared read-only empty vector for records that never held elements.
    static const std::vector<T> kEmpty;
    return storage_ ? *static_cast<const std::vector<T>*>(storage_.get()) : kEmpty;
  }
  std::vector<T>* operator->() { return &get(); }
  const std::vector<T>* operator->() const { return &get(); }
  std::vector<T>& operator*() { return get(); }
  const std::vector<T>& operator*() const { return get(); }

  // Drops every element (no type knowledge needed).
  void reset() noexcept {
    storage_.reset();
    ops_ = nullptr;
  }

 private:
  struct Ops {
    void (*destroy)(void*);
    void* (*clone)(const void*);
  };
  // Owning operations of std::vector<U>, instantiated where U is complete.
  template <class U>
  static constexpr Ops ops_for = {
      [](void* p) { delete static_cast<std::vector<U>*>(p); },
      [](const void* p) -> void* { return new std::vector<U>(*static_cast<const std::vector<U>*>(p)); }};

  using Storage = std::unique_ptr<void, void (*)(void*)>;
  Storage storage_{nullptr, nullptr};
  const Ops* ops_ = nullptr;
};
