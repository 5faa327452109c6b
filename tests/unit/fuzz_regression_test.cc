// The fuzz targets' checks on every kept input: the seed corpora and each input a fuzz run ever failed on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../fuzz/fuzz_app.h"
#include "../../fuzz/load_check.h"
#include "../../fuzz/round_trip_check.h"
#include "test_app.h"

namespace kova {
namespace {

using testing::readFile;
using testing::ScratchDir;

struct Target {
  const char* name;
  std::string (*check)(std::string_view);
};

const Target kTargets[] = {
    {"import", fuzz::checkImport},
    {"user_file", fuzz::checkLoadSave},
    {"line_editor", fuzz::checkLineEditor},
    {"key_decoder", fuzz::checkKeyDecoder},
    {"record_screen", fuzz::checkRecordScreen},
    {"round_trip", fuzz::checkRoundTrip},
    {"load", fuzz::checkLoad},
};

// The files of fuzz/<kind>/<target>/, sorted; none when the directory does not exist.
std::vector<std::string> inputs(const std::string& kind, const std::string& target) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(std::string(KOVA_SOURCE_DIR) + "/fuzz/" + kind + "/" + target, ec))
    if (e.is_regular_file()) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

class FuzzReplay : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, EveryKeptInputPasses) {
  const Target& t = GetParam();
  ScratchDir dir;  // the checks write their files in the current directory
  const std::vector<std::string> seeds = inputs("corpus", t.name);
  EXPECT_FALSE(seeds.empty()) << "no seed corpus for " << t.name;
  std::vector<std::string> all = seeds;
  for (const std::string& f : inputs("regressions", t.name)) all.push_back(f);
  for (const std::string& f : all) {
    const std::string input = readFile(f);
    EXPECT_EQ(t.check(input), "") << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kova
