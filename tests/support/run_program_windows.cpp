// run_program on Windows: CreateProcess with standard output and standard
// error on pipes (or output into a file), read on two threads. Names and
// arguments are UTF-8, handed over as the system's wide text, so that a
// name in any script reaches the program whole.
#include <windows.h>
// After windows.h, whose types it uses.
#include <psapi.h>

#include <stdexcept>
#include <thread>

#include "support/run_program.h"

namespace trevik::test {

namespace {

// The system's wide text for the UTF-8 `text`.
std::wstring wide(const std::string& text) {
  if (text.empty()) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring characters(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, characters.data(), length);
  return characters;
}

// An argument quoted as the C runtime's command-line parser takes it apart
// again: blanks and quotes inside quotes, backslashes doubled only in front
// of a quote.
std::string quoted(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
    return argument;
  }
  std::string text = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
    } else if (c == '"') {
      text.append(2 * backslashes + 1, '\\');
      backslashes = 0;
    } else {
      backslashes = 0;
    }
    text += c;
  }
  text.append(backslashes, '\\');
  return text + "\"";
}

// A handle closed at the end of its scope.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  HANDLE* put() {
    reset();
    return &handle_;
  }
  void reset() {
    if (handle_ != nullptr) {
      CloseHandle(handle_);
      handle_ = nullptr;
    }
  }

 private:
  HANDLE handle_ = nullptr;
};

// A pipe whose writing end the child inherits.
void make_pipe(Handle& reading, Handle& writing) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (!CreatePipe(reading.put(), writing.put(), &inherit, 0) ||
      !SetHandleInformation(reading.get(), HANDLE_FLAG_INHERIT, 0)) {
    throw std::runtime_error("CreatePipe failed");
  }
}

// Appends what arrives on `pipe` to `text` until the writers are gone,
// calling `arrived` after each piece.
template <typename Arrived>
void drain(HANDLE pipe, std::string& text, Arrived arrived) {
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    text.append(buffer, got);
    arrived();
  }
}

}  // namespace

bool send_interrupt(int pid) {
  std::string command_line = quoted(TREVIK_SEND_CTRL_C) + ' ' + std::to_string(pid);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(TREVIK_SEND_CTRL_C, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return false;
  }
  Handle process_handle(process.hProcess);
  Handle thread_handle(process.hThread);
  WaitForSingleObject(process_handle.get(), INFINITE);
  DWORD code = 1;
  if (GetExitCodeProcess(process_handle.get(), &code) && code == 0) {
    return true;
  }
  // A program that has ended (run_program still holds it, so its id is not
  // taken again) has no console left: the key lands on nothing, as kill()
  // on a POSIX child that has ended and is not yet waited for.
  Handle target(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
  return target.get() != nullptr && GetExitCodeProcess(target.get(), &code) && code != STILL_ACTIVE;
}

ProgramResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                          const RunOptions& options) {
  if (options.on_terminal) {
    throw std::runtime_error("no pseudo-terminal on Windows");
  }
  if (options.file_size_limit > 0) {
    throw std::runtime_error("no file size limit on Windows");
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle out_read;
  Handle out_write;
  if (options.stdout_path.empty()) {
    make_pipe(out_read, out_write);
  } else {
    const HANDLE file =
        CreateFileW(wide(options.stdout_path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      throw std::runtime_error("cannot create " + options.stdout_path);
    }
    *out_write.put() = file;
  }
  Handle err_read;
  Handle err_write;
  make_pipe(err_read, err_write);
  Handle null_in(
      CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));

  std::string command_line = quoted(program);
  for (const std::string& argument : arguments) {
    command_line += ' ' + quoted(argument);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null_in.get();
  startup.hStdOutput = out_write.get();
  startup.hStdError = err_write.get();
  PROCESS_INFORMATION process{};
  // A console of its own for a child that may get Ctrl-C: the event goes to
  // every process on a console, and this one's must not be hit.
  const DWORD console = options.on_output ? CREATE_NEW_CONSOLE : 0;
  std::wstring wide_command_line = wide(command_line);
  const std::wstring working_directory = wide(options.working_directory);
  if (!CreateProcessW(wide(program).c_str(), wide_command_line.data(), nullptr, nullptr, TRUE, console, nullptr,
                      working_directory.empty() ? nullptr : working_directory.c_str(), &startup, &process)) {
    throw std::runtime_error("cannot start " + program + ": error " + std::to_string(GetLastError()));
  }
  Handle process_handle(process.hProcess);
  Handle thread_handle(process.hThread);
  // Only the child holds the writing ends now, so that the reads end with it.
  out_write.reset();
  err_write.reset();

  ProgramResult result;
  std::thread err_reader([&] { drain(err_read.get(), result.err, [] {}); });
  // The text so far goes to on_output: line ends taken back as they come.
  std::size_t taken = 0;
  bool bare_line_feed = false;
  if (out_read.get() != nullptr) {
    drain(out_read.get(), result.raw_out, [&] {
      for (; taken < result.raw_out.size(); ++taken) {
        const char c = result.raw_out[taken];
        if (c == '\n' && !result.out.empty() && result.out.back() == '\r') {
          result.out.back() = '\n';
        } else {
          bare_line_feed = bare_line_feed || c == '\n';
          result.out += c;
        }
      }
      if (options.on_output) {
        options.on_output(static_cast<int>(process.dwProcessId), result.out);
      }
    });
  }
  err_reader.join();
  WaitForSingleObject(process_handle.get(), INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process_handle.get(), &code);
  result.exit_status = static_cast<int>(code);
  PROCESS_MEMORY_COUNTERS memory{};
  if (GetProcessMemoryInfo(process_handle.get(), &memory, sizeof memory)) {
    result.max_rss_kb = static_cast<long>(memory.PeakWorkingSetSize / 1024);
  }
  if (bare_line_feed) {
    result.out = result.raw_out;  // so that the comparison with the text fails
  }
  result.err = from_console_text(result.err);
  return result;
}

}  // namespace trevik::test
