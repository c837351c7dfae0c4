// SPDX-License-Identifier: MIT
// What a pre-removal check applies to every path (Filter), and where the
// check hands what it finds as data besides the lines the UI shows
// (BlockerSink). The loop that applies a filter is InstallChecker::runCheck
// (installcheck.h); the filters are in running.h and removable.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/file.h"

namespace uninstall {

// Receives what blocks the removal as data, beside the lines the UI shows,
// for a caller that hands it on (the run's machine-readable report). Texts
// are in the message language; the views last for the call only. This
// base keeps nothing: it is the sink of a caller that wants none.
class BlockerSink {
  public:
    virtual ~BlockerSink() = default;
    // A pass over the items begins: what earlier passes found is out of date.
    virtual void beginPass() {}
    // A file that process `pid` (command name `command`) uses; `line` is the
    // check's line for it.
    virtual void inUse(std::wstring_view /*path*/, int /*pid*/, std::wstring_view /*command*/,
                       std::wstring_view /*line*/) {}
    // An item the removal would fail on, and why.
    virtual void unremovable(std::wstring_view /*path*/, std::wstring_view /*reason*/) {}
    // A finding about the log as a whole (none of its items exists).
    virtual void wholeLog(std::wstring_view /*text*/) {}

    // The sink that keeps nothing, where no other is set.
    static BlockerSink* none();
};

// Decides for one path whether the item is to be reported.
class Filter {
  public:
    virtual ~Filter() = default;
    // Called by runCheck before each pass over the paths; a filter that needs
    // a view of the system refreshes it here, so every pass sees the present.
    virtual void beginPass() {}
    // Nonzero when the item at `path`, named on disk by the bytes `form`
    // says, blocks the removal. Raises what the File construction raises
    // for an unconvertible path.
    virtual int matches(std::wstring_view path, NameForm form) = 0;
    // The item named in the locale's encoding.
    int matches(std::wstring_view path) { return matches(path, NameForm::Locale); }
    // The report line for the path `matches` found last: the path itself,
    // or the path and why it blocks.
    virtual std::wstring describe(std::wstring_view path) { return std::wstring(path); }
    // Report lines for what the filter finds besides the paths, after them.
    // With a sink, each goes there too.
    virtual void addFindings(std::vector<std::wstring>& /*found*/) {}
    // Hands the path `matches` found last, with the line describe() gave,
    // to the sink: by default as an unremovable item.
    virtual void record(std::wstring_view path, const std::wstring& line);

    // Where found items also go as data (borrowed; null for none).
    void setBlockerSink(BlockerSink* sink) { blockerSink = sink ? sink : BlockerSink::none(); }

  protected:
    BlockerSink* blockerSink = BlockerSink::none();
};

}  // namespace uninstall
