// SPDX-License-Identifier: MIT
// What the tests of the pre-removal checks share: a console that records
// its reports, a filter over a set of paths, a sink that records what it
// receives, and the fixtures with a temporary tree and a running program.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "kernel/installcheck.h"
#include "toolkit.h"
#include "uninstaller/unix/tui.h"
#include "util/language.h"

namespace uninstall::test {

namespace fs = std::filesystem;

// The text of a UTF-8 name, as the log holds it.
inline bool decodeUtf8ForTest(const std::string& bytes, std::wstring& out) {
    test::LanguageGuard guard;
    if (!test::LanguageGuard::useLocale("en_US.UTF-8")) {
        return false;
    }
    out = fromNative(bytes);
    return true;
}

inline std::wstring assertionText(int line) {
    return L"ASSERT: file src/util/installcheck, line " + std::to_wstring(line);
}

// A console whose reports are recorded and answered from a script (Cancel
// once the script runs out); `onReport` runs before answering.
class ScriptedUI : public TUI {
  public:
    explicit ScriptedUI(std::vector<int> answers = {}) : TUI(0), answers(std::move(answers)) {}

    int reportRunning(const std::wstring& list, const std::wstring& product) override {
        return record(L"running", list, product);
    }
    int reportUnDeletable(const std::wstring& list, const std::wstring& product) override {
        return record(L"undeletable", list, product);
    }

    std::vector<std::wstring> reports;
    std::function<void()> onReport;

  private:
    int record(const std::wstring& what, const std::wstring& list, const std::wstring& product) {
        reports.push_back(what + L"|" + product + L"|" + list);
        if (onReport) {
            onReport();
        }
        const std::size_t index = reports.size() - 1;
        return index < answers.size() ? answers[index] : Cancel;
    }

    std::vector<int> answers;
};

// Matches the paths in `blocked`, which the test may change between passes.
class SetFilter : public Filter {
  public:
    void beginPass() override { ++passes; }
    using Filter::matches;
    int matches(std::wstring_view path, NameForm) override {
        ++calls;
        examined.emplace_back(path);
        return blocked.count(path) ? 1 : 0;
    }
    std::set<std::wstring, std::less<>> blocked;
    std::vector<std::wstring> examined;  // every path asked about, in order
    int passes = 0;
    int calls = 0;
};

class InstallCheckTest : public ::testing::Test {
  protected:
    void SetUp() override { selectLanguage(lang::English); }
    const std::wstring product = L"Foo";
};

// What a blocker sink receives: one list per pass, "path|reason" each.
class RecordingSink : public BlockerSink {
  public:
    void beginPass() override { passes.emplace_back(); }
    void inUse(std::wstring_view path, int pid, std::wstring_view command,
               std::wstring_view line) override {
        passes.back().push_back(std::wstring(path) + L"|" + std::to_wstring(pid) + L" " +
                                std::wstring(command) + L"|" + std::wstring(line));
    }
    void unremovable(std::wstring_view path, std::wstring_view reason) override {
        passes.back().push_back(std::wstring(path) + L"|" + std::wstring(reason));
    }
    void wholeLog(std::wstring_view text) override { passes.back().push_back(std::wstring(text)); }
    std::vector<std::vector<std::wstring>> passes;
};

class Running : public test::RunningProcess {
  public:
    explicit Running(const std::string& path) : RunningProcess(path, {"60"}, path) {}
};

class FilterTest : public InstallCheckTest {
  protected:
    void SetUp() override {
        InstallCheckTest::SetUp();
        program = dir / "prog";
        fs::copy_file("/bin/sleep", program);
        chmod(program.c_str(), 0755);
        ASSERT_EQ(symlink(program.c_str(), (dir / "link").c_str()), 0);
        fs::create_directory(dir / "sub");
    }

    TempDir dir;
    std::string program;
};

}  // namespace uninstall::test
