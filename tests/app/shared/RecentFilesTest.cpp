/*
 * Tests the list of recently used project files, which keeps a fixed number of slots in memory and
 * mirrors them in the "Recent Files" section of the settings store. Load fills the slots from the
 * store, while Add puts a path on top, shifts the others down, blanks duplicates and missing
 * files, and saves the result. Both tell the listeners about it, except that adding the path
 * already on top does nothing. Most tests use the fixture's own list; one goes through the shared
 * RecentFiles().
 */
#include <gtest/gtest.h>

#include "platform/Settings.h"
#include "session/SessionRecentFiles.h"
#include "shared/RecentFiles.h"
#include "SharedTestEnv.h"

namespace {
std::vector<std::string> Slots(const RecentFileList& l) {
  std::vector<std::string> v;
  for (int i = 0; i < kRecentSlots; ++i) v.push_back(l.Caption(i));
  return v;
}
const std::string E = kRecentEmpty;
}  // namespace

// The project files are really written to disk, because Add blanks lower entries whose file
// doesn't exist.
class Recent : public SharedTest {
 protected:
  // Project files that exist.
  std::string P(const std::string& name) { return home.Write(name + ".gvp", "Galvora_Project"); }
  RecentFileList list;
};

TEST_F(Recent, EmptyStoreGivesEightHiddenSlots) {
  list.Load(platform::settings());
  for (int i = 0; i < kRecentSlots; ++i) {
    EXPECT_EQ(list.Caption(i), E);
    EXPECT_FALSE(list.Visible(i));
  }
  // Stored keys count from 1 and slots from 0, so "recent3" fills slot 2; the key's letter case
  // doesn't matter.
  store.Set("Recent Files", "recent3", "/gone/project.gvp");
  list.Load(platform::settings());
  EXPECT_TRUE(list.Visible(2)) << "shown whether or not the file exists";
}

TEST_F(Recent, AddingMovesToTheTopAndKeepsGaps) {
  std::string a = P("A"), b = P("B"), c = P("C"), d = P("D");
  // Each addition goes on top, so adding in reverse leaves A first.
  for (const auto& p : {d, c, b, a}) AddToRecentFiles(p);
  RecentFiles().Load(platform::settings());
  EXPECT_EQ(Slots(RecentFiles()), (std::vector<std::string>{a, b, c, d, E, E, E, E}));
  std::string name = "  " + b + "  ";
  RecentFiles().Add(platform::settings(), name);
  EXPECT_EQ(name, b) << "the caller's variable is trimmed";
  // Everything moves down one place, giving b, a, b, c, d, and the old b is then blanked where it
  // stands. The entries below are not closed up.
  EXPECT_EQ(Slots(RecentFiles()), (std::vector<std::string>{b, a, E, c, d, E, E, E}));
  EXPECT_EQ(store.Get("Recent Files", "Recent3"), E);
  EXPECT_EQ(store.Get("Recent Files", "Recent4"), c);
  // The shared list is not the fixture's own member, so it is emptied here by deleting its keys
  // and reloading.
  for (int i = 0; i < kRecentSlots; ++i) store.DeleteKey("Recent Files", "Recent" + std::to_string(i + 1));
  RecentFiles().Load(platform::settings());
}

TEST_F(Recent, SameFirstEntryWritesNothing) {
  std::string a = P("A");
  list.Add(platform::settings(), a);
  store.sets = 0;
  list.Add(platform::settings(), a);
  EXPECT_EQ(store.sets, 0);

  // Another letter case is another text for slot 0: it moves down.
  std::string upper = a.substr(0, a.size() - 5) + "a.GVP";
  // Only the last five characters change, "A.gvp" to "a.GVP". The top slot is compared exactly,
  // and the entry pushed out of it isn't tested as a duplicate, so both spellings stay.
  list.Add(platform::settings(), upper);
  EXPECT_EQ(list.Caption(0), upper);
  EXPECT_EQ(list.Caption(1), a);
}

TEST_F(Recent, LowerSlotsOfTheSameNameInAnyCaseGo) {
  std::string a = P("A"), b = P("B");
  list.Add(platform::settings(), a);
  // Adding B moves A to slot 1, where the comparison ignores case, unlike at slot 0.
  list.Add(platform::settings(), b);
  std::string shouted = a;
  // std::toupper is undefined for negative values other than EOF, which a plain char can hold,
  // hence the cast to unsigned char.
  for (char& ch : shouted) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  list.Add(platform::settings(), shouted);
  EXPECT_EQ(list.Caption(0), shouted);
  EXPECT_EQ(list.Caption(1), b);
  EXPECT_EQ(list.Caption(2), E);
}

TEST_F(Recent, FullListDropsTheLastAndMissingFilesGo) {
  std::vector<std::string> p;
  for (int i = 0; i < 9; ++i) p.push_back(P("P" + std::to_string(i)));
  for (int i = 0; i < 8; ++i) list.Add(platform::settings(), p[i]);
  list.Add(platform::settings(), p[8]);
  EXPECT_EQ(list.Caption(0), p[8]);
  EXPECT_EQ(list.Caption(7), p[1]) << "p[0] was dropped";

  // A deleted project stays listed until the next addition (slot 0 is
  // never checked).
  std::remove(p[8].c_str());
  std::remove(p[5].c_str());
  EXPECT_EQ(list.Caption(3), p[5]);
  // Before this call the slots hold p[8] down to p[1]. Afterwards they are p[0], p[8], p[7], p[6],
  // a gap, p[4], p[3], p[2]: p[8] is gone from disk too but moves down from slot 0 unchecked, and
  // p[1] falls off the end.
  list.Add(platform::settings(), p[0]);
  EXPECT_EQ(list.Caption(1), p[8]);
  EXPECT_EQ(list.Caption(4), E) << "p[5] went, its slot stays as a gap";
  EXPECT_EQ(list.Caption(5), p[4]);
}

TEST_F(Recent, ChangesAreAnnouncedToEveryListener) {
  int menu = 0, other = 0;
  platform::Connection c1 = list.Changed().Connect([&] { ++menu; });
  platform::Connection c2 = list.Changed().Connect([&] { ++other; });
  list.Load(platform::settings());
  std::string a = P("A");
  list.Add(platform::settings(), a);
  list.Add(platform::settings(), a);  // already first: no change, nothing announced
  // One call comes from Load, even with an empty store, and one from the first Add.
  EXPECT_EQ(menu, 2);
  EXPECT_EQ(other, 2);

  // A fresh list assigned over this one empties it; the listeners stay.
  list = RecentFileList();
  EXPECT_EQ(list.Caption(0), E);
  c2.Disconnect();
  list.Add(platform::settings(), a);
  // The count goes from 2 to 3 for this Add alone, so the assignment itself announced nothing. The
  // same path counts as a change again because the list had been emptied.
  EXPECT_EQ(menu, 3);
  EXPECT_EQ(other, 2) << "a listener that let go hears nothing more";
}
