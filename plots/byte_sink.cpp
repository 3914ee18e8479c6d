// SPDX-License-Identifier: GPL-3.0-or-later
#include "plots/byte_sink.h"

namespace plot_utils {

// Appends the bytes to a growing buffer, so successive writes join in call order.
void MemorySink::write(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
}

}  // namespace plot_utils
