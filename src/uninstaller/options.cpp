// SPDX-License-Identifier: MIT
#include "uninstaller/options.h"

#include "util/messages.h"
#include "util/unix/messages_md.h"

namespace uninstall {

namespace {

// The option words and what each asks for. A new option is a row here and a
// case in parseCommandLine.
enum class Option { Batch, DryRun, Purge, Verify, Help, Version, Report };
struct OptionWord {
    std::string_view word;
    Option option;
    // Takes a value after '=' in the same argument ("--report=FILE").
    bool takesValue = false;
};
// clang-format off
constexpr OptionWord kOptions[] = {
    {"-batch", Option::Batch},
    {"--dry-run", Option::DryRun},
    {"--purge", Option::Purge},
    {"--verify", Option::Verify},
    {"--help", Option::Help},
    {"--version", Option::Version},
    {"--report", Option::Report, true},
};
// clang-format on

// Ends the options; later arguments are ignored like any word without '-'.
constexpr std::string_view kEndOfOptions = "--";

// The option `arg` names, and its value after '=' if it takes one and has
// one.
const OptionWord* findOption(std::string_view arg, std::optional<std::string_view>& value) {
    value.reset();
    for (const OptionWord& entry : kOptions) {
        if (entry.word == arg) {
            return &entry;
        }
        if (entry.takesValue && arg.size() > entry.word.size() && arg.starts_with(entry.word) &&
            arg[entry.word.size()] == '=') {
            value = arg.substr(entry.word.size() + 1);
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine options;
    bool dryRun = false;
    bool verifying = false;
    bool informational = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == kEndOfOptions) {
            break;
        }
        if (arg.empty() || arg.front() != '-') {
            continue;
        }
        std::optional<std::string_view> value;
        const OptionWord* entry = findOption(arg, value);
        if (entry == nullptr) {
            if (options.unknownOption.empty()) {
                options.unknownOption = arg;
            }
            continue;
        }
        switch (entry->option) {
            case Option::Batch:
                options.batch = 1;
                break;
            case Option::DryRun:
                dryRun = true;
                break;
            case Option::Purge:
                options.purge = true;
                break;
            case Option::Verify:
                verifying = true;
                break;
            case Option::Help:
            case Option::Version:
                if (!informational) {
                    options.action = entry->option == Option::Help ? Action::Help : Action::Version;
                    informational = true;
                }
                break;
            case Option::Report:
                if (!value || value->empty()) {
                    options.reportMisuse = msg::ReportNeedsFile;
                } else {
                    options.reportPath = std::string(*value);
                }
                break;
        }
    }
    if (options.reportPath && options.reportMisuse == 0 && !informational && options.batch == 0 &&
        !dryRun && !verifying) {
        // Only an unattended run can promise a report: a question would
        // wait for an answer that the report's reader cannot give.
        options.reportMisuse = msg::ReportNeedsMode;
    }
    if (!options.unknownOption.empty() || options.reportMisuse != 0) {
        options.action = Action::BadOption;
    } else if (verifying && !informational) {
        // Whatever else is given, a verification removes nothing.
        options.action = Action::Verify;
    } else if (dryRun && !informational) {
        options.action = Action::DryRun;
    }
    options.reportWanted = options.reportPath && options.reportMisuse == 0 && !informational;
    return options;
}

std::wstring shownArgument(std::string_view arg) {
    std::wstring text = fromNativeLenient(arg);
    for (wchar_t& c : text) {
        if (c < L' ' || c == L'\x7f') {
            c = L'?';
        }
    }
    return text;
}

}  // namespace uninstall
