/*
 * Checks how Settings are saved to and loaded from their configuration file: values survive a
 * round trip, keys are written without outer braces in byte order, and a load stops at its first
 * bad key without throwing, keeping the keys it had already stored. changed_settings gives a value
 * that differs from the defaults in every field, and fields with key_names turn a Settings into a
 * list of texts so that tests can compare it key by key. The fixture gives each test a temporary
 * file. Further tests cover 32-bit truncation of numbers, exact matching of hidden drives, saving
 * through a link to a settings file, and the shared instance.
 */
#include "Settings.h"

#include "ConfigValue.h"
#include "Files.h"

#include "Bytes.h"
#include "LogCapture.h"
#include "SingletonGuard.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace {

// Sets only model and serial, so id and sector count keep their defaults; the hidden-drive tests
// depend on this.
Drive drive(const std::string& model, const std::string& serial) {
  Drive d;
  d.set_model(model);
  d.set_serial(serial);
  return d;
}

// Settings that differ from the defaults in every field.
Settings changed_settings() {
  // SavedSettingsLoadBackEqual checks that every field here differs from the default, so a field
  // that is never saved or loaded shows up as a mismatch.
  Settings s;
  WipeOptions o;
  o.set_sectors_per_time(1024);
  // The explicit length of 8 keeps the leading NUL byte and the rest of the string; built from a
  // plain char pointer, the text would end at that NUL. The quote, backslash, newline and space
  // check escaping on save.
  o.set_pattern(std::string("\x00\xff\"\\\n ab", 8));
  o.set_ignore_write_errors(true);
  o.set_ignore_read_errors(true);
  o.set_ignore_compare_errors(true);
  o.set_update_period(1000);
  o.set_mode(8);
  o.set_jump_after_error_sectors(64);
  o.set_jump_after_error_double(false);
  o.set_verify(true);
  s.set_wipe_options(o);
  // The second model holds UTF-8 bytes and has an empty serial, so non-ASCII text and empty
  // strings must both survive.
  s.set_hidden_drives({drive("Samsung SSD 860", "S3Z9NB0K"), drive("Disk \xc3\xa9", "")});
  s.set_notifier_error_on(false);
  s.set_notifier_error_arg("error.wav");
  // A negative period checks that periods are kept as signed numbers.
  s.set_notifier_error_period(-5);
  s.set_notifier_done_on(false);
  s.set_notifier_done_arg("done.wav");
  s.set_notifier_done_period(30);
  s.set_wipe_certificate_drive("Drive text");
  s.set_wipe_certificate_technician("Technician");
  s.set_wipe_certificate_background("/pictures/back.png");
  s.set_export_csv("/exports/WipeLog.csv");
  s.set_export_txt("/exports/WipeLog.txt");
  s.set_hidden_drives_asked(true);
  return s;
}

// The settings' fields as texts, by the number of their key in the file's reading order (1 to
// 23, index 0 unused), so that tests can say which fields a load has taken.
std::vector<std::string> fields(const Settings& s) {
  // Hidden drives are joined into one text of "model/serial;" items, so the whole list compares as
  // key 11. Booleans become "0" or "1" through to_string.
  const WipeOptions& o = s.wipe_options();
  std::string hidden;
  for (const Drive& d : s.hidden_drives())
    hidden += d.model() + "/" + d.serial() + ";";
  return {"",
          std::to_string(o.sectors_per_time()),
          o.pattern(),
          std::to_string(o.ignore_write_errors()),
          std::to_string(o.ignore_read_errors()),
          std::to_string(o.ignore_compare_errors()),
          std::to_string(o.update_period()),
          std::to_string(o.mode()),
          std::to_string(o.jump_after_error_sectors()),
          std::to_string(o.jump_after_error_double()),
          std::to_string(o.verify()),
          hidden,
          std::to_string(s.notifier_error_on()),
          s.notifier_error_arg(),
          std::to_string(s.notifier_error_period()),
          std::to_string(s.notifier_done_on()),
          s.notifier_done_arg(),
          std::to_string(s.notifier_done_period()),
          s.wipe_certificate_drive(),
          s.wipe_certificate_technician(),
          s.wipe_certificate_background(),
          s.export_csv(),
          s.export_txt(),
          std::to_string(s.hidden_drives_asked())};
}

// Each name's index matches its entry in fields(). The order is the load's reading order, not the
// byte order used in the saved file.
const char* const key_names[] = {"",
                                 "sectorsPerTime",
                                 "pattern",
                                 "ignoreWriteErrors",
                                 "ignoreReadErrors",
                                 "ignoreCompareErrors",
                                 "updatePeriod",
                                 "mode",
                                 "jumpAfterErrorSectors",
                                 "jumpAfterErrorDouble",
                                 "verify",
                                 "hiddenDrives",
                                 "notifierErrorOn",
                                 "notifierErrorArg",
                                 "notifierErrorPeriod",
                                 "notifierDoneOn",
                                 "notifierDoneArg",
                                 "notifierDonePeriod",
                                 "wipeCertificateDrive",
                                 "wipeCertificateTechnician",
                                 "wipeCertificateBackground",
                                 "exportCsv",
                                 "exportTxt",
                                 "hiddenDrivesAsked"};
// Must equal the number of entries after index 0 in both key_names and fields().
constexpr int key_count = 23;

class SettingsTest : public ::testing::Test {
protected:
  // The saved text of the changed settings, as a value to edit.
  config::Value changed_file() {
    // EXPECT is used instead of ASSERT because gtest's ASSERT macros can only be used in functions
    // that return void. A failure here still returns a value, and the test then reports it.
    EXPECT_TRUE(changed_settings().save(path.c_str()));
    std::string text;
    EXPECT_TRUE(read_file(path, text));
    config::Value value;
    EXPECT_TRUE(value.parse(text.c_str()));
    return value;
  }

  // This returns void, so ASSERT can end the test when the file cannot be written.
  void write(const std::string& text) { ASSERT_TRUE(write_file(path, text.data(), text.size())); }

  TempDir dir;
  // This relies on dir being declared before path, since members are initialised in declaration
  // order.
  std::string path = dir.file("settings.cfg");
};

} // namespace

TEST_F(SettingsTest, SavedSettingsLoadBackEqual) {
  const Settings saved = changed_settings();
  ASSERT_TRUE(saved.save(path.c_str()));
  Settings loaded;
  ASSERT_TRUE(loaded.load(path.c_str()));
  EXPECT_EQ(fields(loaded), fields(saved));

  // Defaults round-trip too, and differ from the changed settings in every field.
  const Settings defaults;
  ASSERT_TRUE(defaults.save(path.c_str()));
  ASSERT_TRUE(loaded.load(path.c_str()));
  EXPECT_EQ(fields(loaded), fields(defaults));
  // Each key must differ, so the round trip above could not pass while a field is silently left
  // out.
  for (int key = 1; key <= key_count; ++key)
    EXPECT_NE(fields(defaults)[key], fields(saved)[key]) << key_names[key];
}

// The mode is written as a method name rather than a number, and the NUL pattern byte is written
// as an escape.
TEST_F(SettingsTest, FileHoldsTheKeysInByteOrder) {
  Settings settings;
  settings.set_hidden_drives({drive("M1", "S1"), drive("M\"2", "S\\2")});
  settings.wipe_options().set_mode(10);
  ASSERT_TRUE(settings.save(path.c_str()));
  std::string text;
  ASSERT_TRUE(read_file(path, text));
  const std::string expected = "\"exportCsv\":\"\",\n"
                               "\"exportTxt\":\"\",\n"
                               "\"hiddenDrives\":[\n"
                               "  {\n"
                               "    \"model\":\"M1\",\n"
                               "    \"serial\":\"S1\"\n"
                               "  },\n"
                               "  {\n"
                               "    \"model\":\"M\\\"2\",\n"
                               "    \"serial\":\"S\\\\2\"\n"
                               "  }\n"
                               "],\n"
                               "\"hiddenDrivesAsked\":false,\n"
                               "\"ignoreCompareErrors\":false,\n"
                               "\"ignoreReadErrors\":false,\n"
                               "\"ignoreWriteErrors\":false,\n"
                               "\"jumpAfterErrorDouble\":true,\n"
                               "\"jumpAfterErrorSectors\":1,\n"
                               "\"mode\":\"gutmann\",\n"
                               "\"notifierDoneArg\":\"\",\n"
                               "\"notifierDoneOn\":true,\n"
                               "\"notifierDonePeriod\":0,\n"
                               "\"notifierErrorArg\":\"\",\n"
                               "\"notifierErrorOn\":true,\n"
                               "\"notifierErrorPeriod\":0,\n"
                               "\"pattern\":\"\\x00\",\n"
                               "\"sectorsPerTime\":256,\n"
                               "\"updatePeriod\":300,\n"
                               "\"verify\":false,\n"
                               "\"wipeCertificateBackground\":\"\",\n"
                               "\"wipeCertificateDrive\":\"\",\n"
                               "\"wipeCertificateTechnician\":\"\"";
  // An empty result means the texts are the same. The whole text is printed to help find a
  // mismatch.
  EXPECT_EQ(first_difference(text, expected), "") << text;

  // Unsigned fields are written as unsigned numbers, periods as signed ones.
  settings.wipe_options().set_sectors_per_time(0xFFFFFFFFu);
  settings.set_notifier_done_period(-1);
  ASSERT_TRUE(settings.save(path.c_str()));
  ASSERT_TRUE(read_file(path, text));
  EXPECT_NE(text.find("\"sectorsPerTime\":4294967295,"), std::string::npos);
  EXPECT_NE(text.find("\"notifierDonePeriod\":-1,"), std::string::npos);
}

// Every shape of the file is a load that returns false, never an exception: the program starts
// whatever the file holds.
TEST_F(SettingsTest, LoadStopsAtTheFirstBadKey) {
  struct Case {
    const char* name;
    std::function<void(config::Value&)> edit;
    bool loaded;
    // How far the load got: the keys 1 to `taken` have been stored from the file, the wipe
    // options (1 to 10) only together, and the hidden drives (11) as a whole.
    int taken;
    // The detail is compared only with the end of the log, because earlier lines may come before
    // it.
    const char* detail; // the last log line when refused
  };
  using V = config::Value;
  // taken says where the load stopped. For example, "notifierDoneOn a String" has taken 14: keys 1
  // to 14 come from the file and keys 15 to 23 keep their defaults. "verify a Number" has taken 0,
  // so even sectorsPerTime stays at its default because the wipe options are stored only as a
  // group.
  const Case cases[] = {
      {"whole file", [](V&) {}, true, key_count, ""},
      {"unknown keys are ignored", [](V& v) { v.set("colour", "blue"); }, true, key_count, ""},
      {"an older version's file, which has not asked which drives to hide",
       [](V& v) { v.as_object().erase("hiddenDrivesAsked"); }, true, 22, ""},
      {"hiddenDrivesAsked a String", [](V& v) { v.set("hiddenDrivesAsked", "yes"); }, false, 22,
       "Settings.cpp(236): \"hiddenDrivesAsked\" is String, not Boolean\n"},
      {"without sectorsPerTime", [](V& v) { v.as_object().erase("sectorsPerTime"); }, false, 0,
       "Settings.cpp(236): \"sectorsPerTime\" is not found\n"},
      {"without verify", [](V& v) { v.as_object().erase("verify"); }, false, 0,
       "Settings.cpp(236): \"verify\" is not found\n"},
      {"verify a Number", [](V& v) { v.set("verify", 1); }, false, 0,
       "Settings.cpp(236): \"verify\" is Number, not Boolean\n"},
      {"pattern a Number", [](V& v) { v.set("pattern", 0); }, false, 0,
       "Settings.cpp(236): \"pattern\" is Number, not String\n"},
      {"mode that names no method", [](V& v) { v.set("mode", "Forward"); }, false, 0,
       "Settings.cpp(236): \"mode\" names no wipe method\n"},
      {"without hiddenDrives", [](V& v) { v.as_object().erase("hiddenDrives"); }, false, 10,
       "Settings.cpp(236): ConfigValue.cpp(68)\n"},
      {"hiddenDrives an Object", [](V& v) { v["hiddenDrives"] = V::Members{}; }, false, 10,
       "Settings.cpp(236): ConfigValue.cpp(68)\n"},
      {"a hidden drive not an Object", [](V& v) { v["hiddenDrives"].as_list()[1] = "x"; }, false,
       10, "Settings.cpp(236): ConfigValue.cpp(115)\n"},
      {"a hidden drive's serial a Number",
       [](V& v) { v["hiddenDrives"].as_list()[0].set("serial", 7); }, false, 10,
       "Settings.cpp(236): ConfigValue.cpp(56)\n"},
      {"a hidden drive without a model",
       [](V& v) { v["hiddenDrives"].as_list()[0].as_object().erase("model"); }, false, 10,
       "Settings.cpp(236): \"model\" is not found\n"},
      {"without notifierErrorOn", [](V& v) { v.as_object().erase("notifierErrorOn"); }, false, 11,
       "Settings.cpp(236): \"notifierErrorOn\" is not found\n"},
      {"notifierDoneOn a String", [](V& v) { v.set("notifierDoneOn", "yes"); }, false, 14,
       "Settings.cpp(236): \"notifierDoneOn\" is String, not Boolean\n"},
      {"without exportTxt", [](V& v) { v.as_object().erase("exportTxt"); }, false, 21,
       "Settings.cpp(236): \"exportTxt\" is not found\n"},
      {"top level a List", [](V& v) { v = V::Items{}; }, false, 0,
       "Settings.cpp(236): ConfigValue.cpp(115)\n"},
  };
  // The value each key should keep when the load does not reach it.
  const std::vector<std::string> before = fields(Settings());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config::Value file = changed_file();
    c.edit(file);
    // Written in the same form that save uses, without outer braces.
    write(file.to_string(config::Braces::Omitted, config::Layout::Indented));
    // The file's values for the keys that are taken. The edited keys always lie beyond taken, so
    // these are the changed settings.
    const std::vector<std::string> after = fields(changed_settings());

    Settings settings;
    LogCapture log;
    // An exception is caught and turned into a failure, so the remaining cases still run.
    try {
      EXPECT_EQ(settings.load(path.c_str()), c.loaded);
      if (!c.loaded) {
        EXPECT_TRUE(log.text().ends_with(c.detail)) << log.text();
      }
    } catch (const std::exception& e) {
      ADD_FAILURE() << "an exception left load: " << e.what();
    }
    const std::vector<std::string> now = fields(settings);
    for (int key = 1; key <= key_count; ++key) {
      // Keys 1 to 10 count only when taken reaches 10. Key 11 counts only when taken reaches 11.
      // Later keys count one by one up to taken.
      const bool taken = key <= 10 ? c.taken >= 10 : key == 11 ? c.taken >= 11 : key <= c.taken;
      EXPECT_EQ(now[key], taken ? after[key] : before[key]) << key_names[key];
    }
  }
}

TEST_F(SettingsTest, UnreadableFilesChangeNothing) {
  Settings settings = changed_settings();
  const std::vector<std::string> before = fields(settings);
  {
    LogCapture log;
    // A missing file logs exactly one line and nothing else.
    EXPECT_FALSE(settings.load(dir.file("missing.cfg").c_str()));
    EXPECT_EQ(log.text(), "Settings.cpp(181)\n");
  }
  {
    // "\q" is not a valid escape, so the text cannot be parsed. The parser may log its own lines
    // before the Settings line.
    write("\"sectorsPerTime\":256,\n\"pattern\":\"\\q\"");
    LogCapture log;
    EXPECT_FALSE(settings.load(path.c_str()));
    EXPECT_TRUE(log.text().ends_with("Settings.cpp(186)\n")) << log.text();
  }
  // Neither failed load changed any field.
  EXPECT_EQ(fields(settings), before);

  LogCapture log;
  // The directory does not exist, so the save fails. The Settings line follows an earlier log
  // line.
  EXPECT_FALSE(settings.save(dir.file("no/such/dir/settings.cfg").c_str()));
  EXPECT_TRUE(log.text().ends_with("\nSettings.cpp(286)\n")) << log.text();
}

TEST_F(SettingsTest, NumbersKeepTheirLow32Bits) {
  config::Value file = changed_file();
  // Only the low 32 bits are kept: 0x100000007 loads as 7.
  file.set("sectorsPerTime", 0x100000007LL);
  // -1 keeps its low 32 bits, which read as unsigned are 0xFFFFFFFF.
  file.set("updatePeriod", -1LL);
  // The low 32 bits of 0x1FFFFFFFF are 0xFFFFFFFF, which read as a signed period is -1.
  file.set("notifierErrorPeriod", 0x1FFFFFFFFLL);
  // An empty list must replace the two drives already in the changed settings.
  file["hiddenDrives"] = config::Value::Items{};
  write(file.to_string(config::Braces::Omitted, config::Layout::Indented));
  Settings settings = changed_settings();
  ASSERT_TRUE(settings.load(path.c_str()));
  EXPECT_EQ(settings.wipe_options().sectors_per_time(), 7u);
  EXPECT_EQ(settings.wipe_options().update_period(), 0xFFFFFFFFu);
  EXPECT_EQ(settings.notifier_error_period(), -1);
  EXPECT_TRUE(settings.hidden_drives().empty());
}

TEST_F(SettingsTest, UnknownKeysAreNotWrittenBack) {
  config::Value file = changed_file();
  file.set("colour", "blue");
  write(file.to_string(config::Braces::Omitted, config::Layout::Indented));
  Settings settings;
  ASSERT_TRUE(settings.load(path.c_str()));
  ASSERT_TRUE(settings.save(path.c_str()));
  std::string text;
  ASSERT_TRUE(read_file(path, text));
  // The load accepted the unknown key, but the save writes only the known fields.
  EXPECT_EQ(text.find("colour"), std::string::npos);
}

// Only model and serial are compared, byte for byte. A different id and sector count still match,
// while a change of case or a trailing space does not. An empty drive matches nothing in the list.
TEST(Settings, HiddenDrivesMatchByModelAndSerialExactly) {
  Settings settings;
  Drive listed = drive("Samsung SSD 860", "S3Z9NB0K");
  listed.set_id("\\\\.\\PhysicalDrive0");
  settings.set_hidden_drives({drive("Other", "X"), listed});
  struct Case {
    Drive drive;
    bool hidden;
  };
  Drive elsewhere = drive("Samsung SSD 860", "S3Z9NB0K");
  elsewhere.set_id("\\\\.\\PhysicalDrive5");
  elsewhere.set_sectors(12345);
  const Case cases[] = {
      {drive("Samsung SSD 860", "S3Z9NB0K"), true},
      {elsewhere, true},
      {drive("Samsung SSD 860", "S3Z9NB0L"), false},
      {drive("Samsung SSD 860", "s3z9nb0k"), false},
      {drive("Samsung SSD 860 ", "S3Z9NB0K"), false},
      {drive("Other", "X"), true},
      {drive("", ""), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(settings.is_hidden(c.drive), c.hidden) << c.drive.model() << "/" << c.drive.serial();
}

// The settings are saved where they are kept: over the file in the settings directory, or, where
// an administrator made that a link, over the file it leads to, the link staying. A link that
// was refused when the settings were found is never written through, nor replaced; one that a
// file has taken the place of since (a save of the operator's over that name) leaves the
// settings to that file.
TEST(Settings, SavedWhereTheyAreKept) {
  SingletonGuard guard;
  TempDir program;
  TempDir elsewhere;
  // Canonical paths are used so that the expected paths contain no links of their own; the only
  // links are those that each case creates.
  const std::string folder = std::filesystem::canonical(program.path()).string();
  const std::string other = std::filesystem::canonical(elsewhere.path()).string();
  const std::string name = folder + "/settings.cfg";
  const std::string target = other + "/shared.cfg";
  // The exact text that each successful save must leave at c.at.
  const std::string saved = changed_settings().file_text();
  const struct {
    const char* name;
    std::function<void()> before; // what stands there when the settings are found
    std::function<void()> after;  // what changes before they are saved
    std::string at;               // where they are saved; "" when they are not
    std::string why;
  } cases[] = {
      {"a file", [&] { std::ofstream(name) << "old"; }, nullptr, name, ""},
      {"nothing yet", nullptr, nullptr, name, ""},
      {"a link", [&] { std::filesystem::create_symlink(target, name); }, nullptr, target, ""},
      {"a link to nothing yet",
       [&] {
         // The loop has just created target, so removing it makes the link point to nothing.
         std::filesystem::remove(target);
         std::filesystem::create_symlink(target, name);
       },
       nullptr, target, ""},
      {"a link that a file has replaced since",
       [&] { std::filesystem::create_symlink(target, name); },
       [&] {
         // Runs after set_directory, so a plain file takes the link's place between finding the
         // settings and saving them.
         std::filesystem::remove(name);
         std::ofstream(name) << "old";
       },
       name, ""},
      {"a link to a link",
       [&] {
         // A chain of two links. The case expects the save to be refused, with the second link
         // named in the reason.
         std::filesystem::create_symlink(target, other + "/link.cfg");
         std::filesystem::create_symlink(other + "/link.cfg", name);
       },
       nullptr, "", "it leads to " + other + "/link.cfg, which is a link itself"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without the settings file or the chained link, and with a target file
    // holding "old".
    for (const std::string& path : {name, other + "/link.cfg"})
      std::filesystem::remove(path);
    std::ofstream(target) << "old";
    if (c.before)
      c.before();
    // This is the point at which the settings are found: before() runs ahead of it and after()
    // runs between it and the save.
    Settings::set_directory(folder);
    if (c.after)
      c.after();
    std::string why;
    LogCapture log;
    // save_kept returns true exactly when the case expects a file to be written.
    EXPECT_EQ(changed_settings().save_kept(why), !c.at.empty());
    EXPECT_EQ(why, c.why);
    std::string text;
    if (!c.at.empty()) {
      ASSERT_TRUE(read_file(c.at, text));
      EXPECT_EQ(text, saved);
    } else {
      EXPECT_EQ(log.text(), "Settings.cpp(1303): " + name + ": " + c.why + "\n");
    }
    // Unless the save went to target, target must still hold "old".
    if (c.at != target) {
      ASSERT_TRUE(read_file(target, text));
      EXPECT_EQ(text, "old");
    }
    // name stays a link when the save went through it or was refused, and is a plain file
    // otherwise.
    EXPECT_EQ(std::filesystem::is_symlink(name), c.at == target || c.at.empty());
  }
}

TEST(Settings, InstanceAndDirectory) {
  // instance() gives the same object on each call, and that object starts with the default
  // sectors_per_time of 256.
  EXPECT_EQ(&Settings::instance(), &Settings::instance());
  EXPECT_EQ(Settings::instance().wipe_options().sectors_per_time(), 256u);
  Settings::set_directory("/opt/cvw");
  EXPECT_EQ(Settings::directory(), "/opt/cvw");
  // Clears the directory so later tests do not see /opt/cvw.
  Settings::set_directory("");
}
