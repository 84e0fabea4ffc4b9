#include "KeptFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string text_of(const std::string& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void give_away(const std::string& path) { ASSERT_EQ(lchown(path.c_str(), 65534, 65534), 0); }

// A program folder of root's (of the test's user), a folder of root's alone beside it, and a
// folder where everyone may add files (sticky, as /tmp).
struct Folders {
  Folders()
      : top(fs::canonical(place.path()).string()), shared(sticky_shared_folder(place)),
        program(top + "/program"), own(top + "/own") {
    fs::create_directory(program);
    fs::create_directory(own);
  }
  TempDir place;
  std::string top, shared, program, own;
};

} // namespace

// What is read is what stands at the name, or the file the administrator's link there leads to,
// as it is: only where no other user may change it, neither the file nor the way to it. A file
// of another user's is refused, also one made after the file was found where others may add
// files, and stays refused.
TEST(KeptFile, ReadsOnlyWhatNoOtherUserMayChange) {
  const bool asRoot = geteuid() == 0;
  Folders f;
  ASSERT_FALSE(f.shared.empty());
  const std::string name = f.program + "/kept.cfg";
  const struct {
    const char* name;
    bool root;                    // it needs root, to give files to another user
    std::function<void()> before; // what stands there when the file is found
    std::function<void()> after;  // what changes before it is read
    KeptFile::Read read;
    std::string why;
  } cases[] = {
      {"a file", false, [&] { std::ofstream(name) << "text"; }, nullptr, KeptFile::Read::Read, ""},
      {"nothing: a first run", false, nullptr, nullptr, KeptFile::Read::Nothing, ""},
      {"a link to a file of its own", false,
       [&] {
         std::ofstream(f.own + "/kept.cfg") << "text";
         fs::create_symlink(f.own + "/kept.cfg", name);
       },
       nullptr, KeptFile::Read::Read, ""},
      {"a link to nothing yet", false, [&] { fs::create_symlink(f.own + "/kept.cfg", name); },
       nullptr, KeptFile::Read::Nothing, ""},
      {"a pipe", false, [&] { ASSERT_EQ(mkfifo(name.c_str(), 0600), 0); }, nullptr,
       KeptFile::Read::Failed, "it is not a regular file"},
      {"a link to a link", false,
       [&] {
         fs::create_symlink("/dev/null", f.own + "/kept.cfg");
         fs::create_symlink(f.own + "/kept.cfg", name);
       },
       nullptr, KeptFile::Read::Refused,
       "it leads to " + f.own + "/kept.cfg, which is a link itself"},
      {"a relative link into a missing folder", false,
       [&] { fs::create_symlink("missing/kept.cfg", name); }, nullptr, KeptFile::Read::Refused,
       "it leads to " + f.program + "/missing/kept.cfg: " + g_strerror(ENOENT)},
      {"another user's file", true,
       [&] {
         std::ofstream(name) << "text";
         give_away(name);
       },
       nullptr, KeptFile::Read::Refused, "it belongs to another user (user ID 65534)"},
      {"the file of the folder's owner", true,
       [&] {
         std::ofstream(name) << "text";
         give_away(name);
         give_away(f.program);
       },
       nullptr, KeptFile::Read::Read, ""},
      {"a link to another user's file in a folder of root's", true,
       [&] {
         std::ofstream(f.own + "/kept.cfg") << "text";
         give_away(f.own + "/kept.cfg");
         fs::create_symlink(f.own + "/kept.cfg", name);
       },
       nullptr, KeptFile::Read::Refused,
       "it leads to " + f.own + "/kept.cfg, which belongs to another user (user ID 65534)"},
      {"a link into a sticky folder, to a file another user made after the start", true,
       [&] { fs::create_symlink(f.shared + "/kept.cfg", name); },
       [&] {
         std::ofstream(f.shared + "/kept.cfg") << "text";
         give_away(f.shared + "/kept.cfg");
       },
       KeptFile::Read::Refused,
       "it leads to " + f.shared + "/kept.cfg, which belongs to another user (user ID 65534)"},
      {"a link into a sticky folder, to a link another user made after the start", true,
       [&] { fs::create_symlink(f.shared + "/kept.cfg", name); },
       [&] {
         fs::create_symlink(f.own + "/secret", f.shared + "/kept.cfg");
         give_away(f.shared + "/kept.cfg");
       },
       KeptFile::Read::Refused,
       "it leads to " + f.shared + "/kept.cfg, which belongs to another user (user ID 65534)"},
  };
  std::ofstream(f.own + "/secret") << "secret";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.root && !asRoot)
      continue; // needs root to give files to another user
    for (const std::string& path : {name, f.own + "/kept.cfg", f.shared + "/kept.cfg"})
      fs::remove(path);
    ASSERT_EQ(chown(f.program.c_str(), geteuid(), getegid()), 0);
    if (c.before)
      c.before();
    KeptFile file(f.program, "kept.cfg");
    if (c.after)
      c.after();
    std::string text = "unchanged";
    std::string why;
    EXPECT_EQ(file.read(text, why), c.read);
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(text, c.read == KeptFile::Read::Read ? "text" : "unchanged");
    EXPECT_EQ(file.refused(), c.read == KeptFile::Read::Refused);
    if (file.refused()) {
      // Refused once, it stays so: nothing is read from it or written to it from then on.
      EXPECT_EQ(file.read(text, why), KeptFile::Read::Refused);
      EXPECT_EQ(why, c.why);
      why.clear();
      EXPECT_FALSE(file.save("new", 3, why));
      EXPECT_EQ(why, c.why);
      EXPECT_EQ(file.file().path(), name);
    }
  }
  EXPECT_EQ(text_of(f.own + "/secret"), "secret");
}

// A save replaces the file that the link leads to, the link staying, keeping the permissions
// of the file it replaces; it makes the file where nothing stands. Where another user has made
// a file at the name since (a sticky folder lets them), it is left as they made it, and the
// file is refused from then on.
TEST(KeptFile, SavesOnlyOverAFileOfItsOwn) {
  Folders f;
  ASSERT_FALSE(f.shared.empty());
  const std::string name = f.program + "/kept.cfg";
  const std::string target = f.shared + "/kept.cfg";
  fs::create_symlink(target, name);
  KeptFile file(f.program, "kept.cfg");
  ASSERT_FALSE(file.refused());
  EXPECT_TRUE(file.still_linked());
  std::string why;
  ASSERT_TRUE(file.save("first", 5, why)) << why;
  EXPECT_TRUE(fs::is_symlink(name));
  EXPECT_EQ(text_of(target), "first");

  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_TRUE(file.save("second", 6, why)) << why;
  struct stat status {};
  ASSERT_EQ(lstat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(status.st_uid, geteuid());
  EXPECT_EQ(text_of(target), "second");

  // The link replaced by a file of its own (as a save of the operator's over that name does).
  fs::remove(name);
  std::ofstream(name) << "plain";
  EXPECT_FALSE(file.still_linked());

  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to give files to another user";
  fs::remove(target);
  std::ofstream(target) << "theirs";
  give_away(target);
  EXPECT_FALSE(file.save("third", 5, why));
  EXPECT_EQ(why, "it leads to " + target + ", which belongs to another user (user ID 65534)");
  EXPECT_TRUE(file.refused());
  ASSERT_EQ(lstat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 65534u);
  EXPECT_EQ(text_of(target), "theirs");
}
