// DOS-style files on Linux: names matched whatever their case, DOS error numbers, only regular
// files read or replaced, and every replace made whole or not at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bstring.h"
#include "platform/files/content_hash.h"
#include "platform/files/file_system.h"
#include "platform/files/line_splitter.h"
#include "platform/files/path_walk.h"

namespace kova {

// Why a file of this kind is refused where a regular file is wanted: "KOVA.DAT is a FIFO, not a
// regular file", or "KOVA.DAT is a directory".
std::string notRegular(const std::string& display, FileInfo::Kind kind);

// The directory entry that stands for `name`: the upper-case spelling if it exists, else the
// first entry equal to it but for case in byte order of the names, else the upper-case spelling
// (new files get upper-case names: KOVA.DAT, NEWUSER2.1, NEWUSER2.OLD). A directory part of
// `name` is kept as given; only the last part is matched.
std::string resolveName(FileSystem& fs, std::string_view name);
std::string resolveName(std::string_view name);  // on the system's file system

// Follows a chain of symbolic links from `path` to the name at its end, as every read and replace
// does (path_walk.h: links in any part of the path, followed only where their owner may lead
// there). Returns 0 with `final` that name; ENOENT when the chain ends at a missing name (`final`
// is that name); ELOOP when it does not end; EACCES at a link that is not followed, with
// `refusal` the line that says why; or the errno of a failed look-up.
int followLinks(FileSystem& fs, const std::string& path, std::string& final, std::string* refusal = nullptr);

// Whether anything is there under `name` (matched whatever its case; a link itself, not followed),
// its path walked as every file's is: for a mode that tells a missing file from a refused one.
bool nameExists(FileSystem& fs, std::string_view name);

// Removes the entry `name` (matched whatever its case; a link itself, never what it leads to),
// reached by the walk: 0, or the errno (ENOENT where nothing was there).
int removeName(FileSystem& fs, std::string_view name);

// "dir/" of "dir/KOVA.DAT"; empty for a name in the current directory.
std::string directoryPart(const std::string& path);

// The identity of the file `name` stands for now (links followed), or nothing when it is missing.
std::optional<FileIdentity> fileIdentity(FileSystem& fs, std::string_view name);

// Gives the open file `fd` the permission bits, owner and group of `from`. The owner and group
// are changed only where the system lets us (a user other than root may hand a file only to a
// group of its own); the bits always. Returns 0 or the errno of the failure.
int copyAttributes(FileSystem& fs, int fd, const FileInfo& from);

// Reads a file of fixed-size records, buffered. Failures are run-time stops (RunError).
class RecordReader {
 public:
  // Opens for reading: 2 missing, 5 denied or not a regular file, ...
  RecordReader(FileSystem& fs, std::string_view name);
  explicit RecordReader(std::string_view name) : RecordReader(systemFileSystem(), name) {}
  ~RecordReader();
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // End of file by byte position: a cut-off record at the end still counts as more to read.
  bool eof() const { return pos_ >= size_; }
  std::uint64_t size() const { return size_; }
  // The file as it was opened: what a later check for a change by another program compares with.
  const FileIdentity& identity() const { return identity_; }
  // The open file's owner, group and mode: what a file made from its data takes.
  const FileInfo& info() const { return info_; }
  // Reads the next `n` bytes; a piece cut short by the end of the file is error 100.
  void read(void* dst, std::size_t n);
  // Reads n bytes at byte `offset` of the file, leaving the read position alone; safe to call from
  // several threads at once. Returns 0, the DOS-style number of a failure (100 when the file ends
  // first), or -1 where the file system cannot read at an offset.
  int readAt(std::uint64_t offset, void* dst, std::size_t n) const;
  void close();
  const std::string& name() const { return name_; }

 private:
  void fill();
  FileSystem& fs_;
  std::string name_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t pos_ = 0;
  FileInfo info_;
  FileIdentity identity_;
  std::vector<std::uint8_t> buf_;
  std::size_t bufPos_ = 0, bufLen_ = 0;
};

// How a ReplacingWriter puts its file in place.
struct ReplaceOptions {
  // false: the name must not exist, is never followed as a link, and the commit refuses (5) when
  // something took the name meanwhile. For files kova makes beside the others (rescue copies).
  bool mayReplace = true;
  // Where set, the file replaced is first kept under this name, replacing an older one there:
  // a hard link, or a copy where the file system has no hard links.
  std::string backupName;
  // Where set, the new file takes mode, owner and group of this file instead of the one replaced
  // (a missing one is passed over).
  std::string attributesFrom;
  // Where set, a file made where none was (and with no attributesFrom to take) takes mode, owner
  // and group of the file its data come from: a new KOVA.DAT those of its NEWUSER2.1. Without it
  // a new file gets the usual mode of a new file.
  std::optional<FileInfo> attributesWhenNew;
  // true: a termination signal that arrives before the rename cancels the replace (the old file
  // stays, Interrupted is thrown). false for what is written because of such a signal, as the
  // rescue copy is.
  bool signalCancels = false;
  // false: the new file is not flushed to disk before the rename. For a file whose predecessor is
  // kept safe elsewhere (the export's answers, whose old ones stay in NEWUSER2.OLD), where a
  // flush would only cost time.
  bool flushToDisk = true;
  // Told, before the replace, when the file replaced cannot take the backup's name: the replace
  // goes on, and the line given says that the replaced file is not kept.
  std::function<void(const std::string&)> onBackupLost;
  // true: `name` is the path to write as it stands, not matched whatever its case (a name just
  // freed by a rename, whose spelling is known).
  bool exactName = false;
  // false: the name itself is replaced, a symbolic link there included, and never followed. For a
  // file whose predecessor is kept under another name first (the export's answers).
  bool followLinks = true;

  // The same options with one changed, to be chained: ReplaceOptions().mustBeNew().takingAttributesOf("KOVA.DAT").
  ReplaceOptions mustBeNew() const { return with([](ReplaceOptions& o) { o.mayReplace = false; }); }
  ReplaceOptions keepingBackupAs(std::string name) const {
    return with([&name](ReplaceOptions& o) { o.backupName = std::move(name); });
  }
  ReplaceOptions sayingWhenNoBackup(std::function<void(const std::string&)> say) const {
    return with([&say](ReplaceOptions& o) { o.onBackupLost = std::move(say); });
  }
  ReplaceOptions takingAttributesOf(std::string name) const {
    return with([&name](ReplaceOptions& o) { o.attributesFrom = std::move(name); });
  }
  ReplaceOptions whenNewLike(const FileInfo& source) const {
    return with([&source](ReplaceOptions& o) { o.attributesWhenNew = source; });
  }
  ReplaceOptions cancelledBySignal() const { return with([](ReplaceOptions& o) { o.signalCancels = true; }); }
  ReplaceOptions withoutFlush() const { return with([](ReplaceOptions& o) { o.flushToDisk = false; }); }
  ReplaceOptions underExactName() const { return with([](ReplaceOptions& o) { o.exactName = true; }); }
  ReplaceOptions replacingTheNameItself() const { return with([](ReplaceOptions& o) { o.followLinks = false; }); }

 private:
  template <class F>
  ReplaceOptions with(F&& change) const {
    ReplaceOptions o = *this;
    change(o);
    return o;
  }
};

// Writes a whole new file safely: the bytes go to a temporary file in the same directory, created
// exclusively (never through a link), which is flushed to disk and renamed over the target only by
// commit(). Until then the old file is untouched; a writer destroyed without commit() removes its
// temporary file. The path is walked once (path_walk.h), and every later call goes through the
// directory the walk opened: a chain of symbolic links is followed to its end, where the links'
// owners allow it, so the file it ends at is replaced and the links stay. Only a regular file is
// replaced, and in a sticky directory others may write in only one of ours or of the directory's
// owner. The new file keeps the name (a "kova.dat" stays "kova.dat"), the permission bits, owner
// and group of the old one.
class ReplacingWriter {
 public:
  ReplacingWriter(FileSystem& fs, std::string_view name, ReplaceOptions options = {});
  explicit ReplacingWriter(std::string_view name, ReplaceOptions options = {})
      : ReplacingWriter(systemFileSystem(), name, std::move(options)) {}
  ~ReplacingWriter();
  ReplacingWriter(const ReplacingWriter&) = delete;
  ReplacingWriter& operator=(const ReplacingWriter&) = delete;

  void write(const void* src, std::size_t n);
  // Flushes, puts the file in place and returns. With signalCancels, a termination signal noticed
  // before the rename leaves the old file and ends as Interrupted; after it, the caller decides
  // what to report.
  void commit();
  // Ends without a trace: the temporary file goes, the old file stays. Idempotent.
  void discard() noexcept;

  const std::string& target() const { return target_; }   // the path that is replaced
  const std::string& tempPath() const { return temp_; }   // empty once committed or discarded
  bool replacesAFile() const { return old_.has_value(); }
  // The file replaced had names besides this one (and besides the backup, which is about to be
  // replaced): they keep the old contents.
  bool oldHadOtherLinks() const { return otherLinks_; }
  // After commit(): why the replaced file is kept under no backup name, or empty.
  const std::string& backupLost() const { return backupLost_; }
  // The new file as committed, for a later check that nobody changed it.
  const FileIdentity& committedIdentity() const { return committed_; }

 private:
  // The constructor's steps, in order.
  void locateTarget(std::string_view name);
  void inspectTarget();
  void createTemporary();
  void takeAttributes();
  // commit()'s own steps.
  void flushBuffer();
  struct Backup {
    std::string kept;    // the old file's second name, made for the backup
    std::string placed;  // the backup's name, once the old file has it
    std::string older;   // where an older backup waits for the replace to succeed
  };
  std::string prepareBackup();  // returns the temporary entry the old file is reachable under
  void placeBackup(Backup& b);
  void undoBackup(Backup& b);
  void copyOldFileTo(int out, const std::string& entry);
  int dir() const { return place_.dir.fd(); }
  [[noreturn]] void fail(int err, const std::string& file);
  void checkCancelled();  // with signalCancels: the temporary file goes and Interrupted is thrown

  FileSystem& fs_;
  ReplaceOptions options_;
  std::string display_;  // the name as the program knows it, for reports
  Place place_;          // the directory that holds the target, open, and the target's entry in it
  std::string target_;   // the path replaced, for reports
  std::string tempEntry_;  // the temporary file's name in that directory
  std::string temp_;       // and its path, for reports
  std::string backupEntry_;  // the backup's name in that directory
  std::optional<FileInfo> old_;
  bool otherLinks_ = false;
  std::string backupLost_;
  int fd_ = -1;
  bool done_ = false;
  FileIdentity committed_;
  std::vector<std::uint8_t> buf_;
  std::size_t bufLen_ = 0;
  std::uint64_t written_ = 0;    // bytes handed to the file so far
  std::uint64_t writeback_ = 0;  // bytes whose writing back to disk has been started
};

// Reads text line by line. The first line end decides how lines end: when it is a carriage
// return, a carriage return ends a line and one line feed right after it is skipped, and a lone
// line feed is an ordinary character; when it is a lone line feed (a Linux text file), every line
// feed ends a line and a carriage return right before it is dropped. Ctrl-Z or the end of the file
// ends the text; at most 255 characters of a line are kept and the rest is skipped; a read at the
// end gives the empty line.
class TextReader {
 public:
  TextReader() : TextReader(systemFileSystem()) {}
  explicit TextReader(FileSystem& fs) : fs_(fs) {}
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // Opens without a run-time stop: returns 0 or the error number, with problem() saying what is
  // wrong where the number alone does not (a directory, a device).
  int open(std::string_view name);
  const std::string& problem() const { return problem_; }
  // The open file's owner, group and mode: what a file made from its data takes.
  const FileInfo& info() const { return info_; }
  bool eof();
  void readLine(Str255& line);
  void close();

  // The bytes of the file taken so far: by the lines read, their line ends included, and skip().
  std::uint64_t consumed() const { return filePos_ - bufLen_ + bufPos_; }
  // Whether the line read last ended with a line end (not with the end of the file or a Ctrl-Z):
  // a line the writer of the file has finished.
  bool lastLineEnded() const { return lastEnded_; }
  // Takes the next n bytes as they are, without reading them as lines (the first line end among
  // them still decides how lines end). Returns false where the file ends first.
  bool skip(std::uint64_t n);
  // From now on the bytes taken can be hashed into `hash`: hashConsumed() feeds it every byte
  // taken since the last call (or since the start). Bytes read ahead are never fed.
  void hashInto(ContentHash& hash) { hash_ = &hash; }
  void hashConsumed();

 private:
  int peek();  // next byte or -1 at the physical end
  void refill();
  FileSystem& fs_;
  std::string name_;
  std::string problem_;
  FileInfo info_;
  int fd_ = -1;
  std::vector<std::uint8_t> buf_;
  std::size_t bufPos_ = 0, bufLen_ = 0;
  bool atEnd_ = false;
  LineSplitter lines_;
  bool lastEnded_ = false;
  std::uint64_t filePos_ = 0;  // bytes read from the file into the buffer so far
  ContentHash* hash_ = nullptr;
  std::size_t hashedTo_ = 0;   // of the buffer: the bytes before it are in the hash or in unhashed_
  std::vector<std::uint8_t> unhashed_;  // taken bytes of earlier buffers not hashed yet
};

// Writes a text file, every line ended by carriage return and line feed; buffered. The file
// appears under its name only at close(), whole (a ReplacingWriter underneath); a writer destroyed
// before that leaves no trace.
class TextWriter {
 public:
  TextWriter(FileSystem& fs, std::string_view name, ReplaceOptions options = {}) : out_(fs, name, std::move(options)) {}
  explicit TextWriter(std::string_view name, ReplaceOptions options = {})
      : TextWriter(systemFileSystem(), name, std::move(options)) {}

  void write(std::string_view s) {
    out_.write(s.data(), s.size());
    if (hash_) hash_->update(s);
  }
  void writeLine(std::string_view s) {
    write(s);
    write("\r\n");
  }
  void close() { out_.commit(); }
  // From now on every byte written is hashed into `hash` as well.
  void hashInto(ContentHash& hash) { hash_ = &hash; }

 private:
  ReplacingWriter out_;
  ContentHash* hash_ = nullptr;
};

// Temporary files that runs left in `dir` ("" or "dir/") when they were killed before they could
// take them away: the hidden ".NAME.tmp<pid>-XXXXXX" (or an older ".NAME.tmp<pid>" and
// ".NAME.tmp<pid>-N") of one of `names`, matched whatever their case. Those of this account whose
// process no longer runs are removed; the others are returned, each with why it stays
// (".KOVA.DAT.tmp77-aBcDeF (process 77 runs)", "... (of nobody)").
std::vector<std::string> removeLeftovers(FileSystem& fs, const std::string& dir, const std::vector<std::string>& names);

// Copies the regular file `from` (links followed as for any read) to the new name `to`, which must
// not exist, with its mode, owner and group, flushed to disk; `to` appears whole or not at all.
// Failures are run-time stops.
void copyFileAs(FileSystem& fs, const std::string& from, const std::string& to);

// Everything that can still be read from the open descriptor `fd` (standard input, a pipe), to its
// end. A failed read is a run-time stop naming `display`; a termination signal ends the read.
std::string readToEnd(FileSystem& fs, int fd, const std::string& display);

// The system's words for an errno, starting in lower case ("permission denied"), for a line that
// names a file and its cause.
std::string systemCause(int err);

}  // namespace kova
