#pragma once
// The core unit is the life-table engine; it uses only the C++ standard library.
// This header: the error every logic unit throws with a message for the user.
#include <stdexcept>
#include <string>

namespace lifetable_core {

// The one exception type of the logic units: it carries the one-line message shown to the
// user; the action boundaries (window handlers, command line) add their own prefix.
class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace lifetable_core
