// run_program on POSIX systems: fork, exec, pipes or a pseudo-terminal.
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace trevik::test {

bool send_interrupt(int pid) {
  // Inside on_output the child has not been waited for yet, so its pid cannot belong to another
  // process, and kill succeeds even if the child has already ended.
  return kill(pid, SIGINT) == 0;
}

ProgramResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                          const RunOptions& options) {
  int out_pipe[2];
  int err_pipe[2];
  if (options.on_terminal) {
    // [0] the side read here, [1] the terminal the program writes to.
    if (openpty(&out_pipe[0], &out_pipe[1], nullptr, nullptr, nullptr) != 0) {
      throw std::runtime_error("openpty failed");
    }
    termios raw{};
    tcgetattr(out_pipe[1], &raw);
    cfmakeraw(&raw);
    tcsetattr(out_pipe[1], TCSANOW, &raw);
  } else if (pipe(out_pipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (pipe(err_pipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> argv_text{program};
#if defined(TREVIK_EMULATOR)
  // A cross build: the emulator runs the executable (see tests/CMakeLists.txt)
  // and passes signals, such as the interrupt key, on to it.
  argv_text.insert(argv_text.begin(), TREVIK_EMULATOR);
#endif
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  // These pointers lead into argv_text, which must not change from here until execv; the null
  // pointer ends the array for it.
  std::vector<char*> argv;
  for (std::string& text : argv_text) {
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    // This comes before the open below, so a relative stdout_path, like a relative program path,
    // is resolved in the new directory.
    if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0) {
      // _exit skips the exit handlers and stream buffers copied from the test program. The caller
      // sees a failed setup as exit status 127.
      _exit(127);
    }
    if (options.stdout_path.empty()) {
      dup2(out_pipe[1], 1);
    } else {
      const int fd = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) {
        _exit(127);
      }
      dup2(fd, 1);
      close(fd);
    }
    if (options.file_size_limit > 0) {
      // An ignored signal stays ignored across execv, and the limit is kept too, so both reach the
      // program.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit), static_cast<rlim_t>(options.file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        _exit(127);
      }
    }
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[0]);
    close(err_pipe[1]);
    const int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, 0);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // While this process held a writing end, the reads below would never see the end of the output
  // and the loop would not finish.
  close(out_pipe[1]);
  close(err_pipe[1]);

  ProgramResult result;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_count = 2;
  char buffer[65536];
  // Both streams are served in one loop, so a child that fills one pipe is not stuck while the
  // other is read. With stdout_path set, the output pipe just ends without data.
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // poll skips a negative descriptor and clears its revents, which is how a finished stream
      // drops out.
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      // A terminal whose program has gone reports EIO instead of an end.
      if (got <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
        continue;
      }
      (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
      if (i == 0 && options.on_output) {
        // Gets all standard output so far, not just the new piece; nothing is read until it
        // returns.
        options.on_output(pid, result.out);
      }
    }
  }
  result.raw_out = result.out;
  int status = 0;
  rusage usage{};
  // wait4 rather than waitpid, as it also reports the resource usage of this one child.
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.max_rss_kb = usage.ru_maxrss;
  // Only one field is set: a child killed by SIGINT leaves exit_status at -1 and has term_signal
  // 2.
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.term_signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace trevik::test
