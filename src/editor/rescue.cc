#include "editor/rescue.h"

#include <algorithm>
#include <cctype>

#include "platform/errors.h"
#include "platform/files/files.h"

namespace kova {

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Which rescue name a directory entry is (its number), or -1.
int rescueNumber(const std::string& entry) {
  const std::string u = upper(entry);
  for (int n = 0; n < kRescueNames; ++n)
    if (u == rescueName(n)) return n;
  return -1;
}

}  // namespace

std::string rescueName(int n) { return n == 0 ? std::string("KOVA.SAV") : "KOVA.SA" + std::to_string(n); }

std::vector<std::string> rescueCopies(FileSystem& fs) {
  std::vector<std::string> entries;
  if (fs.listDirectory(".", entries) != 0) return {};
  std::vector<std::pair<int, std::string>> found;
  for (const std::string& e : entries) {
    int n = rescueNumber(e);
    if (n >= 0) found.emplace_back(n, e);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (auto& f : found) names.push_back(std::move(f.second));
  return names;
}

std::string rescueNotice(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  if (names.size() == 1) return names[0] + " holds unsaved edits - rename it to KOVA.DAT to use them";
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  const std::string tail = " hold unsaved edits - rename one to KOVA.DAT";
  if (list.size() + tail.size() <= 78) return list + tail;
  // Shorter: the first name whole, then only the others' extensions (KOVA.SAV .SA1 .SA2).
  std::string brief = names[0];
  for (std::size_t i = 1; i < names.size(); ++i) {
    brief += ' ';
    brief += names[i].substr(names[i].find('.'));
  }
  if (brief.size() + tail.size() <= 78) return brief + tail;
  return std::to_string(names.size()) + " files " + names.front() + " to " + names.back() + tail;
}

std::string writeRescueCopy(FileSystem& fs, const UserStore& s) noexcept {
  try {
    std::vector<std::string> taken = rescueCopies(fs);
    for (std::string& t : taken) t = upper(t);
    for (int n = 0; n < kRescueNames; ++n) {
      const std::string name = rescueName(n);
      if (std::find(taken.begin(), taken.end(), name) != taken.end()) continue;
      try {
        ReplacingWriter w(fs, name, ReplaceOptions().mustBeNew().takingAttributesOf("KOVA.DAT"));
        for (ListPointer p = s.first(); p != nullptr; p = p->next()) w.write(&p->user, sizeof p->user);
        w.commit();
        return name;
      } catch (const RunError& e) {
        // The name was taken meanwhile (the rename never replaces): the next one. Anything else
        // (a full disk, a directory that may not be written) fails the same under every name.
        std::vector<std::string> now = rescueCopies(fs);
        bool appeared = std::any_of(now.begin(), now.end(), [&](const std::string& x) { return upper(x) == name; });
        if (!appeared) return {};
      }
    }
  } catch (...) {
  }
  return {};
}

}  // namespace kova
