// Owned Tcl values and the error of a failed command: the words every call into Tcl is made of.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <tcl.h>

namespace tk {

/// A Tcl or Tk command failed; what() is the interpreter's error message.
class TclError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// An owned reference to a Tcl value.
class Obj {
public:
  Obj() = default;
  Obj(const char* text);
  Obj(std::string_view text);
  Obj(const std::string& text);
  Obj(int value);
  Obj(long value);
  Obj(long long value);
  Obj(double value);
  /// Takes a reference to an existing value.
  static Obj adopt(Tcl_Obj* value);
  /// A Tcl list whose elements are the given texts, each one element.
  static Obj list(const std::vector<std::string>& items);
  static Obj list(std::initializer_list<Obj> items);

  Obj(const Obj& other);
  Obj(Obj&& other) noexcept;
  Obj& operator=(Obj other) noexcept;
  ~Obj();

  Tcl_Obj* get() const { return ptr_; }
  std::string str() const;

private:
  explicit Obj(Tcl_Obj* ptr); // takes a new reference
  Tcl_Obj* ptr_ = nullptr;
};

} // namespace tk
