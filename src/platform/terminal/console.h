// The console run time: cursor, colours, writes and key reads, on the text screen or on standard
// output. The parts it is made of: the full screen's terminal (ScreenSession), the plain lines
// (LineOutput); users as data go out through DataOutput, beside it.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files/file_system.h"
#include "platform/terminal/line_output.h"
#include "platform/terminal/line_text.h"
#include "platform/terminal/screen_session.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/text_screen.h"

namespace kova {

// Two targets. While the record editor runs (full-screen mode) every write lands in the text
// screen and a terminal back end shows it (ScreenSession). Outside it (banner, usage, import,
// export) writes go to standard output as plain lines (LineOutput).
class Console {
 public:
  using TerminalFactory = ScreenSession::TerminalFactory;
  struct Options {
    int outFd = 1;
    FileSystem* fs = &systemFileSystem();  // every byte of the lines goes out through its writes
    bool outIsTerminal = false;      // cursor control sequences only reach a terminal
    bool interactive = false;        // standard input and output are a terminal: the editor may run
    std::string* capture = nullptr;  // tests: collect standard output here instead of the fd
    LineCharset charset = LineCharset::Utf8;  // of the lines written to standard output and error
    int progressIntervalMs = 50;
    int refreshIntervalMs = 40;      // full screen: how often long work refreshes the terminal
  };

  Console(TextScreen& screen, TerminalFactory factory, Options options);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Full-screen mode: the terminal is entered lazily, at the first refresh, so a mode that fails
  // before it shows anything never flashes the screen.
  void beginFullScreen();
  void endFullScreen();
  bool fullScreen() const { return session_.active(); }
  bool interactive() const { return options_.interactive; }
  // The character set of plain lines, for what is written to standard error beside them.
  LineCharset lineCharset() const { return lines_.charset(); }

  void ClrScr();
  void ClrEol();
  // A position outside the screen is ignored. Inline: a sort moves the cursor for each comparison.
  void GotoXY(int x, int y) {
    if (x < 1 || x > TextScreen::kCols || y < 1 || y > TextScreen::kRows) return;
    if (fullScreen()) {
      screen_.cursorX = x;
      screen_.cursorY = y;
      return;
    }
    if (x == 1) lines_.toColumnOne(y);
  }
  int WhereX() const;
  int WhereY() const;
  // The colours the next write gets: the background in the high nibble, the text in the low one.
  std::uint8_t textAttr() const { return attr_; }
  void TextColor(int color);       // 0..15
  void TextBackground(int color);  // 0..7

  void Write(std::string_view s);
  void Write(char c) { Write(std::string_view(&c, 1)); }
  void Write(long long n);
  void Write(int n) { Write(static_cast<long long>(n)); }
  void Write(long n) { Write(static_cast<long long>(n)); }
  void WriteLn(std::string_view s = {});
  // Writes the progress line `info` + "..." + `spinner` from column 1 of the cursor's row. When
  // the same line is rewritten with only the spinner turned, and nothing has been written into
  // the screen since, a single cell changes, so a sort can report every one of its two million
  // comparisons; otherwise the whole line is written again.
  void rewriteProgress(std::string_view info, char spinner) {
    const std::size_t n = info.size() + 4;
    if (fullScreen() && screen_.serial() == progSerial_ && screen_.cursorY == progRow_ && attr_ == progAttr_ &&
        n == progLen_ && sameBytes(info.data(), progText_, info.size())) {
      screen_.put(static_cast<int>(n), progRow_, static_cast<std::uint8_t>(spinner), attr_);
      progSerial_ = screen_.serial();
      screen_.cursorX = static_cast<int>(n) + 1;
      countScreenWrite();
      return;
    }
    writeProgressLine(info, spinner);
  }
  void WriteLn(long long n) { Write(n); WriteLn(); }

  // Full screen: shows the text screen, then waits for the next key, mouse event or paste.
  InputEvent nextEvent();
  // Puts an event, or what is left of one, back in front of what is still to come: the next
  // nextEvent() gives it.
  void putBack(const InputEvent& e);
  // The next key as DOS gives it, a byte at a time: a character as its byte; an extended key as
  // 0, and its scan code at the next call (as if that byte were typed next); a mouse event as 0
  // and scan::kMouse; a paste a character at a time.
  int ReadKey() { return byteOf(nextEvent()); }
  // The byte ReadKey gives for `e`, the rest of the event put back for the next read.
  int byteOf(const InputEvent& e);
  bool KeyPressed();  // cheap: back ends ask the system at most every couple of milliseconds
  // Appends to `out` the pasted text that has arrived, at most `max` bytes, up to the first key
  // that was not pasted; neither waits nor shows the screen. Returns how many.
  std::size_t takePaste(std::string& out, std::size_t max);
  // Throws away every key typed so far: a question then acts only on a key pressed after it
  // appeared.
  void discardTypeahead();
  // Throws away every key that arrives within the next `ms` milliseconds: the question just
  // written (and shown by the ReadKey that waits for its answer) takes only an answer given once
  // it could be read.
  void holdKeys(int ms);
  // While true (a field is being edited) pasted text arrives as typed characters; otherwise the
  // platform throws a paste away whole.
  void setPasteAsText(bool asText);
  // The text of the row below the 80x25 screen, drawn where the window has such a row.
  void setHintLine(std::string_view text) { session_.setHintLine(text); }
  const std::string& hintLine() const { return session_.hintLine(); }
  // A line for standard output once full screen has ended and the terminal is the operator's
  // again: what the last action did stays in sight.
  void setExitLine(std::string line) { session_.setExitLine(std::move(line)); }

  // Standard output carries data from now on (users as CSV or JSON, see DataOutput): the
  // console's own lines go to standard error instead, and the cursor is left alone.
  void giveStandardOutputToData();
  // Whether standard output, given to data, is a terminal.
  bool dataToTerminal() const { return dataToTerminal_; }
  // What the lines are written through, for the lines said beside them (writeTextLine).
  FileSystem& fileSystem() const { return lines_.fileSystem(); }

  // How many colours the terminal shows (0 or less when none are known).
  int terminalColors() { return session_.colorCount(); }

  // The video unit's cursor shape. Outside full screen it reaches the terminal's cursor only when
  // standard output is one.
  void setCursorShape(CursorShape shape);

  TextScreen& screen() { return screen_; }
  // Show the text screen now (full screen only).
  void refresh() { session_.refresh(); }
  // Leave full screen and make the terminal's cursor visible: safe to call more than once.
  void restore();

 private:
  // Equal bytes, compared a word at a time: the progress line's text is short and compared for
  // every step of a sort, where a library call would cost more than the comparison.
  static bool sameBytes(const char* a, const char* b, std::size_t n) {
    if (n < 8) {
      for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
      return true;
    }
    std::uint64_t x, y;
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x != y) return false;
    }
    // The last eight bytes, overlapping the words before: no loop over a short tail.
    std::memcpy(&x, a + n - 8, 8);
    std::memcpy(&y, b + n - 8, 8);
    return x == y;
  }
  void writeProgressLine(std::string_view info, char spinner);
  // Counts one write into the screen; every kRefreshCheckMask + 1 of them, refreshIfDue.
  void countScreenWrite() {
    if ((++screenWrites_ & kRefreshCheckMask) == 0) refreshIfDue();
  }
  // Shows the screen when refreshIntervalMs has passed since it was last shown.
  void refreshIfDue() { session_.refreshIfDue(); }
  Terminal* terminal() { return session_.terminal(); }
  void putChar(std::uint8_t c);
  void newLine();
  void scrollUp();
  // Batch work outside full screen writes lines all along: where a stop asked for is acted on,
  // before each line goes out.
  void actOnJobSignal();

  TextScreen& screen_;
  Options options_;
  ScreenSession session_;
  LineOutput lines_;
  std::uint8_t attr_ = 0x07;
  bool dataToTerminal_ = false;  // standard output, given to data, is a terminal

  // The progress line last written in full screen, to tell a spinner turn from a new line.
  int progRow_ = 0;
  std::uint8_t progAttr_ = 0;
  std::size_t progLen_ = 0;
  char progText_[80] = {};
  std::uint32_t progSerial_ = ~0u;

  // Full-screen refresh throttling: long work (a sort, a search walk, a save) writes its progress
  // for every step, and the clock is read only every 64th write.
  static constexpr unsigned kRefreshCheckMask = 63;
  unsigned screenWrites_ = 0;
};

}  // namespace kova
