// SPDX-License-Identifier: MIT
#include "util/unix/digest.h"

#include <nettle/sha2.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace uninstall {

namespace {

// Computes SHA-256 with nettle, over bytes in memory or over a descriptor read in 64 KiB chunks,
// and converts digests to and from hexadecimal text. Each hashing call has its own context, so
// calls share no state.
constexpr std::size_t kReadChunk = std::size_t{1} << 16;
constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// High nibble first, the order fromHex reads back: byte 0x3a gives "3a".
std::string Sha256Digest::hex() const {
    std::string out;
    out.reserve(kBytes * 2);
    for (const unsigned char byte : bytes) {
        out.push_back(kHexDigits[byte >> 4]);
        out.push_back(kHexDigits[byte & 0x0f]);
    }
    return out;
}

std::optional<Sha256Digest> Sha256Digest::fromHex(std::string_view text) {
    // The exact length keeps the index 2 * i + 1 below within the text, at most 63.
    if (text.size() != kBytes * 2) {
        return std::nullopt;
    }
    Sha256Digest digest;
    for (std::size_t i = 0; i < kBytes; ++i) {
        const int high = hexDigitValue(text[2 * i]);
        const int low = hexDigitValue(text[2 * i + 1]);
        // Tested before the shift, since -1 would spoil the byte; "A7" gives 10 << 4 | 7 = 167.
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        digest.bytes[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return digest;
}

Sha256Digest digestOf(std::string_view bytes) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    Sha256Digest digest;
    sha256_digest(&context, digest.bytes.size(), digest.bytes.data());
    return digest;
}

// On failure `digest` is left as it was, while `size` holds the bytes read so far. The descriptor
// stays open, its offset moved.
int digestOf(int fd, Sha256Digest& digest, std::uint64_t& size) {
    sha256_ctx context;
    sha256_init(&context);
    std::vector<std::uint8_t> buffer(kReadChunk);
    size = 0;
    while (true) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            break;
        }
        // Only the first n bytes count: after a short read the rest of the buffer is stale.
        sha256_update(&context, static_cast<std::size_t>(n), buffer.data());
        size += static_cast<std::uint64_t>(n);
    }
    sha256_digest(&context, digest.bytes.size(), digest.bytes.data());
    return 0;
}

}  // namespace uninstall
