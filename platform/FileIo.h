#pragma once
// Plain file reads and writes shared by the settings class, the tables and
// the day store.

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace kestova {

// Transfers exactly size bytes at offset, retrying short transfers and
// interrupted calls. False with errno set on failure (EIO for a transfer that
// makes no progress, such as a read past the end of the file).
bool PReadAll(int fd, void* data, std::size_t size, off_t offset);
bool PWriteAll(int fd, const void* data, std::size_t size, off_t offset);
// Writes exactly size bytes at the file's position (its end when opened for
// appending), with the same retries and failure as PWriteAll.
bool WriteAll(int fd, const void* data, std::size_t size);
// WriteAll for an append: a regular file that took only part of data is cut
// back to its size before, so the next line is not glued onto half of this
// one. errno is the write's.
bool AppendWhole(int fd, const void* data, std::size_t size);

// Opens path for writing (flags as for open) without waiting for a reader:
// a named pipe or socket there is refused at once with ENXIO, since the
// open or the writes would hold the caller until someone reads.
int OpenFileForWrite(const std::string& path, int flags, mode_t mode = 0644);

// mode as a file made now gets it after the process's umask: for a file
// whose mode is set outright, as a rewrite through a temporary file does.
mode_t ModeAllowedByUmask(mode_t mode);

// The whole file into data: 0, or the errno (ENOENT for a missing file).
int ReadWholeFile(const std::string& path, std::string& data);

// Copies source to dest in chunks; false (and dest removed) when the source
// cannot be read, dest cannot be written, or fewer bytes than the source's
// size arrived. Gives dest the source's time and mode. Dest naming the
// source itself is left alone (true).
bool CopyWholeFile(const std::string& source, const std::string& dest);

// Lines ended by LF or CR LF, without their ends, each cut to maxLength; a
// last line without an end counts too. A CR alone does not end a line.
std::vector<std::string> SplitLines(std::string_view text, std::size_t maxLength = std::string::npos);

} // namespace kestova
