// info and test of several files, on up to options.Threads threads, and info's JSON (scan.h).
#include "cli/scan.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "cli/job_runner.h"
#include "cli/messages.h"
#include "cli/utf8.h"
#include "codec/codec.h"
#include "fileutil/fileutil.h"
#include "platform/file_host/file_host.h"

namespace {

// A JSON string. A path may not be UTF-8: its bytes above 127 are then taken as Latin-1, so
// the output is always valid.
std::string JsonString(const std::string& text) {
    const bool latin1 = !utf8::IsWellFormed(text);
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F || (latin1 && c >= 0x80)) {
            out += Format("\\u%04x", c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// One file's slot. The job fills Summary, Result and Reason, which the calling thread reads only
// once the job has ended. Scan belongs to the calling thread alone, as the job may already be
// running when Submit returns the ticket.
struct Scanned {
    std::string File;
    PackedSummary Summary;
    ErrorCode Result = 0;
    std::string Reason;
    JobRunner::Ticket Scan = 0;
};

// Scans every file, on up to threadsAsked threads, and hands each result to show in the order
// of the files.
void ScanAll(const std::vector<std::string>& files, unsigned threadsAsked,
             const std::function<void(Scanned&)>& show) {
    // Sized once and never grown, because the running jobs hold references to its elements.
    std::vector<Scanned> results(files.size());
    auto scan = [](Scanned& scanned) {
        // Cleared so that a failure left by an earlier file on the same worker isn't given as the
        // reason for this one.
        LastSystemError = 0;
        FileHandle in = FileOpen(scanned.File.c_str(), 0);
        if (in == BadHandle) {
            scanned.Result = LastError;
            scanned.Reason = HostErrorReason(scanned.Result);
            return;
        }
        scanned.Result = ScanPacked(in, scanned.Summary);
        // Fetched here, on the thread that failed and before the close, because the message is put
        // together later on the calling thread.
        if (scanned.Result != 0) scanned.Reason = HostErrorReason(scanned.Result);
        FileClose(in);
    };
    const unsigned threads =
        static_cast<unsigned>(std::min<std::size_t>(threadsAsked, files.size()));
    JobRunner runner(threads);
    std::size_t next = 0, shown = 0;
    // Bounds the files submitted but not yet shown: with 3 threads, at most 12. One slow file at
    // the front thus holds back new submissions once the window is full.
    const std::size_t underWayAtMost = 4 * std::max(1u, threads);
    while (shown < files.size()) {
        while (next < files.size() && next - shown < underWayAtMost) {
            results[next].File = files[next];
            Scanned& scanned = results[next++];
            scanned.Scan = runner.Submit([&scanned, &scan](unsigned) { scan(scanned); });
        }
        while (shown < next && runner.HasEnded(results[shown].Scan)) show(results[shown++]);
        // Asked again because the oldest job may have ended since the loop above; its result can
        // then be shown without waiting. Any other job's end also wakes this, and merely lets the
        // outer loop look again.
        if (shown < next && !runner.HasEnded(results[shown].Scan)) runner.WaitForAny();
    }
}

}  // namespace

int Info(const Options& options, const std::vector<std::string>& files) {
    bool ok = true;
    bool first = true;
    SayOutput(options.Json ? "["
                           : Format("%-14s %14s %14s %7s %-6s %s\n", "name", "packed", "restored",
                                    "ratio", "whole", "file"));
    // show runs on the calling thread, one file at a time, so ok and first need no lock.
    ScanAll(files, options.Threads, [&](Scanned& scanned) {
        if (scanned.Result != 0) {
            Fail(scanned.File, ErrorText(scanned.Result, scanned.Reason));
            ok = false;
            return;
        }
        const PackedSummary& summary = scanned.Summary;
        const std::string name = options.Names.ToLocal(summary.Name);
        // 250 bytes packed from 1000 give 0.2500 in JSON and 25.0% in the table; an empty restored
        // file has no ratio and shows null or a dash.
        double ratio = summary.RestoredSize ? static_cast<double>(summary.PackedSize) /
                                                  static_cast<double>(summary.RestoredSize)
                                            : 0.0;
        if (options.Json) {
            std::string entry =
                Format("%s\n  {\"file\": %s, \"name\": %s, \"packed\": %llu, \"restored\": %llu, ",
                       first ? "" : ",", JsonString(scanned.File).c_str(), JsonString(name).c_str(),
                       static_cast<unsigned long long>(summary.PackedSize),
                       static_cast<unsigned long long>(summary.RestoredSize));
            entry +=
                summary.RestoredSize ? Format("\"ratio\": %.4f, ", ratio) : "\"ratio\": null, ";
            entry += Format("\"complete\": %s}", summary.CutInReference ? "false" : "true");
            SayOutput(entry);
        } else {
            std::string ratioText =
                summary.RestoredSize ? Format("%.1f%%", 100.0 * ratio) : std::string("-");
            SayOutput(Format("%s %14llu %14llu %7s %-6s %s\n", PadTo(Printable(name), 14).c_str(),
                             static_cast<unsigned long long>(summary.PackedSize),
                             static_cast<unsigned long long>(summary.RestoredSize),
                             ratioText.c_str(), summary.CutInReference ? "no" : "yes",
                             Printable(scanned.File).c_str()));
        }
        // Reached only after an entry was printed, so a failed file at the start leaves no stray
        // comma, and if all fail the array closes as [].
        first = false;
    });
    if (options.Json) SayOutput(first ? "]\n" : "\n]\n");
    return ok ? 0 : 1;
}

int Test(const Options& options, const std::vector<std::string>& files) {
    bool ok = true;
    ScanAll(files, options.Threads, [&](Scanned& scanned) {
        if (scanned.Result != 0) {
            Fail(scanned.File, ErrorText(scanned.Result, scanned.Reason));
            ok = false;
        } else if (scanned.Summary.CutInReference) {
            // The scan itself succeeded here, yet the file counts as failed, whereas Info lists it
            // as not whole and keeps exit status 0.
            Fail(scanned.File, "cut short: the body ends inside a reference");
            ok = false;
        } else if (options.Verbose) {
            Fail(scanned.File,
                 Format("OK (valid header, body ends on a whole item, %llu bytes)",
                        static_cast<unsigned long long>(scanned.Summary.RestoredSize)));
        }
    });
    return ok ? 0 : 1;
}
