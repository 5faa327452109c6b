/*
 * Turns a path into an open directory and an entry name, looking at each part first and then
 * checking by device and inode that the directory it opened is the one it saw. walkPath() gives
 * each try a fresh Walker, whose walk() goes down the directories and hands a link to
 * followLink(); that calls walk() again on the link's text and judges ownership once the end is
 * known. A mismatch comes back up as ESTALE, which walkPath() answers with a new start. The
 * resulting Place keeps its directory open, so openPlace() and walkToDirectory() open the entry
 * from there and check its identity again.
 */
#include "platform/files/path_walk.h"

#include <cerrno>
#include <vector>

#include "platform/ascii.h"

namespace kova {

namespace {

// Counted over one whole walk, nested links included, so it also bounds the recursion between
// walk() and followLink(): the 40th link is still followed, the 41st gives ELOOP.
constexpr int kMaxLinkHops = 40;
// A walk that finds a part changed between its look and its open starts again from the top; a
// path that keeps changing is given up as ESTALE.
constexpr int kWalkTries = 8;
constexpr std::uint32_t kSticky = 01000;
constexpr std::uint32_t kWorldWritable = 0002;
constexpr std::uint32_t kGroupOrWorldWritable = 0022;

bool sameFile(const FileInfo& a, const FileInfo& b) { return a.device == b.device && a.inode == b.inode; }

// Empty parts and "." are dropped, so "a//./b/" gives "a" and "b"; ".." stays and is looked up
// like any directory. The views point into `text`, which must outlive them.
std::vector<std::string_view> partsOf(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = text.find('/', i);
    if (j == std::string_view::npos) j = text.size();
    std::string_view p = text.substr(i, j - i);
    if (!p.empty() && p != ".") parts.push_back(p);
    i = j + 1;
  }
  return parts;
}

// What a refused link points to, for its line: "a file of root (uid 0)".
std::string describeTarget(FileSystem& fs, const Place* target) {
  if (target == nullptr) return "a file whose owner cannot be told";
  if (!target->entry) return "the missing " + target->path + " in a directory of " + accountOf(fs, target->dirInfo.uid);
  const char* what = target->entry->kind == FileInfo::Kind::Directory ? "a directory" : "a file";
  return std::string(what) + " of " + accountOf(fs, target->entry->uid);
}

class Walker {
 public:
  Walker(FileSystem& fs, std::string& refusal) : fs_(fs), refusal_(refusal) {}

  // Walks `text` from `dir` (shown in messages as `shownDir`, "" or "dir/").
  int walk(DirectoryHandle dir, std::string shownDir, std::string_view text, bool followLast, bool matchCase,
           Place& out) {
    // This holds for a link's text too: an absolute one drops the directory handed in and starts
    // at the root.
    if (!text.empty() && text[0] == '/') {
      int fd = -1;
      if (int r = fs_.openDirectory("/", fd)) return r;
      dir = DirectoryHandle(fs_, fd);
      shownDir.assign(1, '/');  // not = "/": GCC 12 warns falsely (-Wrestrict) at -O3
    }
    const std::vector<std::string_view> parts = partsOf(text);
    if (parts.empty()) return EISDIR;  // a directory itself, where a file was asked for
    FileInfo dirInfo;
    if (int r = fs_.fstat(dir.fd(), dirInfo)) return r;
    // At the top of each turn `dir`, `dirInfo` and `shownDir` describe the same directory, the one
    // that holds parts[i]. A step down must change all three, as followLink() judges by `dirInfo`
    // and messages are built from `shownDir`.
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const bool last = i + 1 == parts.size();
      std::string name(parts[i]);
      std::optional<FileInfo> found;
      if (last && matchCase) {
        std::string entry;
        if (int r = matchEntry(fs_, dir.fd(), name, entry, found)) return r;
        name = std::move(entry);
      } else {
        FileInfo info;
        const int r = fs_.statAt(dir.fd(), name, info);
        if (r == 0) found = info;
        if (r != 0 && r != ENOENT) return r;
      }
      if (!found) {
        if (!last) {
          // For the line that names what is missing: the whole path as it would have gone on.
          out.path = shownDir;
          for (std::size_t k = i; k < parts.size(); ++k) out.path += std::string(parts[k]) + (k + 1 < parts.size() ? "/" : "");
          out.throughLink = false;
          return ENOENT;
        }
        out = Place{std::move(dir), dirInfo, name, shownDir + name, std::nullopt, false};
        return 0;
      }
      // A link in the middle is followed whatever `followLast` says, since the walk has to get
      // through it to reach the next part.
      if (found->kind == FileInfo::Kind::SymbolicLink && (!last || followLast)) {
        Place target;
        if (int r = followLink(dir, dirInfo, shownDir, name, *found, target)) {
          if (r == ENOENT && last) {
            out.path = target.path;
            out.throughLink = true;
          }
          return r;
        }
        if (last) {
          out = std::move(target);
          out.throughLink = true;
          return 0;
        }
        if (!target.entry) return ENOENT;
        if (target.entry->kind != FileInfo::Kind::Directory) return ENOTDIR;
        if (int r = enter(target.dir.fd(), target.name, *target.entry, dir, dirInfo)) return r;
        shownDir = target.path + "/";
        continue;
      }
      if (last) {
        out = Place{std::move(dir), dirInfo, name, shownDir + name, found, false};
        return 0;
      }
      if (found->kind != FileInfo::Kind::Directory) return ENOTDIR;
      DirectoryHandle next;
      if (int r = enter(dir.fd(), name, *found, next, dirInfo)) return r;
      dir = std::move(next);
      shownDir += name + "/";
    }
    return EISDIR;  // not reached: the last part returns
  }

 private:
  // Opens the directory `name` of `dir` that was seen as `seen`; ESTALE where it is another now.
  int enter(int dir, const std::string& name, const FileInfo& seen, DirectoryHandle& next, FileInfo& info) {
    int fd = -1;
    int r = fs_.openDirectoryAt(dir, name, fd);
    if (r == ELOOP || r == ENOTDIR || r == ENOENT) return ESTALE;  // changed since the look
    if (r != 0) return r;
    // The handle owns the descriptor from here, so the error returns below close it; `next`
    // changes only once the identity is confirmed.
    DirectoryHandle opened(fs_, fd);
    if ((r = fs_.fstat(fd, info)) != 0) return r;
    if (!sameFile(info, seen)) return ESTALE;
    next = std::move(opened);
    return 0;
  }

  // The link `name` of `dir`, seen as `link`: walked to its end (`target`), then judged.
  int followLink(const DirectoryHandle& dir, const FileInfo& dirInfo, const std::string& shownDir, const std::string& name,
                 const FileInfo& link, Place& target) {
    if (++hops_ > kMaxLinkHops) return ELOOP;
    std::string text;
    int r = fs_.readLinkAt(dir.fd(), name, text);
    if (r == EINVAL || r == ENOENT) return ESTALE;  // no longer a link
    if (r != 0) return r;
    const bool ours = link.uid == fs_.userId();
    // Both bits must be set, hence the comparison with the whole mask. In a directory of uid 0
    // with mode 1777, a link of uid 1000 met by a runner with uid 1001 is refused; with mode 0777
    // this test lets it pass and only the owner check further down applies.
    const bool sharedSticky = (dirInfo.mode & (kSticky | kWorldWritable)) == (kSticky | kWorldWritable);
    const bool stickyAllows = ours || !sharedSticky || link.uid == dirInfo.uid;
    // walk() takes over the handle it is given, while the caller still needs `dir`, so the nested
    // walk gets a descriptor of its own for the same directory.
    int fd = -1;
    if ((r = fs_.openDirectoryAt(dir.fd(), ".", fd)) != 0) return r;
    const std::string base = !text.empty() && text[0] == '/' ? std::string() : shownDir;
    // The result is held back until the sticky rule has been applied, so a link refused by that
    // rule gives EACCES even where its target is missing. Names in a link's text are matched
    // exactly as written.
    r = walk(DirectoryHandle(fs_, fd), base, text, true, false, target);
    const std::string shown = shownDir + name;
    if (!stickyAllows) {
      // Refused whatever it points to; where that can be told, the line says whose it is.
      refusal_ = shown + " is a symbolic link of " + accountOf(fs_, link.uid) + " to " +
                 describeTarget(fs_, r == 0 ? &target : nullptr) +
                 " in a sticky directory that everybody may write in; only links of " + accountOf(fs_, fs_.userId()) +
                 " or of the directory's owner are followed there";
      return EACCES;
    }
    // A refusal from a link further along the chain passes through here with its own line; the
    // runner's own link needs no owner check.
    if (r != 0 || ours) return r;
    // `target` is the end of the whole chain, so each link is measured against the final file. A
    // link of uid 1000 that leads through one of root's to a file of root's is still refused for a
    // run of root's: 0 is not 1000.
    const std::uint32_t targetOwner = target.entry ? target.entry->uid : target.dirInfo.uid;
    if (targetOwner == link.uid) return 0;
    refusal_ = shown + " is a symbolic link of " + accountOf(fs_, link.uid) + " to " + describeTarget(fs_, &target) +
               "; a link of another account is followed only to what that account owns";
    return EACCES;
  }

  FileSystem& fs_;
  std::string& refusal_;
  int hops_ = 0;
};

}  // namespace

std::string accountOf(FileSystem& fs, std::uint32_t uid) {
  const std::string name = fs.accountName(uid);
  return name.empty() ? "uid " + std::to_string(uid) : name + " (uid " + std::to_string(uid) + ")";
}

int matchEntry(FileSystem& fs, int dir, std::string_view name, std::string& entry, std::optional<FileInfo>& found) {
  found.reset();
  entry = upperAscii(name);
  FileInfo info;
  int r = fs.statAt(dir, entry, info);
  if (r == 0) found = info;
  // Only a missing upper-case name goes on to the listing; a hit and a real failure both end here.
  if (r != ENOENT) return r;
  std::vector<std::string> names;
  if (fs.listDirectoryAt(dir, names) != 0) return 0;  // not to be listed: the upper-case spelling
  const std::string* best = nullptr;
  // With "Kova.dat" and "kova.dat" there and no "KOVA.DAT", the first wins, as "K" sorts before
  // "k"; the choice does not depend on the listing's order.
  for (const std::string& n : names)
    if (n.size() == name.size() && upperAscii(n) == entry && (best == nullptr || n < *best)) best = &n;
  if (best == nullptr) return 0;
  entry = *best;
  // The listing gives names only. An entry that went away since then counts as free, and `entry`
  // keeps the spelling that was listed.
  r = fs.statAt(dir, entry, info);
  if (r == 0) found = info;
  return r == ENOENT ? 0 : r;
}

int walkPath(FileSystem& fs, std::string_view path, const WalkRules& rules, Place& place, std::string& refusal) {
  for (int attempt = 0; attempt < kWalkTries; ++attempt) {
    // A line left by an abandoned try must not go with the result of a later one.
    refusal.clear();
    DirectoryHandle start;
    if (path.empty() || path[0] != '/') {
      int fd = -1;
      if (int r = fs.openDirectory(".", fd)) return r;
      start = DirectoryHandle(fs, fd);
    }
    Walker walker(fs, refusal);
    const int r = walker.walk(std::move(start), std::string(), path, rules.followLast, rules.matchCase, place);
    if (r != ESTALE) return r;
  }
  return ESTALE;
}

int walkToDirectory(FileSystem& fs, const std::string& dir, DirectoryHandle& handle, std::string& refusal) {
  refusal.clear();
  // "", "." and "./" have no parts, for which walk() would return EISDIR, so the current directory
  // is opened directly.
  if (partsOf(dir).empty() && (dir.empty() || dir[0] != '/')) {
    int fd = -1;
    if (int r = fs.openDirectory(".", fd)) return r;
    handle = DirectoryHandle(fs, fd);
    return 0;
  }
  if (dir == "/") {
    int fd = -1;
    if (int r = fs.openDirectory("/", fd)) return r;
    handle = DirectoryHandle(fs, fd);
    return 0;
  }
  // These tries cover only a change between the end of the walk and the open below; an ESTALE from
  // walkPath() has used up its own tries and is returned at once.
  for (int attempt = 0; attempt < kWalkTries; ++attempt) {
    Place place;
    if (int r = walkPath(fs, dir, WalkRules{true, false}, place, refusal)) return r;
    if (!place.entry) return ENOENT;
    if (place.entry->kind != FileInfo::Kind::Directory) return ENOTDIR;
    int fd = -1;
    int r = fs.openDirectoryAt(place.dir.fd(), place.name, fd);
    if (r == ELOOP || r == ENOTDIR || r == ENOENT) continue;
    if (r != 0) return r;
    DirectoryHandle opened(fs, fd);
    FileInfo info;
    if ((r = fs.fstat(fd, info)) != 0) return r;
    if (!sameFile(info, *place.entry)) continue;
    handle = std::move(opened);
    return 0;
  }
  return ESTALE;
}

// Where the walk found no entry there is nothing to compare with, so whatever the flags open or
// create is accepted, and ENOENT is passed on as it is. On failure `fd` is -1 and the caller has
// nothing to close.
int openPlace(FileSystem& fs, const Place& place, int flags, int& fd, FileInfo& info) {
  fd = -1;
  int r = fs.openAt(place.dir.fd(), place.name, flags, 0, fd);
  if (r == ELOOP || (r == ENOENT && place.entry)) return ESTALE;  // a link, or gone, since the look
  if (r != 0) return r;
  if ((r = fs.fstat(fd, info)) != 0 || (place.entry && !sameFile(info, *place.entry))) {
    fs.close(fd);
    fd = -1;
    return r != 0 ? r : ESTALE;
  }
  return 0;
}

std::string plantedFileRefusal(FileSystem& fs, const Place& place, const std::string& display) {
  if (!place.entry) return {};
  const FileInfo& dir = place.dirInfo;
  // Group write is enough here, unlike in followLink(): a sticky directory of mode 1775 counts for
  // files but not for links.
  if ((dir.mode & kSticky) == 0 || (dir.mode & kGroupOrWorldWritable) == 0) return {};
  const std::uint32_t owner = place.entry->uid;
  if (owner == fs.userId() || owner == dir.uid) return {};
  return display + " belongs to " + accountOf(fs, owner) +
         " in a sticky directory that other accounts may write in; only files of " + accountOf(fs, fs.userId()) +
         " or of the directory's owner are written there";
}

}  // namespace kova
