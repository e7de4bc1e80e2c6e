#include "platform/terminal.h"

#include <cstdio>

#include "platform/terminal_echo.h"

namespace zuk {

namespace {

constexpr int kBarWidth = 30;
// "[", the bar, "] " and "100%": a narrower terminal wraps the line, and the carriage
// return could not redraw it.
constexpr int kBarLineWidth = kBarWidth + 7;

}  // namespace

bool readLine(std::string& line) {
  line.clear();
  int c;
  while ((c = std::fgetc(stdin)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return c != EOF || !line.empty();
}

bool readPassword(const char* prompt, std::string& password) {
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  const bool hidden = hideInputEcho();
  const bool ok = readLine(password);
  if (hidden) {
    restoreInputEcho();
    // The user's Enter was not echoed either.
    std::fputc('\n', stderr);
  }
  return ok;
}

void ProgressBar::show(int percent) { show(percent, std::string()); }

void ProgressBar::show(int percent, const std::string& detail) {
  if (percent == lastPercent && detail == lastDetail) return;
  lastPercent = percent;
  lastDetail = detail;
  // Asked only when the bar would change: callers show progress after every read.
  if (!stderrIsTerminal()) return;
  const int columns = terminalColumns();
  if (columns != 0 && columns < kBarLineWidth) return;
  const bool withDetail = !detail.empty() && (columns == 0 || static_cast<int>(detail.size()) + 2 <
                                                                  columns - kBarLineWidth);
  char bar[kBarWidth + 1];
  const int filled = percent * kBarWidth / 100;
  for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '-';
  bar[kBarWidth] = 0;
  std::fprintf(stderr, "\r[%s] %3d%%", bar, percent);
  // The detail may be shorter than the last one: the rest of the line is erased.
  if (withDetail) std::fprintf(stderr, "  %s\033[K", detail.c_str());
  std::fflush(stderr);
  shown = true;
}

void ProgressBar::finish() {
  show(100);
  if (!shown) return;
  std::fputc('\n', stderr);
  std::fflush(stderr);
  shown = false;
  lastPercent = -1;
}

void ProgressBar::clear() {
  if (!shown) return;
  std::fputs("\r\033[K", stderr);
  shown = false;
  lastPercent = -1;
  lastDetail.clear();
}

}  // namespace zuk
