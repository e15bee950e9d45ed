#include "storage/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

namespace torvik {

namespace {

// ResolveTarget's answer for a target that is neither a regular file, a folder nor absent.
constexpr int kNotRegular = -1;
// Symbolic links followed at most, as the kernel does.
constexpr int kMaxLinks = 40;
// The longest name a folder entry may have.
constexpr std::size_t kNameMax = 255;

WriteFaultHook& Hook() {
  static WriteFaultHook hook;
  return hook;
}

int Fault(WriteStep step, std::uint64_t offset = 0, std::size_t* size = nullptr) {
  const WriteFaultHook& hook = Hook();
  if (!hook) return 0;
  std::size_t unused = 0;
  return hook(step, offset, size != nullptr ? size : &unused);
}

std::string Reason(int err) {
  return err == kNotRegular ? "not a regular file" : std::strerror(err);
}

FileResult Failed(const std::string& path, int err) {
  return FileResult::Failed("Cannot write " + path + ": " + Reason(err));
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }
  // Closes now and says whether the close reported an error (errno then tells which).
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// What the path names once symbolic links are followed: the file to replace, or the place of
// the file to create.
struct Target {
  std::string path;
  bool exists = false;
  struct stat st {};
};

// 0, or the errno (kNotRegular) that refuses the path.
int ResolveTarget(const std::string& path, Target* target) {
  std::string current = path;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno != ENOENT) return errno;
      // Absent, or a dangling link's target: created. A missing folder fails later, with its
      // own reason.
      target->path = current;
      return 0;
    }
    if (S_ISLNK(st.st_mode)) {
      if (links == kMaxLinks) return ELOOP;
      std::vector<char> text(4096);
      const ssize_t n = ::readlink(current.c_str(), text.data(), text.size());
      if (n < 0) return errno;
      if (static_cast<std::size_t>(n) == text.size()) return ENAMETOOLONG;
      std::string next(text.data(), static_cast<std::size_t>(n));
      if (next.empty()) return ENOENT;
      const std::size_t slash = current.rfind('/');
      if (next[0] != '/' && slash != std::string::npos) next = current.substr(0, slash + 1) + next;
      current = std::move(next);
      continue;
    }
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return kNotRegular;
    target->path = current;
    target->exists = true;
    target->st = st;
    return 0;
  }
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".<name>.tmp-XXXXXX" within a folder entry's limit, whatever the name's length.
std::string TempName(const std::string& name) {
  static std::mt19937_64 random(std::random_device{}() ^ static_cast<std::uint64_t>(::getpid()));
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix = ".tmp-";
  for (int i = 0; i < 6; ++i) suffix += kLetters[random() % (sizeof kLetters - 1)];
  return "." + name.substr(0, kNameMax - 1 - suffix.size()) + suffix;
}

// Writes what the producer hands over, through the fault hook.
class FileSink {
 public:
  explicit FileSink(int fd) : fd_(fd) {}
  bool Write(std::string_view bytes) {
    while (!bytes.empty()) {
      std::size_t n = bytes.size();
      if (const int err = Fault(WriteStep::kWrite, written_, &n)) return Fail(err);
      const ssize_t got = ::write(fd_, bytes.data(), n);
      if (got < 0) {
        if (errno == EINTR) continue;
        return Fail(errno);
      }
      bytes.remove_prefix(static_cast<std::size_t>(got));
      written_ += static_cast<std::uint64_t>(got);
    }
    return true;
  }
  // Runs the producer; 0 or the errno that stopped it.
  int Run(const std::function<bool(const ByteSink&)>& produce) {
    const ByteSink sink = [this](std::string_view bytes) { return Write(bytes); };
    if (produce(sink)) return 0;
    return error_ != 0 ? error_ : EIO;
  }

 private:
  bool Fail(int err) {
    error_ = err;
    return false;
  }
  int fd_;
  std::uint64_t written_ = 0;
  int error_ = 0;
};

int Sync(int fd) {
  if (const int err = Fault(WriteStep::kSync)) return err;
  return ::fsync(fd) == 0 ? 0 : errno;
}

// A temporary file in the folder: unnamed when the file system has them, else named.
struct Temp {
  Fd fd;
  std::string name;  // empty while unnamed
};

int CreateTemp(int folder, const std::string& folderPath, const std::string& name, Temp* temp) {
  int err = Fault(WriteStep::kUnnamedTemp);
  if (err == 0) {
    // Readable by nobody else until it has the target's mode.
    const int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      temp->fd.Reset(fd);
      return 0;
    }
    err = errno;
  }
  // File systems without unnamed files say EOPNOTSUPP; older kernels EISDIR or EINVAL.
  if (err != EOPNOTSUPP && err != EISDIR && err != EINVAL) return err;
  if (const int fault = Fault(WriteStep::kNamedTemp)) return fault;
  constexpr std::string_view kSuffix = ".tmp-XXXXXX";
  std::string pattern = folderPath + "/." + name.substr(0, kNameMax - 1 - kSuffix.size());
  pattern += kSuffix;
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  temp->fd.Reset(fd);
  temp->name = NameOf(pattern);
  return 0;
}

// Gives the new file the owner, group and mode of the one it replaces, as far as the user may.
void TakeOwnerAndMode(int fd, const Target& target) {
  if (!target.exists) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    (void)::fchmod(fd, 0666 & ~mask);
    return;
  }
  if (::fchown(fd, target.st.st_uid, target.st.st_gid) != 0) {
    (void)::fchown(fd, static_cast<uid_t>(-1), target.st.st_gid);
  }
  // After the owner: a change of owner clears the set-id bits.
  (void)::fchmod(fd, target.st.st_mode & 07777);
}

// Puts a complete, flushed temporary file in place of the target. 0 or the errno.
int LinkInPlace(int folder, Temp& temp, const Target& target, const std::string& name) {
  if (!temp.name.empty()) {
    if (::renameat(folder, temp.name.c_str(), folder, name.c_str()) != 0) return errno;
    temp.name.clear();
    return 0;
  }
  const std::string self = "/proc/self/fd/" + std::to_string(temp.fd.get());
  const auto link = [&](const std::string& as) {
    if (::linkat(AT_FDCWD, self.c_str(), folder, as.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    const int err = errno;
    // Without /proc, root may link the file by its descriptor.
    if (::linkat(temp.fd.get(), "", folder, as.c_str(), AT_EMPTY_PATH) == 0) return 0;
    return err;
  };
  // A new file appears under its name at once, complete.
  int err = target.exists ? EEXIST : link(name);
  if (err != EEXIST) return err;
  // An existing one is replaced by a rename, which needs a name to rename from.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string as = TempName(name);
    err = link(as);
    if (err == EEXIST) continue;
    if (err != 0) return err;
    if (::renameat(folder, as.c_str(), folder, name.c_str()) != 0) {
      err = errno;
      ::unlinkat(folder, as.c_str(), 0);
      return err;
    }
    return 0;
  }
  return EEXIST;
}

FileResult WriteInPlace(const std::string& path, const Target& target,
                        const std::function<bool(const ByteSink&)>& produce) {
  Fd fd(::open(target.path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (fd.get() < 0) return Failed(path, errno);
  FileSink sink(fd.get());
  if (const int err = sink.Run(produce)) return Failed(path, err);
  if (const int err = Sync(fd.get())) return Failed(path, err);
  if (!fd.Close()) return Failed(path, errno);
  return FileResult::Done();
}

}  // namespace

std::string InPlaceQuestionText(std::string_view path) {
  const std::string p(path);
  return "Torvik cannot write a temporary file beside " + p + ". Overwrite " + p + " in place?";
}

void SetWriteFaultHookForTesting(WriteFaultHook hook) { Hook() = std::move(hook); }

FileResult ReplaceFile(const std::string& path,
                       const std::function<bool(const ByteSink& sink)>& produce,
                       const InPlaceQuestion& ask) {
  Target target;
  if (const int err = ResolveTarget(path, &target)) return Failed(path, err);
  // A file the user may not write stays as it is, as it would for a plain overwrite.
  if (target.exists && ::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) {
    return Failed(path, errno);
  }
  const std::string folderPath = FolderOf(target.path);
  const std::string name = NameOf(target.path);
  Fd folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return Failed(path, errno);

  Temp temp;
  if (const int err = CreateTemp(folder.get(), folderPath, name, &temp)) {
    if ((err == EACCES || err == EPERM) && target.exists && ask) {
      if (!ask(InPlaceQuestionText(path))) return {FileResult::kDeclined, {}, 0};
      return WriteInPlace(path, target, produce);
    }
    return Failed(path, err);
  }
  // A named temporary file that does not make it into place is removed.
  struct RemoveNamed {
    int folder;
    Temp& temp;
    ~RemoveNamed() {
      if (!temp.name.empty()) ::unlinkat(folder, temp.name.c_str(), 0);
    }
  } cleanup{folder.get(), temp};

  FileSink sink(temp.fd.get());
  if (const int err = sink.Run(produce)) return Failed(path, err);
  TakeOwnerAndMode(temp.fd.get(), target);
  if (const int err = Sync(temp.fd.get())) return Failed(path, err);
  if (const int err = LinkInPlace(folder.get(), temp, target, name)) return Failed(path, err);
  // The rename itself must reach the disk too.
  int err = Fault(WriteStep::kFolderSync);
  if (err == 0 && ::fsync(folder.get()) != 0) err = errno;
  if (err != 0) return Failed(path, err);
  return FileResult::Done();
}

}  // namespace torvik
