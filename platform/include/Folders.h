// Files named in a folder opened once, and the few calls on files by path that the runtime
// lacks. The program runs as root and writes where an ordinary user may have a say: a path is
// walked once, and every later call names its file in the folder found, so that nothing put in
// place of the path, or of a folder on the way, redirects them.
//
// Implements just enough for this project. Every call behaves as the runtime's do: -1 on
// failure with errno set, no EINTR ever reaching the caller. A descriptor that a call returns is
// the caller's to close (a Descriptor owns it); a folder's descriptor only names the folder for
// these calls.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// Files by path.

// Whether `path` (UTF-8) names an existing special file (a block or character device, a pipe or
// a socket), also through symbolic links. Regular files, directories and paths that do not
// exist are not special.
bool is_special_file(const char* path);

// Opens the file `path` (UTF-8) for reading, as _open(path, O_RDONLY | O_BINARY) does, but
// without ever waiting in the open itself (a named pipe without a writer, a device that waits
// for its medium), without the file becoming the program's terminal and without children
// inheriting it. What is no regular file is not opened at all (opening a device or a pipe can
// set something going): its descriptor only names it, for fstat and _close. Returns the
// descriptor, or -1 with errno set.
int open_for_reading(const char* path);

// Whether the open descriptor `fd` is a regular file (not a directory, a device, a pipe or a
// socket). False, with errno set, when fd cannot be asked.
bool is_regular_descriptor(int fd);

// Reads what is left of the open file `fd` into `text`, every byte. Returns 0, or -1 with errno
// set and `text` unchanged: EINVAL when fd is no regular file, which is never read (a pipe or a
// device could keep the reads waiting, or never end them).
int read_to_end(int fd, std::string& text);

// Files named in a folder.

// Whose folders are trusted: the users besides root whom a guarded walk lets change the way.
enum class Trust {
  ProgramsOwn, // the program's own user
  Operator,    // the program's own user and the operator who started it (operator_account)
};

// What stands at a name, a link not followed.
enum class Standing { Nothing, RegularFile, Link, Other };

// Whose the file is that replace_file_at makes.
enum class Ownership {
  New,      // the program's, with the permissions of a new file
  Kept,     // the permissions, user and group of the regular file it replaces (when there is one),
            // the user only where it may keep it (see replace_file_at)
  Operator, // saved for the operator: theirs where give_to_operator_at gives it, else as New
  Desktop,  // handed to a program started for the desktop's user: root's, readable by them
            // where give_to_desktop_at gives it, else as New
};

// Opens the folder `path` (UTF-8) as it is, for the calls below. Returns its descriptor, or -1
// with errno set.
int open_folder(const char* path);

// Opens the folder that holds the file `path` (UTF-8; relative to the working folder unless
// absolute) for the calls below. The path is walked from the root one name at a time, and each
// step must be one that no user may change but root and those whom `trust` names: the folder
// that holds it belongs to one of them and nobody else may write it, unless it is sticky (as
// /tmp) and what the step names belongs to one of them. The step to the file itself is checked
// too (the file need not exist). A link on the way is followed where it stands so; a link at
// the file's own name is not. Returns the folder's descriptor, or -1 with errno set: EPERM when
// a step may be changed by another user (`changeable` then says where), ELOOP when links lead
// in a circle, EISDIR when `path` names no file (it ends in "/", "." or ".."), or what the
// system tells.
struct Changeable {
  enum class What {
    Folder, // `path` is a folder on the way that another user owns or may write
    Step,   // `path` is another user's folder or link in a sticky folder on the way
    File,   // `path` is the file itself, another user's, in a sticky folder
  };
  What what = What::Folder;
  // Where another user may change the way: the folder, or what is theirs in a sticky folder
  // (whose owner alone may change it there), as the walk found it, links resolved.
  std::string path;
  uid_t owner = 0; // whose it is (Step, File)
};
int open_guarded_folder(const char* path, Trust trust, Changeable& changeable);
// The same, telling only where: `changeable` receives Changeable::path.
int open_guarded_folder(const char* path, Trust trust, std::string& changeable);

// What stands at `name` in `folder` now. Returns 0, or -1 with errno set when it cannot be told
// (a missing file is Nothing).
int standing_at(int folder, const char* name, Standing& standing);

// The text of the symbolic link `name` in `folder`. Returns 0, or -1 with errno set: EINVAL when
// `name` is no link, ENOENT when nothing stands there.
int read_link_at(int folder, const char* name, std::string& target);

// Whether `name` in `folder` and `otherName` in `otherFolder` are one file: the same name in the
// same folder (the folders compared as what they are, whatever way led to them), or the same
// regular file under two names (hard links). A link at either name is not followed. Returns 0,
// with `same` set, or -1 with errno set.
int same_file_at(int folder, const char* name, int otherFolder, const char* otherName, bool& same);

// Whether the folder `folder` is the folder `tree` or lies below it, as the folders are
// (whatever way led to either; a mounted file system counts below the folder it is mounted in).
// Returns 0, with `within` set, or -1 with errno set.
int folder_within(int folder, int tree, bool& within);

// Whether what stands at `name` in `folder` is a symbolic link that leads, links followed to the
// end, to the folder `tree`, into it or below it. False for anything else, and for a link that
// leads nowhere. Returns 0, with `within` set, or -1 with errno set (ENOENT when the folder of
// what it leads to cannot be told).
int link_leads_within(int folder, const char* name, int tree, bool& within);

// Opens `name` in `folder` for reading, as open_for_reading opens a path; a link at the name is
// not followed, and like what is no regular file it is only located.
int open_at_for_reading(int folder, const char* name);

// What stood at a name when it was located: what it was, whose, and which file (its device and
// inode, which tell it from every other file of the system while it exists).
struct Located {
  Standing standing = Standing::Nothing;
  uid_t owner = 0; // its user; the program's own when nothing stood there
  dev_t device = 0;
  ino_t inode = 0;
};

// What stands at `name` in `folder` now, a link not followed. Returns 0, or -1 with errno set
// when it cannot be told (a missing file is Nothing).
int locate_at(int folder, const char* name, Located& found);

// What the open descriptor `fd` is (RegularFile or Other, never a link). Returns 0, or -1 with
// errno set.
int locate_open(int fd, Located& found);

// Whether what `owner` wrote in `folder` could have been written only by those who may change
// the folder, and the program itself, anyway: `owner` is root, the program's own user or the
// owner of `folder`. Another user's file there is theirs to change, whoever may change the
// folder. Returns 0, with `trusted` set, or -1 with errno set.
int owner_trusted_at(int folder, uid_t owner, bool& trusted);

// Opens `name` in `folder` with `flags` (an access mode, and flags such as O_TRUNC; O_NOFOLLOW
// and O_CLOEXEC are added) only when it is a regular file: what stands at the name is first
// only located, and made with `mode` (O_CREAT | O_EXCL) when nothing does. A link at the name
// (ELOOP) and whatever else is no regular file (EINVAL) are never opened nor followed. `found`
// receives what stood at the name when it was located: Link or Other when that refused it,
// RegularFile when an existing file was opened, else Nothing (also when it could not be told),
// with its owner. Returns the descriptor, or -1 with errno set.
int open_regular_at(int folder, const char* name, int flags, mode_t mode, Located& found);

// Opens `name` in `folder` for writing from its start, making the file when it is missing and
// emptying it otherwise. Only a regular file of no other name is opened: a link at the name
// (ELOOP), a file that has other names as well (EMLINK: a hard link may have been put there to
// any file) and anything else (EINVAL) are left as they are. Returns the descriptor, or -1 with
// errno set.
int open_at_for_writing(int folder, const char* name);

// Replaces `name` in `folder` with the `length` bytes at `data` in one step: a new file beside
// it (see remove_temporaries_at for its name), written and flushed, then renamed to the name, so
// that a failure leaves the previous file whole. What stands at the name is replaced, never
// followed. With Ownership::Kept the new file is given the permissions of the regular file it
// replaces (no set-user or set-group bit: what is written here is no program), through its own
// descriptor before it takes the name, and, as far as the program may, its user and group where
// that user is root, the program's own or the owner of `folder`; another user's file (one made
// where others may add files) is replaced by one of the program's own, which others may read at
// most. With Ownership::Operator the new file is given to the operator, with Ownership::Desktop
// made readable by the desktop's user (give_to_operator_at, give_to_desktop_at, in Operator.h),
// the same way.
// `made` (when not null) receives what the new file is. With Replacing::Nothing the new file
// takes the name only where nothing stands there when it is renamed: what another user put there
// while it was written stays, and the call fails with EEXIST. Returns 0, or -1 with errno set.
enum class Replacing {
  Anything, // whatever stands at the name
  Nothing,  // only nothing
};
int replace_file_at(int folder, const char* name, const void* data, std::size_t length,
                    Ownership ownership, Located* made = nullptr,
                    Replacing replacing = Replacing::Anything);

// Whether `folder` takes a new file beside `name` now: makes one, which it removes. Returns 0,
// or -1 with errno set.
int try_new_file_at(int folder, const char* name);

// Removes what replace_file_at left beside `name` in `folder` when it was cut short (the program
// killed while it wrote): the regular files of root or of the program's own user named ".",
// `name`, ".saving-" and six letters or digits, a shape that nobody gives a file of their own;
// no other name goes, an earlier shape of these ones (`name`, "." and six letters or digits)
// neither. Only the one program that saves `name` may ask it, when no save of it is under way.
// `removed` receives their names. Returns 0, or -1 with errno set.
int remove_temporaries_at(int folder, const char* name, std::vector<std::string>& removed);

// Opens the folder `name` in `folder` as it is, for the calls on files named in it and for a
// listing of its entries. A link at the name is not followed (ENOTDIR). Returns its descriptor, or
// -1 with errno set.
int open_folder_at(int folder, const char* name);

// Removes every entry of the open folder `folder` but folders, as it stands (a link, never what
// it leads to): the folder opened, whatever stands at its path by now. A folder in it is not
// entered. Returns 0, or -1 with errno set.
int remove_files_in(int folder);

// Removes the empty folder `name` in `folder` when it is the folder open at `inner`; another
// one that stands at the name by now is left as it is (ESTALE). Returns 0, or -1 with errno set
// (ENOTEMPTY when something is left in it).
int remove_empty_folder_at(int folder, const char* name, int inner);

// Renames `from` to `to`, both in `folder`; what stands at `from` (a link too) is renamed as it
// is. Nothing may stand at `to` (EEXIST). Returns 0, or -1 with errno set.
int rename_at(int folder, const char* from, const char* to);

} // namespace platform
