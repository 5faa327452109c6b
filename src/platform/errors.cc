/*
 * Composes the text of a run-time stop and translates between two sets of error numbers. dosError
 * folds the many errno values into a few DOS-style codes, which callers put into a RunError.
 * reportLines later asks errorMeaning for the words that go with the code, and report joins those
 * lines into one string.
 */
#include "platform/errors.h"

#include <cerrno>

namespace kova {

RunError::RunError(int code, std::string file, std::string hint)
    : std::runtime_error("Runtime error " + std::to_string(code)), code_(code), file_(std::move(file)), hint_(std::move(hint)) {}

// Code 2 with file KOVA.DAT gives "Runtime error 2: file not found (KOVA.DAT)". An empty file name
// drops the brackets, and an empty hint adds no second line.
std::vector<std::string> RunError::reportLines() const {
  std::string s = "Runtime error " + std::to_string(code_) + ": " + errorMeaning(code_);
  if (!file_.empty()) {
    s.append(" (");
    s.append(file_);
    s.push_back(')');
  }
  std::vector<std::string> lines{std::move(s)};
  if (!hint_.empty()) lines.push_back(hint_);
  return lines;
}

std::string RunError::report() const {
  std::vector<std::string> lines = reportLines();
  // reportLines puts its first line in unconditionally, so lines[0] exists.
  std::string s = std::move(lines[0]);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    s.push_back('\n');
    s.append(lines[i]);
  }
  return s;
}

const char* errorMeaning(int code) {
  switch (code) {
    case 2: return "file not found";
    case 3: return "path not found";
    case 4: return "too many open files";
    case 5: return "access denied";
    case 6: return "invalid file handle";
    case 12: return "invalid file access code";
    case 15: return "invalid drive number";
    case 29: return "write fault";
    case 30: return "read fault";
    case 100: return "disk read error";
    case 101: return "disk write error";
    case 102: return "file not assigned";
    case 103: return "file not open";
    case 104: return "file not open for input";
    case 105: return "file not open for output";
    case 150: return "disk is write-protected";
    case 152: return "drive not ready";
    case 162: return "hardware failure";
    case 203: return "memory exhausted";
    default: return "I/O error";
  }
}

// `writing` matters only for EIO and errno values not listed: a full disk or quota is 101 even
// when it is false.
int dosError(int err, bool writing) {
  switch (err) {
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EEXIST:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case ESTALE: return 5;  // the file kept changing while it was being opened
    case EROFS: return 5;
    case EBADF: return 6;
    case ENOMEM: return 203;
    case ENOSPC:
    case EFBIG:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return 101;
    case EIO:
    default: return writing ? 101 : 100;
  }
}

}  // namespace kova
