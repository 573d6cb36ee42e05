/*
 * Runs the scenario commands that concern the viewer. Most are forwarded as text requests through
 * Automate, and the reply is printed. Others send window messages or copy-data records to the
 * viewer's window, create companion windows, or run the message loop until a time, a day, a number
 * of viewers or a timer state is reached. Most successful commands then check for a quit posted by
 * the plug-in and return Quit so the scenario ends. On Windows the loop is the real one. Elsewhere
 * the simulated desktop is only asked once, without waiting. Commands not handled here return
 * NotMine.
 */
#include "viewer_commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include "automation_client.h"
#include "companion.h"
#include "plugin_loader.h"
#include "sim/sim_host.h"
#include "sim/utf.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include "sim/desktop.h"
#endif
#ifdef KORVEX_HOST_RENDERS
#include "render_commands.h"
#endif

namespace hostapp {
namespace {

// Companion windows stay alive until ResetViewerCommands, and "dump companions" prints their logs.
std::vector<std::unique_ptr<CompanionWindow>> g_companions;

// Splits on whitespace. Empty or blank text gives no words.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Base 0 accepts decimal, 0x hex and leading-zero octal, so "0x10" is 16 and "010" is 8. Trailing
// characters, empty text or an out-of-range value give false.
bool ParseInt(const std::string& text, long long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(text.c_str(), &end, 0);
  return !text.empty() && end && *end == '\0' && errno == 0;
}

// On failure the reply becomes the reason, prefixed with the request.
bool Ask(const std::string& request, std::string& reply, std::string& error) {
  if (Automate(request, reply)) return true;
  error = request + ": " + reply;
  return false;
}

// The viewer's own window (this process's), as other programs would address it.
bool ViewerHandle(std::uintptr_t& handle, std::string& error) {
  std::string reply;
  if (!Ask("viewer handle", reply, error)) return false;
  // The reply is read as decimal. A reply that does not parse gives 0 and is reported as no
  // window.
  handle = static_cast<std::uintptr_t>(std::strtoull(reply.c_str(), nullptr, 10));
  if (!handle) error = "the viewer has no window";
  return handle != 0;
}

// On Windows the message is sent synchronously. Elsewhere the simulated desktop delivers it.
// Either way the caller gets the window procedure's result.
std::intptr_t SendToWindow(std::uintptr_t window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
#if defined(_WIN32)
  return ::SendMessageW(reinterpret_cast<HWND>(window), message, wParam, lParam);
#else
  return sim::Desktop::Instance().Send(reinterpret_cast<void*>(window), message, wParam, lParam);
#endif
}

// A quit posted by the plug-in ends the host's message loop, and so the scenario.
bool QuitRequested(int& code) {
#if defined(_WIN32)
  MSG msg;
  // Translates and dispatches every pending message so timers and painting run. It stops at the
  // first WM_QUIT, whose wParam is the exit code, and leaves later messages queued.
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      code = static_cast<int>(msg.wParam);
      return true;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return false;
#else
  // A result with a value carries the posted exit code.
  if (auto quit = sim::Desktop::Instance().TakeQuit()) {
    code = *quit;
    return true;
  }
  return false;
#endif
}

// Runs the host's message loop for a while (Windows: real timers and painting).
bool Pump(long long milliseconds, int& quitCode) {
#if defined(_WIN32)
  // The deadline is fixed once. Each wait wakes on any input or at the deadline, and the loop then
  // drains the queue again.
  const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
  for (;;) {
    if (QuitRequested(quitCode)) return true;
    const ULONGLONG now = ::GetTickCount64();
    if (now >= end) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
  }
#else
  (void)milliseconds;
  // Outside Windows nothing waits: only a pending quit is checked.
  return QuitRequested(quitCode);
#endif
}

// Runs the message loop until `reached` holds (asked every tenth of a second) or the time is up.
// The POSIX desktop changes only under the scenario's own commands, so there it is asked once.
enum class WaitEnd { Reached, TimeUp, Quit };
WaitEnd PumpUntil(long long milliseconds, const std::function<bool()>& reached, int& quitCode) {
#if defined(_WIN32)
  const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
  for (;;) {
    if (reached()) return WaitEnd::Reached;
    const ULONGLONG now = ::GetTickCount64();
    if (now >= end) return WaitEnd::TimeUp;
    // Each round pumps for at most 100 ms, so reached is checked about ten times a second until
    // the deadline.
    if (Pump(std::min<ULONGLONG>(100, end - now), quitCode)) return WaitEnd::Quit;
  }
#else
  (void)milliseconds;
  if (QuitRequested(quitCode)) return WaitEnd::Quit;
  return reached() ? WaitEnd::Reached : WaitEnd::TimeUp;
#endif
}

// The names that "send" accepts in place of a message number.
const struct { const char* name; unsigned number; } kViewerMessages[] = {
    {"state", 1025}, {"reload", 1026}, {"clearworks", 1027}, {"quit", 1028}, {"showwork", 1029}};

// How each object looks now: the face alpha and the edge alpha the plug-in set.
std::string ObjectSummary() {
  // Objects without a set colour count as own. Otherwise the face alpha decides: 255 is solid, 1
  // to 254 is see-through, and 0 falls to the edge alpha, where a nonzero value counts as a
  // contour and zero as hidden. A set colour 0x00FFFFFF with no edge colour set uses the own edge
  // 0xFF000000, so it counts as a contour.
  size_t solid = 0, seeThrough = 0, contour = 0, hidden = 0, own = 0;
  for (const sim::Object& o : sim::SimHost::Instance().Objects) {
    if (!o.Colour) {
      ++own;
      continue;
    }
    const uint32_t face = *o.Colour >> 24, edge = o.EdgeColour.value_or(o.OwnEdgeColour) >> 24;
    if (face == 255) ++solid;
    else if (face > 0) ++seeThrough;
    else if (edge > 0) ++contour;
    else ++hidden;
  }
  std::string out = std::to_string(solid) + " solid, " + std::to_string(seeThrough) +
                    " see-through (fading in or translucent), " + std::to_string(contour) +
                    " contours, " + std::to_string(hidden) + " hidden";
  if (own) out += ", " + std::to_string(own) + " in their own colour";
  return out;
}

}  // namespace

// When built with rendering, gives the renderer a stepper that reads the day range, moves to a day
// and reads the shown works through Automate. Otherwise it does nothing.
void ConnectRendererToViewer() {
#ifdef KORVEX_HOST_RENDERS
  hostrender::DayStepper stepper;
  stepper.Range = [](int& first, int& last) {
    std::string reply;
    if (!Automate("viewer range", reply)) return false;
    std::istringstream in(reply);
    // Fails unless two integers parse and the first is not above the second.
    return static_cast<bool>(in >> first >> last) && first <= last;
  };
  // "day D, N works shown: a; b" -> "a; b" ("none" when nothing is under way).
  auto worksOf = [](const std::string& shown) {
    const size_t names = shown.find(": ");
    return names == std::string::npos ? std::string("none") : shown.substr(names + 2);
  };
  stepper.Step = [worksOf](int day, std::string& works, std::string& error) {
    std::string reply;
    // Moves the day first, then asks what is shown. The error is the reply of whichever request
    // failed.
    if (!Automate("viewer day " + std::to_string(day), reply) || !Automate("viewer shown", reply)) {
      error = reply;
      return false;
    }
    works = worksOf(reply);
    return true;
  };
  stepper.Current = [worksOf](int& day, std::string& works) {
    std::string reply;
    // The day comes from the "day N" prefix of the shown reply.
    if (!Automate("viewer shown", reply) || std::sscanf(reply.c_str(), "day %d", &day) != 1) return false;
    works = worksOf(reply);
    return true;
  };
  hostrender::SetDayStepper(std::move(stepper));
#endif
}

// Clears the day stepper, destroys the companion windows and discards a pending quit so that it
// cannot end the next scenario.
void ResetViewerCommands() {
#ifdef KORVEX_HOST_RENDERS
  hostrender::SetDayStepper({});
#endif
  g_companions.clear();
  int code = 0;
  QuitRequested(code);
}

CommandResult RunViewerCommand(const std::string& command, const std::string& arg,
                               const std::string& folder, std::string& error) {
  const std::vector<std::string> args = Words(arg);
  std::string reply;
  int quitCode = 0;
  // Every path that ends with done reports a pending plug-in quit as Quit instead of Done.
  auto done = [&]() {
    if (QuitRequested(quitCode)) {
      Out("quit requested by the plug-in: exit code " + std::to_string(quitCode) + "\n");
      return CommandResult::Quit;
    }
    return CommandResult::Done;
  };
  auto failed = [&](const std::string& why) {
    error = why;
    return CommandResult::Failed;
  };

  if (command == "viewer" || command == "works" || command == "inspector" || command == "selparams") {
    // Forwards the command name with its whole argument and makes sure the printed reply ends with
    // a newline.
    if (!Ask(command + " " + arg, reply, error)) return CommandResult::Failed;
    if (!reply.empty()) Out(reply + (reply.back() == '\n' ? "" : "\n"));
    return done();
  }
  if (command == "day" || command == "tick") {
    if (args.size() != 1) return failed(command + " takes a number");
    // Forwarded as "viewer day N" or "viewer tick N". The number itself is not checked here.
    if (!Ask("viewer " + command + " " + args[0], reply, error)) return CommandResult::Failed;
    return done();
  }
  if (command == "dump" && arg == "viewer") {
    if (!Ask("viewer dump", reply, error)) return CommandResult::Failed;
    Out(reply);
    return done();
  }
  if (command == "dump" && arg == "companions") {
    for (const auto& c : g_companions) {
      Out("companion " + c->ClassName() + ": " + std::to_string(c->Log.size()) + " messages\n");
      for (const std::string& line : c->Log) Out("  " + line + "\n");
    }
    return done();
  }
  if (command == "play" || (command == "dump" && !args.empty() && args[0] == "day-colours")) {
    // play FROM TO [STEP] / dump day-colours FROM TO
    const size_t first = command == "play" ? 0 : 1;
    long long from = 0, to = 0, step = 1;
    // Rejects missing bounds, a step that is not positive, and spans over 100000 days. FROM above
    // TO runs no days. "play 1 10 3" visits days 1, 4, 7 and 10.
    if (args.size() < first + 2 || !ParseInt(args[first], from) || !ParseInt(args[first + 1], to) ||
        (args.size() > first + 2 && (!ParseInt(args[first + 2], step) || step <= 0)) || to - from > 100000)
      return failed(command + " takes FROM TO [STEP]");
    for (long long day = from; day <= to; day += step) {
      if (!Ask("viewer day " + std::to_string(day), reply, error)) return CommandResult::Failed;
      if (command == "play") {
        if (!Ask("viewer shown", reply, error)) return CommandResult::Failed;
        Out("day " + std::to_string(day) + ": " + reply + "\n  objects: " + ObjectSummary() + "\n");
      } else {
        Out("day " + std::to_string(day) + ":\n" + sim::SimHost::Instance().DumpColours());
      }
      // A quit is checked after every day, so the loop stops at the day on which the plug-in quit.
      if (done() == CommandResult::Quit) return CommandResult::Quit;
    }
    return CommandResult::Done;
  }
  if (command == "send") {
    // send NAME|NUMBER [WPARAM [LPARAM]] to this host's viewer window
    if (args.empty() || args.size() > 3) return failed("send takes a message and up to two numbers");
    long long number = -1, wParam = 0, lParam = 0;
    // A listed name is tried first; otherwise the word must parse as a number.
    for (const auto& m : kViewerMessages)
      if (args[0] == m.name) number = m.number;
    if (number < 0 && !ParseInt(args[0], number)) return failed("no message " + args[0]);
    if ((args.size() > 1 && !ParseInt(args[1], wParam)) || (args.size() > 2 && !ParseInt(args[2], lParam)))
      return failed("send takes numbers for wParam and lParam");
    std::uintptr_t window = 0;
    if (!ViewerHandle(window, error)) return CommandResult::Failed;
    const std::intptr_t result = SendToWindow(window, static_cast<unsigned>(number),
                                              static_cast<std::uintptr_t>(wParam),
                                              static_cast<std::intptr_t>(lParam));
    Out("send " + args[0] + ": result " + std::to_string(result) + "\n");
    return done();
  }
  if (command == "copydata") {
    // copydata KIND TEXT: the text's bytes without a NUL, the count exactly theirs
    if (args.empty()) return failed("copydata takes a kind and a text");
    long long kind = 0;
    if (!ParseInt(args[0], kind)) return failed("copydata takes a number as kind");
    // The text is everything after the kind word, with leading spaces and tabs removed and inner
    // spacing kept. "copydata 3  a  b" sends "a  b".
    const size_t cut = arg.find(args[0]) + args[0].size();
    const std::string text = cut < arg.size() ? arg.substr(arg.find_first_not_of(" \t", cut)) : "";
    std::uintptr_t window = 0;
    if (!ViewerHandle(window, error)) return CommandResult::Failed;
#if defined(_WIN32)
    // The record points into text, which outlives the call because SendMessageW returns only after
    // the window has handled it.
    COPYDATASTRUCT cds{static_cast<ULONG_PTR>(kind), static_cast<DWORD>(text.size()),
                       const_cast<char*>(text.data())};
    ::SendMessageW(reinterpret_cast<HWND>(window), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
#else
    // Lays out kind, size and data in the same order as the Windows record and passes its address
    // as lParam.
    struct { std::uintptr_t Kind; uint32_t Size; const void* Data; } record{
        static_cast<std::uintptr_t>(kind), static_cast<uint32_t>(text.size()), text.data()};
    SendToWindow(window, 0x004A, 0, reinterpret_cast<std::intptr_t>(&record));
#endif
    return done();
  }
  if (command == "highlight") {
    if (args.size() != 1) return failed("highlight takes a GUID");
    // The GUID travels as copy-data of kind 1.
    if (!SendCopyDataToViewer(1, args[0], error)) return CommandResult::Failed;
    return done();
  }
  if (command == "companion") {
    if (args.empty()) return failed("companion takes a window class and a title");
    // The title is the rest of the argument from the second word on, inner spaces included.
    const std::string title = args.size() > 1 ? arg.substr(arg.find(args[1])) : "";
    auto window = std::make_unique<CompanionWindow>(args[0], title);
    if (!window->Valid()) return failed("cannot make a window of the class " + args[0]);
    g_companions.push_back(std::move(window));
    return done();
  }
  if (command == "wait") {
    long long ms = 0;
    // Accepts 0 to 600000 ms.
    if (args.size() != 1 || !ParseInt(args[0], ms) || ms < 0 || ms > 600000)
      return failed("wait takes milliseconds");
    // A quit is detected while pumping, not only afterwards.
    if (Pump(ms, quitCode)) {
      Out("quit requested by the plug-in: exit code " + std::to_string(quitCode) + "\n");
      return CommandResult::Quit;
    }
    return CommandResult::Done;
  }
  if (command == "wait-viewers" || command == "wait-day" || command == "wait-timer") {
    // wait-viewers N MS: until N viewer windows are shown on the desktop (this one's included);
    // wait-day N MS: until this host's viewer shows day N (another viewer's message moves it);
    // wait-timer on|off MS: until this host's viewer plays, or is paused.
    const char* what = command == "wait-viewers" ? "viewers" : command == "wait-day" ? "day" : "timer";
    long long wanted = 0, ms = 0;
    const bool timer = command == "wait-timer";
    if (args.size() != 2 || !ParseInt(args[1], ms) || ms < 0 || ms > 600000 ||
        (timer ? args[0] != "on" && args[0] != "off" : !ParseInt(args[0], wanted)))
      return failed(command + (timer ? " takes on or off" : " takes a number") + " and milliseconds");
    std::string now = "unknown";
    // Each check records what it saw in now, which the reports below print. Capturing by reference
    // holds because PumpUntil returns before this scope ends.
    const std::function<bool()> reached = [&]() {
      std::string reply;
      if (command == "wait-viewers") {
        const size_t count = ViewerWindows(true).size();
        now = std::to_string(count);
        return static_cast<long long>(count) >= wanted;
      }
      if (timer) {
        if (!Automate("viewer dump", reply)) return false;
        // The timer state is read from "; timer on" in the dump reply. A failed dump counts as not
        // reached.
        now = reply.find("; timer on") != std::string::npos ? "on" : "off";
        return now == args[0];
      }
      int day = -1;
      if (Automate("viewer shown", reply) && std::sscanf(reply.c_str(), "day %d", &day) == 1)
        now = std::to_string(day);
      return day == wanted;
    };
    switch (PumpUntil(ms, reached, quitCode)) {
      case WaitEnd::Quit:
        Out("quit requested by the plug-in: exit code " + std::to_string(quitCode) + "\n");
        return CommandResult::Quit;
      case WaitEnd::Reached:
        Out(std::string(what) + " " + now + " reached\n");
        break;
      case WaitEnd::TimeUp:
        // Said, not failed: the dumps that follow show what the wait did not bring.
        Out(std::string(what) + " " + args[0] + " not reached in " + args[1] + " ms: " + now + "\n");
        break;
    }
    return CommandResult::Done;
  }
  if (command == "screenshot") {
    if (args.size() != 1) return failed("screenshot takes a PNG path");
    std::string path = args[0];
    // Paths starting with a slash or backslash, or with a colon as the second character, are kept
    // as given. Any other path goes under folder, so "shot.png" with folder "out" becomes
    // "out/shot.png".
    if (!(path.size() > 1 && (path[0] == '/' || path[0] == '\\' || path[1] == ':')))
      path = folder + (folder.empty() ? "" : "/") + path;
#if defined(_WIN32)
    if (!Ask("viewer capture " + NativeSeparators(path), reply, error)) return CommandResult::Failed;
#else
    // The headless windows have no pixels; the Windows build captures the real window.
    if (!Automate("viewer capture " + NativeSeparators(path), reply)) {
      Out("screenshot: not in this build (the viewer has no real window here)\n");
      return done();
    }
#endif
    Out("screenshot: " + NativeSeparators(path) + "\n");
    return done();
  }
  // NotMine lets the caller pass the command to its other handlers.
  return CommandResult::NotMine;
}

}  // namespace hostapp
