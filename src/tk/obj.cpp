/*
 * Wraps Tcl values as reference-counted C++ objects: the converting constructors and the copy go
 * through the pointer constructor, which takes the one reference that the destructor gives back.
 */
#include "tk/obj.h"

#include <utility>

namespace tk {

// A new Tcl value starts with a count of 0, so this raises it to 1 and makes the Obj its sole
// owner.
Obj::Obj(Tcl_Obj* ptr) : ptr_(ptr) {
  if (ptr_) Tcl_IncrRefCount(ptr_);
}
Obj::Obj(const char* text) : Obj(Tcl_NewStringObj(text, -1)) {}
Obj::Obj(std::string_view text) : Obj(Tcl_NewStringObj(text.data(), static_cast<int>(text.size()))) {}
Obj::Obj(const std::string& text) : Obj(std::string_view(text)) {}
Obj::Obj(int value) : Obj(Tcl_NewIntObj(value)) {}
Obj::Obj(long value) : Obj(Tcl_NewWideIntObj(value)) {}
Obj::Obj(long long value) : Obj(Tcl_NewWideIntObj(value)) {}
Obj::Obj(double value) : Obj(Tcl_NewDoubleObj(value)) {}

Obj Obj::adopt(Tcl_Obj* value) { return Obj(value); }

Obj Obj::list(const std::vector<std::string>& items) {
  Obj result(Tcl_NewListObj(0, nullptr));
  for (const auto& item : items) {
    // Tcl appends only to an unshared list; `result` holds the sole reference here.
    Tcl_ListObjAppendElement(nullptr, result.ptr_, Tcl_NewStringObj(item.data(), static_cast<int>(item.size())));
  }
  return result;
}

Obj Obj::list(std::initializer_list<Obj> items) {
  Obj result(Tcl_NewListObj(0, nullptr));
  for (const auto& item : items) Tcl_ListObjAppendElement(nullptr, result.ptr_, item.get());
  return result;
}

Obj::Obj(const Obj& other) : Obj(other.ptr_) {}
Obj::Obj(Obj&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
// The by-value parameter leaves with the old value and releases it, so self-assignment works too.
Obj& Obj::operator=(Obj other) noexcept {
  std::swap(ptr_, other.ptr_);
  return *this;
}
Obj::~Obj() {
  if (ptr_) Tcl_DecrRefCount(ptr_);
}

std::string Obj::str() const {
  if (!ptr_) return {};
  int length = 0;
  const char* bytes = Tcl_GetStringFromObj(ptr_, &length);
  return std::string(bytes, static_cast<size_t>(length));
}

} // namespace tk
