// The platform interface on Windows.
#include <fcntl.h>
#include <io.h>
#include <malloc.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/native.h"
#include "platform/platform.h"

// The runtime's wide arguments, as its start-up code for wmain fetches
// them (msvcrt and the UCRT both have it); no header declares it. The last
// argument tells it the new-handler mode, which it may set: 0, the default.
struct RuntimeStartup {
  int new_mode;
};
extern "C" int __wgetmainargs(int* count, wchar_t*** arguments, wchar_t*** environment, int expand_wildcards,
                              RuntimeStartup* startup);

namespace trevik::platform {

std::atomic<int> break_requested{0};

namespace {
// Runs on a thread of its own that the system starts for the event. The
// first Ctrl-C is ours; the second goes on to the default handler, which
// ends the process at once. Ctrl-Break and the rest go there directly.
BOOL WINAPI break_handler(DWORD event) {
  if (event != CTRL_C_EVENT) {
    return FALSE;
  }
  return break_requested.exchange(1) == 0 ? TRUE : FALSE;
}

HANDLE handle_of(std::FILE* stream) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

// The system's wide text for UTF-8 `text`; a byte that is no part of a
// UTF-8 character becomes U+FFFD, which names no file that was asked for.
std::wstring wide(std::string_view text) {
  if (text.empty() || text.size() > INT_MAX) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring characters(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, characters.data(), length);
  return characters;
}

// UTF-8 for the system's wide text `text`, which ends with a NUL.
std::string utf8(const wchar_t* text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) {
    return {};
  }
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), length, nullptr, nullptr);
  bytes.pop_back();  // the NUL
  return bytes;
}

// Volume serial number and file index name a file whatever the path that
// reached it; false when the path names nothing that can be opened.
bool identify(const std::string& path, BY_HANDLE_FILE_INFORMATION& information) {
  // No access asked but the attributes, and every sharing allowed, so that
  // a file another program holds open can still be named; the backup
  // flag lets a directory be opened too.
  const HANDLE file = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  const bool known = GetFileInformationByHandle(file, &information) != 0;
  CloseHandle(file);
  return known;
}
}  // namespace

bool native::install_break_handler() {
  // Not signal(SIGINT): not every runtime puts back the default action
  // before it calls the handler (Wine's does not), so this handler counts
  // the presses itself. Taken off first, so that a second run in the same
  // process does not install it twice.
  SetConsoleCtrlHandler(break_handler, FALSE);
  return SetConsoleCtrlHandler(break_handler, TRUE) != 0;
}

std::vector<std::string> native::program_arguments(int argc, char** argv) {
  // Not argv: the runtime made it in the ANSI code page, where a character
  // it lacks has become '?'. The runtime's wide arguments are split by the
  // same rules as argv (CommandLineToArgvW's differ, for doubled quotes);
  // the runtime keeps them.
  int count = 0;
  wchar_t** arguments = nullptr;
  wchar_t** environment = nullptr;
  RuntimeStartup startup{0};
  if (__wgetmainargs(&count, &arguments, &environment, 0, &startup) < 0 || arguments == nullptr) {
    return std::vector<std::string>(argv, argv + argc);
  }
  std::vector<std::string> taken;
  taken.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    taken.push_back(utf8(arguments[i]));
  }
  return taken;
}

std::FILE* native::open_file(const std::string& path, const char* mode) {
  return _wfopen(wide(path).c_str(), wide(mode).c_str());
}

namespace {
// ReadFile at an offset of its own: threads that read the one handle at
// once never share a file position. Every sharing allowed, so that the
// list can be renamed or removed while the run holds it.
class HandleFile final : public ReadableFile {
 public:
  explicit HandleFile(HANDLE file) : file_(file) {
    LARGE_INTEGER size;
    BY_HANDLE_FILE_INFORMATION information;
    const DWORD type = GetFileType(file_);
    if (type == FILE_TYPE_DISK && GetFileInformationByHandle(file_, &information) != 0 &&
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && GetFileSizeEx(file_, &size) != 0) {
      size_ = size.QuadPart;
    }
    // A pipe has no position, whatever a runtime's seek makes of one.
    positionable_ = type != FILE_TYPE_PIPE;
  }
  ~HandleFile() override { CloseHandle(file_); }
  HandleFile(const HandleFile&) = delete;
  HandleFile& operator=(const HandleFile&) = delete;

  bool read_at(std::int64_t offset, char* buffer, std::size_t bytes, std::size_t& got) override {
    got = 0;
    while (got < bytes) {
      const auto at = static_cast<std::uint64_t>(offset) + got;
      OVERLAPPED place{};
      place.Offset = static_cast<DWORD>(at);
      place.OffsetHigh = static_cast<DWORD>(at >> 32);
      const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(bytes - got, std::size_t{1} << 30));
      DWORD done = 0;
      if (ReadFile(file_, buffer + got, asked, &done, positionable_ ? &place : nullptr) == 0) {
        const DWORD error = GetLastError();
        return error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE;  // the end, not a failure
      }
      if (done == 0) {
        break;
      }
      got += done;
    }
    return true;
  }
  std::int64_t size() override { return size_; }
  bool positionable() override { return positionable_; }
  bool map(FileMapping&) override {
    return false;  // see FileMapping::map
  }

 private:
  HANDLE file_;
  std::int64_t size_ = -1;
  bool positionable_ = false;
};
}  // namespace

std::unique_ptr<ReadableFile> native::open_readable(const std::string& path) {
  const HANDLE file =
      CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return nullptr;
  }
  return std::make_unique<HandleFile>(file);
}

std::FILE* native::create_new_file(const std::string& path, bool binary) {
  const std::wstring name = wide(path);
  const int fd =
      _wopen(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | (binary ? _O_BINARY : _O_TEXT), _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    return nullptr;
  }
  std::FILE* file = _wfdopen(fd, binary ? L"wb" : L"w");
  if (file == nullptr) {
    _close(fd);
    _wremove(name.c_str());
  }
  return file;
}

FileStatus native::file_status(const std::string& path) {
  FileStatus status;
  const HANDLE file = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A device the system will not open for its attributes is still a
    // device, not a missing file.
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_INVALID_NAME) {
      status.kind = FileStatus::Kind::other;
    }
    return status;
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    status.kind = FileStatus::Kind::other;
  } else if (GetFileInformationByHandle(file, &information) != 0) {
    const bool folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.kind = folder ? FileStatus::Kind::directory : FileStatus::Kind::regular;
    status.links = information.nNumberOfLinks;
    status.writable = (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
    status.size =
        static_cast<std::int64_t>((std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow);
    // From 100-nanosecond ticks since 1601 to seconds since 1970.
    const std::uint64_t ticks =
        (std::uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32) | information.ftLastWriteTime.dwLowDateTime;
    status.modified = static_cast<std::int64_t>(ticks / 10000000) - 11644473600LL;
  } else {
    status.kind = FileStatus::Kind::other;
  }
  CloseHandle(file);
  return status;
}

std::string native::link_target(const std::string& path) {
  // Symbolic links need a privilege here, and a report written over one
  // replaces the link: the name is taken as it is.
  return path;
}

bool native::set_permissions(const std::string&, std::uint32_t) {
  return true;  // files have no permission bits here
}

bool native::rename_file(const std::string& from, const std::string& to) {
  return MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool native::remove_file(const std::string& path) {
  return _wremove(wide(path).c_str()) == 0;
}

std::size_t file_name_start(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\:");
  return separator == std::string_view::npos ? 0 : separator + 1;
}

void native::set_binary(std::FILE* stream) noexcept {
  std::fflush(stream);
  static_cast<void>(_setmode(_fileno(stream), _O_BINARY));
}

ConsoleWrite native::write_to_console(std::FILE* stream, std::string_view text) {
  const HANDLE console = handle_of(stream);
  DWORD mode = 0;
  if (GetConsoleMode(console, &mode) == 0) {
    return ConsoleWrite::not_a_console;
  }
  // The stream's bytes before the name, in their order.
  if (std::fflush(stream) != 0) {
    return ConsoleWrite::failed;
  }
  // Characters, not bytes: the console shows them whatever its code page.
  const std::wstring characters = wide(text);
  std::size_t done = 0;
  while (done < characters.size()) {
    DWORD written = 0;
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(characters.size() - done, 1 << 14));
    if (WriteConsoleW(console, characters.data() + done, asked, &written, nullptr) == 0 || written == 0) {
      return ConsoleWrite::failed;
    }
    done += written;
  }
  return ConsoleWrite::written;
}

bool native::is_list_path(const char*) {
  // Absolute paths begin with a drive letter or a backslash here, so an
  // argument that begins with '/' is always an option.
  return false;
}

unsigned native::core_count() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0 || process == 0) {
    return 1;
  }
  unsigned cores = 0;
  for (; process != 0; process &= process - 1) {
    ++cores;
  }
  return cores;
}

bool native::is_terminal(std::FILE* stream) {
  // GetConsoleMode, not _isatty: the latter also says yes for NUL and
  // other character devices, where progress would be wasted.
  DWORD mode = 0;
  return GetConsoleMode(handle_of(stream), &mode) != 0;
}

bool native::same_file(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  return identify(a, first) && identify(b, second) && first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

void native::advise_huge_pages(void*, std::size_t) noexcept {
  // Large pages need a privilege that ordinary users lack; small pages
  // work the same.
}

// The runtime has no aligned_alloc: blocks of its aligned allocator need
// their own free, so every block comes from it.
void* native::allocate_aligned(std::size_t alignment, std::size_t bytes) noexcept {
  return _aligned_malloc(bytes, alignment);
}

void native::free_aligned(void* block) noexcept {
  _aligned_free(block);
}

bool FileMapping::map(const std::string&) {
  // A mapped view turns a failed read of the file (a network drive gone,
  // say) into an exception that would end the program: the list is read.
  return false;
}

bool FileMapping::map_descriptor(int) {
  return false;
}

void FileMapping::unmap() noexcept {}

bool FileMapping::damaged() const {
  return false;
}

}  // namespace trevik::platform
