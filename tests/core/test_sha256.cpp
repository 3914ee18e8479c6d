// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fstream>

#include "core/error.h"
#include "core/sha256.h"

namespace {

using lifetable_core::Sha256;
using lifetable_core::sha256_hex;

// The FIPS 180-4 examples, plus messages whose padding falls on either side of a block end.
TEST(Sha256, KnownDigests) {
    // Padding adds at least 9 bytes, one marker byte and an 8-byte length, to fill blocks of 64.
    // So 55 bytes are the most that fit in one block, the 56 bytes of the third message spill into
    // a second, and 64 bytes need a whole further block.
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const auto& c : cases) EXPECT_EQ(sha256_hex(c.message), c.digest) << c.message.size();
}

TEST(Sha256, PiecesHashAsTheWhole) {
    const std::string message(300, 'x');
    Sha256 hash;
    // 7 does not divide 64, so pieces straddle the block ends: nine pieces make 63 bytes and the
    // tenth crosses over. The last piece has only 6 bytes, as substr stops at the end.
    for (std::size_t at = 0; at < message.size(); at += 7)
        hash.update(std::string_view(message).substr(at, 7));
    EXPECT_EQ(hash.hex_digest(), sha256_hex(message));
}

TEST(Sha256, FileDigestAndMissingFile) {
    const std::filesystem::path file = std::filesystem::path(VANTORA_TEST_TMP) / "sha256_abc.bin";
    std::filesystem::create_directories(file.parent_path());
    // The stream closes with this statement, so the bytes are on file before they are hashed.
    std::ofstream(file, std::ios::binary) << "abc";
    EXPECT_EQ(lifetable_core::sha256_file(file),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A missing file must throw, not pass for an empty one with a valid digest.
    EXPECT_THROW(lifetable_core::sha256_file(file.string() + ".missing"), lifetable_core::Error);
}

}  // namespace
