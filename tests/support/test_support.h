// Helpers shared by the tests of every layer and by the end-to-end tests:
// temporary files, the text streams' line ends, the fixture files. They use
// nothing of the program, so that a test of the lowest layer can have them.
#pragma once

#include <filesystem>
#include <string>

namespace trevik::test {

/// The path for the file name `name` as the program holds names: UTF-8 on
/// Windows, whose wide names it then stands for; the bytes elsewhere.
std::filesystem::path path_of(const std::string& name);

/// A path as the program takes it (the inverse of path_of).
std::string name_of(const std::filesystem::path& path);

/// A fresh directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  /// Writes `bytes` into the file `name` (see path_of) here and returns its
  /// path.
  std::string write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

/// Reading and writing a whole file named as path_of takes it.
std::string read_file(const std::string& path);

/// Makes `link` a symbolic link to `target`. False only on Windows when the
/// system refuses (Wine has none; Windows asks for a privilege), so that a
/// test leaves that spelling out there; elsewhere a failure throws.
bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link);
void write_file(const std::string& path, const std::string& bytes);

/// Whether the program's console and report file, text streams, end each
/// line with CR LF (Windows) rather than a line feed alone.
#if defined(_WIN32)
inline constexpr bool CR_LF_LINE_ENDS = true;
#else
inline constexpr bool CR_LF_LINE_ENDS = false;
#endif

/// The bytes a text stream of the program gets for `text` on this system:
/// with CR LF line ends each line feed becomes CR LF; a carriage return of
/// its own (the progress line's) stays single.
std::string console_text(const std::string& text);

/// The inverse of console_text: the text behind the bytes a program wrote.
/// Bytes that console_text cannot have made (a bare line feed where CR LF
/// belongs) come back unchanged, so that a comparison with the text fails.
std::string from_console_text(const std::string& bytes);

/// A file that the program wrote as text (a report), read back as text.
std::string read_console_text(const std::string& path);

/// The report's last section, "Statistics:", with its figures.
std::string statistics(long files, long skipped, int areas, const std::string& max_difference,
                       const std::string& min_size, long dupes);

/// What naming a directory as the list gives: POSIX opens it, and the first
/// read fails; Windows refuses to open it.
struct DirectoryAsList {
  int code;
  const char* message;
};
#if defined(_WIN32)
inline constexpr DirectoryAsList DIRECTORY_AS_LIST{2, "unable to open file.\n"};
#else
inline constexpr DirectoryAsList DIRECTORY_AS_LIST{3, "read operation failed!\n"};
#endif

/// "/" and a name that no top folder of this system has, so that an
/// argument beginning with it cannot be taken for a path.
std::string absent_top_folder(const std::string& prefix);

/// A fixture file of tests/data.
std::string data_path(const std::string& name);
/// One of the real lists, copied unchanged into tests/data/real.
std::string real_path(const std::string& name);

}  // namespace trevik::test
