// SPDX-License-Identifier: MIT
#include "kernel/logformat.h"

#include <stdexcept>

namespace uninstall {

// Builds a log's header and items as wide text or as UTF-32LE bytes appended to the caller's
// buffer, and turns a keyword back into its kind. Both directions share this table, whose order
// must follow ItemKind because a kind is its index. The byte header is the encoded wide header,
// but the byte item is assembled piece by piece, so its layout must be kept equal to itemLine's.
const wchar_t* const itemKeywords[kItemKindCount] = {
    L"file", L"directory", L"recursivedirectory", L"registrykey", L"ntservice", L"pathentry",
};

namespace logformat {

int kindOfKeyword(std::wstring_view word) {
    for (int kind = 0; kind < kItemKindCount; ++kind) {
        if (word == itemKeywords[kind]) {
            return kind;
        }
    }
    return -1;
}

std::wstring headerText(const InstallLogHeader& header, std::int64_t itemCount) {
    std::wstring out;
    for (const std::wstring_view line :
         {kSignature, std::wstring_view(header.productName),
          std::wstring_view(header.auxiliaryText), std::wstring_view(header.hookLibrary),
          std::wstring_view(header.reservedText)}) {
        out += line;
        out += kLineEnd;
    }
    out += std::to_wstring(header.language);
    out += kLineEnd;
    out += std::to_wstring(itemCount);
    out += kLineEnd;
    return out;
}

namespace {
// Must run before itemKeywords is indexed; in appendItem it also throws before `out` has grown.
void checkKind(int kind) {
    if (kind < 0 || kind >= kItemKindCount) {
        throw std::out_of_range("item kind " + std::to_string(kind));
    }
}
}  // namespace

std::wstring itemLine(int kind, std::wstring_view path) {
    checkKind(kind);
    std::wstring out = itemKeywords[kind];
    // The 2 is the space and the LF: "file" with "/a" takes 4 + 2 + 2 = 8 units.
    out.reserve(out.size() + path.size() + 2);
    out += kKeywordEnd;
    out += path;
    out += kLineEnd;
    return out;
}

void appendHeader(std::string& out, const InstallLogHeader& header, std::int64_t itemCount) {
    appendUtf32le(out, headerText(header, itemCount));
}

void appendItem(std::string& out, int kind, std::wstring_view path) {
    checkKind(kind);
    appendUtf32le(out, itemKeywords[kind]);
    appendUtf32le(out, std::wstring_view(&kKeywordEnd, 1));
    appendUtf32le(out, path);
    appendUtf32le(out, std::wstring_view(&kLineEnd, 1));
}

}  // namespace logformat

void appendUtf32le(std::string& out, std::wstring_view text) {
    const std::size_t start = out.size();
    out.resize(start + text.size() * 4);
    // Taken after the resize, which may move the buffer.
    char* p = out.data() + start;
    for (wchar_t c : text) {
        // Shifting the value gives the same bytes on any host: L'A' (0x41) becomes 41 00 00 00.
        const auto unit = static_cast<std::uint32_t>(c);
        p[0] = static_cast<char>(unit & 0xff);
        p[1] = static_cast<char>((unit >> 8) & 0xff);
        p[2] = static_cast<char>((unit >> 16) & 0xff);
        p[3] = static_cast<char>((unit >> 24) & 0xff);
        p += 4;
    }
}

}  // namespace uninstall
