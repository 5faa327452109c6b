// Test helpers below the editor: a scratch directory to run in, and reading and writing files.
#pragma once

#include <string>
#include <vector>

#include "user_record.h"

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

// File helpers.
std::string readFile(const std::string& name);
void writeFile(const std::string& name, const std::string& bytes);
bool fileExists(const std::string& name);
std::vector<std::string> listDir(const std::string& dir = ".");

// The records of a KOVA.DAT (a test fails when its size is not a whole number of records), and
// records as the file's bytes.
std::vector<usersrec> readRecords(const std::string& name = "KOVA.DAT");
std::string recordBytes(const std::vector<usersrec>& recs);

}  // namespace kova::testing
