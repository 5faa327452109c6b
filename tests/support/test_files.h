// Test helpers below the editor: a scratch directory to run in, and reading and writing files.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "store/user_record.h"

namespace kova::testing {

// A fresh directory that the test runs in; removed with everything in it afterwards.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string old_;
};

// File helpers. The three first are inline and need no test framework, so the fuzz targets use
// them too; a failure to read or write throws.
inline std::string readFile(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + name);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline void writeFile(const std::string& name, std::string_view bytes) {
  std::ofstream f(name, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + name);
}

// The names in `dir` but . and .., sorted.
inline std::vector<std::string> listDir(const std::string& dir = ".") {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool fileExists(const std::string& name);

// The records of a KOVA.DAT (a test fails when its size is not a whole number of records), and
// records as the file's bytes.
std::vector<usersrec> readRecords(const std::string& name = "KOVA.DAT");
std::string recordBytes(const std::vector<usersrec>& recs);

}  // namespace kova::testing
