// The calls of the system the program runs on, each written once for POSIX
// (posix.cpp) and once for Windows (windows.cpp). Only the real System
// (system.cpp) calls them: the rest of the program asks a System it is
// handed, whose contract platform.h gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace trevik::platform::native {

std::vector<std::string> program_arguments(int argc, char** argv);
bool install_break_handler();
unsigned core_count();
bool is_terminal(std::FILE* stream);
bool is_list_path(const char* argument);
bool same_file(const std::string& a, const std::string& b);
std::FILE* open_file(const std::string& path, const char* mode);
std::unique_ptr<ReadableFile> open_readable(const std::string& path);
std::FILE* create_new_file(const std::string& path, bool binary);
FileStatus file_status(const std::string& path);
std::string link_target(const std::string& path);
bool set_permissions(const std::string& path, std::uint32_t permissions);
bool rename_file(const std::string& from, const std::string& to);
bool remove_file(const std::string& path);
void set_binary(std::FILE* stream) noexcept;
ConsoleWrite write_to_console(std::FILE* stream, std::string_view text);
void* allocate_aligned(std::size_t alignment, std::size_t bytes) noexcept;
void free_aligned(void* block) noexcept;
void advise_huge_pages(void* block, std::size_t bytes) noexcept;

}  // namespace trevik::platform::native
