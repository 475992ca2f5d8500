#pragma once

#include <initializer_list>
#include <vector>

namespace zelk {

// A list of a stored document. It remembers whether it was ever set: a list
// that never was (a document key that was missing or null) is written as JSON
// null, any other as an array. Appending makes it set.
template <class T>
class List : public std::vector<T> {
 public:
  List() = default;
  List(std::initializer_list<T> items) : std::vector<T>(items), set_(true) {}
  explicit List(std::vector<T> items) : std::vector<T>(std::move(items)), set_(true) {}

  // An empty list that is written as [] rather than null.
  static List Empty() {
    List list;
    list.set_ = true;
    return list;
  }

  [[nodiscard]] bool IsNull() const { return !set_ && this->empty(); }
  void MarkSet() { set_ = true; }
  void MarkNull() {
    this->clear();
    set_ = false;
  }

  friend bool operator==(const List& a, const List& b) {
    return a.IsNull() == b.IsNull() &&
           static_cast<const std::vector<T>&>(a) == static_cast<const std::vector<T>&>(b);
  }

 private:
  bool set_ = false;
};

}  // namespace zelk
