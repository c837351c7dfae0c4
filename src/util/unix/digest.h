// SPDX-License-Identifier: MIT
// SHA-256 digests of file content, for the content record that tells a
// file as installed from one changed since. The hash is the C library's
// neighbour nettle's (linked in statically), never one of our own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace uninstall {

struct Sha256Digest {
    static constexpr std::size_t kBytes = 32;
    std::array<unsigned char, kBytes> bytes{};

    bool operator==(const Sha256Digest&) const = default;
    // 64 lower-case hexadecimal digits.
    std::string hex() const;
    // The digest `text` spells in 64 hexadecimal digits (either case), or
    // nothing.
    static std::optional<Sha256Digest> fromHex(std::string_view text);
};

// The value of the hexadecimal digit `c` (either case), or -1.
int hexDigitValue(char c);

// The digest of `bytes`.
Sha256Digest digestOf(std::string_view bytes);

// Reads the open descriptor `fd` from where it stands to its end, and
// sets `digest` and `size` (the bytes read). Returns 0, or the errno of the
// read that failed. EINTR is retried.
int digestOf(int fd, Sha256Digest& digest, std::uint64_t& size);

}  // namespace uninstall
