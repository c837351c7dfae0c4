// SPDX-License-Identifier: MIT
// The install-log seeds of the logger_load fuzz target and its dictionary,
// made from the log format module so that they follow it:
//   fuzz_log_seeds write CORPUS DICT   (re)writes them
//   fuzz_log_seeds check CORPUS DICT   fails when the files on disk differ,
//                                      or the corpus holds a log not made here
// The seeds are well-formed logs and, for each fault the reader must reject,
// one made from a well-formed log by breaking it in that one place.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kernel/logformat.h"

namespace {

using namespace uninstall;
using namespace uninstall::logformat;

// Composes a set of named install logs and a fuzzing dictionary in memory, then either puts them
// on disk or compares them with what is there. A log starts as wide text joined from a header and
// a list of items, may then have single lines replaced or cut, and becomes bytes only at the end.
// seeds() and dictionary() take no input and read no files, so write() and check() work from the
// same expected content. An item holds its keyword as text, not as a kind number, so that a seed
// can carry a keyword the format does not know.
struct Item {
    std::wstring keyword;
    std::wstring path;
};

InstallLogHeader product(std::wstring name = L"Product") {
    InstallLogHeader header;
    header.productName = std::move(name);
    header.language = 2;
    return header;
}

// Indexes the table directly with no range check, so `kind` must be one of the format's Kind
// constants.
std::wstring keywordOf(int kind) {
    return itemKeywords[kind];
}

// An item line with any keyword, known or not.
std::wstring itemText(const Item& item) {
    const int kind = kindOfKeyword(item.keyword);
    if (kind >= 0) {
        return itemLine(kind, item.path);
    }
    // kindOfKeyword() gave a negative number, so there is no kind to hand to itemLine(); the line
    // is put together here from the same separators.
    return item.keyword + kKeywordEnd + item.path + kLineEnd;
}

// A negative `count` means "as many as there are items". Passing one makes the header disagree
// with the body: two items with a count of 1 give valid_extra_lines, one item with a count of 2
// gives corrupt_missing_item. A count below 0 in the log itself therefore has to be set with
// withLine().
std::wstring log(const InstallLogHeader& header, const std::vector<Item>& items,
                 std::int64_t count = -1) {
    std::wstring text =
        headerText(header, count < 0 ? static_cast<std::int64_t>(items.size()) : count);
    for (const Item& item : items) {
        text += itemText(item);
    }
    return text;
}

// `text` with line `number` (from 1) replaced by `line`.
std::wstring withLine(const std::wstring& text, int number, std::wstring_view line) {
    std::size_t begin = 0;
    for (int i = 1; i < number; ++i) {
        // The line must exist: a failed find returns npos, and npos + 1 wraps to 0, which would
        // start the search again at the top.
        begin = text.find(kLineEnd, begin) + 1;
    }
    const std::size_t end = text.find(kLineEnd, begin);
    // The tail starts at the old line's own line end, so `line` is passed without one. It may
    // contain one inside, which adds a line, as valid_blank_before_count does.
    return text.substr(0, begin) + std::wstring(line) + text.substr(end);
}

// The first `count` lines of `text`, each with its line end.
std::wstring firstLines(const std::wstring& text, int count) {
    std::size_t end = 0;
    for (int i = 0; i < count; ++i) {
        end = text.find(kLineEnd, end) + 1;
    }
    return text.substr(0, end);
}

// Drops the last character whatever it is, so the text must not be empty and must end in a line
// end. The parameter is a copy; the caller's text stays whole for other seeds.
std::wstring withoutFinalLineEnd(std::wstring text) {
    text.pop_back();
    return text;
}

std::string bytesOf(std::wstring_view text) {
    std::string out;
    appendUtf32le(out, text);
    return out;
}

std::map<std::string, std::string> seeds() {
    const std::wstring file = keywordOf(KindFile);
    const std::wstring directory = keywordOf(KindDirectory);
    const std::wstring plain = log(product(), {});
    const std::wstring shortPlain = log(product(L"P"), {});
    // The header announces one item but none follows; the seeds built on this append the item's
    // text by hand, in forms log() cannot produce.
    const std::wstring shortOne = headerText(product(L"P"), 1);
    InstallLogHeader hooked = product(L"Café Pro");
    hooked.hookLibrary = L"lib/hook.so";
    hooked.language = 1;
    // Another version of the format: the signature's last character changed.
    std::wstring otherVersion(kSignature);
    otherVersion.back() = L'1';

    // Each key becomes a file name in the corpus, so it must be unique: a map built from a list
    // keeps just one entry for a repeated key.
    const std::map<std::string, std::wstring> texts = {
        {"valid_empty", plain},
        {"valid_items", log(product(), {{file, L"/opt/p/a"},
                                        {file, L"/opt/p/b c"},
                                        {directory, L"/opt/p/sub"},
                                        {keywordOf(KindRecursiveDirectory), L"/opt/p/r"},
                                        {directory, L"/opt/p"}})},
        {"valid_hook", log(hooked, {{file, L"bin/app"}, {directory, L"bin"}})},
        {"valid_other_kinds", log(product(), {{file, L"/a"},
                                              {keywordOf(KindRegistryKey), L"HKLM\\x"},
                                              {keywordOf(KindNtService), L"svc"},
                                              {keywordOf(KindPathEntry), L"/p"}})},
        {"valid_duplicates", log(product(), {{file, L"/x"}, {file, L"/x"}, {directory, L"/x"}})},
        {"valid_language_words", withLine(plain, LanguageLine, L"3 Russian")},
        {"valid_no_final_lf", withoutFinalLineEnd(shortPlain)},
        {"valid_extra_lines", log(product(), {{file, L"/a"}, {file, L"/b"}}, 1)},
        {"valid_long_path", log(product(), {{file, L"/" + std::wstring(700, L'd')}})},
        // Forms the reading rules accept beyond the layout: white space and
        // empty lines before a number or an item, a count below 0.
        {"valid_blank_before_count",
         withLine(plain, CountLine, std::wstring(1, kLineEnd) + L" +0")},
        {"valid_blank_before_item", shortOne + kLineEnd + L"\t" + itemLine(KindFile, L"/a")},
        {"valid_negative_count", withLine(plain, CountLine, L"-1")},
        {"corrupt_empty", L""},
        {"corrupt_signature", withLine(shortPlain, SignatureLine, otherVersion)},
        {"corrupt_header", firstLines(shortPlain, AuxiliaryTextLine)},
        {"corrupt_language", withLine(plain, LanguageLine, L"x")},
        {"corrupt_count", withLine(plain, CountLine, L"many")},
        {"corrupt_missing_item", log(product(), {{file, L"/a"}}, 2)},
        {"corrupt_keyword", log(product(), {{L"File", L"/a"}})},
        {"corrupt_no_space", shortOne + file + kLineEnd},
        // The path would come from the next line.
        {"corrupt_no_space_then_item",
         shortOne + keywordOf(KindRecursiveDirectory) + kLineEnd + itemLine(KindFile, L"/a")},
        {"corrupt_no_lf", shortOne + withoutFinalLineEnd(itemLine(KindFile, L"/a"))},
        {"corrupt_empty_path", log(product(), {{file, L""}})},
    };
    // Converted in a second step because the stray-bytes seed is not a whole number of code units
    // and can only be added once the logs are bytes.
    std::map<std::string, std::string> out;
    for (const auto& [name, text] : texts) {
        out[name] = bytesOf(text);
    }
    // Three stray bytes after the signature: less than one code unit.
    out["corrupt_stray_bytes"] =
        bytesOf(std::wstring(kSignature) + kLineEnd) + std::string("\x50\x00\x00", 3);
    return out;
}

std::string escaped(std::wstring_view text) {
    std::string out;
    char hex[8];
    // The byte has to be unsigned: a negative char would be widened to an int and print as
    // ffffff.. instead of two digits. "P" comes out as \x50\x00\x00\x00.
    for (unsigned char byte : bytesOf(text)) {
        std::snprintf(hex, sizeof hex, "\\x%02x", byte);
        out += hex;
    }
    return out;
}

// One name="value" entry a line, as libFuzzer reads dictionaries. Since every byte of a value is
// escaped, no quote or backslash in it can end the entry early.
std::string dictionary() {
    const std::wstring lineEnd(1, kLineEnd);
    std::string out = "# Keywords and the signature of the install log, in UTF-32LE.\n";
    out += "signature=\"" + escaped(std::wstring(kSignature) + kLineEnd) + "\"\n";
    for (const wchar_t* keyword : itemKeywords) {
        const std::wstring word(keyword);
        // Narrows the keyword character by character for the entry's name, which holds only for
        // ASCII keywords.
        out += "kw_" + std::string(word.begin(), word.end()) + "=\"" + escaped(word + kKeywordEnd) +
               "\"\n";
    }
    out += "lf=\"" + escaped(lineEnd) + "\"\n";
    out += "space=\"" + escaped(std::wstring(1, kKeywordEnd)) + "\"\n";
    // 2147483648 is one more than a 32-bit signed int can hold. The sign moves to the end of the
    // name, so "-1" becomes num_1_neg and stays apart from num_1.
    for (const std::string number : {"0", "1", "2", "10", "-1", "2147483648"}) {
        const bool negative = number.front() == '-';
        const std::string digits = negative ? number.substr(1) : number;
        out += "num_" + digits + (negative ? "_neg" : "") + "=\"" +
               escaped(std::wstring(number.begin(), number.end()) + kLineEnd) + "\"\n";
    }
    return out;
}

// A file that cannot be opened gives an empty string, not an error.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeAll(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state, so this one test covers it as well as the
    // write.
    return static_cast<bool>(out);
}

int write(const std::filesystem::path& corpus, const std::filesystem::path& dict) {
    // Empties the whole directory, including inputs a fuzzer has added, so that no seed dropped
    // from seeds() lingers for check() to report. CORPUS must hold nothing else worth keeping, and
    // DICT must lie outside it.
    std::filesystem::remove_all(corpus);
    std::filesystem::create_directories(corpus);
    std::filesystem::create_directories(dict.parent_path());
    for (const auto& [name, bytes] : seeds()) {
        if (!writeAll(corpus / name, bytes)) {
            std::perror((corpus / name).c_str());
            return 1;
        }
    }
    if (!writeAll(dict, dictionary())) {
        std::perror(dict.c_str());
        return 1;
    }
    return 0;
}

// Counts faults instead of stopping at the first, so that one run names every file that differs.
int check(const std::filesystem::path& corpus, const std::filesystem::path& dict) {
    const std::map<std::string, std::string> expected = seeds();
    int faults = 0;
    for (const auto& [name, bytes] : expected) {
        if (readAll(corpus / name) != bytes) {
            std::fprintf(stderr, "%s differs from what the format makes\n",
                         (corpus / name).c_str());
            ++faults;
        }
    }
    std::error_code error;
    // With `error` passed, a directory that cannot be opened gives an empty loop instead of an
    // exception; the test after the loop then counts it as a fault.
    for (const auto& entry : std::filesystem::directory_iterator(corpus, error)) {
        // The loop above finds seeds that changed; this one finds files that no seed accounts for.
        if (!expected.contains(entry.path().filename().string())) {
            std::fprintf(stderr, "%s is not made here\n", entry.path().c_str());
            ++faults;
        }
    }
    if (error) {
        std::fprintf(stderr, "cannot list %s: %s\n", corpus.c_str(), error.message().c_str());
        ++faults;
    }
    if (readAll(dict) != dictionary()) {
        std::fprintf(stderr, "%s differs from what the format makes\n", dict.c_str());
        ++faults;
    }
    if (faults != 0) {
        std::fprintf(stderr, "rewrite them with fuzz/make_seeds.py\n");
    }
    return faults == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "write") {
        return write(argv[2], argv[3]);
    }
    if (argc == 4 && std::string_view(argv[1]) == "check") {
        return check(argv[2], argv[3]);
    }
    // Wrong usage exits with 2, apart from the 1 that write() and check() return on failure.
    std::fprintf(stderr, "usage: fuzz_log_seeds write|check CORPUS DICT\n");
    return 2;
}
