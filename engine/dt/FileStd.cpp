/*
 * Reads and writes an ordinary file through a descriptor. open refuses devices and pipes, opens
 * the file with g_open and records its size from a seek to its end. The exact and partial reads
 * and writes all go through move, which seeks to the offset and then loops over pieces of at most
 * max_transfer bytes. The exact forms succeed only when the whole length moved. fd is -1 while no
 * file is open, and open, close and the destructor test or restore that value.
 */
#include "FileStd.h"

#include "Crt.h"
#include "DebugLog.h"
#include "Folders.h"

#include <glib/gstdio.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>

namespace dt {

FileStd::~FileStd() {
  if (fd != -1)
    close();
}

bool FileStd::open(const std::string& path, OpenMode mode, int extraFlags) {
  // Reopening closes the file held before, so at most one descriptor is owned at a time.
  if (fd != -1)
    close();
  // O_BINARY keeps text-mode translation from altering the bytes; Read never creates the file,
  // while Write and ReadWrite create it with mode 0644.
  int flags = extraFlags | O_BINARY;
  switch (mode) {
  case OpenMode::Read: flags |= O_RDONLY; break;
  case OpenMode::Write: flags |= O_WRONLY | O_CREAT; break;
  case OpenMode::ReadWrite: flags |= O_RDWR | O_CREAT; break;
  }
  // Checked before the open, which has effects of its own on some devices (a tape rewinds, a
  // pipe blocks until its other end is opened).
  if (platform::is_special_file(path.c_str())) {
    debug_log() << "FileStd.cpp(40): " << path << " is a device or a pipe, not a file\n";
    return false;
  }
  // Qualified: GLib may define g_open as the system call of the same name as this member.
  fd = ::g_open(path.c_str(), flags, 0644);
  if (fd == -1) {
    debug_log() << "FileStd.cpp(44): " << path << " " << std::strerror(errno) << "\n";
    return false;
  }
  // The seek to the end yields the size and leaves the position there; move seeks again before
  // every transfer, so that position does no harm.
  const long long size = _lseeki64(fd, 0, SEEK_END);
  if (size == -1) {
    debug_log() << "FileStd.cpp(49): " << path << " " << std::strerror(errno) << "\n";
    // Closed directly so that fd returns to -1 and the failed open leaves nothing open.
    _close(fd);
    fd = -1;
    return false;
  }
  set_size(static_cast<std::uint64_t>(size));
  return true;
}

bool FileStd::read_exact(std::uint64_t offset, void* buffer, std::uint64_t length) {
  if (read_some(offset, buffer, length) == static_cast<std::int64_t>(length))
    return true;
  debug_log() << "FileStd.cpp(60)\n";
  return false;
}

std::int64_t FileStd::read_some(std::uint64_t offset, void* buffer, std::uint64_t length) {
  return move(Direction::Read, offset, buffer, length);
}

bool FileStd::write_exact(std::uint64_t offset, const void* data, std::uint64_t length) {
  if (write_some(offset, data, length) == static_cast<std::int64_t>(length))
    return true;
  debug_log() << "FileStd.cpp(84)\n";
  return false;
}

std::int64_t FileStd::write_some(std::uint64_t offset, const void* data, std::uint64_t length) {
  return move(Direction::Write, offset, const_cast<void*>(data), length);
}

std::int64_t FileStd::move(Direction direction, std::uint64_t offset, void* buffer,
                           std::uint64_t length) {
  const bool write = direction == Direction::Write;
  // A seek that lands anywhere else returns 0, as if nothing moved, so the exact forms then fail.
  if (_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) != static_cast<long long>(offset)) {
    debug_log() << (write ? "FileStd.cpp(94): " : "FileStd.cpp(70): ") << offset << "\n";
    return 0;
  }
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::uint64_t done = 0;
  while (done < length) {
    // Each call moves at most max_transfer bytes, because _read and _write take an unsigned int
    // count; with a limit of 4 MiB, a length of 10 MiB would go as 4, 4 and 2 MiB.
    const auto count = static_cast<unsigned int>(std::min(length - done, max_transfer));
    const int n = write ? _write(fd, bytes + done, count) : _read(fd, bytes + done, count);
    if (n == -1) {
      debug_log() << (write ? "FileStd.cpp(99): " : "FileStd.cpp(75): ") << offset + done << " "
                  << length - done << " " << -1 << " " << std::strerror(errno) << "\n";
      // The bytes already moved still count, so the caller learns how far the transfer got.
      break;
    }
    if (n == 0) {
      // The end of the file, for a read; a write that moves nothing would never end.
      if (write)
        debug_log() << "FileStd.cpp(100): " << offset + done << " " << length - done
                    << " nothing was written\n";
      break;
    }
    done += static_cast<std::uint64_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

bool FileStd::sync() {
  if (_commit(fd) == -1) {
    debug_log() << "FileStd.cpp(112): " << std::strerror(errno) << "\n";
    return false;
  }
  return true;
}

bool FileStd::close() {
  // fd is reset only when the close succeeds.
  if (_close(fd) == -1) {
    debug_log() << "FileStd.cpp(121): " << std::strerror(errno) << "\n";
    return false;
  }
  fd = -1;
  return true;
}

} // namespace dt
