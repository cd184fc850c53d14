// Sends Ctrl-C to the console of the process whose id is the argument: a
// helper of run_program on Windows. A process must attach to a console to
// send it an event, and attaching would cost the test program its own
// standard output, so this process does it instead.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) {
    return 2;
  }
  const DWORD pid = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
  FreeConsole();
  if (!AttachConsole(pid)) {
    return 1;
  }
  // The event goes to every process on the console, this one too.
  SetConsoleCtrlHandler(nullptr, TRUE);
  return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) ? 0 : 1;
}
