/*
 * Gives each test a temporary working directory and moves user records between files and memory as
 * raw bytes. The directory change applies to the whole process, so relative names such as KOVA.DAT
 * land in the scratch directory while a ScratchDir lives.
 */
#include "test_files.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kova::testing {

ScratchDir::ScratchDir() {
  // mkdtemp fills in the X's in place, so this has to be a writable array.
  char tmpl[] = "/tmp/kova-test-XXXXXX";
  if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd)) old_ = cwd;
  if (::chdir(path_.c_str()) != 0) throw std::runtime_error("chdir failed");
}

ScratchDir::~ScratchDir() {
  // An empty old_ means getcwd failed, and there is nowhere to go back to.
  if (!old_.empty() && ::chdir(old_.c_str()) != 0) {
  }
  std::error_code ec;
  // Tests may leave read-only pieces behind: make everything writable before removing it.
  for (auto& e : std::filesystem::recursive_directory_iterator(path_, ec))
    std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  // The recursive walk yields only what lies below path_, not path_ itself.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

bool fileExists(const std::string& name) {
  struct stat st {};
  // lstat doesn't follow links, so a dangling symbolic link counts as existing.
  return ::lstat(name.c_str(), &st) == 0;
}

std::vector<usersrec> readRecords(const std::string& name) {
  std::string bytes = readFile(name);
  EXPECT_EQ(bytes.size() % sizeof(usersrec), 0u) << name;
  // The expectation above doesn't stop the function: a partial record at the end is left out by
  // the division.
  std::vector<usersrec> recs(bytes.size() / sizeof(usersrec));
  if (!recs.empty()) std::memcpy(recs.data(), bytes.data(), recs.size() * sizeof(usersrec));
  return recs;
}

std::string recordBytes(const std::vector<usersrec>& recs) {
  std::string s(recs.size() * sizeof(usersrec), '\0');
  if (!recs.empty()) std::memcpy(s.data(), recs.data(), s.size());
  return s;
}

}  // namespace kova::testing
