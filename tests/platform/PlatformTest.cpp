/*
 * Checks the platform layer against real files: the settings store and its ini text, binary
 * records and code page text, the trash and program starting, the Qt start-up steps, the station's
 * socket path and the scaled clock. Most tests build a temporary folder, point environment
 * variables such as XDG_CONFIG_HOME, TMPDIR or PATH into it, act through the class under test, and
 * then read the resulting files back independently. Environment variables, the working folder, the
 * error report and Qt's message handler belong to the whole process, so a test that changes one
 * has to do so before the call that reads it. Expected texts and byte offsets are written out
 * literally, so a change of file format or message shows up here.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <QtGlobal>
#include <QString>
#include <QStringList>

#include "platform/Clock.h"
#include "platform/LocalDde.h"
#include "platform/RuntimeFolder.h"
#include "platform/Settings.h"
#include "platform/Shell.h"
#include "platform/AtomicSave.h"
#include "platform/binio.h"
#include "platform/qt/QtStartup.h"
#include "support/RecordingErrorReport.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

using testsupport::TempDir;

// ---- Settings --------------------------------------------------------------

TEST(Settings, KeysAndSectionsMatchWithoutCase) {
  // Lookups fold case, but the spelling stored first is the one listed: the second Set changes the
  // value of "Collapse" and adds no second key "COLLAPSE".
  platform::MemorySettings s;
  s.Set("Options", "Collapse", "True");
  EXPECT_EQ(s.Get("OPTIONS", "collapse"), "True");
  s.Set("options", "COLLAPSE", "False");
  EXPECT_EQ(s.Keys("Options"), std::vector<std::string>{"Collapse"}) << "the first spelling stays";
  EXPECT_EQ(s.Get("Options", "Collapse"), "False");
  EXPECT_EQ(s.Get("Options", "Missing", "dflt"), "dflt");
  EXPECT_EQ(s.Get("No Section", "Collapse", "dflt"), "dflt");
  s.Set("Misc", "PreviousProjectPath", "");
  EXPECT_EQ(s.Get("Misc", "previousprojectpath", "dflt"), "") << "a stored empty text is no default";
  EXPECT_TRUE(s.Has("MISC", "PreviousProjectPath"));
  s.DeleteKey("misc", "previousPROJECTpath");
  EXPECT_FALSE(s.Has("Misc", "PreviousProjectPath"));
  s.DeleteSection("OPTIONS");
  EXPECT_TRUE(s.Keys("Options").empty());
}

// The values are picked to strain the ini syntax: a tab, a lone blank, brackets, backslashes, a
// line break and an equals sign inside a value. A value that was not escaped, or was trimmed on
// reading, would come back changed.
TEST(Settings, IniFileRoundTrip) {
  TempDir d;
  testsupport::ScopedEnv env;
  env.Set("XDG_CONFIG_HOME", d / "cfg");
  std::string path = platform::IniSettings::DefaultPath();
  EXPECT_EQ(path, d / "cfg/Galvora/galvora.ini");
  {
    // The writing store lives in its own block, so the values compared below come from a new store
    // that has read the file, not from the writer's memory.
    platform::IniSettings s(path);
    s.Set("Options", "DataFolder", "/home/u/My Data");
    s.Set("Options", "SepChar", "\t");
    s.Set("Recent Files", "Recent1", "/p/a [x].gvp");
    s.Set("Cal", "Scriptfile", "C:\\cal\\script.txt");
    s.Set("Misc", "Note", "two\nlines = and \\ backslash");
    s.Set("Misc", "Blank", " ");
  }
  platform::IniSettings r(path);
  EXPECT_EQ(r.Get("options", "datafolder"), "/home/u/My Data");
  EXPECT_EQ(r.Get("Options", "SepChar"), "\t");
  EXPECT_EQ(r.Get("recent files", "RECENT1"), "/p/a [x].gvp");
  EXPECT_EQ(r.Get("Cal", "Scriptfile"), "C:\\cal\\script.txt");
  EXPECT_EQ(r.Get("Misc", "Note"), "two\nlines = and \\ backslash");
  EXPECT_EQ(r.Get("Misc", "Blank"), " ");
  EXPECT_EQ(r.Get("Misc", "Missing", "-Empty-"), "-Empty-");
  // Every save's temporary file went: the folder holds the settings alone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d / "cfg/Galvora"), {}), 1);
}

// The text has what an editor may leave behind: a byte order mark before the first section, CR LF
// line ends, a comment, a line without an equals sign and a section that appears twice under
// different case. The reader has to pass over what it cannot use without losing the keys around
// it.
TEST(Settings, HandWrittenIniIsRead) {
  TempDir d;
  // In the last line the blanks around "SepChar" go, while the tab after the equals sign is the
  // value and stays; the CR belongs to the line end, not to the value.
  std::string path = d.Write("g.ini",
                             "\xEF\xBB\xBF[OPTIONS]\r\n; comment\r\nconfirmexit=false\r\nno equals sign\r\n\r\n"
                             "[Recent Files]\r\nRecent1=/a.gvp\r\n[options]\r\nCollapse=True\r\n  SepChar =\t\r\n");
  platform::IniSettings s(path);
  EXPECT_EQ(s.Get("Options", "ConfirmExit"), "false");
  EXPECT_EQ(s.Get("Options", "Collapse"), "True") << "a repeated section adds to the first";
  EXPECT_EQ(s.Get("Recent Files", "Recent1"), "/a.gvp");
  EXPECT_EQ(s.Get("Options", "SepChar"), "\t") << "key trimmed, value kept";
}

namespace {
// Counts the saves of the file-backed store.
class CountingIni : public platform::IniSettings {
 public:
  using IniSettings::IniSettings;
  int saves = 0;

 protected:
  // Counts the call and then hands on to the base class, since the test also reads the file back
  // and needs the save to take place.
  void Changed() override {
    ++saves;
    IniSettings::Changed();
  }
};
}  // namespace

// Updates nest, and the save waits for the outermost one to end. Here 70 keys are set under two
// updates: the count is still 0 when the inner one closes and 1 when the outer one does.
TEST(Settings, UpdateBatchSavesOnce) {
  TempDir d;
  CountingIni s(d / "g.ini");
  {
    platform::SettingsUpdate outer(s);
    {
      platform::SettingsUpdate inner(s);
      for (int i = 0; i < 70; ++i) s.Set("Options", "K" + std::to_string(i), "v");
    }
    EXPECT_EQ(s.saves, 0);
  }
  EXPECT_EQ(s.saves, 1);
  EXPECT_EQ(platform::IniSettings(d / "g.ini").Get("Options", "K69"), "v");
  { platform::SettingsUpdate nothing(s); }
  EXPECT_EQ(s.saves, 1) << "no change, no save";
  // With no update open, a single Set saves at once, which takes the count from 1 to 2.
  s.Set("Options", "K0", "w");
  EXPECT_EQ(s.saves, 2);
}

// A plain file named "blocked" stands where the settings folder would have to be made, so both
// saves fail. The first failure is reported and the second is silent, which spares the user a
// message for every key; LastError still holds the reason.
TEST(Settings, FailedSaveIsReportedOnce) {
  TempDir d;
  testsupport::RecordingErrorReport errors;
  testsupport::ScopedErrorReport use(&errors);
  d.Write("blocked", "a file where the folder should be");
  platform::IniSettings s(d / "blocked/galvora.ini");
  s.Set("Options", "A", "1");
  s.Set("Options", "B", "2");
  ASSERT_EQ(errors.reports.size(), 1u);
  EXPECT_EQ(errors.reports[0].number, 75);
  EXPECT_NE(errors.reports[0].description.find("could not be saved"), std::string::npos);
  EXPECT_EQ(s.Get("Options", "B"), "2") << "kept in memory";
  EXPECT_FALSE(s.LastError().empty());
}

// Writing "galvora.ini/kept" makes galvora.ini a folder, so opening it as a settings file fails.
// After a failed read the store must not save, because it does not know what it would be
// overwriting.
TEST(Settings, UnreadableFileIsNeverSavedOver) {
  TempDir d;
  testsupport::RecordingErrorReport errors;
  testsupport::ScopedErrorReport use(&errors);
  // Something stands at the settings path that cannot be read as settings.
  std::string keep = d.Write("galvora.ini/kept", "the user's own data");
  platform::IniSettings s(d / "galvora.ini");
  s.Set("Options", "A", "1");
  ASSERT_EQ(errors.reports.size(), 1u);
  EXPECT_NE(errors.reports[0].description.find("could not be read"), std::string::npos);
  EXPECT_EQ(TempDir::Read(keep), "the user's own data");
  EXPECT_EQ(s.Get("Options", "A"), "1") << "kept in memory for the run";
}

// A save has to merge the store's own changes into the file as it stands now. Writing out the
// whole of memory would drop the hand-written port and the other store's key, since "program"
// loaded neither.
TEST(Settings, AWriteKeepsWhatTheFileGainedMeanwhile) {
  TempDir d;
  const std::string path = d / "galvora.ini";
  platform::IniSettings program(path);
  program.Set("Options", "ConfirmExit", "True");
  program.Set("Recent Files", "Recent1", "/p/a.gvp");
  // While the program runs, the user maps a port by hand and another copy
  // of the program keeps a key of its own.
  d.Write("galvora.ini", TempDir::Read(path) + "; the USB adapter\n[Ports]\nCOM3=/dev/ttyUSB0\n");
  // Opened after the hand edit, so this store knows the [Ports] section while "program" still
  // holds the older picture of the file.
  platform::IniSettings other(path);
  other.Set("Misc", "PreviousProjectPath", "/q/b.gvp");

  program.Set("Options", "DataFolder", "/home/u/My Data");
  const std::string text = TempDir::Read(path);
  for (const char* line : {"; the USB adapter", "[Ports]", "COM3=/dev/ttyUSB0", "PreviousProjectPath=/q/b.gvp",
                           "ConfirmExit=True", "DataFolder=/home/u/My Data", "Recent1=/p/a.gvp"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " lost from:\n" << text;
  EXPECT_EQ(program.Get("Ports", "COM3"), "/dev/ttyUSB0") << "the program sees the file as it saved it";

  // A key the program deletes goes, and only it.
  program.DeleteKey("Recent Files", "Recent1");
  // This store last touched the file before DataFolder was added to it, yet deleting the section
  // must take that key too: the deletion applies to the file's present lines, not to the keys the
  // store remembers.
  other.DeleteSection("Options");
  platform::IniSettings after(path);
  EXPECT_FALSE(after.Has("Recent Files", "Recent1"));
  EXPECT_FALSE(after.Has("Options", "DataFolder"));
  EXPECT_EQ(after.Get("Ports", "COM3"), "/dev/ttyUSB0");
  EXPECT_EQ(after.Get("Misc", "PreviousProjectPath"), "/q/b.gvp");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.Path()), {}), 1) << "no lock file stays";
}

// Apply turns one text and one change into a new text without touching a file, so the line rules
// can be checked exactly, down to blank lines and line ends.
TEST(Settings, ASaveChangesOnlyTheLinesOfItsKeys) {
  using Kind = platform::IniSettings::Change::Kind;
  struct Case {
    const char* what;
    std::string before;
    platform::IniSettings::Change change;
    std::string after;
  };
  // In the first case the value is a backslash and a t, two characters. It is written with the
  // backslash doubled, so that reading gives the two characters back and not a tab. A new section
  // is set off by a blank line before it, except in an empty text, and is followed by one.
  // Deletions leave the unused fields of the change empty.
  const Case cases[] = {
      {"a value is replaced where it stands, the key written as the file writes it",
       "; mine\n[options]\n  SepChar =,\nOther=1\n", {Kind::Set, "Options", "sepchar", "\\t"},
       "; mine\n[options]\n  SepChar =\\\\t\nOther=1\n"},
      {"a new key goes after the section's last line, before its blank lines",
       "[Options]\nA=1\n\n[Misc]\nB=2\n", {Kind::Set, "OPTIONS", "C", "3"}, "[Options]\nA=1\nC=3\n\n[Misc]\nB=2\n"},
      {"a new section goes at the end", "[Options]\nA=1", {Kind::Set, "Cal", "Scriptfile", "/c/s.txt"},
       "[Options]\nA=1\n\n[Cal]\nScriptfile=/c/s.txt\n\n"},
      {"lines ending in CR LF stay so, and added ones match", "[Options]\r\nA=1\r\n", {Kind::Set, "Options", "B", "2"},
       "[Options]\r\nA=1\r\nB=2\r\n"},
      {"a value with a line break stays on its line", "", {Kind::Set, "Misc", "Note", "a\nb"}, "[Misc]\nNote=a\\nb\n\n"},
      {"a deleted key goes from every section of that name", "[Misc]\nA=1\nB=2\n[Other]\nA=3\n[misc]\na=4\n",
       {Kind::DeleteKey, "Misc", "A", ""}, "[Misc]\nB=2\n[Other]\nA=3\n[misc]\n"},
      {"a deleted section goes with its comments, the others stay", "[Ports]\nCOM1=/dev/ttyS0\n[Recent Files]\n; old\nRecent1=/a\n[Cal]\nX=1\n",
       {Kind::DeleteSection, "recent files", "", ""}, "[Ports]\nCOM1=/dev/ttyS0\n[Cal]\nX=1\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::IniSettings::Apply(c.before, c.change), c.after) << c.what;
}

// Each thread makes its own store on the same path, so the two share nothing but the file, as two
// programs would. With no update open each Set is a save of its own, 40 per thread. If reading,
// merging and writing back were not one locked step, one thread's save would wipe out keys the
// other had just added.
TEST(Settings, TwoProgramsSavingAtOnceLoseNothing) {
  TempDir d;
  const std::string path = d / "galvora.ini";
  constexpr int kKeys = 40;
  auto program = [&](const std::string& name) {
    platform::IniSettings s(path);
    for (int i = 0; i < kKeys; ++i) s.Set(name, "K" + std::to_string(i), std::to_string(i));
  };
  std::thread first(program, "First"), second(program, "Second");
  first.join();
  second.join();
  platform::IniSettings after(path);
  for (const char* name : {"First", "Second"})
    for (int i = 0; i < kKeys; ++i)
      EXPECT_EQ(after.Get(name, "K" + std::to_string(i)), std::to_string(i)) << name << " K" << i;
}

// An XDG variable counts only when it holds a full path. The relative config folder and the empty
// data folder are both passed over, and the paths fall back to .config and .local/share under
// HOME.
TEST(Settings, PerUserFoldersFollowTheXdgRules) {
  TempDir d;
  testsupport::ScopedEnv env;
  env.Set("HOME", d.Path());
  // A relative XDG folder is no folder: the one under the home folder holds.
  env.Set("XDG_CONFIG_HOME", "relative/cfg").Set("XDG_DATA_HOME", "");
  EXPECT_EQ(platform::IniSettings::DefaultPath(), d / ".config/Galvora/galvora.ini");
  EXPECT_EQ(platform::DesktopShell::TrashDir(), d / ".local/share/Trash");

  // Settings with no file to keep them in stay in memory; nothing is
  // written to the working folder.
  testsupport::RecordingErrorReport errors;
  testsupport::ScopedErrorReport use(&errors);
  // The working folder is moved to the empty temporary one, so a settings file written by mistake
  // under a relative name would be found there. The checks before the folder is put back are
  // EXPECTs, which do not end the test when they fail.
  std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(d.Path());
  {
    platform::IniSettings s("");
    s.Set("Options", "A", "1");
    EXPECT_EQ(s.Get("Options", "A"), "1");
  }
  EXPECT_EQ(errors.reports.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(d.Path()));
  std::filesystem::current_path(cwd);
}

// ---- Binary records ----------------------------------------------------------

TEST(BinIo, RecordsRoundTrip) {
  // The bytes are checked by offset. The fields start at 0 (I16), 2 (I32), 6 (F32), 10 (F64), 18
  // and 20 (the two Bools), 22 (the date) and 30 (the text), 38 bytes in all.
  binio::BinWriter w;
  w.WriteI16(-2);
  w.WriteI32(123456789);
  w.WriteF32(1.5f);
  w.WriteF64(-2.25);
  w.WriteBool(true);
  w.WriteBool(false);
  w.WriteDate(45000.5);
  w.WriteText("Caf\xC3\xA9", 8);
  std::vector<uint8_t> b = w.Take();
  // The length is asserted before the bytes are indexed, so a short record ends the test instead
  // of reading outside the vector.
  ASSERT_EQ(b.size(), 2u + 4 + 4 + 8 + 2 + 2 + 8 + 8);
  // The low byte comes first: -2 as 16 bits is 0xFFFE, so byte 0 is 0xFE.
  EXPECT_EQ(b[0], 0xFE);
  EXPECT_EQ(b[18], 0xFF) << "true is -1";
  EXPECT_EQ(b[19], 0xFF);
  EXPECT_EQ(b[33], 0xE9) << "text in code page 1252";
  EXPECT_EQ(b[34], ' ') << "blank padded";

  binio::BinReader r(b);
  EXPECT_EQ(r.ReadI16(), -2);
  EXPECT_EQ(r.ReadI32(), 123456789);
  EXPECT_EQ(r.ReadF32(), 1.5f);
  EXPECT_EQ(r.ReadF64(), -2.25);
  EXPECT_TRUE(r.ReadBool());
  EXPECT_FALSE(r.ReadBool());
  EXPECT_EQ(r.ReadDate(), 45000.5);
  // A text's width counts code page bytes, not UTF-8 bytes. The accented word is four bytes in its
  // field of 8, and the reader hands back the four padding blanks as well, so trimming is up to
  // the caller.
  EXPECT_EQ(r.ReadText(8), "Caf\xC3\xA9    ");
  EXPECT_THROW(r.ReadI16(), binio::FormatError);
}

// The new contents reach the target at Commit and not before. Leaving the block without it drops
// what was written and removes the temporary file, so an exception halfway through a save costs
// the user nothing.
TEST(BinIo, AbandonedSaveLeavesTheOldFile) {
  TempDir d;
  std::string target = d.Write("p.gvp", "old contents");
  {
    binio::AtomicSave save(target);
    save.File().WriteText("new", 3);
    // no Commit: an error on the way
  }
  EXPECT_EQ(TempDir::Read(target), "old contents");
  EXPECT_TRUE(TempDir::SaveLeftovers(d.Path()).empty());
  {
    binio::AtomicSave save(target);
    save.File().WriteText("new", 3);
    save.Commit();
  }
  EXPECT_EQ(TempDir::Read(target), "new");
}

// A block of nothing (an empty vector hands no buffer at all) is written as
// nothing, whatever the file's mode and position; the bytes and the
// position stay as they were.
TEST(BinIo, ZeroLengthWritesChangeNothing) {
  struct Case {
    const char* what;
    binio::BinFile::Mode mode;
    const char* before;  // the file's bytes when opened
    const char* after;   // written around the empty writes
    const char* expected;
  };
  // ReadWrite starts at position 0 and does not cut the file, so "ab" over "xyz" gives "abz".
  // Append starts behind the old bytes and gives "xyzab".
  const Case cases[] = {
      {"new file", binio::BinFile::Mode::Write, "", "ab", "ab"},
      {"rewritten in place", binio::BinFile::Mode::ReadWrite, "xyz", "ab", "abz"},
      {"appended", binio::BinFile::Mode::Append, "xyz", "ab", "xyzab"},
  };
  const std::vector<uint8_t> none;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const std::string path = d.Write("block.bin", c.before);
    binio::BinFile f(path, c.mode);
    f.Write(none.data(), 0);
    f.Write(nullptr, 0);
    f.Write(c.after, 1);
    // The position is taken between the two real bytes, so an empty write that moved it would show
    // both here and in where the second byte lands.
    const int64_t at = f.Pos();
    f.Write(nullptr, 0);
    f.WriteBytes(none.data(), none.size());
    EXPECT_EQ(f.Pos(), at);
    f.Write(c.after + 1, 1);
    f.Close();
    EXPECT_EQ(TempDir::Read(path), c.expected);
  }
  // The same through a save, and on a file closed under it.
  TempDir d;
  binio::AtomicSave save(d / "empty.res");
  save.File().Write(nullptr, 0);
  save.Commit();
  EXPECT_EQ(TempDir::Read(d / "empty.res"), "");
  // An empty write is not a way past the open check: on a file that was never opened it throws
  // like any other write.
  binio::BinFile closed;
  EXPECT_THROW(closed.Write(nullptr, 0), binio::IoError);
}

// Code page text to UTF-8 and back: plain ASCII is copied whole, and a
// byte above 0x7F anywhere (before, at or after an eight-byte step) is
// converted.
TEST(CodePage, TextWithAndWithoutBytesAboveAsciiConverts) {
  // The lengths are chosen around the eight-byte step: the high byte stands eighth, ninth or
  // sixteenth, or at both ends of a short text. The last case gives its lengths explicitly because
  // it holds a zero byte, at which a plain literal would be cut off; its 6 bytes become 7 in
  // UTF-8.
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"abcdefgh", "abcdefgh"},
      {"abcdefghijklmnopq  ", "abcdefghijklmnopq  "},
      {"\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},
      {"abcdefg\x80", "abcdefg\xE2\x82\xAC"},
      {"abcdefgh\xE9", "abcdefgh\xC3\xA9"},
      {"abcdefghijklmno\x80xyz", "abcdefghijklmno\xE2\x82\xACxyz"},
      {std::string("ab\0cd\xE9", 6), std::string("ab\0cd\xC3\xA9", 7)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp1252::ToUtf8(c.in), c.out) << c.in;
    EXPECT_EQ(cp1252::FromUtf8(c.out), c.in) << c.out;
  }
  // A malformed sequence byte stays itself; a character the code page
  // lacks becomes a question mark.
  EXPECT_EQ(cp1252::FromUtf8("abcdefgh\xC3"), "abcdefgh\xC3");
  EXPECT_EQ(cp1252::FromUtf8("abcdefgh\xC3x"), "abcdefgh\xC3x");
  // The three bytes are one well-formed character, so they give one question mark and not three,
  // and the blank after them is kept.
  EXPECT_EQ(cp1252::FromUtf8("\xE4\xB8\x80 "), "? ");
}

// The run of one byte value at either end of a field, shorter and longer
// than an eight-byte step, up to the whole field.
TEST(CodePage, RunsOfAByteAtEitherEndOfAField) {
  // A field made up wholly of the byte reports its full length at both ends: seven blanks give 7
  // and 7. A caller that takes both runs off the length must handle that case first, or it ends up
  // below zero. In the last case the zero byte ends the run like any other byte.
  const struct {
    std::string bytes;
    size_t leading, trailing;
  } cases[] = {
      {"", 0, 0},
      {"       ", 7, 7},
      {std::string(32, ' '), 32, 32},
      {"  ab  ", 2, 2},
      {"         ab", 9, 0},
      {"ab                 ", 0, 17},
      {"        x        ", 8, 8},
      {std::string(" \0  ", 4), 1, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp1252::LeadingRun(c.bytes, ' '), c.leading) << '"' << c.bytes << '"';
    EXPECT_EQ(cp1252::TrailingRun(c.bytes, ' '), c.trailing) << '"' << c.bytes << '"';
  }
  EXPECT_EQ(cp1252::LeadingRun(std::string(20, '\0'), '\0'), 20u);
  EXPECT_TRUE(cp1252::IsAscii("abcdefghijklmnop"));
  // The high byte is the sixteenth, the last one of the second step, where a check that stopped
  // early would miss it.
  EXPECT_FALSE(cp1252::IsAscii("abcdefghijklmno\xE9"));
}

// The same bytes read from a file and from memory give the same values, the
// same end and the same messages (a checker reads documents from memory).
TEST(BinIo, BytesInMemoryReadAsTheirFileDoes) {
  binio::BinWriter w;
  w.WriteI32(7);
  w.WriteText("text", 6);
  w.WriteF64(2.5);
  const std::vector<uint8_t> bytes = w.Take();
  TempDir d;
  const std::string path = d.Write("doc.bin", std::string(bytes.begin(), bytes.end()));
  const binio::ByteSource sources[] = {binio::ByteSource::File(path),
                                       binio::ByteSource::Memory(path, bytes.data(), bytes.size())};
  // One loop runs the same reads over both sources, so any difference between them fails under its
  // own trace name. The record is 18 bytes: 4 for the integer, 6 for the text and 8 for the
  // number.
  for (const binio::ByteSource& source : sources) {
    SCOPED_TRACE(source.InMemory() ? "memory" : "file");
    binio::BinFile f;
    f.OpenForRead(source);
    EXPECT_EQ(f.Path(), path);
    EXPECT_EQ(f.Length(), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(f.ReadI32(), 7);
    EXPECT_EQ(f.ReadText(6), "text  ");
    EXPECT_EQ(f.Pos(), 10);
    // Seek goes to a place counted from the start, while Rewind steps back from the present one:
    // to 2, then back by 2, gives 0, where the integer is read again.
    f.Seek(2);
    f.Rewind(2);
    EXPECT_EQ(f.ReadI32(), 7);
    f.Seek(10);
    EXPECT_EQ(f.ReadF64(), 2.5);
    EXPECT_TRUE(f.AtEnd());
    // EXPECT_THROW would check the type alone. The message is caught and compared because it must
    // name the same path for both sources.
    try {
      f.ReadI16();
      ADD_FAILURE() << "read past the end";
    } catch (const binio::FormatError& e) {
      EXPECT_EQ(std::string(e.what()), "unexpected end of file " + path);
    }
    f.Seek(100);  // past the end: a read there finds nothing
    EXPECT_THROW(f.ReadU8(), binio::FormatError);
  }
  binio::BinFile empty;
  // A null pointer with size 0 is a valid source: it opens, has length 0 and fails at the first
  // read. A missing file differs, as it already fails on opening and with IoError, not
  // FormatError.
  empty.OpenForRead(binio::ByteSource::Memory("nothing", nullptr, 0));
  EXPECT_EQ(empty.Length(), 0);
  EXPECT_THROW(empty.ReadU8(), binio::FormatError);
  binio::BinFile missing;
  EXPECT_THROW(missing.OpenForRead(binio::ByteSource::File(d / "missing.bin")), binio::IoError);
}

// The same writes put the same bytes into a sink in memory as into a file:
// in order, over bytes already written after a seek back, and with a gap of
// zeros after a seek past the end. A sink opened again starts empty.
TEST(BinIo, WritesIntoASinkGiveTheBytesOfTheirFile) {
  // Each case's function runs twice, once on a real file and once on the sink, and the file's
  // bytes are the expected result. A new case therefore needs no expected bytes of its own.
  struct Case {
    const char* what;
    std::function<void(binio::BinFile&)> write;
  } cases[] = {
      {"nothing", [](binio::BinFile&) {}},
      {"values and text",
       [](binio::BinFile& f) {
         f.WriteI16(-2);
         f.WriteText("caf\xC3\xA9 \xE2\x82\xAC", 10);
         f.WriteF64(2.5);
         f.WriteBytes(nullptr, 0);
       }},
      {"over what was written",
       [](binio::BinFile& f) {
         f.WriteI32(1);
         f.WriteI32(2);
         // Two integers fill bytes 0 to 7. The value 7 then replaces bytes 2 and 3 and leaves the
         // position at 4, so the seek to the length is needed before the 9; without it the 9 would
         // overwrite the second integer.
         f.Seek(2);
         f.WriteI16(7);
         f.Seek(f.Length());
         f.WriteU8(9);
       }},
      {"past the end",
       [](binio::BinFile& f) {
         f.WriteU8(1);
         // One byte is written at 0 and the next at 6, so bytes 1 to 5 are the gap and the length
         // is 7.
         f.Seek(6);
         f.WriteU8(2);
       }},
  };
  TempDir d;
  // The sink is shared by all the cases on purpose. The second case leaves 20 bytes and the third
  // writes 9, so bytes that survived reopening would show up as a tail. Its path serves as a name
  // and creates no file.
  binio::ByteSink sink(d / "memory.bin");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = d / "file.bin";
    {
      binio::BinFile file(path, binio::BinFile::Mode::Write);
      c.write(file);
      file.Close();
    }
    binio::BinFile memory;
    memory.OpenForWrite(sink);
    c.write(memory);
    EXPECT_EQ(memory.Pos(), memory.Length());
    memory.Close();
    const std::string written = TempDir::Read(path);
    EXPECT_EQ(std::string(sink.Bytes().begin(), sink.Bytes().end()), written);
    EXPECT_EQ(sink.Source().Name(), d / "memory.bin");
    EXPECT_EQ(sink.Source().Size(), written.size());
  }
  EXPECT_FALSE(std::filesystem::exists(d / "memory.bin"));
  // A sink is written only, and bytes read from memory are read only.
  binio::BinFile written;
  written.OpenForWrite(sink);
  EXPECT_THROW(written.ReadU8(), binio::IoError);
  const uint8_t byte = 1;
  binio::BinFile read;
  read.OpenForRead(binio::ByteSource::Memory("one byte", &byte, 1));
  EXPECT_THROW(read.WriteU8(2), binio::IoError);
  EXPECT_EQ(read.ReadU8(), 1);
}

// ---- Shell -------------------------------------------------------------------

TEST(Shell, MoveToTrashKeepsTheFileAndWhereItCameFrom) {
  // Trashing a file makes two entries: the file itself under files, and a note under info that
  // records the full path it came from. The blank in the name is written as %20 in the note's Path
  // line but stays a blank in both file names.
  TempDir d;
  testsupport::ScopedEnv env;
  env.Set("XDG_DATA_HOME", d / "data");
  platform::DesktopShell shell;
  std::string f = d.Write("work/cell 1.dat", "data");
  ASSERT_TRUE(shell.MoveToTrash(f));
  EXPECT_FALSE(std::filesystem::exists(f));
  EXPECT_EQ(TempDir::Read(d / "data/Trash/files/cell 1.dat"), "data");
  std::string info = TempDir::Read(d / "data/Trash/info/cell 1.dat.trashinfo");
  EXPECT_NE(info.find("Path=" + d.Path() + "/work/cell%201.dat\n"), std::string::npos) << info;

  // A second file of the same name gets a free name.
  std::string g = d.Write("work/cell 1.dat", "more");
  ASSERT_TRUE(shell.MoveToTrash(g));
  EXPECT_EQ(TempDir::Read(d / "data/Trash/files/cell 1.dat.1"), "more");

  std::string why;
  EXPECT_FALSE(shell.MoveToTrash("relative.dat", &why));
  EXPECT_NE(why.find("not a full path"), std::string::npos);
  EXPECT_FALSE(shell.MoveToTrash(d / "missing", &why));
  EXPECT_NE(why.find("does not exist"), std::string::npos);
}

TEST(Shell, FileOnAnotherDriveGoesToThatDrivesTrash) {
  TempDir d;
  struct stat home, shm;
  // The test needs a file on a file system other than the temporary folder's, and /dev/shm usually
  // is one. Where the device numbers match or the folder cannot be written, there is nothing to
  // test and it is skipped.
  if (::stat(d.Path().c_str(), &home) != 0 || ::stat("/dev/shm", &shm) != 0 || home.st_dev == shm.st_dev ||
      ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no second writable file system";
  testsupport::ScopedEnv env;
  env.Set("XDG_DATA_HOME", d / "data");
  // /dev/shm is shared by the whole machine, so the process id goes into the name to keep test
  // runs at the same time apart.
  std::string name = "galvora-trash-test-" + std::to_string(::getpid()) + ".dat";
  std::string f = "/dev/shm/" + name;
  { std::ofstream(f) << "cell"; }
  std::string why;
  // The result and both trash entries are read into locals and cleaned up before anything is
  // asserted. ASSERT_TRUE leaves the test when it fails, and would otherwise leave files behind in
  // the shared folder.
  bool moved = platform::DesktopShell().MoveToTrash(f, &why);
  std::string trash = "/dev/shm/.Trash-" + std::to_string(::getuid());
  std::string kept = TempDir::Read(trash + "/files/" + name);
  std::string info = TempDir::Read(trash + "/info/" + name + ".trashinfo");
  std::filesystem::remove(trash + "/files/" + name);
  std::filesystem::remove(trash + "/info/" + name + ".trashinfo");
  std::filesystem::remove(f);
  std::error_code ec;  // the drive's trash folder goes too when the test left it empty
  // The subfolders go before their parent, since remove takes a folder only when it is empty. The
  // error code swallows the refusal when the user's own trashed files are still in there.
  for (const char* sub : {"/files", "/info", ""}) std::filesystem::remove(trash + sub, ec);
  ASSERT_TRUE(moved) << why;
  EXPECT_EQ(kept, "cell");
  EXPECT_NE(info.find("Path=" + f + "\n"), std::string::npos) << info;
  EXPECT_TRUE(std::filesystem::is_empty(d / "data/Trash/info")) << "nothing left in the home trash";
}

TEST(Shell, StartProgramTakesAnArgumentList) {
  TempDir d;
  platform::DesktopShell shell;
  // The argument is one word for the program, never shell text.
  std::string marker = d / "made; rm -rf x";
  ASSERT_TRUE(shell.StartProgram("touch", {marker}));
  // The started program runs on its own, so its file is waited for: up to 200 steps of 10 ms,
  // about two seconds. A shell would have split the name at the semicolon and the blanks, and this
  // path would never appear.
  for (int i = 0; i < 200 && !std::filesystem::exists(marker); ++i) ::usleep(10000);
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_FALSE(shell.StartProgram("/no/such/program", {}));
}

// A document opens through xdg-open; when xdg-open is missing or says at
// once that no program takes the document, the open fails.
TEST(Shell, OpenDocumentFailsWhenNoProgramTakesTheDocument) {
  TempDir d;
  testsupport::ScopedEnv env;
  platform::DesktopShell shell;
  const std::string page = d.Write("guide/index.html", "<html></html>");
  // Puts a script of the given body in place as the xdg-open that PATH finds. Owner permission to
  // execute has to be set, because a freshly written file has none.
  auto fakeOpener = [&](const std::string& body) {
    std::string opener = d.Write("bin/xdg-open", "#!/bin/sh\n" + body);
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  };
  // PATH holds this one folder, which keeps a real xdg-open on the machine out of the test. The
  // scripts therefore use shell built-ins or full paths such as /bin/sleep.
  env.Set("PATH", d / "bin");
  EXPECT_FALSE(shell.OpenDocument(page)) << "no xdg-open at all";

  fakeOpener("exit 3\n");  // xdg-open's "a required tool could not be found"
  EXPECT_FALSE(shell.OpenDocument(page));

  // The script writes its first argument to a file, which shows that the opener was given the
  // document's path unchanged.
  fakeOpener("echo \"$1\" > " + d / "opened" + "\nexit 0\n");
  EXPECT_TRUE(shell.OpenDocument(page));
  EXPECT_EQ(TempDir::Read(d / "opened"), page + "\n");

  // A handler still showing the document (a browser run under xdg-open).
  fakeOpener("exec /bin/sleep 2\n");
  EXPECT_TRUE(shell.OpenDocument(page));
}

// ---- Qt start-up -------------------------------------------------------------

TEST(QtStartup, PrivateRuntimeFolderWhenNoneIsSet) {
  TempDir d;
  testsupport::ScopedEnv env;
  // With no runtime folder set, the fallback is made under TMPDIR and carries the user's id in its
  // name, so users sharing one temporary folder do not meet.
  env.Set("TMPDIR", d.Path()).Set("XDG_RUNTIME_DIR", std::nullopt);
  platform::PrepareQtRuntimeDir();
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  ASSERT_NE(dir, nullptr);
  EXPECT_EQ(std::string(dir), d / ("galvora-" + std::to_string(::getuid())));
  EXPECT_EQ(std::string(dir), platform::FallbackRuntimeFolder());
  struct stat st;
  ASSERT_EQ(::stat(dir, &st), 0);
  // The mask keeps the nine permission bits: the folder must be open to its owner and to nobody
  // else.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Too open a folder is closed again; a set variable is left alone.
  ::chmod(dir, 0755);
  env.Set("XDG_RUNTIME_DIR", std::nullopt);
  platform::PrepareQtRuntimeDir();
  ASSERT_EQ(::stat(dir, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  env.Set("XDG_RUNTIME_DIR", "/run/user/4242");
  platform::PrepareQtRuntimeDir();
  EXPECT_STREQ(std::getenv("XDG_RUNTIME_DIR"), "/run/user/4242");
}

// ---- The station's socket -----------------------------------------------------

TEST(StationSocket, OneFolderRuleWithAndWithoutARuntimeFolder) {
  TempDir d;
  testsupport::ScopedEnv env;
  // The socket variable is cleared first because it overrides the folder rule, as the end of this
  // test shows; a value left in the caller's environment would decide every case.
  env.Set("TMPDIR", d.Path()).Set("GALVORA_STATION_SOCKET", std::nullopt);
  const std::string fallback = d / ("galvora-" + std::to_string(::getuid()));
  struct Case {
    const char* name;
    std::optional<std::string> runtimeFolder;
    std::string socket;
  };
  // In a session's runtime folder the socket goes into a subfolder "galvora". The fallback folder
  // is already the program's own, so there it lies directly inside, even when XDG_RUNTIME_DIR
  // names that folder. Unset and empty count as the same.
  const Case cases[] = {
      {"no runtime folder", std::nullopt, fallback + "/labview-dde.sock"},
      {"an empty one", "", fallback + "/labview-dde.sock"},
      {"the session's", "/run/user/4242", "/run/user/4242/galvora/labview-dde.sock"},
      {"the fallback given to Qt", fallback, fallback + "/labview-dde.sock"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env.Set("XDG_RUNTIME_DIR", c.runtimeFolder);
    EXPECT_EQ(platform::FallbackRuntimeFolder(), fallback);
    EXPECT_EQ(platform::StationSocketPath("labview", "dde"), c.socket);
  }

  // The program's start gives Qt a runtime folder when the session names
  // none; the program then looks for the station where a station started
  // without one listens.
  env.Set("XDG_RUNTIME_DIR", std::nullopt);
  // The path is taken before Qt's folder is prepared and compared afterwards. Preparing sets
  // XDG_RUNTIME_DIR to the fallback, and if that were treated as a session's folder, the program
  // would look one subfolder deeper than the station listens.
  const std::string station = platform::StationSocketPath("labview", "dde");
  platform::PrepareQtRuntimeDir();
  ASSERT_NE(std::getenv("XDG_RUNTIME_DIR"), nullptr);
  EXPECT_EQ(platform::StationSocketPath("labview", "dde"), station);

  env.Set("GALVORA_STATION_SOCKET", d / "elsewhere.sock");
  EXPECT_EQ(platform::StationSocketPath("labview", "dde"), d / "elsewhere.sock");
}

TEST(StationSocket, OnlyAPrivateFolderOfTheUsersOwnHoldsSockets) {
  TempDir d;
  // The mode is set in a separate step because the one given at creation is narrowed by the
  // process's umask, which could turn 0777 into 0755 and hide the case.
  const auto folder = [&](const std::string& name, mode_t mode) {
    const std::string p = d / name;
    std::filesystem::create_directory(p);
    ::chmod(p.c_str(), mode);
    return p;
  };
  // An empty text means no problem was found. Being readable by others is accepted; what counts is
  // whether they can write, since then they could swap a socket for their own.
  EXPECT_EQ(platform::PrivateFolderProblem(folder("private", 0700)), "");
  EXPECT_EQ(platform::PrivateFolderProblem(folder("readable", 0755)), "");
  const std::string open = folder("open", 0777), shared = folder("group", 0770);
  EXPECT_EQ(platform::PrivateFolderProblem(open), "the folder " + open + " may be written by other users");
  EXPECT_EQ(platform::PrivateFolderProblem(shared), "the folder " + shared + " may be written by other users");
  const std::string link = d / "link";
  // The link points at the folder that passed above, so it is refused for being a link and not for
  // what it leads to.
  std::filesystem::create_directory_symlink(d / "private", link);
  EXPECT_EQ(platform::PrivateFolderProblem(link), link + " is not a folder");
  // rfind with position 0 tests that the message starts this way; what follows, the system's
  // reason, is left open.
  EXPECT_EQ(platform::PrivateFolderProblem(d / "missing").rfind("the folder " + d / "missing" + " cannot be used", 0), 0u);
  // Another user's folder: one handed away as root, else the root folder.
  std::string foreign = "/";
  // Root owns "/", so for a root user that folder would not be foreign and one is made and given
  // to another id. A group of -1 tells chown to leave the group alone. Mode 0700 leaves the owner
  // as the one thing to object to.
  if (::getuid() == 0) {
    foreign = folder("foreign", 0700);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, static_cast<gid_t>(-1)), 0);
  }
  EXPECT_EQ(platform::PrivateFolderProblem(foreign), "the folder " + foreign + " belongs to another user");
}

namespace {
// Qt's message handler is a plain function pointer and can carry no state, so the messages are
// collected in a global. It is not cleared between tests.
QStringList g_messages;
void Capture(QtMsgType, const QMessageLogContext&, const QString& m) { g_messages << m; }
}  // namespace

TEST(QtStartup, OnlyThePluginHintNoticeIsFiltered) {
  // The order matters: Capture goes in first and the filter on top of it, so that what the filter
  // lets through arrives in the list. The earlier handler is put back before the comparison.
  QtMessageHandler before = qInstallMessageHandler(Capture);
  platform::InstallQtMessageFilter();
  qWarning("This plugin does not support propagateSizeHints()");
  qWarning("Something real went wrong");
  qInstallMessageHandler(before);
  EXPECT_EQ(g_messages, QStringList{"Something real went wrong"});
}

// A clock on a time scale: an hour's sleep passes in milliseconds, and both
// its monotonic and its wall clock have moved on by the hour; a wait of
// any length above 0 stays a wait.
TEST(ScaledClock, AnHoursSleepMovesBothClocksOnByTheHour) {
  // At this scale 3,600,000 ms of clock time take 36 ms of real time. The 30 seconds allowed below
  // are a wide margin for a busy machine, while still far from a real hour.
  platform::ScaledClock clock(100000);
  constexpr int64_t kHourMs = 3600 * 1000;
  const int64_t now = clock.NowMs();
  const auto wall = clock.WallNow();
  const auto before = std::chrono::steady_clock::now();
  clock.SleepMs(kHourMs);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
  EXPECT_GE(clock.NowMs() - now, kHourMs);
  EXPECT_GE(clock.WallNow() - wall, std::chrono::hours(1));

  EXPECT_EQ(platform::RealMs(kHourMs, 100000), 36);
  // One millisecond at this scale is far less than a real one and would be cut to 0, turning a
  // waiting loop into a busy one. It is raised to 1, while a wait of 0 stays 0 and a scale of 1
  // changes nothing.
  EXPECT_EQ(platform::RealMs(1, 100000), 1);
  EXPECT_EQ(platform::RealMs(0, 100000), 0);
  EXPECT_EQ(platform::RealMs(250, 1), 250);
}
