#include "MainLog.h"

#include "ConfigValue.h"
#include "Files.h"
#include "HistoryFile.h"

#include "Bytes.h"
#include "FixedClockText.h"
#include "LogCapture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

MainLog::Entry entry(std::int64_t time, const std::string& model, const std::string& serial,
                     const std::string& method, std::uint64_t lba, std::uint64_t sectors,
                     std::uint32_t errors) {
  MainLog::Entry e;
  e.set_time(time);
  e.set_model(model);
  e.set_serial(serial);
  e.set_wipe_method(method);
  e.set_wipe_lba(lba);
  e.set_wipe_sectors(sectors);
  e.set_errors(errors);
  return e;
}

std::string describe(const MainLog::Entry& e) {
  return std::to_string(e.time()) + "|" + e.model() + "|" + e.serial() + "|" + e.wipe_method() +
         "|" + std::to_string(e.wipe_lba()) + "|" + std::to_string(e.wipe_sectors()) + "|" +
         std::to_string(e.errors());
}

std::vector<std::string> describe(const std::vector<MainLog::Entry>& entries) {
  std::vector<std::string> texts;
  for (const MainLog::Entry& e : entries)
    texts.push_back(describe(e));
  return texts;
}

// Counts the observer's calls and checks that each comes after the change.
class Observer : public MainLog::Callback {
public:
  void reset(const MainLog& log) override {
    ++resets;
    sizes.push_back(log.entries().size());
  }
  void added(const MainLog& log) override {
    ++adds;
    sizes.push_back(log.entries().size());
  }
  int resets = 0;
  int adds = 0;
  std::vector<std::size_t> sizes;
};

std::string read(const std::string& path) {
  std::string text;
  EXPECT_TRUE(read_file(path, text)) << path;
  return text;
}

void write(const std::string& path, const std::string& text) {
  ASSERT_TRUE(write_file(path, text.data(), text.size())) << path;
}

class MainLogTest : public ::testing::Test {
protected:
  void SetUp() override { use_fixed_zone_and_locale(); }
  TempDir dir;
  std::string path = dir.file("WipeLog.cfg");
};

const MainLog::Entry plain =
    entry(1700000000, "WDC WD10EZEX", "WD-1234", "Forward", 0, 1953525168, 3);

const char plain_member_lines[] = "    \"errors\":3,\n"
                                  "    \"model\":\"WDC WD10EZEX\",\n"
                                  "    \"serial\":\"WD-1234\",\n"
                                  "    \"time\":1700000000,\n"
                                  "    \"wipeLba\":0,\n"
                                  "    \"wipeMethod\":\"Forward\",\n"
                                  "    \"wipeSectors\":1953525168\n";

} // namespace

TEST_F(MainLogTest, FileIsWrittenByteForByteAndReadsBack) {
  struct Case {
    const char* name;
    std::vector<MainLog::Entry> entries;
    std::string file;
  };
  const Case cases[] = {
      {"empty", {}, "[\n]"},
      {"one entry", {plain}, std::string("[\n  {\n") + plain_member_lines + "  }\n]"},
      {"texts outside ASCII, quote and backslash",
       {entry(5, "Disk \xc3\xa9\"x\\", "S\tN\x01", "G\xc3\xbctmann", 1, 2, 0)},
       "[\n  {\n"
       "    \"errors\":0,\n"
       "    \"model\":\"Disk \\xc3\\xa9\\\"x\\\\\",\n"
       "    \"serial\":\"S\\tN\\x01\",\n"
       "    \"time\":5,\n"
       "    \"wipeLba\":1,\n"
       "    \"wipeMethod\":\"G\\xc3\\xbctmann\",\n"
       "    \"wipeSectors\":2\n"
       "  }\n]"},
      {"times before 1970 and after 2038, all 64 bits of a sector number",
       {entry(-86400, "A", "1", "Reverse", 0xFFFFFFFFFFFFFFFFull, 7, 0xFFFFFFFFu),
        entry(4294967301LL, "B", "2", "Gutmann", 9, 0, 0)},
       "[\n  {\n"
       "    \"errors\":4294967295,\n"
       "    \"model\":\"A\",\n"
       "    \"serial\":\"1\",\n"
       "    \"time\":-86400,\n"
       "    \"wipeLba\":-1,\n"
       "    \"wipeMethod\":\"Reverse\",\n"
       "    \"wipeSectors\":7\n"
       "  },\n  {\n"
       "    \"errors\":0,\n"
       "    \"model\":\"B\",\n"
       "    \"serial\":\"2\",\n"
       "    \"time\":4294967301,\n"
       "    \"wipeLba\":9,\n"
       "    \"wipeMethod\":\"Gutmann\",\n"
       "    \"wipeSectors\":0\n"
       "  }\n]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainLog log;
    log.assign(c.entries);
    ASSERT_TRUE(log.save(path));
    const std::string written = read(path);
    EXPECT_EQ(first_difference(written, c.file), "") << written;

    MainLog loaded;
    loaded.add(entry(1, "old", "old", "old", 0, 0, 0));
    Observer observer;
    loaded.set_callback(&observer);
    ASSERT_TRUE(loaded.load(path));
    EXPECT_EQ(describe(loaded.entries()), describe(c.entries));
    EXPECT_EQ(observer.resets, 1);
    EXPECT_EQ(observer.adds, 0);
  }
}

TEST_F(MainLogTest, SaveReplacesTheFileInOneStep) {
  MainLog log;
  log.add(plain);
  write(path, "previous");
  // A second name for the old file keeps its bytes only when the new file is a new one put in
  // place by a rename, not the old one truncated and rewritten.
  std::filesystem::create_hard_link(path, dir.file("link"));
  ASSERT_TRUE(log.save(path));
  EXPECT_EQ(read(dir.file("link")), "previous");
  EXPECT_NE(read(path), "previous");

  LogCapture capture;
  EXPECT_FALSE(log.save(dir.file("no/such/dir/WipeLog.cfg")));
  EXPECT_TRUE(capture.text().ends_with("\nMainLog.cpp(207)\n")) << capture.text();
  EXPECT_EQ(log.entries().size(), 1u);
}

// A history kept in a file is on disk as soon as an entry is added, before the observer hears
// of it; the watch hears how each save went. One kept in no file writes nothing.
TEST_F(MainLogTest, EachEntryIsSavedToTheFileTheHistoryIsKeptIn) {
  class Watch : public MainLog::SaveWatch {
  public:
    void saved(const std::string& path, bool saved) override {
      told.push_back(path + (saved ? " saved" : " failed"));
    }
    std::vector<std::string> told;
  };
  class OnDisk : public MainLog::Callback {
  public:
    explicit OnDisk(const std::string& path) : path(path) {}
    void reset(const MainLog&) override {}
    void added(const MainLog& log) override {
      MainLog read;
      EXPECT_TRUE(read.load(path));
      EXPECT_EQ(describe(read.entries()), describe(log.entries()));
    }
    std::string path;
  };
  MainLog log;
  Watch watch;
  OnDisk onDisk(path);
  log.add(plain); // kept in no file yet
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(log.save_kept());

  log.keep_in(GuardedFile::in_folder(dir.path(), "WipeLog.cfg"), &watch);
  log.set_callback(&onDisk);
  log.add(entry(1, "A", "1", "Forward", 0, 8, 0));
  log.add(entry(2, "B", "2", "Forward", 0, 8, 0));
  EXPECT_EQ(watch.told, (std::vector<std::string>{path + " saved", path + " saved"}));
  log.set_callback(nullptr);

  // A file that cannot be written: the entry stays in memory, the watch hears of it.
  const GuardedFile unwritable = GuardedFile::in_folder(dir.file("no/such/dir"), "WipeLog.cfg");
  log.keep_in(unwritable, &watch);
  LogCapture capture;
  log.add(entry(3, "C", "3", "Forward", 0, 8, 0));
  EXPECT_EQ(watch.told.back(), unwritable.path() + " failed");
  EXPECT_EQ(capture.text(), "MainLog.cpp(207)\n");
  EXPECT_EQ(log.entries().size(), 4u);

  log.keep_in(GuardedFile(), nullptr);
  log.add(plain);
  EXPECT_EQ(watch.told.size(), 3u);
  MainLog read;
  ASSERT_TRUE(read.load(path));
  EXPECT_EQ(read.entries().size(), 3u);
}

// Whatever the file holds, a load that fails is false and changes nothing: a file of the wrong
// shape is one that cannot be loaded, as an unreadable one is.
TEST_F(MainLogTest, LoadIsAllOrNothing) {
  struct Case {
    const char* name;
    std::optional<std::string> file; // none: no file at all
    const char* detail;              // the last log line
  };
  const std::string member_lines =
      "\"model\":\"m\",\"serial\":\"s\",\"wipeMethod\":\"w\",\"wipeLba\":0,\"wipeSectors\":0";
  // clang-format off
  const Case cases[] = {
      {"missing file", std::nullopt, "MainLog.cpp(148)\n"},
      {"a NUL byte after a whole history", std::string("[\n]\0[\n]", 7),
       "MainLog.cpp(156): a NUL byte at offset 3\n"},
      {"not parsable", "[ {\"time\":1,", "MainLog.cpp(153)\n"},
      {"a text alone", "\"str\"", "MainLog.cpp(153)\n"},
      {"entry without errors", "[{\"time\":1," + member_lines + "}]",
       "MainLog.cpp(175): \"errors\" is not found\n"},
      {"entry without time", "[{\"errors\":1," + member_lines + "}]",
       "MainLog.cpp(175): \"time\" is not found\n"},
      {"an empty entry", "[{}]", "MainLog.cpp(175): \"time\" is not found\n"},
      {"model a Number", "[{\"time\":1,\"model\":1}]",
       "MainLog.cpp(175): \"model\" is Number, not String\n"},
      {"errors a String, after a good entry",
       "[{\"time\":1," + member_lines + ",\"errors\":0},{\"time\":1," + member_lines +
           ",\"errors\":\"0\"}]",
       "MainLog.cpp(175): \"errors\" is String, not Number\n"},
      // Valid text of the wrong shape.
      {"top level an Object", "{\"a\":1}", "MainLog.cpp(175): ConfigValue.cpp(68)\n"},
      {"item a Number", "[1]", "MainLog.cpp(175): ConfigValue.cpp(115)\n"},
      {"item a String", "[\"x\"]", "MainLog.cpp(175): ConfigValue.cpp(115)\n"},
      {"item a List", "[[1]]", "MainLog.cpp(175): ConfigValue.cpp(115)\n"},
      {"time a String", "[{\"time\":\"x\"}]", "MainLog.cpp(175): ConfigValue.cpp(50)\n"},
      {"wipeSectors a Boolean",
       "[{\"time\":1,\"model\":\"m\",\"serial\":\"s\",\"wipeMethod\":\"w\",\"wipeLba\":0,"
       "\"wipeSectors\":true,\"errors\":0}]",
       "MainLog.cpp(175): ConfigValue.cpp(50)\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.file(std::string(c.name) + ".cfg");
    if (c.file)
      write(file, *c.file);
    MainLog log;
    log.add(plain);
    Observer observer;
    log.set_callback(&observer);
    LogCapture capture;
    try {
      EXPECT_FALSE(log.load(file));
      EXPECT_TRUE(capture.text().ends_with(c.detail)) << capture.text();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "an exception left load: " << e.what();
    }
    EXPECT_EQ(describe(log.entries()), describe(std::vector<MainLog::Entry>{plain}));
    EXPECT_EQ(observer.resets + observer.adds, 0);
  }
}

TEST_F(MainLogTest, UnknownMembersAreDroppedAtTheNextSave) {
  write(path, "// written by hand\n[{\"time\":1700000000,\"model\":\"WDC WD10EZEX\","
              "\"serial\":\"WD-1234\",\"wipeMethod\":\"Forward\",\"wipeLba\":0,"
              "\"wipeSectors\":1953525168,\"errors\":3,\"note\":\"extra\"}]");
  MainLog log;
  ASSERT_TRUE(log.load(path));
  ASSERT_TRUE(log.save(path));
  EXPECT_EQ(read(path), std::string("[\n  {\n") + plain_member_lines + "  }\n]");
}

TEST(MainLog, FindTakesTheNewestWithBothTexts) {
  MainLog log;
  Observer observer;
  log.set_callback(&observer);
  log.add(entry(1, "M", "S", "Forward", 0, 1, 0));
  log.add(entry(2, "M", "", "Forward", 0, 1, 0));
  log.add(entry(3, "M", "S", "Gutmann", 0, 1, 0));
  log.add(entry(4, "M", "s", "Reverse", 0, 1, 0));
  EXPECT_EQ(observer.adds, 4);
  EXPECT_EQ(observer.sizes, (std::vector<std::size_t>{1, 2, 3, 4}));

  ASSERT_NE(log.find("M", "S"), nullptr);
  EXPECT_EQ(log.find("M", "S")->time(), 3);
  EXPECT_EQ(log.find("M", "s")->time(), 4);
  EXPECT_EQ(log.find("M", ""), nullptr);
  EXPECT_EQ(log.find("", "S"), nullptr);
  EXPECT_EQ(log.find("M", "S "), nullptr);
  EXPECT_EQ(log.find("m", "S"), nullptr);

  log.assign({});
  EXPECT_EQ(observer.resets, 1);
  EXPECT_TRUE(log.entries().empty());
  EXPECT_EQ(log.find("M", "S"), nullptr);
  EXPECT_EQ(&MainLog::instance(), &MainLog::instance());
}

TEST_F(MainLogTest, TextExport) {
  MainLog log;
  EXPECT_EQ(log.to_text(), "");
  log.add(plain);
  log.add(entry(4294967301LL, "Disk, \"quoted\"", "", "Gutmann", 9, 0, 0));
  EXPECT_EQ(log.entries()[0].to_text(), "*** 11/14/23 23:13:20 ***\n"
                                        "  MODEL: WDC WD10EZEX\n"
                                        "  SERIAL: WD-1234\n"
                                        "  WIPE METHOD: Forward\n"
                                        "  WIPE LBA: 0\n"
                                        "  WIPE SECTORS: 1953525168\n"
                                        "  ERRORS: 3");
  EXPECT_EQ(log.to_text(), log.entries()[0].to_text() + "\n" +
                               "*** 02/07/06 07:28:21 ***\n"
                               "  MODEL: Disk, \"quoted\"\n"
                               "  SERIAL: \n"
                               "  WIPE METHOD: Gutmann\n"
                               "  WIPE LBA: 9\n"
                               "  WIPE SECTORS: 0\n"
                               "  ERRORS: 0");
}

// A drive that reports no model or serial is recorded with what named it on the screen: its
// device and what stood in for the model and serial. The members are written only for such a
// drive, so that every other record, and a file of an older version, stays as it was; a member
// of another type makes the file one that cannot be loaded.
TEST_F(MainLogTest, ADriveOfNoModelOrSerialKeepsItsDeviceAndStandIns) {
  MainLog::Entry nameless = entry(1700000000, "", "", "Forward", 0, 32768, 0);
  nameless.set_device("/dev/loop7");
  nameless.set_model_stand_in("/srv/images/stick.img (backing file)");
  nameless.set_serial_stand_in("naa.5000c500a1b2c3d4 (identifier)");
  MainLog::Entry noSerial = entry(1700000001, "Stick", "", "Forward", 0, 8, 0);
  noSerial.set_device("/dev/sdc");
  MainLog log;
  log.add(nameless);
  log.add(noSerial);
  log.add(plain);
  ASSERT_TRUE(log.save(path));
  EXPECT_EQ(first_difference(read(path), "[\n  {\n"
                                         "    \"device\":\"/dev/loop7\",\n"
                                         "    \"errors\":0,\n"
                                         "    \"model\":\"\",\n"
                                         "    \"modelStandIn\":\"/srv/images/stick.img (backing "
                                         "file)\",\n"
                                         "    \"serial\":\"\",\n"
                                         "    \"serialStandIn\":\"naa.5000c500a1b2c3d4 "
                                         "(identifier)\",\n"
                                         "    \"time\":1700000000,\n"
                                         "    \"wipeLba\":0,\n"
                                         "    \"wipeMethod\":\"Forward\",\n"
                                         "    \"wipeSectors\":32768\n"
                                         "  },\n  {\n"
                                         "    \"device\":\"/dev/sdc\",\n"
                                         "    \"errors\":0,\n"
                                         "    \"model\":\"Stick\",\n"
                                         "    \"serial\":\"\",\n"
                                         "    \"time\":1700000001,\n"
                                         "    \"wipeLba\":0,\n"
                                         "    \"wipeMethod\":\"Forward\",\n"
                                         "    \"wipeSectors\":8\n"
                                         "  },\n  {\n" +
                                             std::string(plain_member_lines) + "  }\n]"),
            "");
  MainLog loaded;
  ASSERT_TRUE(loaded.load(path));
  ASSERT_EQ(loaded.entries().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const MainLog::Entry& was = log.entries()[i];
    const MainLog::Entry& is = loaded.entries()[i];
    EXPECT_EQ(describe(is), describe(was));
    EXPECT_EQ(is.device(), was.device());
    EXPECT_EQ(is.model_stand_in(), was.model_stand_in());
    EXPECT_EQ(is.serial_stand_in(), was.serial_stand_in());
  }

  // As the screen names it: the device first, the stand-ins where the drive said nothing.
  EXPECT_EQ(log.entries()[0].to_text(), "*** 11/14/23 23:13:20 ***\n"
                                        "  DEVICE: /dev/loop7\n"
                                        "  MODEL: /srv/images/stick.img (backing file)\n"
                                        "  SERIAL: naa.5000c500a1b2c3d4 (identifier)\n"
                                        "  WIPE METHOD: Forward\n"
                                        "  WIPE LBA: 0\n"
                                        "  WIPE SECTORS: 32768\n"
                                        "  ERRORS: 0");
  EXPECT_EQ(log.entries()[1].to_text(), "*** 11/14/23 23:13:21 ***\n"
                                        "  DEVICE: /dev/sdc\n"
                                        "  MODEL: Stick\n"
                                        "  SERIAL: \n"
                                        "  WIPE METHOD: Forward\n"
                                        "  WIPE LBA: 0\n"
                                        "  WIPE SECTORS: 8\n"
                                        "  ERRORS: 0");

  write(path, "[{\"time\":1,\"model\":\"\",\"serial\":\"\",\"wipeMethod\":\"w\",\"wipeLba\":0,"
              "\"wipeSectors\":0,\"errors\":0,\"device\":7}]");
  LogCapture capture;
  EXPECT_FALSE(loaded.load(path));
  EXPECT_EQ(loaded.entries().size(), 3u);
}

// How a record names the drive: a drive that reports both texts needs nothing more; else the
// device and, for each text it did not report, what stands in for it.
TEST(MainLog, AnEntryNamesItsDriveAsTheScreenDoes) {
  Drive drive;
  drive.set_system_name("/dev/loop7");
  drive.set_model_stand_in({Drive::StandIn::Kind::BackingFile, "/srv/images/stick.img"});
  drive.set_serial_stand_in({Drive::StandIn::Kind::Identifier, "naa.5000c500a1b2c3d4"});
  const struct {
    const char* name;
    const char* model;
    const char* serial;
    std::vector<std::string> recorded; // model, serial, device, model's and serial's stand-in
  } cases[] = {
      {"both told", "M", "S", {"M", "S", "", "", ""}},
      {"neither told",
       "",
       "",
       {"", "", "/dev/loop7", "/srv/images/stick.img (backing file)",
        "naa.5000c500a1b2c3d4 (identifier)"}},
      {"no serial", "M", "", {"M", "", "/dev/loop7", "", "naa.5000c500a1b2c3d4 (identifier)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    drive.set_model(c.model);
    drive.set_serial(c.serial);
    MainLog::Entry e;
    e.set_drive(recorded_drive(drive));
    EXPECT_EQ((std::vector<std::string>{e.model(), e.serial(), e.device(), e.model_stand_in(),
                                        e.serial_stand_in()}),
              c.recorded);
  }
}

TEST(MainLog, CsvQuote) {
  EXPECT_EQ(csv_quote(""), "\"\"");
  EXPECT_EQ(csv_quote("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(csv_quote("a,b"), "\"a,b\"");
  EXPECT_EQ(csv_quote("\"\""), "\"\"\"\"\"\"");
}

namespace {

// The rows of a CSV file as Python's csv module reads them; empty when Python is missing.
std::vector<std::vector<std::string>> read_csv_with_python(const std::string& path) {
  gchar* python = g_find_program_in_path("python3");
  if (python == nullptr)
    return {};
  const char* script = "import csv, json, sys\n"
                       "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                       "    print(json.dumps(list(csv.reader(f))))\n";
  const gchar* argv[] = {python, "-c", script, path.c_str(), nullptr};
  gchar* out = nullptr;
  gint status = 0;
  const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT,
                                nullptr, nullptr, &out, nullptr, &status, nullptr);
  g_free(python);
  std::vector<std::vector<std::string>> rows;
  config::Value value;
  const bool parsed = ran && status == 0 && value.parse(out);
  g_free(out);
  EXPECT_TRUE(parsed) << "python's csv reader failed";
  if (!parsed)
    return rows;
  for (const config::Value& row : value.as_list()) {
    rows.emplace_back();
    for (const config::Value& field : row.as_list())
      rows.back().push_back(field.as_string());
  }
  return rows;
}

} // namespace

TEST_F(MainLogTest, CsvExportReadsBackAsTheSameFields) {
  MainLog log;
  EXPECT_EQ(log.to_csv(), "TIME,MODEL,SERIAL,WIPE METHOD,WIPE LBA,WIPE SECTORS,ERRORS,DEVICE,"
                          "MODEL STAND-IN,SERIAL STAND-IN\n");
  log.add(plain);
  log.add(entry(-1, "Disk, \"fast\"", "line\nbreak", "DoD 5220.22-M (C)", 0xFFFFFFFFFFFFFFFFull, 12,
                4294967295u));
  MainLog::Entry nameless = entry(4294967301LL, "", "", "Gutmann", 9, 0, 0);
  nameless.set_device("/dev/loop7");
  nameless.set_model_stand_in("/srv/a, \"b\".img (backing file)");
  log.add(nameless);
  const std::string csv = log.to_csv();
  EXPECT_EQ(csv,
            "TIME,MODEL,SERIAL,WIPE METHOD,WIPE LBA,WIPE SECTORS,ERRORS,DEVICE,MODEL STAND-IN,"
            "SERIAL STAND-IN\n"
            "11/14/23 23:13:20,\"WDC WD10EZEX\",\"WD-1234\",\"Forward\",0,1953525168,3,\"\",\"\","
            "\"\"\n"
            "01/01/70 00:59:59,\"Disk, \"\"fast\"\"\",\"line\nbreak\",\"DoD 5220.22-M (C)\","
            "18446744073709551615,12,4294967295,\"\",\"\",\"\"\n"
            "02/07/06 07:28:21,\"\",\"\",\"Gutmann\",9,0,0,\"/dev/loop7\","
            "\"/srv/a, \"\"b\"\".img (backing file)\",\"\"\n");

  const std::string file = dir.file("WipeLog.csv");
  write(file, csv);
  const auto rows = read_csv_with_python(file);
  if (rows.empty())
    GTEST_SKIP() << "python3 is not installed";
  const std::vector<std::vector<std::string>> expected = {
      {"TIME", "MODEL", "SERIAL", "WIPE METHOD", "WIPE LBA", "WIPE SECTORS", "ERRORS", "DEVICE",
       "MODEL STAND-IN", "SERIAL STAND-IN"},
      {"11/14/23 23:13:20", "WDC WD10EZEX", "WD-1234", "Forward", "0", "1953525168", "3", "", "",
       ""},
      {"01/01/70 00:59:59", "Disk, \"fast\"", "line\nbreak", "DoD 5220.22-M (C)",
       "18446744073709551615", "12", "4294967295", "", "", ""},
      {"02/07/06 07:28:21", "", "", "Gutmann", "9", "0", "0", "/dev/loop7",
       "/srv/a, \"b\".img (backing file)", ""},
  };
  EXPECT_EQ(rows, expected);
}

// A drive names itself, and a history file may hold any text: in the CSV export a text that a
// spreadsheet would evaluate as a formula is turned into one it shows, and every other text, the
// time and the numbers stay as they are.
TEST_F(MainLogTest, CsvExportKeepsTextsFromBecomingFormulas) {
  struct Case {
    std::string text;
    std::string field; // in the file
    std::string read;  // as a CSV reader gives it
  };
  const Case cases[] = {
      {"=HYPERLINK(\"http://x.example/\",\"Open\")",
       "\"'=HYPERLINK(\"\"http://x.example/\"\",\"\"Open\"\")\"",
       "'=HYPERLINK(\"http://x.example/\",\"Open\")"},
      {"+1+1", "\"'+1+1\"", "'+1+1"},
      {"-2+3", "\"'-2+3\"", "'-2+3"},
      {"@SUM(A1:A9)", "\"'@SUM(A1:A9)\"", "'@SUM(A1:A9)"},
      {"\t=1+1", "\"'\t=1+1\"", "'\t=1+1"},
      {"\r=1+1", "\"'\r=1+1\"", "'\r=1+1"},
      {"=", "\"'=\"", "'="},
      // Not a formula: left as it is.
      {"", "\"\"", ""},
      {"WD-1234=5", "\"WD-1234=5\"", "WD-1234=5"},
      {" =1+1", "\" =1+1\"", " =1+1"},
      {"'=1+1", "\"'=1+1\"", "'=1+1"},
      {"\"=1+1\"", "\"\"\"=1+1\"\"\"", "\"=1+1\""},
  };
  MainLog log;
  std::string expected = "TIME,MODEL,SERIAL,WIPE METHOD,WIPE LBA,WIPE SECTORS,ERRORS,DEVICE,"
                         "MODEL STAND-IN,SERIAL STAND-IN\n";
  std::vector<std::vector<std::string>> rows = {{"TIME", "MODEL", "SERIAL", "WIPE METHOD",
                                                 "WIPE LBA", "WIPE SECTORS", "ERRORS", "DEVICE",
                                                 "MODEL STAND-IN", "SERIAL STAND-IN"}};
  for (const Case& c : cases) {
    // What the system says of a drive (a backing file's path, say) is guarded as well.
    MainLog::Entry e = entry(0, c.text, c.text, c.text, 1, 2, 3);
    e.set_device(c.text);
    e.set_model_stand_in(c.text);
    e.set_serial_stand_in(c.text);
    log.add(e);
    expected += "01/01/70 01:00:00," + c.field + "," + c.field + "," + c.field + ",1,2,3," +
                c.field + "," + c.field + "," + c.field + "\n";
    rows.push_back(
        {"01/01/70 01:00:00", c.read, c.read, c.read, "1", "2", "3", c.read, c.read, c.read});
  }
  // A time that no calendar holds is written as its number, which stays one however it begins.
  log.add(entry(std::numeric_limits<std::int64_t>::min(), "m", "s", "w", 0xFFFFFFFFFFFFFFFFull, 0,
                4294967295u));
  expected +=
      "-9223372036854775808,\"m\",\"s\",\"w\",18446744073709551615,0,4294967295,\"\",\"\",\"\"\n";
  rows.push_back({"-9223372036854775808", "m", "s", "w", "18446744073709551615", "0", "4294967295",
                  "", "", ""});
  const std::string csv = log.to_csv();
  EXPECT_EQ(csv, expected);

  const std::string file = dir.file("WipeLog.csv");
  write(file, csv);
  const auto read = read_csv_with_python(file);
  if (read.empty())
    GTEST_SKIP() << "python3 is not installed";
  EXPECT_EQ(read, rows);
}

// Only the CSV export guards against spreadsheets: the text export and the history file keep a
// drive's texts byte for byte.
TEST_F(MainLogTest, TextExportAndHistoryFileKeepFormulaTextsAsTheyAre) {
  const std::string formula = "=HYPERLINK(\"http://x.example/\",\"Open\")";
  MainLog log;
  log.add(entry(1700000000, formula, "-1", "@w", 0, 8, 0));
  EXPECT_EQ(log.to_text(), "*** 11/14/23 23:13:20 ***\n"
                           "  MODEL: " +
                               formula +
                               "\n"
                               "  SERIAL: -1\n"
                               "  WIPE METHOD: @w\n"
                               "  WIPE LBA: 0\n"
                               "  WIPE SECTORS: 8\n"
                               "  ERRORS: 0");
  ASSERT_TRUE(log.save(path));
  EXPECT_NE(read(path).find("\"model\":\"=HYPERLINK(\\\"http://x.example/\\\",\\\"Open\\\")\""),
            std::string::npos)
      << read(path);
  MainLog loaded;
  ASSERT_TRUE(loaded.load(path));
  EXPECT_EQ(describe(loaded.entries()), describe(log.entries()));
}

TEST_F(MainLogTest, StartKeepsAsideAFileItCannotLoad) {
  MainLog good;
  good.add(plain);
  ASSERT_TRUE(good.save(dir.file("good.cfg")));

  struct Case {
    const char* name;
    std::string file; // empty: no file
    MainLog::StartLoad outcome;
    std::size_t entries;
  };
  const Case cases[] = {
      {"first run", "", MainLog::StartLoad::FirstRun, 0},
      {"good file", read(dir.file("good.cfg")), MainLog::StartLoad::Loaded, 1},
      {"cut short", read(dir.file("good.cfg")).substr(0, 40), MainLog::StartLoad::KeptAside, 0},
      {"entry without errors",
       "[{\"time\":1,\"model\":\"m\",\"serial\":\"s\",\"wipeMethod\":\"w\",\"wipeLba\":0,"
       "\"wipeSectors\":0}]",
       MainLog::StartLoad::KeptAside, 0},
      {"empty file", "", MainLog::StartLoad::KeptAside, 0},
      // What comes before the NUL reads as a whole history; the part after it must not be lost.
      {"a NUL byte after a whole history",
       read(dir.file("good.cfg")) + std::string(1, '\0') + read(dir.file("good.cfg")),
       MainLog::StartLoad::KeptAside, 0},
      // Valid text of the wrong shape costs no start either.
      {"an Object", "{\"a\":1}", MainLog::StartLoad::KeptAside, 0},
      {"a list of Numbers", "[1]", MainLog::StartLoad::KeptAside, 0},
      {"a list of texts", "[\"x\"]", MainLog::StartLoad::KeptAside, 0},
      {"a list of lists", "[[1]]", MainLog::StartLoad::KeptAside, 0},
      {"a time that is a text", "[{\"time\":\"x\"}]", MainLog::StartLoad::KeptAside, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir program;
    const std::string file = program.file("WipeLog.cfg");
    const bool exists = c.outcome != MainLog::StartLoad::FirstRun;
    if (exists)
      write(file, c.file);
    MainLog log;
    std::string keptAs;
    LogCapture capture;
    HistoryFile history(program.path());
    try {
      EXPECT_EQ(log.load_for_start(history, keptAs), c.outcome);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "an exception left the start: " << e.what();
    }
    EXPECT_EQ(log.entries().size(), c.entries);
    if (c.outcome != MainLog::StartLoad::KeptAside) {
      EXPECT_EQ(keptAs, "");
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(program.path()),
                              std::filesystem::directory_iterator()),
                exists ? 1 : 0);
      continue;
    }
    // The bad file is whole under its new name, and the save at the end loses nothing.
    EXPECT_EQ(keptAs.rfind(file + ".bad-", 0), 0u) << keptAs;
    EXPECT_EQ(read(keptAs), c.file);
    EXPECT_NE(capture.text().find("MainLog.cpp(230): " + file + " cannot be loaded; kept as " +
                                  keptAs + "\n"),
              std::string::npos)
        << capture.text();
    log.keep_in(history, nullptr);
    log.add(plain);
    EXPECT_EQ(read(file), read(dir.file("good.cfg")));
    EXPECT_EQ(read(keptAs), c.file);

    // A second bad file in the same second gets a name of its own.
    write(file, "not a history");
    std::string second;
    HistoryFile again(program.path());
    EXPECT_EQ(log.load_for_start(again, second), MainLog::StartLoad::KeptAside);
    EXPECT_NE(second, keptAs);
    EXPECT_EQ(read(keptAs), c.file);
    EXPECT_EQ(read(second), "not a history");
  }
}

// A history that is a link to a file elsewhere (shared by several programs, say) stays what the
// administrator made it: it loads through the link and every save lands in the file it leads
// to, which keeps its permissions.
TEST_F(MainLogTest, ALinkedHistoryIsSavedThroughItsLink) {
  namespace fs = std::filesystem;
  TempDir shared;
  const std::string target = fs::canonical(shared.path()).string() + "/all wipes.cfg";
  MainLog earlier;
  earlier.add(entry(1, "A", "1", "Forward", 0, 8, 0));
  ASSERT_TRUE(earlier.save(target));
  ASSERT_EQ(chmod(target.c_str(), 0664), 0);
  fs::create_symlink(target, path);

  MainLog log;
  std::string keptAs;
  HistoryFile history(dir.path());
  EXPECT_TRUE(history.linked());
  EXPECT_EQ(history.file().path(), target);
  ASSERT_EQ(log.load_for_start(history, keptAs), MainLog::StartLoad::Loaded);
  log.keep_in(history, nullptr);
  log.add(entry(2, "B", "2", "Forward", 0, 8, 0));
  EXPECT_TRUE(fs::is_symlink(path));
  MainLog read;
  ASSERT_TRUE(read.load(target));
  EXPECT_EQ(describe(read.entries()), describe(log.entries()));
  EXPECT_EQ(read.entries().size(), 2u);
  struct stat status {};
  ASSERT_EQ(stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0664u);

  // A link to a file not made yet, relative to the program folder, is a first run; the first
  // save makes the file.
  const std::string later = fs::canonical(shared.path()).string() + "/later.cfg";
  fs::remove(path);
  fs::create_symlink(fs::relative(later, fs::canonical(dir.path())), path);
  MainLog fresh;
  HistoryFile laterHistory(fs::canonical(dir.path()).string());
  EXPECT_EQ(fresh.load_for_start(laterHistory, keptAs), MainLog::StartLoad::FirstRun);
  fresh.keep_in(laterHistory, nullptr);
  fresh.add(plain);
  EXPECT_TRUE(fs::is_symlink(path));
  ASSERT_TRUE(read.load(later));
  EXPECT_EQ(read.entries().size(), 1u);
}

// A pipe, or a link to a device, in place of the history is refused at once, as a file that
// cannot be read: what stands in the program folder is kept aside as it is (a link stays a
// link, and what it leads to is left alone), and a new history starts there.
TEST_F(MainLogTest, StartKeepsAsideWhatIsNoFile) {
  namespace fs = std::filesystem;
  for (const char* odd : {"named pipe", "link to /dev/zero"}) {
    SCOPED_TRACE(odd);
    TempDir program;
    const std::string file = program.file("WipeLog.cfg");
    const bool pipe = std::string(odd) == "named pipe";
    if (pipe)
      ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    else
      fs::create_symlink("/dev/zero", file);
    MainLog log;
    std::string keptAs;
    HistoryFile history(program.path());
    EXPECT_EQ(log.load_for_start(history, keptAs), MainLog::StartLoad::KeptAside);
    EXPECT_TRUE(pipe ? fs::is_fifo(keptAs) : fs::read_symlink(keptAs) == "/dev/zero");
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    EXPECT_TRUE(fs::is_character_file("/dev/zero"));
    log.keep_in(history, nullptr);
    log.add(plain);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
  }
}

TEST_F(MainLogTest, StartRefusesToLoseAFileItCannotRename) {
  // A file that cannot be parsed, in a folder where nothing can be renamed, even by root.
  HistoryFile history("/proc/self", "status");
  MainLog log;
  std::string keptAs = "unchanged";
  LogCapture capture;
  EXPECT_EQ(log.load_for_start(history, keptAs), MainLog::StartLoad::CannotKeepAside);
  EXPECT_EQ(keptAs, "unchanged");
  EXPECT_NE(capture.text().find("MainLog.cpp(236): /proc/self/status cannot be loaded nor "
                                "renamed to /proc/self/status.bad-"),
            std::string::npos)
      << capture.text();
}

namespace {

// What another user may put at a name in a folder where anyone may add files.
enum class Planted { File, Folder, Pipe, Socket };

// Makes `kind` at `path`, gives it to `owner` with the permissions `mode` and, for a file, the
// text `text`.
void plant(Planted kind, const std::string& path, uid_t owner, mode_t mode,
           const std::string& text) {
  switch (kind) {
  case Planted::File: std::ofstream(path) << text; break;
  case Planted::Folder: ASSERT_TRUE(std::filesystem::create_directory(path)); break;
  case Planted::Pipe: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
  case Planted::Socket: ASSERT_TRUE(make_socket(path)); break;
  }
  ASSERT_EQ(lchown(path.c_str(), owner, owner), 0);
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// A root-only folder with a file in it, a shared folder, and a program folder whose history
// is a link to "history.cfg" in the shared folder; and the swap an ordinary user who may
// change the shared folder makes while the program runs.
class LinkedHistory {
public:
  LinkedHistory() {
    namespace fs = std::filesystem;
    top = fs::canonical(dir.path()).string();
    ::chmod(top.c_str(), 0755);
    fs::create_directory(rootOnly());
    ::chmod(rootOnly().c_str(), 0700);
    std::ofstream(rootOnly() + "/victim") << "secret";
    ::chmod((rootOnly() + "/victim").c_str(), 0600);
    fs::create_directory(share());
    fs::create_directory(program());
    fs::create_symlink(share() + "/history.cfg", program() + "/WipeLog.cfg");
  }
  std::string rootOnly() const { return top + "/root-only"; }
  std::string share() const { return top + "/share"; }
  std::string program() const { return top + "/program"; }
  // ln -s target share/tmp.lnk && mv -T share/tmp.lnk share/history.cfg
  void swap_to(const std::string& target) const {
    std::filesystem::create_symlink(target, share() + "/tmp.lnk");
    std::filesystem::rename(share() + "/tmp.lnk", share() + "/history.cfg");
  }
  // What the root-only folder holds: names and texts.
  std::string root_only_files() const {
    std::string listing;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(rootOnly()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
      listing += name + "=" + read(rootOnly() + "/" + name) + ";";
    return listing;
  }

  TempDir dir;
  std::string top;
};

} // namespace

// The administrator's link leads into a folder that another user may change: the history is
// refused with the reason, nothing is read from it, and nothing is written anywhere when that
// user swaps the file for a link to a root-only file or to a new name in a root-only folder
// before the saves. Folders of another user need root.
TEST_F(MainLogTest, ALinkIntoAFolderOfAnotherUserIsRefused) {
  if (geteuid() != 0)
    GTEST_SKIP() << "folders of another user need root";
  const struct {
    const char* name;
    std::function<void(const LinkedHistory&)> prepare;
    std::string why; // after "it leads to <share>/history.cfg: "
  } cases[] = {
      {"a folder of another user",
       [](const LinkedHistory& h) { ASSERT_EQ(chown(h.share().c_str(), 65534, 65534), 0); },
       "another user may change the folder "},
      {"a folder anyone may write",
       [](const LinkedHistory& h) { ASSERT_EQ(chmod(h.share().c_str(), 0777), 0); },
       "another user may change the folder "},
  };
  for (const char* victim : {"victim", "new.cfg"})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", then a link to " + victim);
      const LinkedHistory h;
      c.prepare(h);
      const std::string before = h.root_only_files();
      MainLog log;
      log.add(plain);
      HistoryFile history(h.program());
      ASSERT_TRUE(history.refused());
      EXPECT_EQ(history.file().reason(),
                "it leads to " + h.share() + "/history.cfg: " + c.why + h.share());
      std::string keptAs;
      EXPECT_EQ(log.load_for_start(history, keptAs), MainLog::StartLoad::Refused);
      EXPECT_EQ(log.entries().size(), 1u);

      h.swap_to(h.rootOnly() + "/" + victim);
      log.keep_in(history, nullptr);
      std::string why;
      EXPECT_FALSE(log.can_save_kept(why));
      EXPECT_EQ(why, history.file().reason());
      log.add(plain);
      EXPECT_FALSE(log.save_kept());
      EXPECT_EQ(h.root_only_files(), before);
      EXPECT_TRUE(std::filesystem::is_symlink(h.share() + "/history.cfg"));
      EXPECT_TRUE(std::filesystem::is_symlink(h.program() + "/WipeLog.cfg"));
    }
}

// The administrator's link leads into a folder of root's where everyone may add files (sticky,
// as /tmp), and another user has taken what belongs to the history there before the start: the
// lock beside the file (ProgramLocks sets the link aside then), or the file's own name (a file
// or a named pipe of theirs). That is no reason to record no wipe: the link is kept aside, the
// records of a file of root's there are read, and the history goes on in the program folder,
// saved there at once, root's, where the next start loads it. What is theirs is never read and
// stays as it was, and so does the file of root's. Root alone makes files of another user.
TEST_F(MainLogTest, ALinkSetAsideGoesOnInTheProgramFolder) {
  if (geteuid() != 0)
    GTEST_SKIP() << "files of another user need root";
  namespace fs = std::filesystem;
  MainLog earlier;
  earlier.add(plain);
  const struct {
    const char* name;
    std::optional<Planted> theirs; // what another user put at the file's name; none: root's file
    bool file;                     // a file of root's stands there (when not theirs)
    bool lockTaken;                // ProgramLocks found the lock beside it another user's
  } cases[] = {
      {"their lock beside a file of root's", std::nullopt, true, true},
      {"their lock beside no file yet", std::nullopt, false, true},
      {"their file at its name", Planted::File, false, false},
      {"their named pipe at its name", Planted::Pipe, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LinkedHistory h;
    ASSERT_EQ(chmod(h.share().c_str(), 01777), 0);
    const std::string file = h.share() + "/history.cfg", link = h.program() + "/WipeLog.cfg";
    if (c.theirs) {
      plant(*c.theirs, file, 65534, 0644, "[\n]");
    } else if (c.file) {
      ASSERT_TRUE(earlier.save(file));
    }
    struct stat before {};
    const bool stood = lstat(file.c_str(), &before) == 0;
    const std::string text = stood && !c.theirs ? read(file) : "";

    HistoryFile history(h.program());
    const std::string lockReason = "the lock " + file +
                                   ".lock belongs to another user (user "
                                   "ID 65534)";
    if (c.lockTaken)
      history.set_aside(lockReason);
    const std::string why =
        c.lockTaken ? lockReason : file + " belongs to another user (user ID 65534)";
    EXPECT_FALSE(history.refused());
    EXPECT_EQ(history.set_aside_for(), why);
    MainLog log;
    std::string keptAs;
    MainLog::StartFault fault;
    LogCapture capture;
    ASSERT_EQ(log.load_for_start(history, keptAs, fault), MainLog::StartLoad::LinkKeptAside);
    EXPECT_EQ(fault.load, why);
    EXPECT_EQ(keptAs.rfind(link + ".bad-", 0), 0u) << keptAs;
    EXPECT_EQ(fs::read_symlink(keptAs), file);
    EXPECT_NE(capture.text().find("MainLog.cpp(1400): " + file + ": " + why + "; " + link +
                                  " kept as " + keptAs + "\n"),
              std::string::npos)
        << capture.text();
    const std::size_t records = c.file ? 1 : 0;
    EXPECT_EQ(log.entries().size(), records);

    // Saved at once in the program folder, root's and nobody else's to change.
    struct stat saved {};
    ASSERT_EQ(lstat(link.c_str(), &saved), 0);
    EXPECT_TRUE(S_ISREG(saved.st_mode));
    EXPECT_EQ(saved.st_uid, 0u);
    EXPECT_EQ(saved.st_mode & 0022, 0u);
    log.keep_in(history, nullptr);
    log.add(entry(2, "B", "2", "Forward", 0, 8, 0));
    struct stat after {};
    EXPECT_EQ(lstat(file.c_str(), &after) == 0, stood);
    if (stood) {
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_uid, before.st_uid);
      EXPECT_EQ(after.st_mode, before.st_mode);
      if (!c.theirs) {
        EXPECT_EQ(read(file), text);
      }
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(file + ".lock")));

    HistoryFile next(h.program());
    EXPECT_FALSE(next.linked());
    MainLog loaded;
    ASSERT_EQ(loaded.load_for_start(next, keptAs), MainLog::StartLoad::Loaded);
    EXPECT_EQ(loaded.entries().size(), records + 1);
  }
}

// The administrator's link is followed once, to a file that is no link itself: a link there
// is refused, and a link swapped in afterwards (in the file's place, or in place of its folder)
// redirects no save. A link in the file's place is no file the history read: it stays as it is,
// and the history goes on in the program folder.
TEST_F(MainLogTest, OnlyTheAdministratorsLinkIsFollowedAndOnlyOnce) {
  namespace fs = std::filesystem;
  {
    const LinkedHistory h;
    h.swap_to(h.rootOnly() + "/victim");
    HistoryFile history(h.program());
    ASSERT_TRUE(history.refused());
    EXPECT_EQ(history.file().reason(),
              "it leads to " + h.share() + "/history.cfg, which is a link itself");
    EXPECT_EQ(history.file().path(), h.program() + "/WipeLog.cfg");
    MainLog log;
    std::string keptAs;
    EXPECT_EQ(log.load_for_start(history, keptAs), MainLog::StartLoad::Refused);
    EXPECT_EQ(log.entries().size(), 0u);
  }
  const struct {
    const char* name;
    bool folder; // the folder swapped, else the file
    const char* victim;
  } swaps[] = {{"the file for a link to a root-only file", false, "victim"},
               {"the file for a link to a new name in a root-only folder", false, "new.cfg"},
               {"the folder for a link to a root-only folder", true, ""}};
  for (const auto& swap : swaps) {
    SCOPED_TRACE(swap.name);
    const LinkedHistory h;
    MainLog earlier;
    earlier.add(plain);
    ASSERT_TRUE(earlier.save(h.share() + "/history.cfg"));
    const std::string before = h.root_only_files();
    HistoryFile history(h.program());
    ASSERT_FALSE(history.refused());
    MainLog log;
    std::string keptAs;
    ASSERT_EQ(log.load_for_start(history, keptAs), MainLog::StartLoad::Loaded);
    log.keep_in(history, nullptr);
    std::string saved = h.program() + "/WipeLog.cfg";
    if (swap.folder) {
      fs::rename(h.share(), h.share() + ".moved");
      fs::create_directory_symlink(h.rootOnly(), h.share());
      saved = h.share() + ".moved/history.cfg";
    } else {
      h.swap_to(h.rootOnly() + "/" + swap.victim);
    }
    log.add(entry(2, "B", "2", "Forward", 0, 8, 0));
    EXPECT_EQ(h.root_only_files(), before);
    EXPECT_EQ(fs::is_symlink(h.share() + "/history.cfg"), !swap.folder);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(saved)));
    MainLog read;
    ASSERT_TRUE(read.load(saved));
    EXPECT_EQ(read.entries().size(), 2u);
  }
}

// A wipe log linked into a folder of root's where everyone may add files (sticky, as /tmp), made
// there by another user after the start and before the first save (a file of theirs, 0666 or
// 0600, empty or holding a list of their own; a folder, a named pipe or a socket), or put in
// place of the file the program read: the save writes nothing to it, and it stays theirs and as
// they made it. The link is kept aside, the records (those read and the new one, never theirs)
// are saved in the program folder's own wipe log, root's and never open to writing by others,
// which the next start loads, and the save says so. Root alone makes files of another user.
TEST_F(MainLogTest, AHistoryPutInPlaceBeforeASaveNeverBecomesAnotherUsers) {
  if (geteuid() != 0)
    GTEST_SKIP() << "files of another user need root";
  namespace fs = std::filesystem;
  class Watch : public MainLog::SaveWatch {
  public:
    void saved(const std::string&, bool saved) override { all = all && saved; }
    void kept_aside(const std::string& path, const std::string& why, const std::string& place,
                    const std::string& keptAs) override {
      told.push_back(path + ": " + why + "; " + place + " kept as " + keptAs);
    }
    bool all = true;
    std::vector<std::string> told;
  };
  MainLog theirs;
  theirs.add(entry(7, "THEIRS", "7", "Forward", 0, 8, 0));
  std::string list;
  ASSERT_TRUE(theirs.save(dir.file("theirs.cfg")));
  list = read(dir.file("theirs.cfg"));
  MainLog earlier;
  earlier.add(entry(1, "A", "1", "Forward", 0, 8, 0));
  ASSERT_TRUE(earlier.save(dir.file("earlier.cfg")));
  const std::string earlierText = read(dir.file("earlier.cfg"));

  const std::string made = "a file has been put at its name";
  const std::string madeOther = "something other than a file has been put at its name";
  const std::string replaced = "it is not the file that the program read or saved last";
  const struct {
    const char* name;
    bool loaded; // a history of root's was read at start, then replaced
    Planted kind;
    std::string text; // what the other user's file holds
    mode_t mode;
    std::string why;
  } cases[] = {
      {"a file made after the start, 0666, empty", false, Planted::File, "", 0666, made},
      {"a file made after the start, 0600, empty", false, Planted::File, "", 0600, made},
      {"a file made after the start, 0666, a list", false, Planted::File, list, 0666, made},
      {"a file made after the start, 0600, a list", false, Planted::File, list, 0600, made},
      {"a folder made after the start", false, Planted::Folder, "", 0755, madeOther},
      {"a named pipe made after the start", false, Planted::Pipe, "", 0622, madeOther},
      {"a socket made after the start", false, Planted::Socket, "", 0777, madeOther},
      {"a file put in place of the file read", true, Planted::File, list, 0666, replaced},
      {"a named pipe put in place of the file read", true, Planted::Pipe, "", 0666, replaced},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir place;
    const std::string top = fs::canonical(place.path()).string();
    ASSERT_EQ(chmod(top.c_str(), 0755), 0);
    const std::string shared = top + "/shared", program = top + "/program";
    fs::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    fs::create_directory(program);
    const std::string file = shared + "/WipeLog.cfg", link = program + "/WipeLog.cfg";
    fs::create_symlink(file, link);
    if (c.loaded)
      write(file, earlierText);

    HistoryFile history(program);
    MainLog log;
    std::string keptAs;
    ASSERT_EQ(log.load_for_start(history, keptAs),
              c.loaded ? MainLog::StartLoad::Loaded : MainLog::StartLoad::FirstRun);
    // The other user's file, where the program's would be.
    plant(c.kind, file + ".theirs", 65534, c.mode, c.text);
    fs::rename(file + ".theirs", file);
    struct stat planted {};
    ASSERT_EQ(lstat(file.c_str(), &planted), 0);

    Watch watch;
    log.keep_in(history, &watch);
    log.add(entry(2, "B", "2", "Forward", 0, 8, 0));
    EXPECT_TRUE(watch.all);
    struct stat after {};
    ASSERT_EQ(lstat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, planted.st_ino);
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(after.st_mode, planted.st_mode);
    if (c.kind == Planted::File) {
      EXPECT_EQ(read(file), c.text);
    }
    if (c.kind == Planted::Folder) {
      EXPECT_TRUE(fs::is_empty(file));
    }

    // The records went on in the program folder, root's, and what stood there is kept aside.
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(link)));
    ASSERT_EQ(lstat(link.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_mode & 0022, 0u);
    MainLog saved;
    ASSERT_TRUE(saved.load(link));
    std::vector<std::string> records = {describe(entry(2, "B", "2", "Forward", 0, 8, 0))};
    if (c.loaded)
      records.insert(records.begin(), describe(entry(1, "A", "1", "Forward", 0, 8, 0)));
    EXPECT_EQ(describe(saved.entries()), records);
    std::string aside;
    for (const auto& entry : fs::directory_iterator(program))
      if (entry.path().filename().string().rfind("WipeLog.cfg.bad-", 0) == 0)
        aside = entry.path().string();
    ASSERT_TRUE(fs::is_symlink(aside)) << aside;
    EXPECT_EQ(fs::read_symlink(aside), file);
    EXPECT_EQ(watch.told,
              std::vector<std::string>{file + ": " + c.why + "; " + link + " kept as " + aside});
    EXPECT_EQ(log.kept_in(), link);

    // From then on the history is saved there, told no more.
    log.add(entry(3, "C", "3", "Forward", 0, 8, 0));
    records.push_back(describe(entry(3, "C", "3", "Forward", 0, 8, 0)));
    ASSERT_TRUE(saved.load(link));
    EXPECT_EQ(describe(saved.entries()), records);
    EXPECT_EQ(watch.told.size(), 1u);
    ASSERT_EQ(lstat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, planted.st_ino);

    // The next start finds them there.
    HistoryFile next(program);
    EXPECT_FALSE(next.linked());
    MainLog loaded;
    ASSERT_EQ(loaded.load_for_start(next, keptAs), MainLog::StartLoad::Loaded);
    EXPECT_EQ(describe(loaded.entries()), records);
  }
}

// Where nothing stood, a save's new file takes no name that someone filled while it was being
// written: a named pipe made at the name the moment the new file appears beside it (as a user
// who watches a folder where anyone may add files can) stays as it is, and the history goes on
// in the program folder. A save may be quicker than the pipe; it is tried again then.
TEST_F(MainLogTest, WhatIsPutThereWhileASaveIsWrittenStays) {
  namespace fs = std::filesystem;
  TempDir place;
  const std::string top = fs::canonical(place.path()).string();
  const std::string shared = top + "/shared", program = top + "/program";
  fs::create_directory(shared);
  fs::create_directory(program);
  const std::string file = shared + "/WipeLog.cfg", link = program + "/WipeLog.cfg";
  int planted = 0;
  for (int attempt = 0; attempt < 20 && planted == 0; ++attempt) {
    fs::remove(file);
    for (const auto& entry : fs::directory_iterator(program))
      fs::remove(entry.path());
    fs::create_symlink(file, link);
    HistoryFile history(program);
    MainLog log;
    std::string keptAs;
    ASSERT_EQ(log.load_for_start(history, keptAs), MainLog::StartLoad::FirstRun);
    log.keep_in(history, nullptr);

    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_NE(watch, -1);
    ASSERT_NE(inotify_add_watch(watch, shared.c_str(), IN_CREATE), -1);
    bool seen = false, made = false;
    std::thread planter([&] {
      alignas(inotify_event) char events[4096];
      pollfd ready{watch, POLLIN, 0};
      while (!seen && poll(&ready, 1, 10000) == 1) {
        const ssize_t length = read(watch, events, sizeof events);
        if (length <= 0)
          break;
        for (ssize_t at = 0; at < length && !seen;) {
          const auto* event = reinterpret_cast<const inotify_event*>(events + at);
          seen = std::string(event->name).rfind(".WipeLog.cfg.saving-", 0) == 0;
          if (seen)
            made = mkfifo(file.c_str(), 0600) == 0;
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
      }
    });
    log.add(plain);
    planter.join();
    close(watch);
    if (!made)
      continue; // the save was quicker: its file took the name first
    ++planted;
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(file)));
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(link)));
    MainLog saved;
    ASSERT_TRUE(saved.load(link));
    EXPECT_EQ(describe(saved.entries()), describe(log.entries()));
  }
  if (planted == 0)
    GTEST_SKIP() << "every save was quicker than the pipe";
}

// In the program folder itself, a history that someone else changed since it was read (an
// administrator's edit, which writes a new file) is kept aside as it is, and the records go on
// in a new one; a save over the file it last saved itself is no change.
TEST_F(MainLogTest, AHistoryChangedSinceItWasReadIsKeptAside) {
  namespace fs = std::filesystem;
  MainLog earlier;
  earlier.add(entry(1, "A", "1", "Forward", 0, 8, 0));
  ASSERT_TRUE(earlier.save(path));
  HistoryFile history(dir.path());
  MainLog log;
  std::string keptAs;
  ASSERT_EQ(log.load_for_start(history, keptAs), MainLog::StartLoad::Loaded);
  log.keep_in(history, nullptr);
  log.add(entry(2, "B", "2", "Forward", 0, 8, 0));
  log.add(entry(3, "C", "3", "Forward", 0, 8, 0));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  const std::string edited = "[{\"time\":9,\"model\":\"EDITED\",\"serial\":\"9\",\"wipeMethod\":"
                             "\"Forward\",\"wipeLba\":0,\"wipeSectors\":8,\"errors\":0}]";
  write(path + ".edited", edited);
  fs::rename(path + ".edited", path);
  LogCapture capture;
  log.add(entry(4, "D", "4", "Forward", 0, 8, 0));
  std::string aside;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    if (entry.path().filename().string().rfind("WipeLog.cfg.bad-", 0) == 0)
      aside = entry.path().string();
  ASSERT_FALSE(aside.empty());
  EXPECT_EQ(read(aside), edited);
  MainLog saved;
  ASSERT_TRUE(saved.load(path));
  EXPECT_EQ(saved.entries().size(), 4u);
  EXPECT_NE(capture.text().find("MainLog.cpp(250): " + path +
                                ": it is not the file that the program read or saved last; kept "
                                "as " +
                                aside + "\n"),
            std::string::npos)
      << capture.text();
}
