/*
 * Keeps a whole file tree in memory behind POSIX-like calls that return 0 or an errno value, and
 * can make chosen calls fail or change the tree at a chosen moment. A map from normalised path to
 * shared node holds the tree; hard links are two paths to one node, and an open descriptor holds
 * its node, so it outlives a rename or unlink. The path and descriptor calls pass through enter(),
 * which counts them, carries out planned swaps, runs the hook and yields the planned error before
 * the call acts. The calls on an open directory turn descriptor and name into a present path, then
 * use the path calls.
 */
#include "memory_file_system.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kova {

namespace {
// Count serves as the number of kinds of call, so faults_ and calls_ have one slot for each and
// can be indexed by the Op itself.
constexpr int kOps = static_cast<int>(FileSystem::Op::Count);
constexpr int kMaxLinkHops = 40;

// The access mode is a field of its own, not a set of flags: O_RDONLY is 0 on Linux, so it must be
// masked out and compared rather than tested as a bit.
bool writable(int flags) { return (flags & O_ACCMODE) != O_RDONLY; }
bool readable(int flags) { return (flags & O_ACCMODE) != O_WRONLY; }
}  // namespace

// The relative and the absolute tree are separate: "." is the top of one and "/" of the other, so
// "a" and "/a" are two different entries.
MemoryFileSystem::MemoryFileSystem() : faults_(kOps), calls_(kOps, 0) {
  entries_["."] = make(FileInfo::Kind::Directory, 0755);
  entries_["/"] = make(FileInfo::Kind::Directory, 0755);
}

// ---------------------------------------------------------------- paths and nodes

std::string MemoryFileSystem::normal(const std::string& path) {
  // Gives the one spelling under which entries_ knows a path. Double slashes go first so that
  // ".//a" becomes "./a" and then "a". A ".." is left as it stands.
  std::string p = path;
  for (std::size_t i; (i = p.find("//")) != std::string::npos;) p.erase(i, 1);
  while (p.size() > 2 && p.compare(0, 2, "./") == 0) p.erase(0, 2);
  // Erasing two characters leaves the second slash as the separator: "a/./b" becomes "a/b".
  for (std::size_t i; (i = p.find("/./")) != std::string::npos;) p.erase(i, 2);
  // The size test keeps "/" itself whole, while "d/" becomes "d".
  if (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty()) p.push_back('.');
  return p;
}

// Expects a normalised path: "d/e/f" gives "d/e", "/a" gives "/", and a bare "a" gives ".". The
// two tops are their own parents.
std::string MemoryFileSystem::parentOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Looks at the name itself and follows no link, so a symbolic link is returned as the link node.
// Null means there is no such entry.
std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::find(const std::string& path) const {
  auto it = entries_.find(normal(path));
  return it == entries_.end() ? nullptr : it->second;
}

// Follows links from `path` and leaves the last name reached in `final`, also on ENOENT. open()
// needs that: creating through a dangling link makes the file the link points to.
int MemoryFileSystem::resolve(const std::string& path, bool followLast, std::string& final) const {
  std::string p = normal(path);
  // The bound is inclusive, so there are 41 lookups: a chain of 40 links still reaches its end,
  // and a 41st link gives ELOOP.
  for (int hops = 0; hops <= kMaxLinkHops; ++hops) {
    auto n = find(p);
    final = p;
    if (!n) return ENOENT;
    if (n->info.kind != FileInfo::Kind::SymbolicLink || !followLast) return 0;
    std::string t = n->data;
    // A relative target counts from the directory of the link, not from the top: "d/l" pointing to
    // "t" leads to "d/t". In "." the target already is the path.
    if (t.empty() || t[0] != '/') {
      std::string dir = parentOf(p);
      if (dir != ".") t = dir + "/" + t;
    }
    p = normal(t);
  }
  return ELOOP;
}

// Returns 0 if the directory that would hold `path` exists, with a link to a directory accepted;
// otherwise the error from resolve(), or ENOTDIR.
int MemoryFileSystem::checkParent(const std::string& path) const {
  std::string dir = parentOf(normal(path));
  std::string where;
  int r = resolve(dir, true, where);
  if (r != 0) return r;
  return find(where)->info.kind == FileInfo::Kind::Directory ? 0 : ENOTDIR;
}

// The node belongs to the present uid and gid, and is not in the tree until the caller puts it
// into entries_.
std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::make(FileInfo::Kind kind, unsigned mode) {
  auto n = std::make_shared<Node>();
  n->info.kind = kind;
  n->info.device = 1;
  n->info.inode = nextInode_++;
  n->info.mode = mode & 07777;
  n->info.uid = uid;
  n->info.gid = gid;
  // The clock advances 1000 ns for each node made, so times differ without waiting and do not
  // depend on the real clock.
  n->info.mtimeNs = n->info.ctimeNs = (clock_ += 1000);
  return n;
}

// A sticky directory lets only the owner of an entry, or of the directory, remove or replace it.
bool MemoryFileSystem::mayRemove(const std::string& path) const {
  if (privileged) return true;
  auto n = find(path);
  auto dir = find(parentOf(normal(path)));
  // Without the sticky bit on the directory there is no restriction here. A missing entry also
  // passes, since rename() and unlink() report it themselves beforehand.
  if (!n || !dir || (dir->info.mode & 01000) == 0) return true;
  return n->info.uid == uid || dir->info.uid == uid;
}

// Null for a descriptor that is not open, and also for one from addStream(), which lives in
// streams_ instead.
MemoryFileSystem::OpenFile* MemoryFileSystem::file(int fd) {
  auto it = open_.find(fd);
  return it == open_.end() ? nullptr : &it->second;
}

// The order matters: swaps first, then the hook, then the faults, all before the call does its
// work. A caller gets 0 or the error it must return at once.
int MemoryFileSystem::enter(Op op, const std::string& path) {
  const int k = static_cast<int>(op);
  ++calls_[k];
  for (auto it = swaps_.begin(); it != swaps_.end();) {
    // Only swaps for this kind of call count down. One set with nth 2 goes from 2 to 1 at the
    // first such call and is carried out at the second.
    if (it->op != op || --it->countdown > 0) {
      ++it;
      continue;
    }
    // The exchange needs a third name, or the first move would overwrite the second entry. If one
    // of the two is missing, the other just takes its name.
    const std::string parked = normal(it->a) + "\x01swap";
    if (find(it->a)) moveEntry(it->a, parked);
    if (find(it->b)) moveEntry(it->b, it->a);
    if (find(parked)) moveEntry(parked, it->b);
    it = swaps_.erase(it);
  }
  if (beforeCall) beforeCall(op, path);
  // The list is taken up after the hook has run, so a fault that the hook adds for this kind of
  // call can strike this very call.
  auto& list = faults_[k];
  int err = 0;
  for (auto it = list.begin(); it != list.end();) {
    // A countdown of 0 marks a fault that stays for good. A counted one is erased in the same step
    // in which it reaches 0, so it can't be mistaken for a lasting one.
    if (it->countdown == 0) {
      if (err == 0) err = it->err;
      ++it;
    } else if (--it->countdown == 0) {
      // The first fault due in the list decides the error, but the loop runs on so that the other
      // counted faults still count this call.
      if (err == 0) err = it->err;
      it = list.erase(it);
    } else {
      ++it;
    }
  }
  return err;
}

// ---------------------------------------------------------------- setting up and looking

void MemoryFileSystem::addFile(const std::string& path, std::string bytes, unsigned mode, std::uint32_t owner,
                               std::uint32_t group) {
  auto n = make(FileInfo::Kind::Regular, mode);
  n->info.uid = owner;
  n->info.gid = group;
  // The size must be taken before the bytes are moved away in the next step.
  n->info.size = bytes.size();
  n->data = std::move(bytes);
  // An entry already there is replaced by a new node; descriptors open on the old one keep the old
  // contents.
  entries_[normal(path)] = n;
}

void MemoryFileSystem::addDirectory(const std::string& path) { entries_[normal(path)] = make(FileInfo::Kind::Directory, 0755); }

void MemoryFileSystem::addSymlink(const std::string& path, const std::string& target) {
  auto n = make(FileInfo::Kind::SymbolicLink, 0777);
  n->data = target;
  // As lstat reports it on POSIX systems, the size of a link is the length of its target.
  n->info.size = target.size();
  entries_[normal(path)] = n;
}

void MemoryFileSystem::addSymlink(const std::string& path, const std::string& target, std::uint32_t owner) {
  addSymlink(path, target);
  // The one id is used for both the user and the group of the link.
  setOwner(path, owner, owner);
}

// Renames an entry with all that lies below it, without checks; what stands at the new name is
// overwritten.
void MemoryFileSystem::moveEntry(const std::string& from, const std::string& to) {
  const std::string a = normal(from), b = normal(to);
  std::vector<std::pair<std::string, std::shared_ptr<Node>>> moved;
  for (auto it = entries_.begin(); it != entries_.end();) {
    // The slash in the comparison keeps neighbours apart: moving "d" to "e" turns "d/x" into "e/x"
    // but leaves "dx" alone.
    if (it->first == a || it->first.compare(0, a.size() + 1, a + "/") == 0) {
      moved.emplace_back(b + it->first.substr(a.size()), it->second);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  // The new names go in only after the walk, so a moved entry can't be met and moved again.
  for (auto& [path, node] : moved) entries_[path] = node;
}

void MemoryFileSystem::swapAt(Op op, int nth, const std::string& a, const std::string& b) {
  swaps_.push_back(Swap{op, nth < 1 ? 1 : nth, a, b});
}

void MemoryFileSystem::addSpecial(const std::string& path, FileInfo::Kind kind) { entries_[normal(path)] = make(kind, 0666); }

void MemoryFileSystem::addHardLink(const std::string& existing, const std::string& path) {
  auto n = find(existing);
  if (!n) throw std::logic_error("no such file: " + existing);
  // Both names share one node, so the count, the mode and the contents change for both together.
  ++n->info.links;
  changed(*n);
  entries_[normal(path)] = n;
}

void MemoryFileSystem::setOwner(const std::string& path, std::uint32_t owner, std::uint32_t group) {
  auto n = find(path);
  if (!n) throw std::logic_error("no such file: " + path);
  n->info.uid = owner;
  n->info.gid = group;
  changed(*n);
}

void MemoryFileSystem::setMode(const std::string& path, unsigned mode) {
  auto n = find(path);
  if (!n) throw std::logic_error("no such file: " + path);
  n->info.mode = mode & 07777;
  changed(*n);
}

std::uint64_t MemoryFileSystem::randomNumber() {
  // Numbers queued by a test come first, in their order; only when they run out does the
  // repeatable generator take over.
  if (!randomNumbers.empty()) {
    std::uint64_t r = randomNumbers.front();
    randomNumbers.pop_front();
    return r;
  }
  random_ = random_ * 6364136223846793005u + 1442695040888963407u;
  // The low bits of such a generator repeat after short periods, so they are dropped; the result
  // is below 2^53.
  return random_ >> 11;
}

std::string MemoryFileSystem::accountName(std::uint32_t id) {
  auto it = accounts.find(id);
  return it == accounts.end() ? std::string() : it->second;
}

// A dangling link counts as existing, because the link itself is looked up.
bool MemoryFileSystem::exists(const std::string& path) const { return find(path) != nullptr; }

std::string MemoryFileSystem::contents(const std::string& path) const {
  std::string where;
  // A path that leads nowhere gives the same empty string as an empty file; exists() tells a
  // missing name from an empty file.
  if (resolve(path, true, where) != 0) return {};
  return find(where)->data;
}

FileInfo MemoryFileSystem::info(const std::string& path) const {
  auto n = find(path);
  if (!n) throw std::logic_error("no such file: " + path);
  return n->info;
}

std::vector<std::string> MemoryFileSystem::names(const std::string& dir) const {
  std::vector<std::string> out;
  const std::string d = normal(dir);
  for (const auto& [p, n] : entries_) {
    // Direct children alone are wanted: in "d", the entry "d/x" is listed as "x", while "d/e/x"
    // has the parent "d/e" and is left out.
    if (p == "." || p == "/" || parentOf(p) != d) continue;
    out.push_back(d == "." ? p : p.substr(d.size() + 1));
  }
  std::sort(out.begin(), out.end());
  return out;
}

void MemoryFileSystem::failAt(Op op, int nth, int err) {
  // At least 1, because a countdown of 0 would make the fault permanent.
  faults_[static_cast<int>(op)].push_back(Fault{nth < 1 ? 1 : nth, err});
}

void MemoryFileSystem::failAlways(Op op, int err) { faults_[static_cast<int>(op)].push_back(Fault{0, err}); }

// Plays another holder of the lock: the node's count rises without an open file behind it, so no
// close() brings it down and tryLock() sees it as someone else's.
void MemoryFileSystem::holdLock(const std::string& path, bool exclusive) {
  std::string where;
  if (resolve(path, true, where) != 0) throw std::logic_error("no such file: " + path);
  auto n = find(where);
  ++(exclusive ? n->exclusiveLocks : n->sharedLocks);
}

// ---------------------------------------------------------------- the calls

int MemoryFileSystem::open(const std::string& path, int flags, unsigned mode, int& fd) {
  fd = -1;
  if (int e = enter(Op::Open, path)) return e;
  std::string where;
  // Checked before resolve(), which would otherwise follow the link and hide it.
  if ((flags & O_NOFOLLOW) != 0) {
    auto n = find(path);
    if (n && n->info.kind == FileInfo::Kind::SymbolicLink) return ELOOP;
  }
  int r = resolve(path, true, where);
  if (r == ELOOP) return ELOOP;
  std::shared_ptr<Node> n;
  if (r == ENOENT) {
    if ((flags & O_CREAT) == 0) return ENOENT;
    // `where` is the end of the link chain, so the directory that must exist is that of the
    // target, not that of the link.
    if (int e = checkParent(where)) return e;
    if (!privileged) {
      const FileInfo& d = find(parentOf(where))->info;
      if ((d.mode & (d.uid == uid ? 0200 : 0002)) == 0) return EACCES;
    }
    // The mode does not restrict the open that creates the file: even with mode 0400 the new
    // descriptor can write, as POSIX has it.
    n = make(FileInfo::Kind::Regular, mode & ~umask);
    entries_[where] = n;
  } else {
    n = find(where);
    if ((flags & O_CREAT) != 0 && (flags & O_EXCL) != 0) return EEXIST;
    switch (n->info.kind) {
      case FileInfo::Kind::Directory:
        // A directory may be opened for reading; it is read() that then answers EISDIR.
        if (writable(flags)) return EISDIR;
        break;
      case FileInfo::Kind::Fifo:
        // With nobody at the other end, a blocking open would wait for ever.
        if ((flags & O_NONBLOCK) == 0) throw std::logic_error("blocking open of the FIFO " + where);
        if ((flags & O_ACCMODE) == O_WRONLY) return ENXIO;  // no reader at the other end
        break;
      case FileInfo::Kind::Socket: return ENXIO;
      default: break;
    }
    if (!privileged) {
      const unsigned m = n->info.mode;
      const bool own = n->info.uid == uid;
      // One class of bits decides: an owner lacking 0400 is refused even if 0004 is set.
      const unsigned rbit = own ? 0400 : 0004, wbit = own ? 0200 : 0002;
      if ((readable(flags) && (m & rbit) == 0) || (writable(flags) && (m & wbit) == 0)) return EACCES;
    }
    // Comes after the permission check, so a refused open leaves the contents untouched.
    if ((flags & O_TRUNC) != 0 && writable(flags) && n->info.kind == FileInfo::Kind::Regular) {
      n->data.clear();
      n->info.size = 0;
      modified(*n);
    }
  }
  fd = nextFd_++;
  open_[fd] = OpenFile{n, 0, flags, 0};
  return 0;
}

int MemoryFileSystem::readAt(int fd, void* buf, std::size_t n, std::uint64_t offset, std::size_t& got) {
  got = 0;
  // Returned before enter(), so the attempt is neither counted as a read nor uses up a planned
  // fault.
  if (!readsAtOffsets) return ENOSYS;
  // enter() changes counters and fault lists, so reads from several threads must take turns.
  std::lock_guard<std::mutex> lock(*readAtMutex_);
  if (int e = enter(Op::Read, "")) return e;
  OpenFile* f = file(fd);
  if (!f || !readable(f->flags)) return EBADF;
  const Node& node = *f->node;
  if (node.info.kind != FileInfo::Kind::Regular) return ESPIPE;
  if (offset < node.data.size()) {
    // With 10 bytes in the file, offset 8 and n 4, this gives 2. At or past the end `got` stays 0
    // and the call still succeeds. The descriptor's own position is not used or moved.
    got = static_cast<std::size_t>(std::min<std::uint64_t>(n, node.data.size() - offset));
    std::memcpy(buf, node.data.data() + offset, got);
  }
  return 0;
}

int MemoryFileSystem::read(int fd, void* buf, std::size_t n, std::size_t& got) {
  got = 0;
  if (int e = enter(Op::Read, "")) return e;
  OpenFile* f = file(fd);
  if (!f || !readable(f->flags)) return EBADF;
  Node& node = *f->node;
  switch (node.info.kind) {
    case FileInfo::Kind::Directory: return EISDIR;
    case FileInfo::Kind::CharacterDevice:
    case FileInfo::Kind::BlockDevice:
      std::memset(buf, 0, n);  // an endless source, as /dev/zero
      got = n;
      return 0;
    case FileInfo::Kind::Regular: break;
    default: return 0;  // a FIFO without a writer: the end at once
  }
  if (f->pos < node.data.size()) {
    got = std::min<std::size_t>(n, node.data.size() - f->pos);
    std::memcpy(buf, node.data.data() + f->pos, got);
    f->pos += got;
  }
  return 0;
}

// Makes a descriptor that takes at most `takesAtOnce` bytes per write and is full after `room`
// bytes; a room of 0 means it never fills. Numbers come from the same counter as for files, so the
// two can't clash.
int MemoryFileSystem::addStream(std::size_t takesAtOnce, std::size_t room) {
  const int fd = nextFd_++;
  Stream& s = streams_[fd];
  s.takesAtOnce = takesAtOnce;
  s.room = s.left = room;
  return fd;
}

int MemoryFileSystem::waitWritable(int fd) {
  if (int e = enter(Op::WaitWritable, "")) return e;
  auto it = streams_.find(fd);
  if (it == streams_.end()) return file(fd) ? 0 : EBADF;
  ++it->second.waits;
  // Waiting is what empties the stream, as if the reader had caught up; until then a full stream
  // goes on answering EAGAIN.
  it->second.left = it->second.room;
  return 0;
}

int MemoryFileSystem::write(int fd, const void* buf, std::size_t n, std::size_t& put) {
  put = 0;
  if (int e = enter(Op::Write, "")) return e;
  if (auto it = streams_.find(fd); it != streams_.end()) {
    Stream& s = it->second;
    if (s.readerGone) return EPIPE;
    // With takesAtOnce 4 and room 6, writes of 10 bytes put 4, then 2, then fail with EAGAIN until
    // waitWritable() is called. Callers must therefore cope with short writes.
    std::size_t take = std::min(n, s.takesAtOnce);
    if (s.room != 0) {
      if (s.left == 0) return EAGAIN;
      take = std::min(take, s.left);
      s.left -= take;
    }
    s.written.append(static_cast<const char*>(buf), take);
    put = take;
    return 0;
  }
  OpenFile* f = file(fd);
  if (!f || !writable(f->flags)) return EBADF;
  Node& node = *f->node;
  // Grows the file only when the write passes its end. If truncate() has cut it below the
  // position, the gap is filled with zeros.
  if (node.data.size() < f->pos + n) node.data.resize(f->pos + n);
  std::memcpy(node.data.data() + f->pos, buf, n);
  f->pos += n;
  node.info.size = node.data.size();
  modified(node);
  put = n;
  return 0;
}

// There is nothing to flush; the call exists to be counted, to fail on demand and to check the
// descriptor.
int MemoryFileSystem::fsync(int fd) {
  if (int e = enter(Op::Fsync, "")) return e;
  return file(fd) ? 0 : EBADF;
}

int MemoryFileSystem::close(int fd) {
  int e = enter(Op::Close, "");
  // The descriptor goes whatever close reports, as on Linux.
  OpenFile* f = file(fd);
  if (!f) return e ? e : EBADF;
  // In OpenFile, lock 1 is shared and 2 is exclusive; the node's counts must drop here, or the
  // lock would outlive its descriptor.
  if (f->lock == 1) --f->node->sharedLocks;
  if (f->lock == 2) --f->node->exclusiveLocks;
  open_.erase(fd);
  return e;
}

int MemoryFileSystem::fstat(int fd, FileInfo& info) {
  if (int e = enter(Op::Fstat, "")) return e;
  OpenFile* f = file(fd);
  if (!f) return EBADF;
  info = f->node->info;
  return 0;
}

int MemoryFileSystem::stat(const std::string& path, FileInfo& info) {
  if (int e = enter(Op::Stat, path)) return e;
  std::string where;
  if (int r = resolve(path, true, where)) return r;
  info = find(where)->info;
  return 0;
}

int MemoryFileSystem::lstat(const std::string& path, FileInfo& info) {
  if (int e = enter(Op::Lstat, path)) return e;
  auto n = find(path);
  if (!n) return ENOENT;
  info = n->info;
  return 0;
}

int MemoryFileSystem::readLink(const std::string& path, std::string& target) {
  if (int e = enter(Op::ReadLink, path)) return e;
  auto n = find(path);
  if (!n) return ENOENT;
  if (n->info.kind != FileInfo::Kind::SymbolicLink) return EINVAL;
  target = n->data;
  return 0;
}

int MemoryFileSystem::rename(const std::string& from, const std::string& to) {
  if (int e = enter(Op::Rename, from)) return e;
  auto n = find(from);
  if (!n) return ENOENT;
  if (int e = checkParent(to)) return e;
  auto old = find(to);
  // Two hard links to one file: success with both names left in place, as POSIX requires.
  if (old == n) return 0;
  // Replacing an entry removes it, so the sticky rule applies to the target as well as to the
  // source.
  if (!mayRemove(from) || (old && !mayRemove(to))) return EPERM;
  if (old) {
    if (old->info.kind == FileInfo::Kind::Directory) return n->info.kind == FileInfo::Kind::Directory ? ENOTEMPTY : EISDIR;
    // The replaced node may still be open or have other names, so its link count has to show the
    // loss.
    --old->info.links;
    changed(*old);
  }
  moveEntry(from, to);
  changed(*n);  // as on ext4, where a rename sets the change time of the file it moves
  return 0;
}

int MemoryFileSystem::renameNoReplace(const std::string& from, const std::string& to) {
  if (int e = enter(Op::RenameNoReplace, from)) return e;
  auto n = find(from);
  if (!n) return ENOENT;
  // The name itself is tested, so even a dangling link at `to` blocks the move.
  if (find(to)) return EEXIST;
  if (int e = checkParent(to)) return e;
  if (!mayRemove(from)) return EPERM;
  moveEntry(from, to);
  changed(*n);
  return 0;
}

int MemoryFileSystem::link(const std::string& from, const std::string& to) {
  if (int e = enter(Op::Link, from)) return e;
  // Lets a test act as a file system that has no hard links.
  if (!hardLinksWork) return EPERM;
  auto n = find(from);
  if (!n) return ENOENT;
  if (n->info.kind == FileInfo::Kind::Directory) return EPERM;
  if (find(to)) return EEXIST;
  if (int e = checkParent(to)) return e;
  ++n->info.links;
  changed(*n);
  entries_[normal(to)] = n;
  return 0;
}

int MemoryFileSystem::unlink(const std::string& path) {
  if (int e = enter(Op::Unlink, path)) return e;
  auto n = find(path);
  if (!n) return ENOENT;
  if (n->info.kind == FileInfo::Kind::Directory) return EISDIR;
  if (!mayRemove(path)) return EPERM;
  --n->info.links;
  changed(*n);
  // Only the name goes; the node and its data last as long as another name or a descriptor holds
  // them.
  entries_.erase(normal(path));
  return 0;
}

int MemoryFileSystem::listDirectory(const std::string& dir, std::vector<std::string>& out) {
  if (int e = enter(Op::ListDirectory, dir)) return e;
  std::string where;
  if (int r = resolve(dir, true, where)) return r;
  if (find(where)->info.kind != FileInfo::Kind::Directory) return ENOTDIR;
  out = names(where);
  // A real directory lists its entries in no useful order; so does this one.
  std::reverse(out.begin(), out.end());
  return 0;
}

int MemoryFileSystem::fchmod(int fd, unsigned mode) {
  if (int e = enter(Op::Fchmod, "")) return e;
  OpenFile* f = file(fd);
  if (!f) return EBADF;
  if (!privileged && f->node->info.uid != uid) return EPERM;
  f->node->info.mode = mode & 07777;
  changed(*f->node);
  return 0;
}

int MemoryFileSystem::fchown(int fd, long newUid, long newGid) {
  if (int e = enter(Op::Fchown, "")) return e;
  OpenFile* f = file(fd);
  if (!f) return EBADF;
  if (!privileged) {
    // Without privilege the owner can't be given away, and the group may only become one the
    // caller belongs to. An id of -1 means leave as it is.
    if (newUid != -1 && static_cast<std::uint32_t>(newUid) != uid) return EPERM;
    const auto g = static_cast<std::uint32_t>(newGid);
    if (newGid != -1 && g != gid && std::find(otherGroups.begin(), otherGroups.end(), g) == otherGroups.end())
      return EPERM;
  }
  if (newUid != -1) f->node->info.uid = static_cast<std::uint32_t>(newUid);
  if (newGid != -1) f->node->info.gid = static_cast<std::uint32_t>(newGid);
  changed(*f->node);
  return 0;
}

int MemoryFileSystem::setBlocking(int fd) {
  if (int e = enter(Op::SetBlocking, "")) return e;
  OpenFile* f = file(fd);
  if (!f) return EBADF;
  f->flags &= ~O_NONBLOCK;
  return 0;
}

int MemoryFileSystem::syncDirectory(const std::string& dir) {
  if (int e = enter(Op::SyncDirectory, dir)) return e;
  return find(dir) ? 0 : ENOENT;
}

int MemoryFileSystem::mayWrite(const std::string& path) {
  if (int e = enter(Op::MayWrite, path)) return e;
  std::string where;
  if (int r = resolve(path, true, where)) return r;
  if (privileged) return 0;
  const FileInfo& i = find(where)->info;
  const bool inGroup = i.gid == gid || std::find(otherGroups.begin(), otherGroups.end(), i.gid) != otherGroups.end();
  // The first class that fits decides alone: for the owner of a file with mode 0020 the answer is
  // EACCES, even if the owner is in the group.
  return (i.mode & (i.uid == uid ? 0200 : inGroup ? 0020 : 0002)) != 0 ? 0 : EACCES;
}

int MemoryFileSystem::tryLock(int fd, bool exclusive) {
  if (int e = enter(Op::TryLock, "")) return e;
  OpenFile* f = file(fd);
  if (!f) return EBADF;
  Node& n = *f->node;
  // The caller's own lock is taken out of the counts, so it can't block itself and the sole holder
  // can turn shared into exclusive. With two shared locks, one its own, an exclusive request is
  // refused and the old lock stays.
  const int otherExclusive = n.exclusiveLocks - (f->lock == 2 ? 1 : 0);
  const int otherShared = n.sharedLocks - (f->lock == 1 ? 1 : 0);
  if (otherExclusive > 0 || (exclusive && otherShared > 0)) return EWOULDBLOCK;
  if (f->lock == 1) --n.sharedLocks;
  if (f->lock == 2) --n.exclusiveLocks;
  f->lock = exclusive ? 2 : 1;
  ++(exclusive ? n.exclusiveLocks : n.sharedLocks);
  return 0;
}

}  // namespace kova

namespace kova {

int MemoryFileSystem::truncate(int fd, std::uint64_t size) {
  if (int e = enter(Op::Truncate, "")) return e;
  OpenFile* f = file(fd);
  if (!f || !writable(f->flags)) return EBADF;
  // Growing fills with zeros, shrinking cuts; the descriptor's position stays where it was.
  f->node->data.resize(size);
  f->node->info.size = size;
  modified(*f->node);
  return 0;
}

}  // namespace kova

// ---------------------------------------------------------------- calls on an open directory

namespace kova {

// Turns a directory descriptor and a single name into a path in the form that entries_ uses. The
// name may not be empty or contain a slash; "." and ".." are handled apart.
int MemoryFileSystem::entryPath(int dir, const std::string& name, std::string& path) const {
  auto it = open_.find(dir);
  if (it == open_.end() || it->second.node->info.kind != FileInfo::Kind::Directory) return EBADF;
  // The directory's name now: it may have been moved since it was opened, and the descriptor
  // moves with it.
  const std::string* where = nullptr;
  for (const auto& [p, n] : entries_)
    if (n == it->second.node) {
      where = &p;
      break;
    }
  if (where == nullptr) return ENOENT;
  if (name.empty() || name.find('/') != std::string::npos) return EINVAL;
  if (name == ".") {
    path = *where;
  } else if (name == "..") {
    if (*where == "." || *where == "/") return ENOENT;  // above the top this file system knows
    path = parentOf(*where);
  } else {
    // The tops need their own forms: "f" in "." is "f", in "/" it is "/f", and in "d" it is "d/f".
    path = *where == "." ? name : *where == "/" ? "/" + name : *where + "/" + name;
  }
  return 0;
}

// Does not go through enter(), because both callers have done so; otherwise one opening would
// count twice.
int MemoryFileSystem::openDirectoryNode(const std::string& path, int& fd) {
  auto n = find(path);
  if (!n) return ENOENT;
  // Reached only from openDirectoryAt(), as openDirectory() has already followed links: a link
  // given by name is refused.
  if (n->info.kind == FileInfo::Kind::SymbolicLink) return ELOOP;
  if (n->info.kind != FileInfo::Kind::Directory) return ENOTDIR;
  fd = nextFd_++;
  open_[fd] = OpenFile{n, 0, O_RDONLY | O_DIRECTORY, 0};
  return 0;
}

int MemoryFileSystem::openDirectory(const std::string& path, int& fd) {
  fd = -1;
  if (int e = enter(Op::OpenDirectory, path)) return e;
  std::string where;
  if (int r = resolve(path, true, where)) return r;
  return openDirectoryNode(where, fd);
}

int MemoryFileSystem::openDirectoryAt(int dir, const std::string& name, int& fd) {
  fd = -1;
  std::string path;
  const int r = entryPath(dir, name, path);
  // Done even if entryPath() failed, so that the call is counted; a planned error then comes
  // before the one from the path.
  if (int e = enter(Op::OpenDirectory, path)) return e;
  if (r != 0) return r;
  return openDirectoryNode(path, fd);
}

int MemoryFileSystem::openAt(int dir, const std::string& name, int flags, unsigned mode, int& fd) {
  fd = -1;
  std::string path;
  if (int r = entryPath(dir, name, path)) {
    // open() isn't reached on this path, so enter() is called here; either way the call counts
    // once as Op::Open.
    if (int e = enter(Op::Open, path)) return e;
    return r;
  }
  // O_NOFOLLOW is added whatever the caller passes, so a link under this name gives ELOOP.
  return open(path, flags | O_NOFOLLOW, mode, fd);
}

int MemoryFileSystem::statAt(int dir, const std::string& name, FileInfo& info) {
  std::string path;
  if (int r = entryPath(dir, name, path)) return r;
  // Uses lstat(), so a link is described itself, and faults must be set for Op::Lstat. When
  // entryPath() fails, nothing is counted.
  return lstat(path, info);
}

int MemoryFileSystem::readLinkAt(int dir, const std::string& name, std::string& target) {
  std::string path;
  if (int r = entryPath(dir, name, path)) return r;
  return readLink(path, target);
}

int MemoryFileSystem::renameAt(int fromDir, const std::string& from, int toDir, const std::string& to, bool replace) {
  std::string a, b;
  if (int r = entryPath(fromDir, from, a)) return r;
  if (int r = entryPath(toDir, to, b)) return r;
  // Counted as Op::Rename or Op::RenameNoReplace according to `replace`, so a fault must be set
  // for the right one.
  return replace ? rename(a, b) : renameNoReplace(a, b);
}

int MemoryFileSystem::linkAt(int fromDir, const std::string& from, int toDir, const std::string& to) {
  std::string a, b;
  if (int r = entryPath(fromDir, from, a)) return r;
  if (int r = entryPath(toDir, to, b)) return r;
  return link(a, b);
}

int MemoryFileSystem::unlinkAt(int dir, const std::string& name) {
  std::string path;
  if (int r = entryPath(dir, name, path)) return r;
  return unlink(path);
}

int MemoryFileSystem::listDirectoryAt(int dir, std::vector<std::string>& out) {
  std::string path;
  // The name "." gives the directory's own present path, so listing still works after it has been
  // moved.
  if (int r = entryPath(dir, ".", path)) return r;
  return listDirectory(path, out);
}

int MemoryFileSystem::syncDirectoryAt(int dir) {
  std::string path;
  if (int r = entryPath(dir, ".", path)) return r;
  return syncDirectory(path);
}

int MemoryFileSystem::mayWriteAt(int dir, const std::string& name) {
  std::string path;
  if (int r = entryPath(dir, name, path)) return r;
  // Unlike statAt(), this judges the file a link leads to, because mayWrite() follows links.
  return mayWrite(path);
}

}  // namespace kova
