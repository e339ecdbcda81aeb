// The host over POSIX (Linux: unnamed new files with O_TMPFILE).
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "platform/file_host/file_host.h"
#include "platform/system/dos_errors.h"
#include "platform/system/posix_error.h"

namespace {

int AsFd(FileHandle handle) { return static_cast<int>(handle); }

FileFacts FactsOf(const struct stat& info) {
    FileFacts facts;
    if (S_ISREG(info.st_mode))
        facts.Kind = FileKind::Regular;
    else if (S_ISDIR(info.st_mode))
        facts.Kind = FileKind::Directory;
    else if (S_ISCHR(info.st_mode))
        facts.Kind = FileKind::Device;
    else if (S_ISBLK(info.st_mode))
        facts.Kind = FileKind::BlockDevice;
    else if (S_ISSOCK(info.st_mode))
        facts.Kind = FileKind::Socket;
    else
        facts.Kind = FileKind::Pipe;
    facts.Identity.Volume = static_cast<std::uint64_t>(info.st_dev);
    facts.Identity.Index = static_cast<std::uint64_t>(info.st_ino);
    facts.Mode = static_cast<unsigned>(info.st_mode & 07777);
    return facts;
}

/* ---------------------------------------------------------------------------------------- */
/* Signals                                                                                   */
/* ---------------------------------------------------------------------------------------- */

const int CleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXCPU, SIGXFSZ};

// The names of the unfinished files, for the handler: one slot per new file that has a name.
// Written only by the thread that makes and places new files, while the signals are blocked
// there (and always blocked on every other thread), so that the handler never sees half a
// name or a name without its file.
struct InterruptSlot {
    char Path[PATH_MAX + 1];
    volatile sig_atomic_t Used;
};
InterruptSlot InterruptSlots[MaxNewFiles];

void OnSignal(int signal) {
    for (InterruptSlot& slot : InterruptSlots)
        if (slot.Used) ::unlink(slot.Path);
    std::signal(signal, SIG_DFL);
    std::raise(signal);  // delivered, with its default end, once this handler returns
}

// Holds the clean-up signals back for its lifetime.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : CleanupSignals) sigaddset(&set, signal);
        pthread_sigmask(SIG_BLOCK, &set, &Saved);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &Saved, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t Saved;
};

// With the signals held. Returns the slot, or -1 when the name can't be held (too long, or
// more new files at once than there are slots).
int SetInterruptPath(const std::string& path) {
    if (path.size() >= sizeof InterruptSlots[0].Path) return -1;
    for (int i = 0; i < MaxNewFiles; ++i) {
        InterruptSlot& slot = InterruptSlots[i];
        if (slot.Used) continue;
        std::memcpy(slot.Path, path.c_str(), path.size() + 1);
        slot.Used = 1;
        return i;
    }
    return -1;
}
void ClearInterruptPath(int& slot) {
    if (slot >= 0) InterruptSlots[slot].Used = 0;
    slot = -1;
}

/* ---------------------------------------------------------------------------------------- */
/* New files                                                                                 */
/* ---------------------------------------------------------------------------------------- */

// A fresh name in the folder of path, hidden: .NAME.yalpack-XXXXXXXX.
std::string TemporaryName(const std::string& path) {
    static std::mt19937 random{std::random_device{}() ^ static_cast<unsigned>(::getpid())};
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    return DirectoryOf(path) + "." + NameOf(path).substr(0, 32) + ".yalpack-" + suffix;
}

// A new file of a fresh name, made while the signals are held and its name known to the
// handler as it comes to exist; the name is in temporary, its slot in slot. -1 with errno.
int CreateNamed(const std::string& path, std::string& temporary, int& slot) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TemporaryName(path);
        SignalsHeld held;
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            slot = SetInterruptPath(name);
            if (slot < 0) {
                ::unlink(name.c_str());
                ::close(fd);
                errno = EMFILE;
                return -1;
            }
            temporary = name;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

#ifdef O_TMPFILE
// An unnamed file in the folder of path: it has no name until it is complete, and nothing is
// left of it if the program is killed. -1 where the file system or kernel has none.
int CreateUnnamed(const std::string& path, int& error) {
    static const bool procFds = ::access("/proc/self/fd", X_OK) == 0;  // how it gets its name
    if (!procFds) {
        error = EOPNOTSUPP;
        return -1;
    }
    std::string dir = DirectoryOf(path);
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    error = fd < 0 ? errno : 0;
    return fd;
}
#endif

// The entry that path's last name leads to through its links: path itself when it is no link,
// else where the last link points (which need not exist). False for links in a loop.
bool FollowLinks(const std::string& path, std::string& at) {
    at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        char target[PATH_MAX];
        ssize_t length = ::readlink(at.c_str(), target, sizeof target - 1);
        if (length < 0) return false;
        target[length] = '\0';
        at = target[0] == '/' ? std::string(target) : DirectoryOf(at) + target;
    }
    return false;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool UseUnnamedNewFiles = true;

/* ---------------------------------------------------------------------------------------- */
/* Terminals and paths                                                                       */
/* ---------------------------------------------------------------------------------------- */

bool IsTerminal(StdStream stream) {
    int fd = stream == StdStream::Input ? 0 : stream == StdStream::Output ? 1 : 2;
    return ::isatty(fd) != 0;
}

void UseBinaryStdio() {}

bool WriteText(StdStream stream, const std::string& text) {
    std::FILE* file = stream == StdStream::Output ? stdout : stderr;
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

std::string HostErrorReason(ErrorCode code) {
    const int error = LastSystemError;
    // Where the code's own text says it all.
    if (error == 0 || error == ENOENT || error == EACCES || error == EEXIST) return "";
    const ErrorCode mapped = DosErrorFromErrno(error);
    // A read or write error stands for a failure DOS has no number for.
    const bool transfer = mapped == GeneralFailure && (code == ReadFault || code == WriteFault);
    if (mapped != code && !transfer) return "";
    LastSystemError = error;
    return ReasonOf(std::strerror(error));
}

namespace {

std::string FirstLineOf(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) return "";
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    return read ? line : "";
}

// The lines of a file, "" for one that can't be read.
std::vector<std::string> LinesOf(const std::string& path) {
    std::vector<std::string> lines;
    std::FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) return lines;
    char line[512];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        std::string text = line;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        lines.push_back(text);
    }
    std::fclose(file);
    return lines;
}

// The quota of this process's cgroup and of each cgroup above it: the smallest holds. The
// cgroups are those of /proc/self/cgroup: "0::/a/b" for version 2 (its cpu.max under
// /sys/fs/cgroup), "3:cpu,cpuacct:/a/b" for the cpu controller of version 1 (cfs quota and
// period under /sys/fs/cgroup/cpu). In a container the paths start at its own cgroup.
unsigned CoresOfCgroups(unsigned cores) {
    for (const std::string& line : LinesOf("/proc/self/cgroup")) {
        const std::size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
        std::string path = line.substr(second + 1);
        while (!path.empty() && path.back() == '/') path.pop_back();
        const bool unified = line.compare(0, first + 1, "0:") == 0 && controllers == ",,";
        const bool cpu = controllers.find(",cpu,") != std::string::npos;
        if (!unified && !cpu) continue;
        for (;;) {
            if (unified) {
                cores = CoresOfCpuMax(FirstLineOf("/sys/fs/cgroup" + path + "/cpu.max"), cores);
            } else {
                const std::string dir = "/sys/fs/cgroup/cpu" + path;
                const std::string quota = FirstLineOf(dir + "/cpu.cfs_quota_us");
                const std::string period = FirstLineOf(dir + "/cpu.cfs_period_us");
                if (!quota.empty() && !period.empty())
                    cores =
                        CoresOfQuota(std::atoll(quota.c_str()), std::atoll(period.c_str()), cores);
            }
            if (path.empty()) break;
            path.erase(path.rfind('/'));
        }
    }
    return cores;
}

}  // namespace

namespace {

unsigned AffinityCount() {
    cpu_set_t set;
    unsigned count = 0;
    if (sched_getaffinity(0, sizeof set, &set) == 0) count = static_cast<unsigned>(CPU_COUNT(&set));
    if (count == 0) count = std::thread::hardware_concurrency();
    return count > 0 ? count : 1;
}

}  // namespace

unsigned CoreCount() { return CoresOfCgroups(AffinityCount()); }

unsigned BusyCores() {
    // The system's load is the whole machine's: under a quota of its own (a container) the
    // others' threads run on the host's other cores, not on the quota's.
    const unsigned cores = AffinityCount();
    if (CoresOfCgroups(cores) < cores) return 0;
    return BusyOfLoadLine(FirstLineOf("/proc/loadavg"), cores);
}

FileFacts FactsOfPath(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return {};
    return FactsOf(info);
}

FileFacts FactsOfHandle(FileHandle handle) {
    struct stat info;
    if (::fstat(AsFd(handle), &info) != 0) return {};
    return FactsOf(info);
}

// Opens path with flags, again when a signal cut the call short. -1 with the DOS error.
static int OpenAgainAfterSignals(const std::string& path, int flags, ErrorCode& error) {
    int fd;
    do fd = ::open(path.c_str(), flags | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) error = DosErrorFromErrno(errno, path.c_str());
    return fd;
}

FileHandle OpenInput(const std::string& path, ErrorCode& error) {
    const int fd = OpenAgainAfterSignals(path, O_RDONLY, error);
    if (fd < 0) return BadHandle;
    if (FactsOfHandle(fd).Kind == FileKind::Directory) {
        ::close(fd);
        error = AccessDenied;
        return BadHandle;
    }
    return fd;
}

void CloseHandleQuietly(FileHandle handle) { ::close(AsFd(handle)); }

bool Rewind(FileHandle handle) { return ::lseek(AsFd(handle), 0, SEEK_SET) == 0; }

bool PlanOutput(const std::string& path, OutputPlan& plan, ErrorCode& error) {
    plan = OutputPlan{};
    plan.Path = path;
    struct stat info;
    plan.IsLink = ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    plan.Existing = FactsOfPath(path);
    if (!plan.IsLink || plan.Existing.Kind != FileKind::Missing) {
        if (plan.IsLink && plan.Existing.Kind == FileKind::Regular) {
            // A link to a file: the file is replaced, the link stays and leads to the new one.
            char real[PATH_MAX];
            if (::realpath(path.c_str(), real) == nullptr) {
                error = DosErrorFromErrno(errno, path.c_str());
                return false;
            }
            plan.Path = real;
        }
        return true;
    }
    // A link that leads nowhere: the new file is made where its last link points, as any
    // writer through it would make it.
    if (FollowLinks(path, plan.Path)) return true;
    error = PathNotFound;  // links in a loop
    return false;
}

EntryPlace PlaceOf(const std::string& path) {
    EntryPlace place;
    std::string at;
    if (!FollowLinks(path, at)) return place;
    place.Name = NameOf(at);
    if (place.Name.empty() || place.Name == "." || place.Name == "..") return place;
    const std::string dir = DirectoryOf(at);
    struct stat info;
    if (::stat(dir.empty() ? "." : dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return place;
    place.Folder.Volume = static_cast<std::uint64_t>(info.st_dev);
    place.Folder.Index = static_cast<std::uint64_t>(info.st_ino);
    place.Known = true;
    return place;
}

bool SameEntry(const EntryPlace& a, const EntryPlace& b) {
    return a.Known && b.Known && a.Folder.Volume == b.Folder.Volume &&
           a.Folder.Index == b.Folder.Index && a.Name == b.Name;
}

FileHandle OpenInPlace(const std::string& path, ErrorCode& error) {
    const int fd = OpenAgainAfterSignals(path, O_WRONLY, error);
    return fd < 0 ? BadHandle : fd;
}

unsigned DefaultMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

/* ---------------------------------------------------------------------------------------- */
/* The new file                                                                              */
/* ---------------------------------------------------------------------------------------- */

bool NewFile::Create(const std::string& path, ErrorCode& error) {
    Abandon();
    Target = path;
    int fd = -1;
#ifdef O_TMPFILE
    if (UseUnnamedNewFiles) {
        int unnamedError = 0;
        fd = CreateUnnamed(path, unnamedError);
        if (fd < 0 && unnamedError != EOPNOTSUPP && unnamedError != EISDIR &&
            unnamedError != EINVAL) {
            error = DosErrorFromErrno(unnamedError, path.c_str());
            error = error == FileNotFound ? PathNotFound : error;  // the folder is missing
            return false;
        }
    }
#endif
    if (fd < 0) fd = CreateNamed(path, Temporary, Slot);
    if (fd < 0) {
        error = DosErrorFromErrno(errno, path.c_str());
        error = error == FileNotFound ? PathNotFound : error;
        return false;
    }
    Fd = fd;
    return true;
}

bool NewFile::Commit(unsigned mode, bool replace, bool& exists, ErrorCode& error) {
    exists = false;
    error = 0;
    int fd = AsFd(Fd);
    ::fchmod(fd, static_cast<mode_t>(mode & 0777));  // never set-user-ID: not ours to give
    // Whoever may write the folder could put something else (a link) in the place of a
    // temporary name. Before a name is moved onto the target it is checked to hold this job's
    // own file; once moved, the job is done: a later writer of the same name replaces it as
    // it would replace any file. A name found holding another's file is never removed.
    struct stat own;
    const bool known = ::fstat(fd, &own) == 0;
    auto holdsOwn = [&](const std::string& name) {
        struct stat info;
        return !known ||
               (::lstat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) && SameFile(info, own));
    };
    ErrorCode placed = 0;
    if (Temporary.empty()) {
        if (!replace) {
            // Its first name, straight at the target: never over what is there, links included.
            placed = Dos.Place(Fd, nullptr, Target.c_str(), false);
        } else {
            // A link can't take an existing name: the file gets a fresh one first and is then
            // renamed over the old file, in one step.
            placed = FileAlreadyExists;
            for (int attempt = 0; attempt < 100 && placed == FileAlreadyExists; ++attempt) {
                std::string name = TemporaryName(Target);
                SignalsHeld held;
                placed = Dos.Place(Fd, nullptr, name.c_str(), false);
                if (placed != 0) continue;
                Slot = SetInterruptPath(name);
                placed = holdsOwn(name) ? Dos.Place(Fd, name.c_str(), Target.c_str(), true)
                                        : AccessDenied;
                if (placed != 0 && holdsOwn(name)) ::unlink(name.c_str());
                ClearInterruptPath(Slot);
            }
        }
    } else {
        // Closed first: a failure of the close (on a network file system) loses no old file.
        int closed = ::close(fd);
        Fd = BadHandle;
        if (closed != 0 && errno != EINTR) {
            error = DosErrorFromErrno(errno);
            Abandon();
            return false;
        }
        SignalsHeld held;
        if (!holdsOwn(Temporary)) {
            // Not this job's file any more: its name is left to whoever put it there.
            ClearInterruptPath(Slot);
            Temporary.clear();
            error = AccessDenied;
            return false;
        }
        placed = Dos.Place(BadHandle, Temporary.c_str(), Target.c_str(), replace);
        if (placed == 0) {
            // After a hard link the old name holds the file too; it goes, unless someone else's
            // file has taken it meanwhile.
            if (!replace && holdsOwn(Temporary)) ::unlink(Temporary.c_str());
            ClearInterruptPath(Slot);
            Temporary.clear();
        }
    }
    if (placed != 0) {
        exists = placed == FileAlreadyExists;
        if (!exists) error = placed;
        Abandon();
        return false;
    }
    if (Fd != BadHandle) {
        int closed = ::close(fd);
        Fd = BadHandle;
        if (closed != 0 && errno != EINTR) {
            error = DosErrorFromErrno(errno);
            return false;
        }
    }
    return true;
}

void NewFile::Abandon() {
    if (Fd != BadHandle) ::close(AsFd(Fd));
    Fd = BadHandle;
    if (!Temporary.empty()) {
        SignalsHeld held;
        ::unlink(Temporary.c_str());
        ClearInterruptPath(Slot);
        Temporary.clear();
    }
}

void CleanUpOnSignals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : CleanupSignals) sigaddset(&action.sa_mask, signal);
    for (int signal : CleanupSignals) {
        struct sigaction previous;
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;  // ignored by whoever started us: it stays so
        ::sigaction(signal, &action, nullptr);
    }
}
