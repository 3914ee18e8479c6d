// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The core unit is the life-table engine; it uses only the C++ standard library.
// This header: the error every logic unit throws with a message for the user.
#include <new>
#include <stdexcept>
#include <string>

namespace lifetable_core {

// The one exception type of the logic units: it carries the one-line message shown to the
// user; the action boundaries (window handlers, command line) add their own prefix.
class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// Whether a failure is memory running out: the standard library reports it as bad_alloc, or as
// length_error for a size past anything it can hold.
inline bool is_out_of_memory(const std::exception& e) {
    return dynamic_cast<const std::bad_alloc*>(&e) != nullptr ||
           dynamic_cast<const std::length_error*>(&e) != nullptr;
}

// "Out of memory while <doing>.": what the user reads when memory ran out, in place of the
// library's own word for it.
inline std::string out_of_memory_message(const std::string& doing) {
    return "Out of memory while " + doing + ".";
}

// The one-line message of a failure: its own, or the out-of-memory message.
inline std::string failure_message(const std::exception& e, const std::string& doing) {
    return is_out_of_memory(e) ? out_of_memory_message(doing) : std::string(e.what());
}

}  // namespace lifetable_core
