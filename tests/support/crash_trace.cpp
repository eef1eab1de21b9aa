// Loaded with LD_PRELOAD into a program under an end-to-end test: a fatal signal prints the
// thread's call stack to stderr before the program dies of it, so that a crash seen only on a
// build machine leaves something to read. The frames are "object(+offset)": addr2line -f -C -e
// OBJECT OFFSET names them.
#include <execinfo.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <initializer_list>

namespace {

void WriteText(const char* text) {
  const ssize_t written = write(STDERR_FILENO, text, std::strlen(text));
  (void)written;
}

void OnFatalSignal(int signal) {
  WriteText("\n*** fatal signal ");
  char number[4] = {static_cast<char>('0' + signal / 10 % 10), static_cast<char>('0' + signal % 10), '\n', 0};
  WriteText(number);
  void* frames[64];
  const int count = backtrace(frames, 64);
  backtrace_symbols_fd(frames, count, STDERR_FILENO);
  WriteText("*** end of call stack\n");
  // The default action, so the exit status still tells which signal it was.
  std::signal(signal, SIG_DFL);
  raise(signal);
}

__attribute__((constructor)) void InstallCrashTrace() {
  void* warmUp[1];
  backtrace(warmUp, 1);  // loads libgcc now, not inside the handler
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(signal, &action, nullptr);
}

}  // namespace
