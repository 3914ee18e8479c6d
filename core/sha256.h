// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SHA-256 (FIPS 180-4) of a file or of bytes, for naming exactly which input a result came from.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace lifetable_core {

class Sha256 {
  public:
    Sha256();
    void update(const unsigned char* data, std::size_t size);
    void update(std::string_view bytes);
    // The digest as 64 lower-case hexadecimal digits; the object is spent afterwards.
    std::string hex_digest();

  private:
    void compress(const unsigned char* block);

    std::array<std::uint32_t, 8> state_;
    std::array<unsigned char, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;  // bytes seen
};

std::string sha256_hex(std::string_view bytes);

// The digest of a file's bytes. Throws Error when it cannot be read.
std::string sha256_file(const std::filesystem::path& file);

}  // namespace lifetable_core
